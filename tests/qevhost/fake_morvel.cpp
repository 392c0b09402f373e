// A stand-in plug-in for qevhost's own end-to-end test: one pick that draws a bolt note per
// picked segment, so the result, transcript and fastener list can be checked without the real one.
#include "morvel/host/qevlib.h"

namespace {

int AcceptAll(int, int) { return 1; }

int OnPicked(int event, void* s1, void* s2, void* s3) {
    if (event != 0) return 3;
    int picked = 0;
    int walk = QevIddOpenSelIdData(1, s1, s2, s3);
    PickEntry entry;
    for (int r = QevIddGetHeadSelIdData(walk, &entry); r != -1; r = QevIddGetNextSelIdData(walk, &entry))
        ++picked;
    QevIddCloseSelIdData(walk);
    int segment = QevSgmCreateSegment(2, 0);
    for (int i = 0; i < picked; ++i) {
        QevAnnotation note{};
        note.kind = 32;
        note.anchorX = 10.0 * i;
        note.text = i == 0 ? L"M10X40.0" : L"M8X25.0";
        note.field60 = 5;
        note.field72 = 3.0;
        note.field100 = 10;
        QevCmtCreateNormal(segment, &note);
    }
    QevMsgPutMessage(L"측면도 범위지시: ");
    return 0;
}

int OnStart() {
    QevEvtSetCompareFunction(AcceptAll);
    QevMsgPutCursorMessage(L"HOLE");
    QevCtlSetExecuteFunc(OnPicked, L"");
    return 0;
}

int Nothing() { return 0; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int Startup(void*, void*, void*, void* arg) {
    return QevCtlRegisterQevLib2(OnStart, Nothing, Nothing, arg) > 0 ? 0 : -1;
}
