// Plane geometry of the host's figure records: on-figure tests, intersections, splitting.
#pragma once

#include "morvel/host/qevlib.h"
#include "platform/qevlib/drawing.h"

#include <vector>

namespace qev::shapes {

// Points closer than this are one point, and a point this close to a figure lies on it.
constexpr double kCoincide = 1e-6;
// Two lines whose angle has a sine below this are parallel: they get no crossing point.
constexpr double kParallelSine = 1e-12;

// Where a point lies on a line or an arc, end points first.
enum class Where { Off, AtStart, AtEnd, Inside };

bool IsFinite(const FigureRecord& figure);
bool IsDrawable(const FigureRecord& figure);   // kind 1, 2, 3 or 9 with finite values
bool Coincide(QevPoint p, QevPoint q);
double Distance(QevPoint p, QevPoint q);

bool OnLine(const FigureRecord& line, QevPoint p);
// Circles: on the circumference. Arcs: on the circumference and inside the counter-clockwise
// sweep from start to end, whose end points count. Start equal to end sweeps the full circle.
bool OnArc(const FigureRecord& arc, QevPoint p);
bool OnFigure(const FigureRecord& figure, QevPoint p);

// Distinct points shared by two figures: crossings first (a line's along its direction, two
// circles' the one left of a's centre towards b's first), then the end points of a lying on b,
// then those of b lying on a. Overlapping collinear lines or arcs of one circle give the ends of
// the overlap; two equal circles give none.
std::vector<QevPoint> Intersect(const FigureRecord& a, const FigureRecord& b);
// Infinite lines through the two lines' end points; false when parallel or degenerate.
bool CrossInfiniteLines(const QevLine& a, const QevLine& b, QevPoint* point);

// Lines and arcs only; circles and points are never divided.
Where Locate(const FigureRecord& figure, QevPoint p);
// The two pieces of a line or an arc cut at p (p inside it).
void SplitAt(const FigureRecord& figure, QevPoint p, FigureRecord* first, FigureRecord* second);

Box Bounds(const FigureRecord& figure);

}  // namespace qev::shapes
