// Generated drawings the benchmarks run on, each a pure function of its size.
#pragma once

#include "platform/qevlib/drawing.h"
#include "tests/support/figures.h"

#include <cmath>
#include <vector>

namespace bench {

using test_support::ArcFig;
using test_support::CircleFig;
using test_support::LineFig;

using Builder = test_support::DrawingBuilder;

// An open zigzag of n lines along x, 10 units a line, between y = 0 and y = 10.
inline std::vector<FigureRecord> Zigzag(int n, double dy = 0) {
    std::vector<FigureRecord> lines;
    lines.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        lines.push_back(LineFig(10.0 * i, dy + 10.0 * (i % 2), 10.0 * (i + 1), dy + 10.0 * ((i + 1) % 2)));
    }
    return lines;
}

// A drawing of `segments` closed four-line outlines on a grid, layers 1 .. 8 in turn.
inline qev::Drawing GridOfOutlines(int segments) {
    Builder b;
    b.drawing.segments.reserve(static_cast<std::size_t>(segments));
    const int perRow = 100;
    for (int i = 0; i < segments; ++i) {
        const double x = 20.0 * (i % perRow), y = 20.0 * (i / perRow);
        b.Rectangle(1 + i % 8, x, y, x + 10, y + 10);
    }
    return b.drawing;
}

// A drawing of about `elements` elements of every kind the file holds: outlines of lines, plan
// circles and arcs grouped into holes with two steps each, and one annotation per 50 outlines.
inline qev::Drawing MixedDrawing(int elements) {
    Builder b;
    int made = 0, k = 0;
    while (made < elements) {
        const double x = 30.0 * (k % 200), y = 30.0 * (k / 200);
        if (k % 3 == 2) {
            const int s = b.Segment(1, {CircleFig(x, y, 3.4), ArcFig(x, y, 4, 0, 270)}, false);
            qev::Hole h;
            h.id = b.next++;
            h.segments = {s};
            qev::HoleStepValue tap;
            tap.type = 401;
            tap.layer = 2;
            tap.diameter = 8;
            tap.depth = 12;
            tap.attr2 = {2, 1, 0};
            qev::HoleStepValue bore;
            bore.type = 301;
            bore.layer = 1;
            bore.diameter = 9;
            bore.through = true;
            h.steps = {bore, tap};
            b.drawing.holes.push_back(h);
            made += 2;
        } else {
            b.Rectangle(1 + k % 4, x, y, x + 20, y + 20);
            made += 4;
        }
        if (k % 50 == 49) {
            qev::Segment note;
            note.id = b.next++;
            note.layer = 88;
            note.kind = qev::SegmentKind::Annotation;
            qev::Note n;
            n.id = b.next++;
            n.text = "M8X25.0";
            n.anchor = {x, y - 12.5};
            n.angle = 270;
            note.notes.push_back(n);
            b.drawing.segments.push_back(note);
        }
        ++k;
    }
    b.drawing.currentLayer = 1;
    b.drawing.layerNames = {{1, "COVER"}, {2, "BASE"}, {88, "BOLTS"}};
    return b.drawing;
}

// n segments of one line each: the shape whose bytes per segment the memory goals are stated in.
inline qev::Drawing OneLineSegments(int n) {
    Builder b;
    b.drawing.segments.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = i % 1000, y = i / 1000;
        b.Segment(1, {LineFig(x, y, x + 0.5, y + 0.25)}, false);
    }
    b.drawing.currentLayer = 1;
    return b.drawing;
}

}  // namespace bench
