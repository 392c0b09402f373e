// Re-runs over a drawing that already holds this command's output: a segment that would be drawn
// a second time exactly as it stands is taken back and the earlier one kept; with replacing on,
// the rest of a picked hole's earlier output is moved to a layer of its own (or deleted).
#include "morvel/workflow/workflow.h"

#include "morvel/geometry/drawing_rules.h"
#include "morvel/geometry/figure_index.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/settings/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace morvel {
namespace {

// The side view's segments as the side-view pick offered them, before anything was generated:
// the only segments a new figure may be matched with. Module-wide, one command at a time.
std::vector<int> sideViewSegments;
// Each picked hole's axis band, as NoteReplaceBand measured it. Module-wide, one command.
std::vector<Box> replaceBands;

// The segment's layer, closed flag and elements; false for one that is gone, not ordinary, or
// holds no figures (an annotation).
bool ReadSegmentFigure(int segment, SegmentFigure& out) {
    const int* instance = QevSgmGetInstance(segment);
    if (instance == nullptr || QevSgmGetType(segment) != QEV_SGM_TYPE_ORDINARY) return false;
    const int count = QevSgmGetElementCount(segment);
    if (count <= 0) return false;
    const std::unique_ptr<FigureRecord[]> figures(new FigureRecord[static_cast<std::size_t>(count)]);
    const FigureRef ref{*instance, segment};
    if (QevFigGetFigure2(&ref, figures.get(), count) != count) return false;
    out.layer = QevSgmGetLayer(segment);
    out.closed = HostSaysTrue(QevFigIsClosed(segment));
    out.elements.assign(static_cast<std::size_t>(count), FigureElement{});
    int element = QevSgmGetHeadElementId(segment);
    for (int i = 0; i < count; ++i) {
        if (element < 0 || QevFigGetLineType(element, &out.elements[i].attr) < 0) return false;
        out.elements[i].figure = PlainFigure(figures[i]);
        element = QevElmGetNextElementId(element);
    }
    return true;
}

// The offered segments that still exist, each once: none on a first run, where the plates alone
// were offered and have new ids since their projection changed.
std::vector<int> EarlierCandidates() {
    std::vector<int> out;
    std::unordered_set<int> seen;
    for (int segment : sideViewSegments)
        if (QevSgmGetInstance(segment) != nullptr && seen.insert(segment).second) out.push_back(segment);
    return out;
}

// A host may hand a freed id out again: a segment this command drew is never taken for earlier.
FigureIndex IndexEarlierSegments(const std::vector<int>& candidates) {
    std::unordered_set<int> drawn;
    for (const DrawnSegment& d : DrawnSegments()) drawn.insert(d.id);
    FigureIndex index;
    for (int segment : candidates) {
        if (drawn.count(segment) != 0) continue;
        SegmentFigure figure;
        if (ReadSegmentFigure(segment, figure)) AddEarlierFigure(index, segment, std::move(figure));
    }
    return index;
}

void ReportCount(const wchar_t* format, int count, int layer = 0) {
    wchar_t text[128];
    std::swprintf(text, sizeof text / sizeof text[0], format, count, layer);
    QevMsgPutMessage(text);
}

// ---- the bands of the picked holes ----

bool IsAxisVertical() { return CurrentViewOrientation == Below || CurrentViewOrientation == Above; }

template <typename Visit>
void ForEachItem(const HoleLayer& plate, Visit visit) {
    for (const HoleItemList* list : {&plate.up, &plate.down, &plate.thru})
        for (int j = 1; j <= std::min(list->count, kHoleItemCapacity); ++j) visit(list->items[j]);
}

// The widest half of a bolt and its whole length, head included, over the master rows of the
// hole's tap sizes: the bolt the earlier run placed is one of them.
void MeasureBolts(double tapSize, double& halfWidth, double& length) {
    for (int r = 1; r <= BoltRowCount && r <= kBoltCapacity; ++r) {
        const double* c = BoltMaster[r].col;
        if (std::fabs(c[0] - tapSize) >= kCoincide) continue;
        const double hexagon = c[8] * std::tan(Radians(kHexagonHalfFaceAngleDeg));
        halfWidth = std::max({halfWidth, c[0] / 2, c[2] / 2, hexagon});
        length = std::max(length, c[3] + c[4]);
    }
}

// ---- what may be moved ----

bool InsideBox(const Point& p, const Box& box) {
    return p.x >= box.minX - kCoincide && p.x <= box.maxX + kCoincide && p.y >= box.minY - kCoincide &&
           p.y <= box.maxY + kCoincide;
}

// An arc runs counter-clockwise from start to end; it lies in the box when its ends and the
// axis extremes its sweep reaches do.
bool ArcInsideBox(const FigureRecord& arc, const Box& box) {
    const Point& c = arc.u.arc.centre;
    const double r = arc.u.arc.radius;
    if (!InsideBox(arc.u.arc.start, box) || !InsideBox(arc.u.arc.end, box)) return false;
    const double from = DirectionAngle(c, arc.u.arc.start);
    double sweep = DirectionAngle(c, arc.u.arc.end) - from;
    if (sweep <= 0) sweep += 2 * Pi();
    const Point extremes[4] = {{c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, {c.x, c.y - r}};
    for (int k = 0; k < 4; ++k) {
        double at = k * HalfPi() - from;
        while (at < 0) at += 2 * Pi();
        if (at <= sweep && !InsideBox(extremes[k], box)) return false;
    }
    return true;
}

// Lines and arcs only, as the command draws them, wholly inside one of the bands.
bool LiesInABand(const SegmentFigure& figure) {
    for (const Box& band : replaceBands) {
        bool inside = true;
        for (const FigureElement& e : figure.elements) {
            const FigureRecord& f = e.figure;
            if (f.kind == QEV_FIG_LINE) inside = InsideBox(f.u.line.start, band) && InsideBox(f.u.line.end, band);
            else if (f.kind == QEV_FIG_ARC) inside = ArcInsideBox(f, band);
            else return false;
            if (!inside) break;
        }
        if (inside) return true;
    }
    return false;
}

bool IsOutputLayer(int layer) {
    if (layer == SectionSettings.mLayerBolt || layer == ExtensionSettings.mLayerJointCheck) return true;
    for (int p = 1; p <= SideViewCount && p <= kSideViewCapacity; ++p)
        if (SideViewTable[p].layer == layer) return true;
    return false;
}

bool IsPlateOutline(int segment) {
    for (int p = 1; p <= SideViewCount && p <= kSideViewCapacity; ++p)
        if (SideViewTable[p].ref.id == segment) return true;
    return false;
}

// The figure again on layer, element by element with its own triple; false, and nothing left
// behind, when the host refuses a part of it.
bool CopyToLayer(const SegmentFigure& figure, int layer) {
    QevLyrCreateLayer(layer);
    QevLyrSetCurrentLayer(layer);
    const int segment = QevSgmCreateSegment(QEV_SGM_FIGURE, 0);
    if (segment < 0) return false;
    int element = -1;
    for (std::size_t i = figure.elements.size(); i-- > 0;) {
        const FigureElement& e = figure.elements[i];
        element = element < 0 ? QevFigCreateFigure(segment, &e.figure) : QevFigInsertFigure(element, &e.figure);
        if (element < 0 || QevFigSetLineType(element, &e.attr) < 0) {
            QevSgmDeleteSegment2(segment);
            return false;
        }
    }
    if (figure.closed) QevFigSetClosed(segment, 1);
    return true;
}

// Moves (or deletes) every earlier segment no new figure took that the bands hold.
int ReplaceInBands(const FigureIndex& index) {
    const bool remove = ExtensionSettings.IsReplaceDelete;
    int replaced = 0;
    for (const FigureIndex::Entry& entry : index.entries) {
        if (entry.taken || !IsOutputLayer(entry.figure.layer) || IsPlateOutline(entry.segment) ||
            !LiesInABand(entry.figure))
            continue;
        if (!remove && !CopyToLayer(entry.figure, ExtensionSettings.mLayerOldOutput)) continue;
        if (QevSgmDeleteSegment2(entry.segment) >= 0) ++replaced;
    }
    if (replaced > 0) {
        if (remove) ReportCount(L"이전 출력 %d개를 삭제했습니다.", replaced);
        else ReportCount(L"이전 출력 %d개를 레이어 %d(으)로 옮겼습니다.", replaced, ExtensionSettings.mLayerOldOutput);
    }
    return replaced;
}

// Takes back each drawn segment the index holds as the same figure; a bolt's note, which cannot be
// read back, goes with its bolt: the figures drawn right before it on its layer, when every one
// of them was there already.
int TakeBackRedrawn(FigureIndex& index) {
    int taken = 0;
    int boltLayer = -1;
    bool boltFound = false;
    for (const DrawnSegment& d : DrawnSegments()) {
        if (d.note) {
            if (boltFound && QevSgmGetLayer(d.id) == boltLayer && QevSgmDeleteSegment2(d.id) >= 0) ++taken;
            boltFound = false;
            boltLayer = -1;
            continue;
        }
        SegmentFigure figure;
        if (!ReadSegmentFigure(d.id, figure)) continue;
        const bool found = TakeSameFigure(index, figure) >= 0;
        if (figure.layer != boltLayer) {
            boltLayer = figure.layer;
            boltFound = found;
        } else {
            boltFound = boltFound && found;
        }
        if (found && QevSgmDeleteSegment2(d.id) >= 0) ++taken;
    }
    if (taken > 0) ReportCount(L"이미 작성된 단면 %d개는 다시 작성하지 않았습니다.", taken);
    return taken;
}

}  // namespace

bool IsRerunAware() { return ExtensionSettings.IsNeverTwiceSame || ExtensionSettings.IsReplaceEarlier; }

void ClearSideViewSegments() {
    sideViewSegments.clear();
    replaceBands.clear();
}

void NoteSideViewCandidate(int elementId) {
    const int segment = QevElmGetSegment(elementId);
    if (segment >= 0) sideViewSegments.push_back(segment);
}

void NoteReplaceBand(int holeIndex, int n, const HoleLayer* db) {
    double halfWidth = 0, boltLength = 0;
    Box along;
    const bool vertical = IsAxisVertical();
    for (int p = 1; p <= n; ++p) {
        const HoleLayer& plate = db[p];
        if (!plate.crossed) continue;
        GrowBox(along, Point{plate.box.minX, plate.box.minY});
        GrowBox(along, Point{plate.box.maxX, plate.box.maxY});
        ForEachItem(plate, [&](const HoleItem& item) {
            halfWidth = std::max(halfWidth, item.diameter / 2 + std::max(item.chamfer1, item.chamfer2));
            if (HoleFamilyOf(item.type).figure == SectionFigure::Tap) MeasureBolts(item.diameter, halfWidth, boltLength);
        });
    }
    if (halfWidth <= 0) return;
    const double reach = SectionSettings.mCLineThruLen + boltLength;
    const HoleEntry& hole = HoleTable[holeIndex];
    Box band;
    if (vertical) band = Box{hole.x - halfWidth, along.minY - reach, hole.x + halfWidth, along.maxY + reach};
    else band = Box{along.minX - reach, hole.y - halfWidth, along.maxX + reach, hole.y + halfWidth};
    replaceBands.push_back(band);
}

RerunCounts SettleEarlierOutput() {
    RerunCounts counts;
    const std::vector<int> candidates = EarlierCandidates();
    if (candidates.empty()) return counts;
    FigureIndex index = IndexEarlierSegments(candidates);
    if (index.entries.empty()) return counts;
    if (ExtensionSettings.IsNeverTwiceSame) counts.kept = TakeBackRedrawn(index);
    if (ExtensionSettings.IsReplaceEarlier) counts.replaced = ReplaceInBands(index);
    return counts;
}

}  // namespace morvel
