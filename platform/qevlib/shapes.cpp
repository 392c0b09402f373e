// Plane geometry of the host's figure records.
#include "platform/qevlib/shapes.h"

#include <algorithm>
#include <cmath>

namespace qev::shapes {

namespace {

// atan(1) is a quarter of pi, so four of them give pi without M_PI, which standard C++ does not
// promise.
const double kPi = 4 * std::atan(1.0);

QevPoint Add(QevPoint p, QevPoint q) { return {p.x + q.x, p.y + q.y}; }
QevPoint Sub(QevPoint p, QevPoint q) { return {p.x - q.x, p.y - q.y}; }
QevPoint Scale(QevPoint p, double k) { return {p.x * k, p.y * k}; }
double Dot(QevPoint p, QevPoint q) { return p.x * q.x + p.y * q.y; }
// Positive when q is turned counter-clockwise from p: (1,0) and (0,1) give 1. Its size is both
// lengths times the sine of the angle between them, which is what CrossInfiniteLines compares.
double Cross(QevPoint p, QevPoint q) { return p.x * q.y - p.y * q.x; }
double Length(QevPoint p) { return std::hypot(p.x, p.y); }

// hypot(dx, dy) < limit, with the square root taken only where the squares leave it in doubt:
// hypot is at least the larger of |dx| and |dy|, and within an ulp of the root of the squares.
bool Within(double dx, double dy, double limit) {
    dx = std::fabs(dx);
    dy = std::fabs(dy);
    if (dx >= limit || dy >= limit) return false;
    // A sum of squares under a quarter of the squared limit means a distance under half the limit,
    // so rounding in the squares cannot change the answer.
    if (dx * dx + dy * dy < 0.25 * limit * limit) return true;
    return std::hypot(dx, dy) < limit;
}

bool IsLine(const FigureRecord& f) { return f.kind == QEV_FIG_LINE; }
bool IsRound(const FigureRecord& f) { return f.kind == QEV_FIG_CIRCLE || f.kind == QEV_FIG_ARC; }

// For circles and arcs: a kind other than a circle is read through the arc member, so callers test
// IsRound first.
QevPoint CentreOf(const FigureRecord& f) {
    return f.kind == QEV_FIG_CIRCLE ? f.u.circle.centre : f.u.arc.centre;
}
double RadiusOf(const FigureRecord& f) {
    return f.kind == QEV_FIG_CIRCLE ? f.u.circle.radius : f.u.arc.radius;
}

// Angle in [0, 2*pi) turned counter-clockwise from a to b.
double TurnCcw(double a, double b) {
    // fmod keeps the sign of the difference, so a negative one is lifted by a full turn: from
    // 3*pi/2 to pi/2 gives -pi, then pi.
    double t = std::fmod(b - a, 2 * kPi);
    if (t < 0) t += 2 * kPi;
    return t;
}

double AngleAt(QevPoint centre, QevPoint p) { return std::atan2(p.y - centre.y, p.x - centre.x); }

// Sweep of an arc in (0, 2*pi]: an arc whose ends coincide is a full turn.
double SweepOf(const FigureRecord& arc) {
    // Decided by distance before angles are taken, because rounding could make the turn between
    // coinciding ends come out near 0 as easily as near 2*pi.
    if (Coincide(arc.u.arc.start, arc.u.arc.end)) return 2 * kPi;
    return TurnCcw(AngleAt(arc.u.arc.centre, arc.u.arc.start), AngleAt(arc.u.arc.centre, arc.u.arc.end));
}

// End points of a line or an arc, or a point element's one point; circles have none.
int EndPoints(const FigureRecord& f, QevPoint out[2]) {
    switch (f.kind) {
    case QEV_FIG_LINE: out[0] = f.u.line.start; out[1] = f.u.line.end; return 2;
    case QEV_FIG_ARC: out[0] = f.u.arc.start; out[1] = f.u.arc.end; return 2;
    case QEV_FIG_POINT: out[0] = f.u.point; return 1;
    default: return 0;
    }
}

// Collects a pair's candidate points without allocating; at most two crossings.
struct PointList {
    QevPoint points[kMaxPairPoints];
    int count = 0;
    void push_back(QevPoint p) {
        // A point past the capacity is dropped. Two crossings and two ends from either figure fill
        // exactly the six places, so Intersect loses none.
        if (count < kMaxPairPoints) points[count++] = p;
    }
};

// Treats the line as infinite. foot is its point nearest c, and the crossings lie equally far to
// both sides: a = (0,0), b = (2,0), c = (3,4), r = 5 give foot (3,0), h = 4 and the points (0,0)
// and (6,0).
void LineWithCircle(QevPoint a, QevPoint b, QevPoint c, double r, PointList& out) {
    const QevPoint d = Sub(b, a);
    const double dd = Dot(d, d);
    // Without a length there is no direction, and dd is a divisor below. The line's ends still
    // reach Intersect as candidates.
    if (dd == 0) return;
    const QevPoint foot = Add(a, Scale(d, Dot(Sub(c, a), d) / dd));
    const double h = Distance(foot, c);
    if (h > r + kCoincide) return;
    if (std::fabs(h - r) <= kCoincide) { out.push_back(foot); return; }   // tangent
    // d is not a unit vector, so the half chord becomes a multiple of d: 3 over a length of 2
    // gives 1.5. The returns above leave h below r, which keeps the root's argument from going
    // negative.
    const double half = std::sqrt(r * r - h * h) / std::sqrt(dd);
    out.push_back(Sub(foot, Scale(d, half)));
    out.push_back(Add(foot, Scale(d, half)));
}

void CircleWithCircle(QevPoint c1, double r1, QevPoint c2, double r2, PointList& out) {
    const double d = Distance(c1, c2);
    if (d <= kCoincide) return;   // concentric: equal circles share arcs, found by their ends
    // Too far apart, or one inside the other. The tolerance lets through circles that barely fail
    // to touch; h2 is then not positive and base stands for the touching point.
    if (d > r1 + r2 + kCoincide || d < std::fabs(r1 - r2) - kCoincide) return;
    // Signed distance from c1, towards c2, to the line through both crossings. With r1 = r2 = 5
    // and d = 6 it is 36 / 12 = 3; h2 is then 16, and the points lie 4 to either side of base.
    const double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    const double h2 = r1 * r1 - a * a;
    const QevPoint u = Scale(Sub(c2, c1), 1 / d);
    const QevPoint base = Add(c1, Scale(u, a));
    if (h2 <= 0) { out.push_back(base); return; }
    const double h = std::sqrt(h2);
    // u turned a quarter counter-clockwise, so base plus n is the point left of the way from c1 to
    // c2 and has to be pushed first.
    const QevPoint n{-u.y, u.x};
    out.push_back(Add(base, Scale(n, h)));
    if (h > kCoincide) out.push_back(Sub(base, Scale(n, h)));
}

// Works on infinite lines and full circles and leaves the limits of the figures to Intersect. A
// pair with a point element gets nothing here and is answered through EndPoints.
void Crossings(const FigureRecord& a, const FigureRecord& b, PointList& out) {
    if (IsLine(a) && IsLine(b)) {
        QevPoint p;
        if (CrossInfiniteLines({a.u.line.start, a.u.line.end}, {b.u.line.start, b.u.line.end}, &p))
            out.push_back(p);
    } else if (IsLine(a) && IsRound(b)) {
        LineWithCircle(a.u.line.start, a.u.line.end, CentreOf(b), RadiusOf(b), out);
    } else if (IsRound(a) && IsLine(b)) {
        LineWithCircle(b.u.line.start, b.u.line.end, CentreOf(a), RadiusOf(a), out);
    } else if (IsRound(a) && IsRound(b)) {
        CircleWithCircle(CentreOf(a), RadiusOf(a), CentreOf(b), RadiusOf(b), out);
    }
}

void Widen(Box& box, QevPoint p) {
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
}

}  // namespace

int NamedValues(int kind) {
    switch (kind) {
    case QEV_FIG_LINE: return 4;
    case QEV_FIG_CIRCLE: return 3;
    case QEV_FIG_ARC: return 7;
    case QEV_FIG_POINT: return 2;
    default: return 10;
    }
}

bool IsFinite(const FigureRecord& figure) {
    const int named = NamedValues(figure.kind);
    for (int i = 0; i < named; ++i)
        if (!std::isfinite(figure.u.raw[i])) return false;
    return true;
}

bool IsDrawable(const FigureRecord& figure) {
    switch (figure.kind) {
    case QEV_FIG_LINE:
    case QEV_FIG_POINT: return IsFinite(figure);
    case QEV_FIG_CIRCLE: return IsFinite(figure) && figure.u.circle.radius >= 0;   // 0: a degenerate circle real drawings hold
    case QEV_FIG_ARC: return IsFinite(figure) && figure.u.arc.radius >= 0;
    default: return false;
    }
}

bool Coincide(QevPoint p, QevPoint q) { return Within(p.x - q.x, p.y - q.y, kCoincide); }

double Distance(QevPoint p, QevPoint q) { return std::hypot(p.x - q.x, p.y - q.y); }

bool OnLine(const FigureRecord& line, QevPoint p) {
    const QevPoint a = line.u.line.start;
    const QevPoint d = Sub(line.u.line.end, a);
    const double dd = Dot(d, d);
    // Clamping keeps foot on the segment, so a point past an end is measured to that end: for
    // (0,0) to (4,0) and p = (6,0), t goes from 1.5 to 1 and the distance is 2. A line without
    // length counts as its start point.
    const double t = dd == 0 ? 0 : std::clamp(Dot(Sub(p, a), d) / dd, 0.0, 1.0);
    const QevPoint foot = Add(a, Scale(d, t));
    return Within(p.x - foot.x, p.y - foot.y, kCoincide);
}

bool OnArc(const FigureRecord& arc, QevPoint p) {
    if (!IsRound(arc)) return false;
    if (std::fabs(Distance(CentreOf(arc), p) - RadiusOf(arc)) >= kCoincide) return false;
    if (arc.kind == QEV_FIG_CIRCLE) return true;
    // Has to come before the angles: a point a hair clockwise of the start turns by almost 2*pi
    // and would fail the sweep test.
    if (Coincide(p, arc.u.arc.start) || Coincide(p, arc.u.arc.end)) return true;
    const QevPoint c = arc.u.arc.centre;
    return TurnCcw(AngleAt(c, arc.u.arc.start), AngleAt(c, p)) <= SweepOf(arc);
}

bool OnFigure(const FigureRecord& figure, QevPoint p) {
    switch (figure.kind) {
    case QEV_FIG_LINE: return OnLine(figure, p);
    case QEV_FIG_CIRCLE:
    case QEV_FIG_ARC: return OnArc(figure, p);
    case QEV_FIG_POINT: return Coincide(figure.u.point, p);
    default: return false;
    }
}

int Intersect(const FigureRecord& a, const FigureRecord& b, QevPoint found[kMaxPairPoints]) {
    PointList candidates;
    Crossings(a, b, candidates);
    QevPoint ends[4];
    const int endsOfA = EndPoints(a, ends);
    const int endCount = endsOfA + EndPoints(b, ends + endsOfA);
    // Ends pass the same filter as crossings, so one is kept if it lies on the other figure too.
    // This is how overlapping collinear lines and arcs of one circle get their points, as
    // Crossings finds none for them.
    for (int i = 0; i < endCount; ++i) candidates.push_back(ends[i]);
    int count = 0;
    for (int i = 0; i < candidates.count; ++i) {
        // A point this close to an end point is that end point, so that a corner met through two
        // elements compares equal; ends are tried a's start, a's end, then b's, the first wins.
        QevPoint p = candidates.points[i];
        for (int e = 0; e < endCount; ++e) {
            if (Coincide(p, ends[e])) {
                p = ends[e];
                break;
            }
        }
        // Tested after the snap to an end point, so the value returned is the one found to lie on
        // both figures.
        if (!OnFigure(a, p) || !OnFigure(b, p)) continue;
        // The first of several coinciding candidates stays: crossings before end points.
        bool seen = false;
        for (int k = 0; k < count && !seen; ++k) seen = Coincide(p, found[k]);
        if (!seen) found[count++] = p;
    }
    return count;
}

bool CrossInfiniteLines(const QevLine& a, const QevLine& b, QevPoint* point) {
    const QevPoint da = Sub(a.end, a.start);
    const QevPoint db = Sub(b.end, b.start);
    const double cross = Cross(da, db);
    // The lengths are at most the sums of the coordinates' sizes; a crossing well above the
    // parallel bound of those needs no square roots. Tiny or huge values take the exact test.
    const double bound = 2 * kParallelSine * (std::fabs(da.x) + std::fabs(da.y)) * (std::fabs(db.x) + std::fabs(db.y));
    if (!(bound >= 1e-200 && std::fabs(cross) > bound)) {
        const double la = Length(da), lb = Length(db);
        if (la == 0 || lb == 0) return false;
        if (std::fabs(cross) <= kParallelSine * la * lb) return false;
    }
    // Crossing both sides of the line equations with db removes b's own parameter. For a from
    // (0,0) to (4,0) and b from (1,-1) to (1,1), cross is 8 and the numerator 2, so t = 0.25 and
    // the point is (1,0).
    const double t = Cross(Sub(b.start, a.start), db) / cross;
    *point = Add(a.start, Scale(da, t));
    return true;
}

Where Locate(const FigureRecord& figure, QevPoint p) {
    if (figure.kind == QEV_FIG_LINE) {
        // Ends go first because OnLine accepts them as well; Store::Divide needs the difference to
        // cut at a vertex without splitting an element.
        if (Coincide(p, figure.u.line.start)) return Where::AtStart;
        if (Coincide(p, figure.u.line.end)) return Where::AtEnd;
        return OnLine(figure, p) ? Where::Inside : Where::Off;
    }
    if (figure.kind == QEV_FIG_ARC) {
        if (Coincide(p, figure.u.arc.start)) return Where::AtStart;
        if (Coincide(p, figure.u.arc.end)) return Where::AtEnd;
        return OnArc(figure, p) ? Where::Inside : Where::Off;
    }
    return Where::Off;
}

void SplitAt(const FigureRecord& figure, QevPoint p, FigureRecord* first, FigureRecord* second) {
    *first = figure;
    *second = figure;
    if (figure.kind == QEV_FIG_LINE) {
        first->u.line.end = p;
        second->u.line.start = p;
    } else {
        // Centre and radius stay, and as arcs run counter-clockwise the pieces go from start to p
        // and from p to end. Whatever is not a line is taken for an arc here; Locate answers Off
        // for other kinds, which keeps them out of Divide.
        first->u.arc.end = p;
        second->u.arc.start = p;
    }
}

Box Bounds(const FigureRecord& figure) {
    switch (figure.kind) {
    case QEV_FIG_LINE: {
        Box box{figure.u.line.start.x, figure.u.line.start.y, figure.u.line.start.x, figure.u.line.start.y};
        Widen(box, figure.u.line.end);
        return box;
    }
    case QEV_FIG_CIRCLE: {
        const QevPoint c = figure.u.circle.centre;
        const double r = figure.u.circle.radius;
        return {c.x - r, c.y - r, c.x + r, c.y + r};
    }
    case QEV_FIG_ARC: {
        Box box{figure.u.arc.start.x, figure.u.arc.start.y, figure.u.arc.start.x, figure.u.arc.start.y};
        Widen(box, figure.u.arc.end);
        const QevPoint c = figure.u.arc.centre;
        const double r = figure.u.arc.radius;
        // Apart from its ends, an arc can reach farthest just at these four points of its circle.
        // For centre (0,0), radius 1, from (1,0) to (-1,0), the point (0,1) is on the sweep and
        // raises y1 to 1, while (0,-1) is not.
        const QevPoint extremes[] = {{c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, {c.x, c.y - r}};
        for (QevPoint e : extremes)
            if (OnArc(figure, e)) Widen(box, e);
        return box;
    }
    default: return {figure.u.point.x, figure.u.point.y, figure.u.point.x, figure.u.point.y};
    }
}

Box LooseBounds(const FigureRecord& figure) {
    if (figure.kind == QEV_FIG_ARC) {
        const QevPoint c = figure.u.arc.centre;
        const double r = figure.u.arc.radius;
        return {c.x - r, c.y - r, c.x + r, c.y + r};
    }
    return Bounds(figure);
}

}  // namespace qev::shapes
