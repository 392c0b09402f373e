// Plane geometry of the host's figure records: on-figure tests, intersections, splitting.
#pragma once

#include "morvel/host/qevlib.h"
#include "platform/qevlib/drawing.h"


namespace qev::shapes {

// Points closer than this are one point, and a point this close to a figure lies on it.
constexpr double kCoincide = 1e-6;
// Two lines whose angle has a sine below this are parallel: they get no crossing point.
constexpr double kParallelSine = 1e-12;

// Where a point lies on a line or an arc, end points first.
enum class Where { Off, AtStart, AtEnd, Inside };

// How many of a record's doubles (from offset 8) its kind names: 4 for a line, 3 for a circle,
// 7 for an arc, 2 for a point, all 10 for any other kind. The other bytes are never read.
int NamedValues(int kind);
bool IsFinite(const FigureRecord& figure);     // its named values
bool IsDrawable(const FigureRecord& figure);   // kind 1, 2, 3 or 9 with finite values
bool Coincide(QevPoint p, QevPoint q);
double Distance(QevPoint p, QevPoint q);

bool OnLine(const FigureRecord& line, QevPoint p);
// Circles: on the circumference. Arcs: on the circumference and inside the counter-clockwise
// sweep from start to end, whose end points count. Start equal to end sweeps the full circle.
bool OnArc(const FigureRecord& arc, QevPoint p);
bool OnFigure(const FigureRecord& figure, QevPoint p);

// At most two crossings and four end points: the most one pair of figures answers.
constexpr int kMaxPairPoints = 6;

// Distinct points shared by two figures, written to found, their count returned: crossings first
// (a line's along its direction, two circles' the one left of a's centre towards b's first), then
// the end points of a lying on b, then those of b lying on a. A point within kCoincide of an end
// point of either figure is returned as exactly that end point (a's start, a's end, b's start,
// b's end: the first that close wins). Overlapping collinear lines or arcs of one circle give the
// ends of the overlap; two equal circles give none.
int Intersect(const FigureRecord& a, const FigureRecord& b, QevPoint found[kMaxPairPoints]);
// Infinite lines through the two lines' end points; false when parallel or degenerate.
bool CrossInfiniteLines(const QevLine& a, const QevLine& b, QevPoint* point);

// Lines and arcs only; circles and points are never divided.
Where Locate(const FigureRecord& figure, QevPoint p);
// The two pieces of a line or an arc cut at p (p inside it).
void SplitAt(const FigureRecord& figure, QevPoint p, FigureRecord* first, FigureRecord* second);

Box Bounds(const FigureRecord& figure);
// A box holding the figure, cheaper than Bounds: an arc gets its whole circle's box.
Box LooseBounds(const FigureRecord& figure);

// Boxes farther apart than twice kCoincide hold figures that share no point. Inline: it runs
// for every element pair an intersection looks at.
inline bool BoxesApart(const Box& a, const Box& b) {
    const double gap = 2 * kCoincide;
    return a.x1 + gap < b.x0 || b.x1 + gap < a.x0 || a.y1 + gap < b.y0 || b.y1 + gap < a.y0;
}

}  // namespace qev::shapes
