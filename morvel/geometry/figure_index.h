// Finding a segment that is already the same figure: the look-up a re-run uses so that it does
// not draw over its own earlier output a second time.
#pragma once

#include "morvel/geometry/geometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace morvel {

// ---- data types ----

// One element as compared: its plain figure (PlainFigure) and its attribute triple.
struct FigureElement {
    FigureRecord figure{};
    QevAttr attr{0, 0, 0};
};

// A figure segment as compared: layer, closed flag and elements in chain order.
struct SegmentFigure {
    int layer = 0;
    bool closed = false;
    std::vector<FigureElement> elements;
};

// Earlier segments by the rounded geometry of their first element, so that a look-up reads only
// the few figures that start in or beside the same cell. Each earlier segment is taken at most
// once: two identical new figures find two identical earlier ones, never one twice.
struct FigureIndex {
    struct Entry {
        int segment;
        SegmentFigure figure;
        bool taken;
    };
    std::vector<Entry> entries;
    std::unordered_multimap<std::uint64_t, std::size_t> cells;
};

// ---- free functions ----

// Whether a and b are the same figure: same layer, closed flag and attribute triples, elements of
// the same kinds in the same order, every named value within kCoincide.
bool IsSameFigure(const SegmentFigure& a, const SegmentFigure& b);

void AddEarlierFigure(FigureIndex& index, int segment, SegmentFigure figure);

// The earlier segment that is the same figure as figure and not yet taken, now taken; -1 if none.
int TakeSameFigure(FigureIndex& index, const SegmentFigure& figure);

}  // namespace morvel
