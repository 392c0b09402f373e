// Plane geometry helpers shared by every figure: directions, rounding, stepping along a direction.
#pragma once

#include "morvel/host/qevlib.h"

#include <cstdint>
#include <vector>

namespace morvel {

using Point = QevPoint;

// An axis-parallel bounding box; the start values are the host's empty box, which any point grows.
struct Box {
    double minX = QEV_BOX_EMPTY_MIN, minY = QEV_BOX_EMPTY_MIN;
    double maxX = QEV_BOX_EMPTY_MAX, maxY = QEV_BOX_EMPTY_MAX;
};

// An angle with its cosine and sine worked out once: a figure steps along the same few directions
// many times, and stepping along a Direction gives the same bits as stepping along its angle.
struct Direction {
    double angle = 0;
    double cos = 1;
    double sin = 0;
};

// π as every figure computes it; angles built from it compare exactly.
double Pi();
double HalfPi();            // Pi() * 0.5
double Radians(double degrees);     // Pi() * degrees / 180, in that order

// Direction of the vector P -> Q in [0, 2π); 0 for equal points.
double DirectionAngle(const Point& p, const Point& q);

// value rounded half away from zero at n decimals (n may be negative).
double RoundDecimal(double value, int n);

// φ with std::cos(φ) and std::sin(φ).
Direction DirectionOf(double phi);

// P stepped by k along φ: (P.x + k·cos φ, P.y + k·sin φ), in exactly that form.
Point StepAlong(const Point& p, double phi, double k);
Point StepAlong(const Point& p, const Direction& phi, double k);

// Widens box to take in p.
void GrowBox(Box& box, const Point& p);

// Two points coincide when both coordinates differ by less than this.
constexpr double kCoincide = 1.0 / 1000000.0;
bool Coincide(const Point& a, const Point& b);

// The line figure from a to b; every other byte of the record is zero.
FigureRecord LineRecord(const Point& a, const Point& b);

// An element's own record may carry a line as kind 1 or 8 and an arc as kind 3 or 7, laid out
// alike. Lines and arcs come back as kind 1 or 3 holding only their named values (the host may
// fill the other bytes with anything); every other kind comes back as it is.
bool IsLineKind(int kind);
bool IsArcKind(int kind);
FigureRecord PlainFigure(const FigureRecord& own);

// ---- chains of figures in a host segment ----

// Builds figures[0 .. count-1] into segment in that order: the last is appended, each earlier one
// inserted before its successor. Every element gets *attr when attr is given. Returns the head
// element; -1 when the host refused a figure (the chain then stops there).
int BuildChain(int segment, const FigureRecord* figures, int count, const QevAttr* attr);

// A new figure segment holding the lines points[0] -> .. -> points[count - 1], each with attr,
// closed when asked. Fewer than two points draw nothing and return -1; otherwise the segment id.
int DrawChain(const Point* points, int count, const QevAttr& attr, bool closed = false);
// The same, open, with the id appended to created before any line exists (the figures' protocol).
int DrawChain(const Point* points, int count, const QevAttr& attr, std::vector<std::uint32_t>& created);

// ---- the segments drawn since the side-view pick ----

// Every segment a figure, a trimming step, a centre line or a bolt creates (division parts
// included) is noted here, so that the end of the command can tell its own output from what the
// drawing held before. Ids of segments deleted since stay listed; readers skip them.
struct DrawnSegment {
    int id;
    bool note;      // an annotation segment (its notes cannot be read back)
};
void ClearDrawnSegments();
void NoteDrawnSegment(int segment, bool note = false);
const std::vector<DrawnSegment>& DrawnSegments();

}  // namespace morvel
