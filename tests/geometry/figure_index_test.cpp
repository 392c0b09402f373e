// The look-up of earlier figures: same figure within the tolerance, across cell borders, each
// earlier segment taken once.
#include "morvel/geometry/figure_index.h"

#include <gtest/gtest.h>

namespace {

using morvel::FigureElement;
using morvel::FigureIndex;
using morvel::SegmentFigure;

// Turns n points into an open chain of n - 1 lines, each starting where the one before ends and
// all sharing one attribute triple. The condition is written i + 1 < size because size is
// unsigned: size - 1 would wrap round for an empty list.
SegmentFigure Lines(std::initializer_list<QevPoint> points, int layer = 1, QevAttr attr = {2, 1, 0}) {
    SegmentFigure f;
    f.layer = layer;
    const QevPoint* p = points.begin();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) f.elements.push_back({morvel::LineRecord(p[i], p[i + 1]), attr});
    return f;
}

// Works on its own copy, so the caller's figure keeps its place. It writes through u.line and so
// suits line elements only; an arc's members are laid out differently.
SegmentFigure Shifted(SegmentFigure f, double dx, double dy) {
    for (FigureElement& e : f.elements) {
        e.figure.u.line.start.x += dx;
        e.figure.u.line.start.y += dy;
        e.figure.u.line.end.x += dx;
        e.figure.u.line.end.y += dy;
    }
    return f;
}

TEST(FigureIndex, FindsTheSameFigureWithinTheToleranceOnEitherSideOfACellBorder) {
    // 0.5 is a border of the rounding cells: the two copies round to different cells.
    const SegmentFigure earlier = Lines({{0.5 - 4e-7, 2.0}, {0.5, 7.0}, {3.0, 7.0}});
    struct Row { const char* name; double dx, dy; bool found; };
    // The double shift is 1.204e-6 long, more than the 1.2e-6 that fails along x alone, yet it
    // must be found: the tolerance holds for each coordinate by itself, not for the distance.
    const Row rows[] = {
        {"identical", 0, 0, true},
        {"across the x border", 8e-7, 0, true},
        {"across both borders", 8e-7, -9e-7, true},
        {"just beyond the tolerance", 1.2e-6, 0, false},
        {"far off", 1.0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new index for each row, since a hit uses up its segment and would leave the next row
        // nothing to find.
        FigureIndex index;
        morvel::AddEarlierFigure(index, 41, earlier);
        EXPECT_EQ(morvel::TakeSameFigure(index, Shifted(earlier, row.dx, row.dy)), row.found ? 41 : -1);
    }
}

// Each row differs from the earlier figure in one respect. The reversed chain covers the very same
// lines, so a match depends on the order of the points as well as on the drawn shape.
TEST(FigureIndex, LayerAttributesClosedFlagAndChainOrderMustAgree) {
    const SegmentFigure earlier = Lines({{0, 0}, {10, 0}, {10, 5}});
    SegmentFigure closed = earlier;
    closed.closed = true;
    SegmentFigure otherAttr = Lines({{0, 0}, {10, 0}, {10, 5}}, 1, {3, 1, 0});
    struct Row { const char* name; SegmentFigure figure; };
    const Row rows[] = {
        {"other layer", Lines({{0, 0}, {10, 0}, {10, 5}}, 2)},
        {"other attribute triple", otherAttr},
        {"closed", closed},
        {"reversed chain", Lines({{10, 5}, {10, 0}, {0, 0}})},
        {"one element fewer", Lines({{0, 0}, {10, 0}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FigureIndex index;
        morvel::AddEarlierFigure(index, 7, earlier);
        EXPECT_EQ(morvel::TakeSameFigure(index, row.figure), -1);
    }
}

TEST(FigureIndex, EachEarlierSegmentIsTakenOnce) {
    const SegmentFigure f = Lines({{1, 1}, {4, 1}});
    FigureIndex index;
    morvel::AddEarlierFigure(index, 10, f);
    morvel::AddEarlierFigure(index, 11, f);
    // Either segment may come first, so the test asks only that the two answers differ; the third
    // look-up then finds both used up.
    const int first = morvel::TakeSameFigure(index, f);
    const int second = morvel::TakeSameFigure(index, f);
    EXPECT_NE(first, -1);
    EXPECT_NE(second, -1);
    EXPECT_NE(first, second);
    EXPECT_EQ(morvel::TakeSameFigure(index, f), -1);
}

TEST(FigureIndex, ArcsCompareByCentreEndsAndRadius) {
    FigureRecord arc{};
    arc.kind = QEV_FIG_ARC;
    arc.u.arc.centre = {5, 5};
    arc.u.arc.start = {7, 5};
    arc.u.arc.end = {5, 7};
    arc.u.arc.radius = 2;
    SegmentFigure earlier;
    earlier.elements.push_back({arc, {1, 1, 0}});
    SegmentFigure swept = earlier;
    // Centre and radius stay equal, so only the order of the ends tells the two arcs apart.
    std::swap(swept.elements[0].figure.u.arc.start, swept.elements[0].figure.u.arc.end);   // the other three quarters
    FigureIndex index;
    morvel::AddEarlierFigure(index, 3, earlier);
    // The miss comes before the hit on purpose: a failed look-up must leave the segment in the
    // index for the next line.
    EXPECT_EQ(morvel::TakeSameFigure(index, swept), -1);
    EXPECT_EQ(morvel::TakeSameFigure(index, earlier), 3);
}

}  // namespace
