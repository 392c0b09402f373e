// Plane geometry helpers shared by every figure: directions, rounding, stepping along a direction.
#pragma once

#include "morvel/host/qevlib.h"

namespace morvel {

using Point = QevPoint;

// π as every figure computes it; angles built from it compare exactly.
double Pi();

// Direction of the vector P -> Q in [0, 2π); 0 for equal points.
double DirectionAngle(const Point& p, const Point& q);

// value rounded half away from zero at n decimals (n may be negative).
double RoundDecimal(double value, int n);

// P stepped by k along φ: (P.x + k·cos φ, P.y + k·sin φ), in exactly that form.
Point StepAlong(const Point& p, double phi, double k);

// Two points coincide when both coordinates differ by less than this.
constexpr double kCoincide = 1.0 / 1000000.0;
bool Coincide(const Point& a, const Point& b);

// The line figure from a to b; every other byte of the record is zero.
FigureRecord LineRecord(const Point& a, const Point& b);

}  // namespace morvel
