// The host-call recorder: a wrapper per qevlib.h function (the link renames the plug-in's calls
// to __wrap_X, and __real_X is the host library's own), and the replay of what they recorded.
#include "bench/host_call_recorder.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace bench {
namespace {

using F = HostFunction;

// Null means recording is off, and each wrapper then goes straight to the host function. The
// pointer is borrowed from the caller of RecordHostCalls and has no lock, so host calls must come
// from one thread while it is set.
HostCallRecording* recording = nullptr;
// The call that read each hole record still held, by the record's address.
std::unordered_map<const void*, std::size_t> holeReads;

// Appends the call before the host runs it (a host call may call the plug-in back), and returns
// its index: the vector may grow meanwhile.
std::size_t Begin(F function) {
    // The entry goes in with its result still 0, and the wrapper fills that in once the host
    // returns. If the host calls the plug-in back during call 7, the nested calls take 8, 9 and so
    // on, so the list is in order of entry, not of return.
    recording->calls.emplace_back();
    recording->calls.back().function = function;
    return recording->calls.size() - 1;
}

// Looks the call up afresh each time. A reference kept across a host call would dangle if a nested
// call made the vector reallocate.
HostCall& At(std::size_t i) { return recording->calls[i]; }

// The latest call that opened this selection handle.
int OpenerOf(int handle) {
    // Searches backwards because the host may give out a handle value again after a close. If
    // calls 10 and 40 both returned handle 3, a read of handle 3 recorded after them belongs to
    // 40.
    for (std::size_t i = recording->calls.size(); i-- > 0;)
        if (recording->calls[i].function == F::IddOpenSelIdData && recording->calls[i].result == handle)
            return static_cast<int>(i);
    // The handle was not opened within this recording; the replay turns this into handle -1.
    return -1;
}

// Returns the index instead of an address, since the lists reallocate as they grow. Two values
// kept in a row lie next to each other, which is how calls with two points or two lines get by
// with one index.
template <class T>
std::uint32_t Keep(std::vector<T>& list, const T& value) {
    list.push_back(value);
    return static_cast<std::uint32_t>(list.size() - 1);
}

// A null text is kept as an empty one, because building a std::wstring from a null pointer is
// undefined. The replay therefore hands the host an empty text in its place.
std::uint32_t KeepText(const wchar_t* text) { return Keep(recording->texts, text ? std::wstring(text) : std::wstring()); }

// Writes four slots whatever the number of pointers given, filling up with nulls, so that the
// replay may read value + 0 to value + 3 for any such call. The third call to keep pointers gets
// index 8. They are raw addresses, so a recording can be replayed only in the process that made
// it.
std::uint32_t KeepPointers(void* p0, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr) {
    const auto at = static_cast<std::uint32_t>(recording->pointers.size());
    recording->pointers.insert(recording->pointers.end(), {p0, p1, p2, p3});
    return at;
}

// Copies the record, which must not be null: the caller's own may be gone or changed by the time
// of the replay.
std::uint32_t KeepFigure(const FigureRecord* f) { return Keep(recording->figures, *f); }

// Copies the point, which must not be null, for the same reason as a figure.
std::uint32_t KeepPoint(const QevPoint* p) { return Keep(recording->points, *p); }

}  // namespace

// The recording must stay alive until this is called again with another one or with null. Its
// lists are not emptied here, so one that already holds calls is appended to.
void RecordHostCalls(HostCallRecording* r) {
    recording = r;
    // The map holds call indices of the previous recording, which would point at unrelated calls
    // in the next one.
    holeReads.clear();
}

}  // namespace bench

using bench::At;
using bench::Begin;
using bench::recording;
using F = bench::HostFunction;

// Records one call of an int function of int arguments.
#define MORVEL_WRAP_INTS(name, function, params, args, store)        \
    extern "C" int __real_##name params;                             \
    extern "C" int __wrap_##name params {                            \
        if (!recording) return __real_##name args;                   \
        const std::size_t i = Begin(F::function);                    \
        store;                                                       \
        const int r = __real_##name args;                            \
        At(i).result = r;                                            \
        return r;                                                    \
    }

// For functions whose one argument is a text: value is its index in texts, and the integer fields
// stay 0.
#define MORVEL_WRAP_TEXT(name, function)                             \
    MORVEL_WRAP_INTS(name, function, (const wchar_t* text), (text), At(i).value = bench::KeepText(text))

// The link's wrap option matches plain symbol names, so both the __real_ and the __wrap_ function
// need C linkage; a mangled C++ name would not be resolved.
extern "C" int __real_QevCtlRegisterQevLib2(QevEntryFunc, QevEntryFunc, QevEntryFunc, void*);
// Written out because value must cover three callbacks and their argument in one block of four
// pointers. The order of the steps is that of the macro: begin, keep the arguments, call the host,
// store the result.
extern "C" int __wrap_QevCtlRegisterQevLib2(QevEntryFunc entry, QevEntryFunc second, QevEntryFunc third, void* arg) {
    if (!recording) return __real_QevCtlRegisterQevLib2(entry, second, third, arg);
    const std::size_t i = Begin(F::CtlRegisterQevLib2);
    At(i).value = bench::KeepPointers(reinterpret_cast<void*>(entry), reinterpret_cast<void*>(second),
                                      reinterpret_cast<void*>(third), arg);
    const int r = __real_QevCtlRegisterQevLib2(entry, second, third, arg);
    At(i).result = r;
    return r;
}
// The store argument runs before the host function, so it sees the arguments as the plug-in passed
// them. When it has several steps they need parentheses of their own, or the preprocessor would
// take their commas as separators of macro arguments. Here two lists are involved: value indexes
// pointers, and a indexes texts.
MORVEL_WRAP_INTS(QevCtlSetExecuteFunc, CtlSetExecuteFunc, (QevExecuteFunc callback, const wchar_t* text),
                 (callback, text),
                 (At(i).value = bench::KeepPointers(reinterpret_cast<void*>(callback)), At(i).a = static_cast<int>(bench::KeepText(text))))
MORVEL_WRAP_INTS(QevCtlSetReadyFunc, CtlSetReadyFunc, (QevReadyFunc callback, const wchar_t* text), (callback, text),
                 (At(i).value = bench::KeepPointers(reinterpret_cast<void*>(callback)), At(i).a = static_cast<int>(bench::KeepText(text))))
MORVEL_WRAP_INTS(QevEvtSetEventMask, EvtSetEventMask, (int mask), (mask), At(i).a = mask)
MORVEL_WRAP_INTS(QevEvtSetObject, EvtSetObject, (int object[4]), (object),
                 (At(i).a = object[0], At(i).b = object[1], At(i).c = object[2], At(i).d = object[3]))
MORVEL_WRAP_INTS(QevEvtSetCompareFunction, EvtSetCompareFunction, (QevCompareFunc filter), (filter),
                 At(i).value = bench::KeepPointers(reinterpret_cast<void*>(filter)))
MORVEL_WRAP_TEXT(QevMsgPutCursorMessage, MsgPutCursorMessage)
MORVEL_WRAP_TEXT(QevMsgPutMessage, MsgPutMessage)
MORVEL_WRAP_TEXT(QevMsgPutErrorMessage, MsgPutErrorMessage)
MORVEL_WRAP_TEXT(QevDlgMessageBox, DlgMessageBox)
MORVEL_WRAP_INTS(QevIddClearSysIdData, IddClearSysIdData, (void), (), (void)0)
MORVEL_WRAP_INTS(QevIddOpenSelIdData, IddOpenSelIdData, (int kind, void* s1, void* s2, void* s3), (kind, s1, s2, s3),
                 (At(i).a = kind, At(i).value = bench::KeepPointers(s1, s2, s3)))
MORVEL_WRAP_INTS(QevIddGetHeadSelIdData, IddGetHeadSelIdData, (int handle, PickEntry* entry), (handle, entry),
                 (At(i).a = handle, At(i).d = bench::OpenerOf(handle)))
MORVEL_WRAP_INTS(QevIddGetNextSelIdData, IddGetNextSelIdData, (int handle, PickEntry* entry), (handle, entry),
                 (At(i).a = handle, At(i).d = bench::OpenerOf(handle)))
MORVEL_WRAP_INTS(QevIddCloseSelIdData, IddCloseSelIdData, (int handle), (handle),
                 (At(i).a = handle, At(i).d = bench::OpenerOf(handle)))
MORVEL_WRAP_INTS(QevHolGetHoleId, HolGetHoleId, (const FigureRef* segment), (segment),
                 (At(i).b = segment->instance, At(i).c = segment->id))
MORVEL_WRAP_INTS(QevHolGetHoleData, HolGetHoleData, (int hole, HoleData* data), (hole, data),
                 (At(i).a = hole, bench::holeReads[data] = i))
MORVEL_WRAP_INTS(QevHoleFreeHoleData, HoleFreeHoleData, (HoleData* data), (data),
                 (At(i).d = bench::holeReads.count(data) ? static_cast<int>(bench::holeReads[data]) : -1,
                  bench::holeReads.erase(data)))
MORVEL_WRAP_INTS(QevHolGetHoleData2, HolGetHoleData2, (int hole, HoleData* header), (hole, header), At(i).a = hole)
MORVEL_WRAP_INTS(QevHolGetHoleSegmentId, HolGetHoleSegmentId, (int hole, FigureRef* refs, int max), (hole, refs, max),
                 (At(i).a = hole, At(i).b = max))
MORVEL_WRAP_INTS(QevSgmCreateSegment, SgmCreateSegment, (int kind, int reserved), (kind, reserved),
                 (At(i).a = kind, At(i).b = reserved))
MORVEL_WRAP_INTS(QevSgmDeleteSegment2, SgmDeleteSegment2, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevSgmChangeProjection, SgmChangeProjection, (int segment, int plane), (segment, plane),
                 (At(i).a = segment, At(i).b = plane))
MORVEL_WRAP_INTS(QevSgmGetLayer, SgmGetLayer, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevSgmGetType, SgmGetType, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevSgmHasAttribute, SgmHasAttribute, (int segment, int n), (segment, n), (At(i).a = segment, At(i).b = n))
MORVEL_WRAP_INTS(QevSgmGetElementCount, SgmGetElementCount, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevSgmGetHeadElementId, SgmGetHeadElementId, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevSgmGetTailElementId, SgmGetTailElementId, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevElmGetSegment, ElmGetSegment, (int element), (element), At(i).a = element)
MORVEL_WRAP_INTS(QevElmGetNextElementId, ElmGetNextElementId, (int element), (element), At(i).a = element)
MORVEL_WRAP_INTS(QevElmGetElementOrder, ElmGetElementOrder, (int element), (element), At(i).a = element)
MORVEL_WRAP_INTS(QevFigGetFigure2, FigGetFigure2, (const FigureRef* segment, FigureRecord* records, int max),
                 (segment, records, max), (At(i).b = segment->instance, At(i).c = segment->id, At(i).a = max))
MORVEL_WRAP_INTS(QevFigGetFigure, FigGetFigure, (const FigureRef* element, FigureRecord* record), (element, record),
                 (At(i).b = element->instance, At(i).c = element->id))
MORVEL_WRAP_INTS(QevFigIsClosed, FigIsClosed, (int segment), (segment), At(i).a = segment)
MORVEL_WRAP_INTS(QevFigCreateFigure, FigCreateFigure, (int segment, const FigureRecord* record), (segment, record),
                 (At(i).a = segment, At(i).value = bench::KeepFigure(record)))
MORVEL_WRAP_INTS(QevFigInsertFigure, FigInsertFigure, (int element, const FigureRecord* record), (element, record),
                 (At(i).a = element, At(i).value = bench::KeepFigure(record)))
MORVEL_WRAP_INTS(QevFigSetLineType, FigSetLineType, (int element, const QevAttr* attr), (element, attr),
                 (At(i).a = element, At(i).b = attr->colour, At(i).c = attr->lineType, At(i).d = attr->third))
MORVEL_WRAP_INTS(QevFigGetLineType, FigGetLineType, (int element, QevAttr* attr), (element, attr), At(i).a = element)
MORVEL_WRAP_INTS(QevFigSetClosed, FigSetClosed, (int segment, int closed), (segment, closed),
                 (At(i).a = segment, At(i).b = closed))
MORVEL_WRAP_INTS(QevFigDivide, FigDivide, (int segment, const QevPoint* point, int parts[2]), (segment, point, parts),
                 (At(i).a = segment, At(i).value = bench::KeepPoint(point)))
MORVEL_WRAP_INTS(QevAriOnchkArc, AriOnchkArc, (const FigureRecord* arc, const QevPoint* p), (arc, p),
                 (At(i).value = bench::KeepFigure(arc), At(i).a = static_cast<int>(bench::KeepPoint(p))))
MORVEL_WRAP_INTS(QevAriItsLinLin, AriItsLinLin, (int mode, const QevLine* a, const QevLine* b, QevPoint* point),
                 (mode, a, b, point),
                 (At(i).a = mode, At(i).value = bench::Keep(recording->lines, *a), bench::Keep(recording->lines, *b)))
MORVEL_WRAP_INTS(QevAriItsSgmSgm, AriItsSgmSgm, (int mode, int a, int b, const QevIntersection** points),
                 (mode, a, b, points), (At(i).a = mode, At(i).b = a, At(i).c = b))
MORVEL_WRAP_INTS(QevLyrGetCurrentLayer, LyrGetCurrentLayer, (void), (), (void)0)
MORVEL_WRAP_INTS(QevLyrSetCurrentLayer, LyrSetCurrentLayer, (int layer), (layer), At(i).a = layer)
MORVEL_WRAP_INTS(QevLyrCreateLayer, LyrCreateLayer, (int layer), (layer), At(i).a = layer)
MORVEL_WRAP_INTS(QevCmtCreateNormal, CmtCreateNormal, (int segment, const QevAnnotation* record), (segment, record),
                 (At(i).a = segment, At(i).value = bench::Keep(recording->notes, *record),
                  At(i).b = static_cast<int>(bench::KeepText(record->text))))
MORVEL_WRAP_INTS(QevCmtSetCharSize, CmtSetCharSize, (int annotation, const double sizes[3]), (annotation, sizes),
                 (At(i).a = annotation, At(i).value = static_cast<std::uint32_t>(recording->numbers.size()),
                  recording->numbers.insert(recording->numbers.end(), sizes, sizes + 3)))

extern "C" const int* __real_QevSgmGetInstance(int);
// Outside the macro because it returns a pointer. The plug-in gets the host's pointer unchanged.
extern "C" const int* __wrap_QevSgmGetInstance(int segment) {
    if (!recording) return __real_QevSgmGetInstance(segment);
    const std::size_t i = Begin(F::SgmGetInstance);
    At(i).a = segment;
    const int* r = __real_QevSgmGetInstance(segment);
    // Stored as 1 or 0, since the address itself may differ from one run to the next and would
    // make equal answers look different.
    At(i).result = r != nullptr;
    return r;
}

extern "C" double __real_QevAriLen2Pnts(const QevPoint*, const QevPoint*);
// Outside the macro because the result is a double, which the int result field cannot hold.
extern "C" double __wrap_QevAriLen2Pnts(const QevPoint* p, const QevPoint* q) {
    if (!recording) return __real_QevAriLen2Pnts(p, q);
    const std::size_t i = Begin(F::AriLen2Pnts);
    // Only the first point's index is stored. With six points already kept, p goes to 6 and q to
    // 7, and the replay reads value and value + 1, so nothing may be kept in points between the
    // two.
    At(i).value = bench::KeepPoint(p);
    bench::KeepPoint(q);
    const double r = __real_QevAriLen2Pnts(p, q);
    // Here a is an index into numbers, not an argument. That list also holds the character sizes,
    // so neither kind can be found by counting calls.
    At(i).a = static_cast<int>(bench::Keep(recording->numbers, r));
    return r;
}

namespace bench {

// Sizes everything from the calls as they are now and keeps only a reference to the recording. The
// recording must therefore be finished before this runs, and must outlive the replay.
HostCallReplay::HostCallReplay(const HostCallRecording& r) : recording_(r) {
    const std::vector<HostCall>& calls = r.calls;
    // One slot per call, though only those of IddOpenSelIdData are filled, so that a call's d
    // serves as the index directly.
    handles_.assign(calls.size(), -1);
    roomOf_.assign(calls.size(), 0);
    std::size_t rooms = 0;
    // Starting at 1 keeps both buffers non-empty, and a recorded maximum of zero or less cannot
    // shrink them.
    int figures = 1, refs = 1;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const HostCall& c = calls[i];
        // Each read gets a room of its own, because several hole records may be held at once and
        // each must keep its content until its release.
        if (c.function == F::HolGetHoleData || c.function == F::HolGetHoleData2) roomOf_[i] = rooms++;
        // The release must get the same room as its read. With reads at calls 5 and 9 in rooms 0
        // and 1, a release at call 12 with d = 5 gets room 0. The read comes earlier in the list,
        // so its room is already set in this same pass.
        if (c.function == F::HoleFreeHoleData && c.d >= 0) roomOf_[i] = roomOf_[static_cast<std::size_t>(c.d)];
        if (c.function == F::FigGetFigure2) figures = std::max(figures, c.a);
        if (c.function == F::HolGetHoleSegmentId) refs = std::max(refs, c.b);
    }
    // At least one room, since a call without one has roomOf_ 0 and that index must exist.
    rooms_.resize(std::max<std::size_t>(rooms, 1));
    figures_.resize(static_cast<std::size_t>(figures));
    refs_.resize(static_cast<std::size_t>(refs));
}

// Segment, element and hole ids are passed as recorded, so the drawing must be in the state it had
// when the recording began; reload it before each run. The run does not stop at a differing answer
// but goes on through all the calls.
std::size_t HostCallReplay::Run() {
    std::size_t differing = 0;
    const HostCallRecording& rec = recording_;
    const std::vector<HostCall>& calls = rec.calls;
    // Gives each run the same starting bytes, whatever the last run's reads left there.
    for (Room& room : rooms_) std::memset(room.bytes, 0, sizeof room.bytes);
    // Translates a selection handle through the call that opened it. If call 12 returned 3 when
    // recorded and returns 5 now, a read with d = 12 passes 5; the recorded 3 in a is not used.
    // The opener precedes its reads, so this run has already refreshed the slot.
    auto handle = [&](const HostCall& c) { return c.d < 0 ? -1 : handles_[static_cast<std::size_t>(c.d)]; };
    auto pointer = [&](const HostCall& c, std::size_t k) { return rec.pointers[c.value + k]; };
    // The pointer stays valid during the run because the recording's texts are not changed by it.
    auto text = [&](std::size_t k) { return rec.texts[k].c_str(); };
    // What the calls write into, made once: the plug-in's own buffers are its stack's.
    PickEntry entry{};
    // Shared by all the calls that write one: what the host puts here is overwritten by the next
    // call and not compared.
    FigureRecord figure{};
    QevAttr attr{};
    QevPoint point{};
    int parts[2] = {0, 0};
    const QevIntersection* points = nullptr;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const HostCall& c = calls[i];
        int r = 0;
        // Called only in the hole cases; for other calls roomOf_ is just the default 0.
        auto hole = [&] { return reinterpret_cast<HoleData*>(rooms_[roomOf_[i]].bytes); };
        // A new host function needs an enumerator, a wrapper and a case here. Without its case r
        // stays 0, and the call is counted as differing only if its recorded result was not 0. If
        // it writes a list, the constructor must size the buffer too.
        switch (c.function) {
        case F::CtlRegisterQevLib2:
            r = __real_QevCtlRegisterQevLib2(reinterpret_cast<QevEntryFunc>(pointer(c, 0)),
                                             reinterpret_cast<QevEntryFunc>(pointer(c, 1)),
                                             reinterpret_cast<QevEntryFunc>(pointer(c, 2)), pointer(c, 3));
            break;
        case F::CtlSetExecuteFunc:
            r = __real_QevCtlSetExecuteFunc(reinterpret_cast<QevExecuteFunc>(pointer(c, 0)),
                                            text(static_cast<std::size_t>(c.a)));
            break;
        case F::CtlSetReadyFunc:
            r = __real_QevCtlSetReadyFunc(reinterpret_cast<QevReadyFunc>(pointer(c, 0)), text(static_cast<std::size_t>(c.a)));
            break;
        case F::EvtSetEventMask: r = __real_QevEvtSetEventMask(c.a); break;
        case F::EvtSetObject: {
            // Here d is the fourth value of the object, not the index of an earlier call as it is
            // for selections and hole releases.
            int object[4] = {c.a, c.b, c.c, c.d};
            r = __real_QevEvtSetObject(object);
            break;
        }
        case F::EvtSetCompareFunction:
            r = __real_QevEvtSetCompareFunction(reinterpret_cast<QevCompareFunc>(pointer(c, 0)));
            break;
        case F::MsgPutCursorMessage: r = __real_QevMsgPutCursorMessage(text(c.value)); break;
        case F::MsgPutMessage: r = __real_QevMsgPutMessage(text(c.value)); break;
        case F::MsgPutErrorMessage: r = __real_QevMsgPutErrorMessage(text(c.value)); break;
        case F::DlgMessageBox: r = __real_QevDlgMessageBox(text(c.value)); break;
        case F::IddClearSysIdData: r = __real_QevIddClearSysIdData(); break;
        case F::IddOpenSelIdData:
            r = __real_QevIddOpenSelIdData(c.a, pointer(c, 0), pointer(c, 1), pointer(c, 2));
            // Kept whatever the host answered, so after a failed open the later calls pass on the
            // same failing handle.
            handles_[i] = r;
            break;
        case F::IddGetHeadSelIdData: r = __real_QevIddGetHeadSelIdData(handle(c), &entry); break;
        case F::IddGetNextSelIdData: r = __real_QevIddGetNextSelIdData(handle(c), &entry); break;
        case F::IddCloseSelIdData: r = __real_QevIddCloseSelIdData(handle(c)); break;
        case F::HolGetHoleId: {
            const FigureRef ref{c.b, c.c};
            r = __real_QevHolGetHoleId(&ref);
            break;
        }
        case F::HolGetHoleData: r = __real_QevHolGetHoleData(c.a, hole()); break;
        case F::HoleFreeHoleData: r = __real_QevHoleFreeHoleData(hole()); break;
        case F::HolGetHoleData2: r = __real_QevHolGetHoleData2(c.a, hole()); break;
        // The maximum is the recorded one, so the host can return the same count, and refs_ is as
        // large as the largest of them.
        case F::HolGetHoleSegmentId: r = __real_QevHolGetHoleSegmentId(c.a, refs_.data(), c.b); break;
        case F::SgmCreateSegment: r = __real_QevSgmCreateSegment(c.a, c.b); break;
        case F::SgmDeleteSegment2: r = __real_QevSgmDeleteSegment2(c.a); break;
        case F::SgmChangeProjection: r = __real_QevSgmChangeProjection(c.a, c.b); break;
        case F::SgmGetLayer: r = __real_QevSgmGetLayer(c.a); break;
        case F::SgmGetType: r = __real_QevSgmGetType(c.a); break;
        case F::SgmHasAttribute: r = __real_QevSgmHasAttribute(c.a, c.b); break;
        case F::SgmGetElementCount: r = __real_QevSgmGetElementCount(c.a); break;
        case F::SgmGetHeadElementId: r = __real_QevSgmGetHeadElementId(c.a); break;
        case F::SgmGetTailElementId: r = __real_QevSgmGetTailElementId(c.a); break;
        case F::SgmGetInstance: r = __real_QevSgmGetInstance(c.a) != nullptr; break;
        case F::ElmGetSegment: r = __real_QevElmGetSegment(c.a); break;
        case F::ElmGetNextElementId: r = __real_QevElmGetNextElementId(c.a); break;
        case F::ElmGetElementOrder: r = __real_QevElmGetElementOrder(c.a); break;
        case F::FigGetFigure2: {
            // The reference is rebuilt from the two integers kept, instance first and id second,
            // as the wrapper stored them.
            const FigureRef ref{c.b, c.c};
            r = __real_QevFigGetFigure2(&ref, figures_.data(), c.a);
            break;
        }
        case F::FigGetFigure: {
            const FigureRef ref{c.b, c.c};
            r = __real_QevFigGetFigure(&ref, &figure);
            break;
        }
        case F::FigIsClosed: r = __real_QevFigIsClosed(c.a); break;
        case F::FigCreateFigure: r = __real_QevFigCreateFigure(c.a, &rec.figures[c.value]); break;
        case F::FigInsertFigure: r = __real_QevFigInsertFigure(c.a, &rec.figures[c.value]); break;
        case F::FigSetLineType:
            // Sets all three fields, because FigGetLineType writes into the same variable and may
            // have left other values there.
            attr = {c.b, c.c, c.d};
            r = __real_QevFigSetLineType(c.a, &attr);
            break;
        case F::FigGetLineType: r = __real_QevFigGetLineType(c.a, &attr); break;
        case F::FigSetClosed: r = __real_QevFigSetClosed(c.a, c.b); break;
        case F::FigDivide: r = __real_QevFigDivide(c.a, &rec.points[c.value], parts); break;
        case F::AriLen2Pnts:
            // Compared exactly, without a tolerance: the same function gets the same two points,
            // so any change in the bits of an ordinary result should show. A NaN result would
            // count as differing each time, since NaN is unequal to itself.
            if (__real_QevAriLen2Pnts(&rec.points[c.value], &rec.points[c.value + 1]) !=
                rec.numbers[static_cast<std::size_t>(c.a)])
                ++differing;
            // The answer has been compared already, and the integer check below the switch has
            // nothing to compare for a distance.
            continue;
        case F::AriOnchkArc:
            // The two indices belong to different lists: value to figures, a to points.
            r = __real_QevAriOnchkArc(&rec.figures[c.value], &rec.points[static_cast<std::size_t>(c.a)]);
            break;
        case F::AriItsLinLin:
            // The wrapper kept the two lines one after the other, so the second is at value + 1.
            r = __real_QevAriItsLinLin(c.a, &rec.lines[c.value], &rec.lines[c.value + 1], &point);
            break;
        case F::AriItsSgmSgm: r = __real_QevAriItsSgmSgm(c.a, c.b, c.c, &points); break;
        case F::LyrGetCurrentLayer: r = __real_QevLyrGetCurrentLayer(); break;
        case F::LyrSetCurrentLayer: r = __real_QevLyrSetCurrentLayer(c.a); break;
        case F::LyrCreateLayer: r = __real_QevLyrCreateLayer(c.a); break;
        case F::CmtCreateNormal: {
            // Works on a copy because the recording is const and the note's text pointer is still
            // the plug-in's, which may no longer be valid. The text kept at index b takes its
            // place.
            QevAnnotation note = rec.notes[c.value];
            note.text = text(static_cast<std::size_t>(c.b));
            r = __real_QevCmtCreateNormal(c.a, &note);
            break;
        }
        // The three sizes lie in a row from value on. With two distances kept before them they are
        // at 2, 3 and 4, and value is 2.
        case F::CmtSetCharSize: r = __real_QevCmtSetCharSize(c.a, &rec.numbers[c.value]); break;
        }
        // Compares return values only; records and points the host wrote into the buffers are not
        // checked, so a caller who needs the same drawing must compare the drawings as well.
        if (r != c.result) ++differing;
    }
    return differing;
}

}  // namespace bench
