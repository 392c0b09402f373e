// The side-view table: the picked plate outlines on projection plane 6, their boxes, the side of
// the plan view the side view lies on, and the plates sorted from the plan view outwards.
#include "morvel/workflow/workflow.h"

#include <memory>

namespace morvel {
namespace {

constexpr int kMaxSegmentFigures = 1000;

void GrowByPoint(Box& box, double x, double y) { GrowBox(box, Point{x, y}); }
void GrowByPoint(Box& box, const QevPoint& p) { GrowBox(box, p); }

// The figure walk of GrowBox; false when a figure ends the whole operation.
bool GrowByFigures(const FigureRef& ref, Box& box) {
    const int segment = ref.id;
    // Left unfilled: the host writes the records it returns, and only those are read.
    const std::unique_ptr<FigureRecord[]> figures(new FigureRecord[kMaxSegmentFigures]);
    const int n = QevFigGetFigure2(&ref, figures.get(), kMaxSegmentFigures);
    for (int i = 0; i < n && i < kMaxSegmentFigures; ++i) {
        const FigureRecord& f = figures[i];
        switch (f.kind) {
        case QEV_FIG_LINE:
            GrowByPoint(box, f.u.line.start);
            GrowByPoint(box, f.u.line.end);
            if (HostSaysTrue(QevSgmHasAttribute(segment, QEV_SGM_ATTR_AUXILIARY)) || QevSgmGetElementCount(segment) == 1)
                return false;
            break;
        case QEV_FIG_CIRCLE: {
            const double cx = f.u.circle.centre.x, cy = f.u.circle.centre.y, r = f.u.circle.radius;
            GrowByPoint(box, cx - r, cy - r);
            GrowByPoint(box, cx + r, cy + r);
            if (!HostSaysTrue(QevSgmHasAttribute(segment, QEV_SGM_ATTR_OUTLINE))) return false;
            break;
        }
        case QEV_FIG_ARC: {
            GrowByPoint(box, f.u.arc.start);
            GrowByPoint(box, f.u.arc.end);
            const double cx = f.u.arc.centre.x, cy = f.u.arc.centre.y, r = f.u.arc.radius;
            const QevPoint extremes[4] = {{cx - r, cy}, {cx + r, cy}, {cx, cy - r}, {cx, cy + r}};
            for (const QevPoint& p : extremes) {
                if (QevAriOnchkArc(&f, &p) == QEV_ON_ARC) GrowByPoint(box, p);
            }
            break;
        }
        case QEV_FIG_POINT:
            GrowByPoint(box, f.u.point);
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

void GrowBox(const FigureRef& ref, Box& box) {
    if (QevSgmGetType(ref.id) != QEV_SGM_TYPE_ORDINARY) return;
    if (!GrowByFigures(ref, box)) return;
    for (int element = QevSgmGetHeadElementId(ref.id); element != -1;
         element = QevElmGetNextElementId(element)) {
        const FigureRef own{ref.instance, element};
        FigureRecord f{};
        if (QevFigGetFigure(&own, &f) < 0 || !IsLineKind(f.kind)) continue;
        GrowByPoint(box, f.u.line.start);
        GrowByPoint(box, f.u.line.end);
    }
}

bool BuildSideViewTable(void* s1, void* s2, void* s3, Box& sideViewBox, bool& truncated) {
    SideViewCount = 0;
    sideViewBox = Box{};
    truncated = false;
    const int handle = QevIddOpenSelIdData(QEV_IDD_PICKED, s1, s2, s3);
    PickEntry entry{};
    for (int at = QevIddGetHeadSelIdData(handle, &entry); at != -1;
         at = QevIddGetNextSelIdData(handle, &entry)) {
        // The table stops at its capacity; outlines past it keep their projection, and the caller
        // refuses the truncated pick instead of generating from part of it.
        if (SideViewCount == kSideViewCapacity) {
            truncated = true;
            break;
        }
        const int newSegment = QevSgmChangeProjection(entry.segment, QEV_PLANE_SIDE_VIEW);
        if (newSegment == -1) {
            QevMsgPutErrorMessage(L"투영면을 변경할 수 없습니다.");
            QevIddCloseSelIdData(handle);
            return false;
        }
        ++SideViewCount;
        SideViewPlate& row = SideViewTable[SideViewCount];
        row.ref = FigureRef{entry.instance, newSegment};
        row.layer = QevSgmGetLayer(newSegment);
        GrowBox(row.ref, sideViewBox);
        Box plate;
        GrowBox(row.ref, plate);
        row.box = plate;
    }
    QevIddCloseSelIdData(handle);
    return true;
}

void OrientAndSort(const Box& b) {
    const double hx = HoleTable[1].x, hy = HoleTable[1].y;
    // The first test that holds wins; every comparison is strict.
    if (b.minX > hx && b.maxX > hx) CurrentViewOrientation = Right;
    else if (b.minY < hy && b.maxY < hy) CurrentViewOrientation = Below;
    else if (b.minX < hx && b.maxX < hx) CurrentViewOrientation = Left;
    else CurrentViewOrientation = Above;

    // Row 1 is the plate nearest the plan view.
    auto key = [](const SideViewPlate& row) {
        switch (CurrentViewOrientation) {
        case Right: return row.box.minX;
        case Below: return row.box.maxY;
        case Left: return row.box.maxX;
        default: return row.box.minY;
        }
    };
    const bool ascending = CurrentViewOrientation == Right || CurrentViewOrientation == Above;
    // Exchange sort that swaps only rows strictly out of order: equal keys are never swapped, but a
    // later swap may still carry a row past an equal one.
    for (int i = 1; i < SideViewCount; ++i) {
        for (int j = i + 1; j <= SideViewCount; ++j) {
            const double ki = key(SideViewTable[i]), kj = key(SideViewTable[j]);
            if (ascending ? ki > kj : kj > ki) {
                const SideViewPlate held = SideViewTable[i];
                SideViewTable[i] = SideViewTable[j];
                SideViewTable[j] = held;
            }
        }
    }
}

}  // namespace morvel
