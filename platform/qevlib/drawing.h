// The drawing as a value: what the drawing file holds and what the live host store is loaded
// from and snapshot to. Used by the file reader/writer, qevhost and the picture/DXF writers.
#pragma once

#include "morvel/host/qevlib.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qev {

struct Point { double x = 0, y = 0; };
struct Box { double x0 = 0, y0 = 0, x1 = 0, y1 = 0; };   // x0 <= x1, y0 <= y1 after normalising

enum class SegmentKind { Figure = 0, Annotation = 2 };

struct Element {
    int id = -1;
    FigureRecord figure{};          // kind 1 line, 2 circle, 3 arc, 9 point
    QevAttr attr{0, 0, 0};
};

struct Note {                       // one annotation of an annotation segment
    int id = -1;
    std::string text;               // UTF-8
    Point anchor;
    double angle = 0;               // degrees
    double charSize[3] = {3.0, 3.0, 0.0};
};

struct Segment {
    int id = -1;
    int instance = 1;
    int layer = 0;
    int projection = 0;
    int type = 0;
    SegmentKind kind = SegmentKind::Figure;
    bool closed = false;
    std::vector<int> attributes;    // attribute numbers for QevSgmHasAttribute
    bool fixedProjection = false;
    std::vector<Element> elements;  // chain order (figure segments)
    std::vector<Note> notes;        // annotation segments
};

struct HoleStepValue {
    int type = 0;
    int layer = 0;
    double diameter = 0;
    bool through = false;
    double depth = 0;
    double chamfer1 = 0;            // at the face towards the plan view (P1)
    double chamfer2 = 0;            // at the opposite face (P2)
    int entry = 0;
    QevAttr attr1{0, 0, 0};
    QevAttr attr2{0, 0, 0};
};

struct Hole {
    int id = -1;
    int excluded = 0;
    std::vector<int> segments;      // plan-view segments of the hole, host order
    std::vector<HoleStepValue> steps;
};

struct Views { std::optional<Box> plan, side; };

struct Drawing {
    int currentLayer = 0;
    std::map<int, std::string> layerNames;   // optional names, by layer number
    std::vector<Segment> segments;           // drawing order
    std::vector<Hole> holes;
    Views views;
};

}  // namespace qev
