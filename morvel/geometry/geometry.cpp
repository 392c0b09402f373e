// Direction, rounding and stepping; written so that the same inputs give the same bits everywhere.
#include "morvel/geometry/geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvel {

double Pi() { return 4 * std::atan(1.0); }

double HalfPi() { return Pi() * 0.5; }

double Radians(double degrees) { return Pi() * degrees / 180; }

double DirectionAngle(const Point& p, const Point& q) {
    if (p.x != q.x) {
        const double t = std::atan((q.y - p.y) / (q.x - p.x));
        if (p.x > q.x) return t + Pi();
        if (t < 0) return t + Pi() * 2;
        return t;
    }
    if (p.y == q.y) return 0;
    if (p.y > q.y) return HalfPi() + Pi();
    return HalfPi();
}

double RoundDecimal(double value, int n) {
    unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    double p = 1.0;
    double base = 10.0;
    for (; m != 0; m >>= 1) {
        if (m & 1u) p *= base;
        base *= base;
    }
    const double s = n >= 0 ? p : 1 / p;
    // Past 2^63 (or for NaN) the integer conversion is undefined; such values have no decimals to
    // round anyway, so they come back unchanged.
    const double scaled = std::fabs(value * s) + 0.5;
    if (!(scaled < 9223372036854775808.0)) return value;
    // 10^|n| past the double range makes s zero; every finite value then rounds to 0, not 0/0.
    if (s == 0) return 0;
    if (value > 0) return static_cast<double>(static_cast<std::int64_t>(value * s + 0.5)) / s;
    return static_cast<double>(static_cast<std::int64_t>(value * s - 0.5)) / s;
}

Direction DirectionOf(double phi) { return Direction{phi, std::cos(phi), std::sin(phi)}; }

Point StepAlong(const Point& p, double phi, double k) { return StepAlong(p, DirectionOf(phi), k); }

Point StepAlong(const Point& p, const Direction& phi, double k) {
    return Point{p.x + k * phi.cos, p.y + k * phi.sin};
}

void GrowBox(Box& box, const Point& p) {
    if (p.x < box.minX) box.minX = p.x;
    if (p.y < box.minY) box.minY = p.y;
    if (p.x > box.maxX) box.maxX = p.x;
    if (p.y > box.maxY) box.maxY = p.y;
}

bool Coincide(const Point& a, const Point& b) {
    return std::fabs(a.x - b.x) < kCoincide && std::fabs(a.y - b.y) < kCoincide;
}

FigureRecord LineRecord(const Point& a, const Point& b) {
    FigureRecord record;
    // Zeroed whole, so the union's unused values compare and copy as zero.
    std::memset(&record, 0, sizeof record);
    record.kind = QEV_FIG_LINE;
    record.u.line.start = a;
    record.u.line.end = b;
    return record;
}

bool IsLineKind(int kind) { return kind == QEV_FIG_LINE || kind == QEV_FIG_LINE_OWN; }

bool IsArcKind(int kind) { return kind == QEV_FIG_ARC || kind == QEV_FIG_ARC_OWN; }

FigureRecord PlainFigure(const FigureRecord& own) {
    if (IsLineKind(own.kind)) return LineRecord(own.u.line.start, own.u.line.end);
    if (!IsArcKind(own.kind)) return own;
    FigureRecord arc;
    std::memset(&arc, 0, sizeof arc);
    arc.kind = QEV_FIG_ARC;
    arc.u.arc.centre = own.u.arc.centre;
    arc.u.arc.start = own.u.arc.start;
    arc.u.arc.end = own.u.arc.end;
    arc.u.arc.radius = own.u.arc.radius;
    return arc;
}

}  // namespace morvel
