// Re-runs over a drawing that already holds this command's output: a segment that would be drawn
// a second time exactly as it stands is taken back, and the earlier one kept.
#include "morvel/workflow/workflow.h"

#include "morvel/geometry/figure_index.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

namespace morvel {
namespace {

// The side view's segments as the side-view pick offered them, before anything was generated:
// the only segments a new figure may be matched with. Module-wide, one command at a time.
std::vector<int> sideViewSegments;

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

FigureIndex IndexEarlierSegments(const std::unordered_set<int>& drawn) {
    FigureIndex index;
    std::unordered_set<int> seen;
    for (int segment : sideViewSegments) {
        if (drawn.count(segment) != 0 || !seen.insert(segment).second) continue;
        SegmentFigure figure;
        if (ReadSegmentFigure(segment, figure)) AddEarlierFigure(index, segment, std::move(figure));
    }
    return index;
}

void ReportKept(int count) {
    wchar_t text[96];
    std::swprintf(text, sizeof text / sizeof text[0], L"이미 작성된 단면 %d개는 다시 작성하지 않았습니다.", count);
    QevMsgPutMessage(text);
}

}  // namespace

void ClearSideViewSegments() { sideViewSegments.clear(); }

void NoteSideViewCandidate(int elementId) {
    const int segment = QevElmGetSegment(elementId);
    if (segment >= 0) sideViewSegments.push_back(segment);
}

int KeepEarlierOutput() {
    const std::vector<DrawnSegment>& log = DrawnSegments();
    std::unordered_set<int> drawn;
    for (const DrawnSegment& d : log) drawn.insert(d.id);
    FigureIndex index = IndexEarlierSegments(drawn);
    if (index.entries.empty()) return 0;
    int taken = 0;
    // A bolt's note cannot be read back: it goes with its bolt, the figures drawn right before it
    // on its layer, when every one of them was there already.
    int boltLayer = -1;
    bool boltFound = false;
    for (const DrawnSegment& d : log) {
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
    if (taken > 0) ReportKept(taken);
    return taken;
}

}  // namespace morvel
