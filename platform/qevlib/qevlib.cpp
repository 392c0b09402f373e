// The C API of the host drawing library over the live store. Nothing throws past this file.
#include "morvel/host/qevlib.h"

#include "platform/qevlib/host_state.h"
#include "platform/qevlib/intersect.h"
#include "platform/qevlib/shapes.h"
#include "platform/qevlib/variation.h"
#include "platform/system/system.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

using qev::Host;

// Every entry point answers the fallback instead of letting an exception out.
template <class T, class F>
T Guard(T fallback, F&& body) {
    // Nothing is rolled back here: what the body changed before a throw stays changed, so the
    // order of steps inside a body matters.
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

qev::Store& TheStore() { return Host().store; }
qev::Session& TheSession() { return Host().session; }

// What a call answers for a success that has no named value, and for a Boolean-like true.
int Ok() { return qev::HostVariation().Success(); }
int Yes() { return qev::HostVariation().Yes(); }

// The text is checked before the conversion, so a null one emits no event. Without a sink the
// event is dropped and the call still answers success. The conversion and the sink may throw,
// which is why callers wrap this in Guard.
int Message(const char* kind, const wchar_t* text) {
    if (!text) return -1;
    qev::EmitTranscript({kind, platform::ToUtf8(text), 0});
    return Ok();
}

// The count is set while steps stays null, so a header alone tells how many steps there are.
// Clearing must come first, or it would wipe what is written after it.
void FillHeader(const qev::HoleRec& hole, HoleData* data) {
    std::memset(data, 0, sizeof *data);
    data->id = hole.id;
    data->exclusion = hole.excluded;
    data->stepCount = static_cast<int>(hole.steps.size());
    data->steps = nullptr;
    qev::HostVariation().FillUnnamed(*data);
}

// The clearing matters because the array may be a released one that still holds the steps of
// another hole, or a new one with no set contents.
void WriteStep(const qev::HoleStepValue& v, HoleStep* s) {
    std::memset(s, 0, sizeof *s);
    s->type = v.type;
    s->layer = v.layer;
    s->diameter = v.diameter;
    s->through = v.through ? 1 : 0;
    s->depth = v.depth;
    s->chamfer1 = v.chamfer1;
    s->chamfer2 = v.chamfer2;
    s->entry = v.entry;
    s->attr1 = v.attr1;
    s->attr2 = v.attr2;
    qev::HostVariation().FillUnnamed(*s);
}

// Inverting is a one-to-one mapping, so two arrays can be compared by their hidden values and the
// list is searched without turning an entry back into a pointer.
std::uintptr_t Hidden(const HoleStep* steps) { return ~reinterpret_cast<std::uintptr_t>(steps); }

// Released arrays kept beyond this many are freed. Under the address checker none is kept, so a
// plug-in that reads an array after giving it back is caught there.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSpareArrays = 0;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
constexpr std::size_t kSpareArrays = 0;
#  else
constexpr std::size_t kSpareArrays = 16;
#  endif
#else
constexpr std::size_t kSpareArrays = 16;
#endif

// An array of n steps, a released one of that size where there is one; it is listed as out.
// Sizes match exactly, so that the address checker still sees a read past the last step.
HoleStep* LendSteps(qev::StepArrays& arrays, std::size_t n) {
    // Room reserved first: the listing below, and giving the array back later, cannot fail then.
    arrays.out.reserve(arrays.out.size() + 1);
    // This room is for TakeBackSteps: QevHoleFreeHoleData runs without Guard, so its push_back
    // must not need to allocate.
    arrays.spare.reserve(kSpareArrays);
    for (std::size_t i = arrays.spare.size(); i-- > 0;) {
        if (arrays.spare[i].capacity != n) continue;
        // Ownership leaves the unique_ptr here. The push_back below has its room reserved, so the
        // array cannot be lost between the two lists.
        HoleStep* steps = arrays.spare[i].steps.release();
        arrays.out.push_back({Hidden(steps), arrays.spare[i].capacity});
        arrays.spare.erase(arrays.spare.begin() + static_cast<std::ptrdiff_t>(i));
        return steps;
    }
    // If this allocation throws, nothing has been listed yet and the lists still agree with what
    // the plug-in holds.
    HoleStep* steps = new HoleStep[n];
    arrays.out.push_back({Hidden(steps), n});
    return steps;
}

// False for an array this host did not lend (or lent and has back already): left alone.
bool TakeBackSteps(qev::StepArrays& arrays, HoleStep* steps) {
    // Searched from the latest loan back, since an array is usually freed soon after it was read.
    // After ResetHost the list is empty, so an array lent before it is refused here.
    for (std::size_t i = arrays.out.size(); i-- > 0;) {
        if (arrays.out[i].hidden != Hidden(steps)) continue;
        // Copied before the erase, because the spare entry needs it for the exact size match in
        // LendSteps.
        const std::size_t capacity = arrays.out[i].capacity;
        arrays.out.erase(arrays.out.begin() + static_cast<std::ptrdiff_t>(i));
        // The limit counts arrays of all sizes together. The address is the one the caller passed
        // in; the list holds only its inverse.
        if (arrays.spare.size() < kSpareArrays) arrays.spare.push_back({std::unique_ptr<HoleStep[]>(steps), capacity});
        else delete[] steps;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

/* ---- Ctl ---------------------------------------------------------------------------------- */

int QevCtlRegisterQevLib2(QevEntryFunc entry, QevEntryFunc second, QevEntryFunc third, void* arg) {
    // Only the entry callback is required, as StartCommand calls no other; the second and third
    // may be null. Registering again replaces all of them and leaves the execute, ready and
    // compare functions alone.
    if (!entry) return -1;
    qev::Session& s = TheSession();
    s.registered = true;
    s.entry = entry;
    s.second = second;
    s.third = third;
    s.arg = arg;
    return Yes();
}

// Null is accepted and ends the pick: IsPickWaiting then answers false, and CompletePick and
// SendEvent answer -1. The text argument is ignored.
int QevCtlSetExecuteFunc(QevExecuteFunc callback, const wchar_t*) {
    TheSession().execute = callback;
    return Ok();
}

// Dispatch looks at this only after the execute callback has returned 2, so a function installed
// or cleared during that callback already counts. Null means that no ready call follows.
int QevCtlSetReadyFunc(QevReadyFunc callback, const wchar_t*) {
    TheSession().ready = callback;
    return Ok();
}

/* ---- Evt ---------------------------------------------------------------------------------- */

int QevEvtSetEventMask(int mask) {
    // Kept for CurrentPickSettings to report; Dispatch passes event codes on without consulting
    // it.
    TheSession().eventMask = mask;
    return Ok();
}

int QevEvtSetObject(int object[4]) {
    if (!object) return -1;
    // The size comes from the session's array, because the parameter is really a pointer: sizeof
    // object would give the size of an address, not of four ints.
    std::memcpy(TheSession().object, object, sizeof TheSession().object);
    // A varied host writes the object back: a plug-in handing over read-only memory faults here.
    if (qev::HostVariation().On()) std::memcpy(object, TheSession().object, sizeof TheSession().object);
    return Ok();
}

// CompletePick calls the filter with element id and instance, and anything but 0 accepts the
// element. Null removes the filter, and every candidate is then accepted.
int QevEvtSetCompareFunction(QevCompareFunc filter) {
    TheSession().compare = filter;
    return Ok();
}

/* ---- Msg ---------------------------------------------------------------------------------- */

int QevMsgPutCursorMessage(const wchar_t* text) { return Guard(-1, [&] { return Message("cursor", text); }); }
int QevMsgPutMessage(const wchar_t* text) { return Guard(-1, [&] { return Message("prompt", text); }); }
int QevMsgPutErrorMessage(const wchar_t* text) { return Guard(-1, [&] { return Message("error", text); }); }

/* ---- Idd ---------------------------------------------------------------------------------- */

int QevIddClearSysIdData(void) {
    // Raising the generation makes the values handed to an earlier execute callback unusable for
    // opening. Walks already open keep their own copies and go on; a new pick, by contrast, clears
    // them too.
    qev::Session& s = TheSession();
    s.selection.clear();
    ++s.generation;
    return Ok();
}

int QevIddOpenSelIdData(int kind, void* s1, void* s2, void*) {
    return Guard(-1, [&] {
        qev::Session& s = TheSession();
        // Values from an earlier pick no longer name the current selection.
        if (kind != 1 || s1 != qev::SelectionTag() || reinterpret_cast<std::uintptr_t>(s2) != s.generation)
            return -1;
        // Handles count up from 1 and are not reused after a close, so a stale handle does not
        // reach a newer walk. The count stops here rather than overflow; ResetHost starts it
        // again.
        if (s.nextHandle == INT_MAX) return -1;
        const int handle = s.nextHandle++;
        // The walk gets a copy of the selection, so clearing the selection while the plug-in steps
        // through it does no harm.
        s.walks[handle] = {s.selection, 0};
        return handle;
    });
}

int QevIddGetHeadSelIdData(int handle, PickEntry* entry) {
    auto it = TheSession().walks.find(handle);
    if (!entry || it == TheSession().walks.end()) return -1;
    // Each call rewinds, so a walk can be repeated on the same handle. The rewind comes before the
    // empty test, and an empty selection answers -1 like an unknown handle.
    it->second.next = 0;
    if (it->second.entries.empty()) return -1;
    *entry = it->second.entries[it->second.next++];
    return Ok();
}

int QevIddGetNextSelIdData(int handle, PickEntry* entry) {
    auto it = TheSession().walks.find(handle);
    if (!entry || it == TheSession().walks.end()) return -1;
    qev::SelectionWalk& w = it->second;
    // The end answers -1 however often it is asked. With two entries, head gives the first, next
    // the second, and the following next -1. Calling next without head starts at the first entry,
    // as a new walk stands at 0.
    if (w.next >= w.entries.size()) return -1;
    *entry = w.entries[w.next++];
    return Ok();
}

// The erase counts what it removed, so closing a handle twice, or after a new pick has dropped it,
// answers -1.
int QevIddCloseSelIdData(int handle) { return TheSession().walks.erase(handle) ? Ok() : -1; }

/* ---- Hol ---------------------------------------------------------------------------------- */

int QevHolGetHoleId(const FigureRef* segment) {
    if (!segment) return -1;
    qev::SegmentRec* s = TheStore().FindSegment(*segment);
    // A segment may belong to several holes; the first in its list is answered. No such segment
    // and no hole look the same to the caller.
    return s && !s->holes.empty() ? s->holes.front() : -1;
}

int QevHolGetHoleData(int hole, HoleData* data) {
    if (!data) return -1;
    std::memset(data, 0, sizeof *data);   // a failed read leaves a record that is safe to free
    return Guard(-1, [&] {
        qev::HoleRec* h = TheStore().FindHole(hole);
        if (!h) return -1;
        FillHeader(*h, data);
        qev::HostVariation().FillLongerHeader(data);
        // A hole without steps is a success with a null array, and nothing is lent for it.
        if (h->steps.empty()) return Ok();
        HoleStep* steps = LendSteps(TheSession().stepArrays, h->steps.size());
        for (std::size_t i = 0; i < h->steps.size(); ++i) WriteStep(h->steps[i], &steps[i]);
        // Set only after all steps are written, so the caller does not see a half-filled array.
        data->steps = steps;
        return Ok();
    });
}

int QevHoleFreeHoleData(HoleData* data) {
    if (!data) return -1;
    // Records without an array, such as those of QevHolGetHoleData2 or of a failed read, are freed
    // with success and no effect.
    if (!data->steps) return Ok();
    // Only arrays this host handed out are released; anything else is left alone.
    if (!TakeBackSteps(TheSession().stepArrays, data->steps)) return -1;
    // Cleared so that freeing the same record again ends at the null test above.
    data->steps = nullptr;
    return Ok();
}

// Lends no array, so there is nothing to give back: steps is null although stepCount gives the
// hole's real number.
int QevHolGetHoleData2(int hole, HoleData* header) {
    if (!header) return -1;
    std::memset(header, 0, sizeof *header);
    qev::HoleRec* h = TheStore().FindHole(hole);
    if (!h) return -1;
    FillHeader(*h, header);
    qev::HostVariation().FillLongerHeader(header);
    return Ok();
}

int QevHolGetHoleSegmentId(int hole, FigureRef* refs, int max) {
    qev::HoleRec* h = TheStore().FindHole(hole);
    // A null array is allowed only with max 0, and the answer is then 0, not the number of
    // segments.
    if (!h || max < 0 || (!refs && max > 0)) return -1;
    int count = 0;
    for (int sid : h->segments) {
        // Tested before the write, so refs is not overrun. A longer list is cut without a sign:
        // three segments with max 2 answer 2.
        if (count == max) break;
        qev::SegmentRec* s = TheStore().FindSegment(sid);
        // An id with no live segment takes no place in the output, so the answer can be smaller
        // than the hole's list.
        if (!s) continue;
        refs[count++] = {s->instance, sid};
    }
    return count;
}

/* ---- Sgm ---------------------------------------------------------------------------------- */

int QevSgmCreateSegment(int kind, int) {
    // The two accepted numbers are the values of SegmentKind; others are turned away before the
    // store is touched.
    if (kind != 0 && kind != 2) return -1;
    return Guard(-1, [&] {
        return TheStore().CreateSegment(kind == 0 ? qev::SegmentKind::Figure : qev::SegmentKind::Annotation);
    });
}

int QevSgmDeleteSegment2(int segment) {
    return Guard(-1, [&] { return TheStore().DeleteSegment(segment) ? Ok() : -1; });
}

int QevSgmChangeProjection(int segment, int plane) {
    // The store's own answer goes out unchanged here, whereas QevSgmDeleteSegment2 turns a Boolean
    // into the library's codes.
    return Guard(-1, [&] { return TheStore().ChangeProjection(segment, plane); });
}

int QevSgmGetLayer(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    return s ? s->layer : -1;
}

int QevSgmGetType(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    return s ? s->type : -1;
}

// Three answers: true, 0 for a segment without the attribute, -1 for no such segment. A plain test
// for non-zero would take a missing segment for a match.
int QevSgmHasAttribute(int segment, int n) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    if (!s) return -1;
    for (int a : s->attributes)
        if (a == n) return Yes();
    return 0;
}

int QevSgmGetElementCount(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    // The count is kept in the record, so the chain is not walked.
    return s ? s->count : -1;
}

int QevSgmGetHeadElementId(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    // The record holds a position in the store, which IdAt turns into the element id the plug-in
    // works with.
    return s ? TheStore().IdAt(s->head) : -1;
}

int QevSgmGetTailElementId(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    return s ? TheStore().IdAt(s->tail) : -1;
}

const int* QevSgmGetInstance(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    // Points into the live record rather than to a copy, so it must not be kept past a change of
    // the drawing such as LoadDrawing or ReleaseDrawing.
    return s ? &s->instance : nullptr;
}

/* ---- Elm ---------------------------------------------------------------------------------- */

int QevElmGetSegment(int element) {
    qev::ElementRec* e = TheStore().FindElement(element);
    return e ? e->segment : -1;
}

int QevElmGetNextElementId(int element) {
    qev::ElementRec* e = TheStore().FindElement(element);
    // Follows the same links as QevFigGetFigure2, so starting at QevSgmGetHeadElementId gives the
    // elements in the order of that call's records.
    return e ? TheStore().IdAt(e->next) : -1;
}

int QevElmGetElementOrder(int element) {
    return Guard(-1, [&] { return TheStore().ElementOrder(element); });
}

/* ---- Fig ---------------------------------------------------------------------------------- */

int QevFigGetFigure2(const FigureRef* segment, FigureRecord* records, int max) {
    if (!segment || max < 0 || (!records && max > 0)) return -1;
    return Guard(-1, [&] {
        qev::Store& store = TheStore();
        const qev::SegmentRec* s = store.FindSegment(*segment);
        if (!s) return -1;
        int count = 0;
        // Stops at max without telling that more follow: a chain of five with max 3 answers 3.
        // QevSgmGetElementCount gives the size to ask for.
        for (const qev::ElementRec* e = store.Head(*s); e && count < max; e = store.Next(*e)) {
            records[count] = e->Figure();
            // The count moves on only here, so both the copy and the filling reach the same
            // record.
            qev::HostVariation().FillUnnamed(records[count++]);
        }
        return count;
    });
}

int QevFigGetFigure(const FigureRef* element, FigureRecord* record) {
    if (!element || !record) return -1;
    return Guard(-1, [&] {
        qev::ElementRec* e = TheStore().FindElement(*element);
        if (!e) return -1;
        *record = e->Figure();
        qev::HostVariation().VaryOwnRecord(*record);
        return Ok();
    });
}

int QevFigIsClosed(int segment) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    // As with QevSgmHasAttribute, -1 for a missing segment is not 0 and must not be read as
    // closed.
    return s ? (s->closed ? Yes() : 0) : -1;
}

int QevFigCreateFigure(int segment, const FigureRecord* record) {
    if (!record) return -1;
    return Guard(-1, [&] { return TheStore().AppendFigure(segment, *record); });
}

// Takes the id of an element, not of a segment as QevFigCreateFigure does; the store's answer is
// passed on as it is.
int QevFigInsertFigure(int element, const FigureRecord* record) {
    if (!record) return -1;
    return Guard(-1, [&] { return TheStore().InsertFigure(element, *record); });
}

int QevFigSetLineType(int element, const QevAttr* attr) {
    qev::ElementRec* e = TheStore().FindElement(element);
    if (!e || !attr) return -1;
    // Written straight into the live element, so the next read or snapshot sees it.
    e->attr = *attr;
    return Ok();
}

int QevFigGetLineType(int element, QevAttr* attr) {
    qev::ElementRec* e = TheStore().FindElement(element);
    if (!e || !attr) return -1;
    *attr = e->attr;
    return Ok();
}

int QevFigSetClosed(int segment, int closed) {
    qev::SegmentRec* s = TheStore().FindSegment(segment);
    if (!s) return -1;
    // Only the flag is set and the geometry is not looked at. Any non-zero value counts, so 7
    // closes the segment just as 1 does.
    s->closed = closed != 0;
    return Ok();
}

int QevFigDivide(int segment, const QevPoint* point, int parts[2]) {
    // Non-finite coordinates are refused before the store can start to change the segment.
    if (!point || !parts || !std::isfinite(point->x) || !std::isfinite(point->y)) return -1;
    // Only the sign of the store's result is used: a negative one becomes -1, and any other
    // becomes the general success value.
    return Guard(-1, [&] { return TheStore().Divide(segment, *point, parts) < 0 ? -1 : Ok(); });
}

/* ---- Ari ---------------------------------------------------------------------------------- */

double QevAriLen2Pnts(const QevPoint* p, const QevPoint* q) {
    // A distance is not negative, so -1.0 cannot be mistaken for one.
    if (!p || !q) return -1.0;
    return qev::shapes::Distance(*p, *q);
}

int QevAriOnchkArc(const FigureRecord* arc, const QevPoint* p) {
    if (!arc || !p) return -1;
    // A hit is 2, not 1, so callers should compare with 0 or 2; -1 is kept for null arguments.
    return qev::shapes::OnArc(*arc, *p) ? 2 : 0;
}

int QevAriItsLinLin(int mode, const QevLine* a, const QevLine* b, QevPoint* point) {
    if (mode != 0 || !a || !b || !point) return -1;
    return qev::shapes::CrossInfiniteLines(*a, *b, point) ? 1 : 0;
}

int QevAriItsSgmSgm(int mode, int a, int b, const QevIntersection** points) {
    if (!points) return -1;
    *points = nullptr;
    // The output pointer is already null by now, so every failure from here on leaves it null.
    if (mode != 3) return -1;
    return Guard(-1, [&] {
        qev::Store& store = TheStore();
        const qev::SegmentRec* sa = store.FindSegment(a);
        const qev::SegmentRec* sb = store.FindSegment(b);
        if (!sa || !sb) return -1;
        qev::IntersectionScratch& scratch = TheSession().intersection;
        // A varied host answers in another buffer and spoils the one it gave out last time.
        qev::Variation& variation = qev::HostVariation();
        if (variation.On()) {
            // The swap must come first: it moves the answer given out last into retired, and only
            // that one is spoilt. If the first call answered in buffer A, the second spoils A and
            // answers in B.
            std::swap(scratch.points, scratch.retired);
            variation.Poison(scratch.retired);
        }
        const int count = qev::IntersectSegments(store, *sa, *sb, scratch);
        // Done after the search, because which of several near points is kept depends on the order
        // in which they are found.
        variation.VaryOrder(scratch.points);
        // The caller gets the session's own buffer and must not free it; it holds until the next
        // call of this function.
        const std::vector<QevIntersection>& found = scratch.points;
        *points = count == 0 ? nullptr : found.data();
        return count;
    });
}

/* ---- Lyr ---------------------------------------------------------------------------------- */

int QevLyrGetCurrentLayer(void) { return TheStore().CurrentLayer(); }

int QevLyrSetCurrentLayer(int layer) {
    // Negative layers are refused here, which keeps -1 free as the failure answer of
    // QevSgmGetLayer.
    if (layer < 0) return -1;
    return Guard(-1, [&] { TheStore().SetCurrentLayer(layer); return Ok(); });
}

int QevLyrCreateLayer(int layer) {
    if (layer < 0) return -1;
    return Guard(-1, [&] { TheStore().CreateLayer(layer); return Ok(); });
}

/* ---- Cmt ---------------------------------------------------------------------------------- */

int QevCmtCreateNormal(int segment, const QevAnnotation* record) {
    if (!record || !record->text) return -1;
    // NaN and infinity are stopped here, before a note is built, so they do not enter the drawing
    // through this call.
    if (!std::isfinite(record->anchorX) || !std::isfinite(record->anchorY) || !std::isfinite(record->angle))
        return -1;
    return Guard(-1, [&] {
        qev::Note note;
        // The conversion may throw, so it stands inside Guard and before the store is touched. The
        // note keeps its default character sizes of 3, 3 and 0 until QevCmtSetCharSize changes
        // them.
        note.text = platform::ToUtf8(record->text);
        note.anchor = {record->anchorX, record->anchorY};
        note.angle = record->angle;
        return TheStore().CreateNote(segment, note);
    });
}

int QevCmtSetCharSize(int annotation, const double sizes[3]) {
    qev::NoteRec* n = TheStore().FindNote(annotation);
    if (!n || !sizes) return -1;
    // All three sizes are checked before one is written, so a refused call leaves the old sizes
    // whole.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(sizes[i])) return -1;
    for (int i = 0; i < 3; ++i) n->note.charSize[i] = sizes[i];
    return Ok();
}

/* ---- Dlg ---------------------------------------------------------------------------------- */

int QevDlgMessageBox(const wchar_t* text) {
    // No answer is waited for: once the event is emitted the result is 1. Message's own success
    // value is not passed on, since that one comes from the variation.
    return Guard(-1, [&] { return Message("messageBox", text) < 0 ? -1 : 1; });
}

}  // extern "C"
