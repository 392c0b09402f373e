// Figure records and hole steps built from plain numbers, for the drawings that tests and
// benchmarks make in code.
#pragma once

#include "morvel/host/qevlib.h"
#include "platform/qevlib/drawing.h"

#include <cmath>
#include <utility>
#include <vector>

namespace test_support {

inline FigureRecord LineFig(double x0, double y0, double x1, double y1) {
    FigureRecord f{};
    f.kind = QEV_FIG_LINE;
    f.u.line.start = {x0, y0};
    f.u.line.end = {x1, y1};
    return f;
}

inline FigureRecord CircleFig(double cx, double cy, double r) {
    FigureRecord f{};
    f.kind = QEV_FIG_CIRCLE;
    f.u.circle.centre = {cx, cy};
    f.u.circle.radius = r;
    return f;
}

// Counter-clockwise from a0 to a1, in degrees.
inline FigureRecord ArcFig(double cx, double cy, double r, double a0, double a1) {
    const double k = 4 * std::atan(1.0) / 180;
    FigureRecord f{};
    f.kind = QEV_FIG_ARC;
    f.u.arc.centre = {cx, cy};
    f.u.arc.start = {cx + r * std::cos(a0 * k), cy + r * std::sin(a0 * k)};
    f.u.arc.end = {cx + r * std::cos(a1 * k), cy + r * std::sin(a1 * k)};
    f.u.arc.radius = r;
    return f;
}

inline FigureRecord PointFig(double x, double y) {
    FigureRecord f{};
    f.kind = QEV_FIG_POINT;
    f.u.point = {x, y};
    return f;
}

inline qev::HoleStepValue Step(int type, int layer, double diameter, bool through, double depth = 0,
                               int entry = 0) {
    qev::HoleStepValue s;
    s.type = type;
    s.layer = layer;
    s.diameter = diameter;
    s.through = through;
    s.depth = depth;
    s.entry = entry;
    return s;
}

// Builds a drawing in code, handing out ids in order, so the caller knows every segment and
// element by number.
struct DrawingBuilder {
    qev::Drawing drawing;
    int next = 10;

    int Segment(int layer, const std::vector<FigureRecord>& figures, bool closed) {
        qev::Segment s;
        s.id = next++;
        s.layer = layer;
        s.closed = closed;
        s.elements.reserve(figures.size());
        for (const FigureRecord& f : figures) {
            qev::Element e;
            e.id = next++;
            e.figure = f;
            s.elements.push_back(e);
        }
        drawing.segments.push_back(std::move(s));
        return drawing.segments.back().id;
    }

    // A closed outline of four lines, counter-clockwise from (x0, y0).
    int Rectangle(int layer, double x0, double y0, double x1, double y1) {
        return Segment(layer, {LineFig(x0, y0, x1, y0), LineFig(x1, y0, x1, y1), LineFig(x1, y1, x0, y1),
                               LineFig(x0, y1, x0, y0)},
                       true);
    }
};

}  // namespace test_support
