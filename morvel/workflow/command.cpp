// The command's two picks as host callbacks, with their pick filters and the chain tests they use.
#include "morvel/workflow/workflow.h"

#include "morvel/geometry/geometry.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/settings/settings.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace morvel {
namespace {

constexpr int kMaxSegmentFigures = 1000;
constexpr double kMatchTolerance = 1.0 / 1000000.0;   // coordinates, radii and angles alike

bool Near(double a, double b) { return std::fabs(a - b) < kMatchTolerance; }

// Directions differing by a whole turn are the same direction: 1e-9 and 2π - 1e-9 agree.
bool SameDirection(double a, double b) {
    const double d = std::fabs(a - b);
    return d < kMatchTolerance || std::fabs(d - 2 * Pi()) < kMatchTolerance;
}

bool NearRaw(const FigureRecord& f, const FigureRecord& e, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (!Near(f.u.raw[i], e.u.raw[i])) return false;
    }
    return true;
}

// A figure that cannot be read, or of another kind, leaves p at (0, 0).
void ChainStart(int instance, int element, QevPoint& p) {
    FigureRecord f{};
    if (!GetElementFigure(instance, element, f)) return;
    if (f.kind == QEV_FIG_LINE) p = f.u.line.start;
    else if (f.kind == QEV_FIG_ARC) p = f.u.arc.start;
    else if (f.kind == QEV_FIG_CIRCLE) p = f.u.circle.centre;
}

void ChainEnd(int instance, int element, QevPoint& p) {
    FigureRecord f{};
    if (!GetElementFigure(instance, element, f)) return;
    if (f.kind == QEV_FIG_LINE) p = f.u.line.end;
    else if (f.kind == QEV_FIG_ARC) p = f.u.arc.end;
    else if (f.kind == QEV_FIG_CIRCLE) p = f.u.circle.centre;
}

int OpenPick(const int object[4], QevCompareFunc filter, const wchar_t* cursor, const wchar_t* prompt,
             QevExecuteFunc execute) {
    QevIddClearSysIdData();
    QevEvtSetEventMask(kEventMask);
    // The host takes the pick object as a plain pointer and may write into it: never our constant.
    int writable[4] = {object[0], object[1], object[2], object[3]};
    QevEvtSetObject(writable);
    QevEvtSetCompareFunction(filter);
    QevMsgPutCursorMessage(cursor);
    QevMsgPutMessage(prompt);
    QevCtlSetExecuteFunc(execute, L"");
    return 0;
}

}  // namespace

HoleDataRoom::HoleDataRoom() {
    std::memset(bytes_, 0, sizeof bytes_);
    data_ = new (bytes_) HoleData{};
}

// The master loads before the settings at the first command start, so its two switches are read
// here as stored, a missing one taking its default without being written yet.
MasterLoadOptions GetMasterLoadOptions() {
    MasterLoadOptions options;
    std::wstring text;
    if (ReadSetting(kExtensionSubKey, ExtensionSettingDefaults[IndexOf(ExtensionSetting::IsMasterBlockRead)].name, text)) options.blockRead = DecodeSwitch(text);
    if (ReadSetting(kExtensionSubKey, ExtensionSettingDefaults[IndexOf(ExtensionSetting::IsMasterAudit)].name, text)) options.audit = DecodeSwitch(text);
    if (ReadSetting(kExtensionSubKey, ExtensionSettingDefaults[IndexOf(ExtensionSetting::IsFastenerChoice)].name, text)) options.fasteners = DecodeSwitch(text);
    return options;
}

// ---- callbacks: no exception may reach the host ----

int OnCommandStart() {
    try {
        const MasterLoadOptions options = GetMasterLoadOptions();
        // The fastener sheets load once the fastener choice is switched on, with the others.
        if (BoltRowCount == 0 || TapRowCount == 0 || (options.fasteners && !FastenerSheetsRead)) LoadMaster(options);
        if (BoltRowCount != 0 && TapRowCount != 0) {
            LoadSettings();
            for (const std::wstring& message : LoadExtensionSettings()) QevMsgPutMessage(message.c_str());
            PromptHoles();
        } else {
            QevDlgMessageBox(L"Morvel.xls 파일에 문제가 있습니다.");
        }
    } catch (...) {
    }
    return 0;
}

// What the host wants of the second callback is not settled; it keeps nothing and lets the
// tables be overwritten by the next command, as they would be anyway.
int OnCommandEnd() { return 0; }

int OnIdle() { return 0; }

int PromptHoles() {
    return OpenPick(kHolePickObject, AcceptHoleElement, L"HOLE", L"구멍형상 범위지시(확정:설정창OPEN) :",
                    OnHolesPicked);
}

int PromptSideView() {
    ClearSideViewSegments();
    return OpenPick(kSideViewPickObject, AcceptSideViewElement, L"SECTION", L"측면도 범위지시: ",
                    OnSideViewPicked);
}

int OnHolesPicked(int event, void* s1, void* s2, void* s3) {
    try {
        if (event == kEventPickDone) {
            if (!BuildHoleTable(s1, s2, s3)) return kResultFinished;
            QevCtlSetReadyFunc(PromptSideView, L"");
            return kResultGoOn;
        }
        if (event == kEventConfirm) {
            OpenSettingsDialog();
            return kResultFinished;
        }
        return kResultNotHandled;
    } catch (...) {
        return kResultFinished;
    }
}

int OnSideViewPicked(int event, void* s1, void* s2, void* s3) {
    if (event == kEventConfirm) return kResultFinished;
    if (event != kEventPickDone) return kResultNotHandled;
    try {
        Box sideViewBox;
        bool truncated = false;
        if (!BuildSideViewTable(s1, s2, s3, sideViewBox, truncated)) return kResultFinished;
        OrientAndSort(sideViewBox);
        // More outlines than the side-view table holds are more than the HoleLayer DB takes:
        // refused with its message rather than generated from a part of the pick.
        if (truncated) {
            ShowHoleLayerOverflow();
            return kResultFinished;
        }
        const int n = LoadHoleLayers(HoleLayerDB);
        if (n < 0) return kResultFinished;
        GenerateHoles(n, HoleLayerDB);
    } catch (...) {
    }
    return kResultFinished;
}

int AcceptHoleElement(int elementId, int instance) {
    const int segment = QevElmGetSegment(elementId);
    if (segment == -1) return 0;
    const FigureRef ref{instance, segment};
    const int hole = QevHolGetHoleId(&ref);
    if (hole == -1) return 0;
    HoleDataRoom header;
    if (QevHolGetHoleData2(hole, header.data()) < 0) return 0;
    return header.data()->exclusion == 0 ? 1 : 0;
}

int AcceptSideViewElement(int elementId, int /*instance*/) {
    try {
        if (IsRerunAware()) NoteSideViewCandidate(elementId);
        const int segment = QevElmGetSegment(elementId);
        const int count = QevSgmGetElementCount(segment);
        if (count <= 3 || count >= 9) return 0;
        if (!HostSaysTrue(QevFigIsClosed(segment))) return 0;
        return IsChainClosed(segment) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// ---- chains and figures ----

bool IsChainClosed(int segment) {
    const int* instancePtr = QevSgmGetInstance(segment);
    if (instancePtr == nullptr) return false;   // no segment, no chain
    const int instance = *instancePtr;
    QevPoint start{0, 0}, end{0, 0};
    ChainStart(instance, QevSgmGetHeadElementId(segment), start);
    ChainEnd(instance, QevSgmGetTailElementId(segment), end);
    return std::fabs(start.x - end.x) < kCoincide && std::fabs(start.y - end.y) < kCoincide;
}

bool GetElementFigure(int instance, int elementId, FigureRecord& figure) {
    const int segment = QevElmGetSegment(elementId);
    if (segment == -1) return false;
    // Left unfilled: the host writes the records it returns, and only those are read.
    const std::unique_ptr<FigureRecord[]> figures(new FigureRecord[kMaxSegmentFigures]);
    const FigureRef segmentRef{instance, segment};
    const int count = QevFigGetFigure2(&segmentRef, figures.get(), kMaxSegmentFigures);
    if (count < 0) return false;
    if (count == QevSgmGetElementCount(segment)) {
        const int order = QevElmGetElementOrder(elementId);
        if (order < 1 || order > count) return false;
        figure = figures[order - 1];
        return true;
    }
    const FigureRef own{instance, elementId};
    FigureRecord record{};
    if (QevFigGetFigure(&own, &record) < 0) return false;
    const int at = MatchFigure(figures.get(), count < kMaxSegmentFigures ? count : kMaxSegmentFigures, record);
    if (at < 0) return false;
    figure = figures[at];
    return true;
}

int MatchFigure(const FigureRecord* figures, int count, const FigureRecord& own) {
    for (int i = 0; i < count; ++i) {
        const FigureRecord& f = figures[i];
        if (f.kind == QEV_FIG_LINE && IsLineKind(own.kind)) {
            const QevPoint& fs = f.u.line.start;
            const QevPoint& fe = f.u.line.end;
            const QevPoint es{own.u.raw[0], own.u.raw[1]};   // offsets 8/16
            const QevPoint ee{own.u.raw[2], own.u.raw[3]};   // offsets 24/32
            if (SameDirection(DirectionAngle(fs, fe), DirectionAngle(fs, ee)) &&
                SameDirection(DirectionAngle(fe, fs), DirectionAngle(fe, es)))
                return i;
        } else if (f.kind == QEV_FIG_ARC && IsArcKind(own.kind)) {
            if (NearRaw(f, own, 0, 6)) return i;             // centre, start, end (8 .. 48), radius 56
        } else if (f.kind == QEV_FIG_THREE_POINT && own.kind == QEV_FIG_THREE_POINT) {
            if (NearRaw(f, own, 0, 7)) return i;             // points 8 .. 48, values 56 and 64
        }
    }
    return -1;
}

}  // namespace morvel
