// Every qevlib.h call the plug-in makes, with its arguments and results, recorded while a
// recording is on, and played again through the host library's own functions: the same calls in
// the same order, so that the host hands out the same ids and builds the same drawing. Linked
// into morvel_host_calls_bench only, whose link wraps each host function (-Wl,--wrap).
#pragma once

#include "morvel/host/qevlib.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class HostFunction : std::uint8_t {
    CtlRegisterQevLib2, CtlSetExecuteFunc, CtlSetReadyFunc,
    EvtSetEventMask, EvtSetObject, EvtSetCompareFunction,
    MsgPutCursorMessage, MsgPutMessage, MsgPutErrorMessage, DlgMessageBox,
    IddClearSysIdData, IddOpenSelIdData, IddGetHeadSelIdData, IddGetNextSelIdData, IddCloseSelIdData,
    HolGetHoleId, HolGetHoleData, HoleFreeHoleData, HolGetHoleData2, HolGetHoleSegmentId,
    SgmCreateSegment, SgmDeleteSegment2, SgmChangeProjection, SgmGetLayer, SgmGetType, SgmHasAttribute,
    SgmGetElementCount, SgmGetHeadElementId, SgmGetTailElementId, SgmGetInstance,
    ElmGetSegment, ElmGetNextElementId, ElmGetElementOrder,
    FigGetFigure2, FigGetFigure, FigIsClosed, FigCreateFigure, FigInsertFigure, FigSetLineType,
    FigGetLineType, FigSetClosed, FigDivide,
    AriLen2Pnts, AriOnchkArc, AriItsLinLin, AriItsSgmSgm,
    LyrGetCurrentLayer, LyrSetCurrentLayer, LyrCreateLayer,
    CmtCreateNormal, CmtSetCharSize,
};

// One call, kept small so that the replay streams through few bytes per call: the integer
// arguments (a FigureRef as instance and id, an attribute triple, a pick object's four values),
// the result (for a pointer result, whether it was non-null), and for a call with a record or a
// text the index of its value in the recording's list of that kind.
struct HostCall {
    HostFunction function{};
    int a = 0, b = 0, c = 0, d = 0;
    int result = 0;
    std::uint32_t value = 0;
};

struct HostCallRecording {
    std::vector<HostCall> calls;
    std::vector<FigureRecord> figures;
    std::vector<QevPoint> points;        // two for a distance
    std::vector<QevLine> lines;          // two for an intersection
    std::vector<double> numbers;         // a distance's result; a note's three sizes
    std::vector<QevAnnotation> notes;    // without their text, which is in texts
    std::vector<std::wstring> texts;
    std::vector<void*> pointers;         // callbacks and selection values, four a call
};

// While a recording is given, every host call the plug-in makes is appended to it; null stops.
void RecordHostCalls(HostCallRecording* recording);

// Makes the recorded calls again, in order, through the host library's own functions. The
// buffers the calls write into are made beforehand, so that Run times the host calls alone.
class HostCallReplay {
public:
    explicit HostCallReplay(const HostCallRecording& recording);
    // Returns how many calls answered otherwise than recorded (a selection's values belong to the
    // pick that gave them, so the reads of a selection are refused here).
    std::size_t Run();

private:
    struct Room {
        alignas(8) unsigned char bytes[1024];   // a hole header, as the plug-in's HoleDataRoom
    };
    const HostCallRecording& recording_;
    std::vector<int> handles_;                  // the replay's own handle of each call that opened one
    std::vector<Room> rooms_;                   // one per hole read, by call
    std::vector<std::size_t> roomOf_;           // the room of each hole read or release
    std::vector<FigureRecord> figures_;         // the largest figure list read
    std::vector<FigureRef> refs_;               // the largest segment list read
};

}  // namespace bench
