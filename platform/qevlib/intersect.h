// Every point two segments share, as QevAriItsSgmSgm answers it, with buffers kept between calls.
#pragma once

#include "morvel/host/qevlib.h"
#include "platform/qevlib/store.h"

#include <cstdint>
#include <vector>

namespace qev {

// Finds earlier answer points within kCoincide of a new one in constant time: points are filed
// under grid cells twice the tolerance wide, so a match lies in one of the nine cells around.
class PointGrid {
public:
    // Starts over for an answer of about `expected` points.
    void Reset(std::size_t expected);
    // Index of the first filed point within the tolerance of p, or -1.
    int FindNear(const std::vector<QevIntersection>& points, QevPoint p) const;
    void File(const std::vector<QevIntersection>& points, int index);

private:
    struct Cell {
        std::int64_t x = 0, y = 0;
        int first = -1;                    // -1: empty; else the latest point filed here
    };
    std::size_t Home(std::int64_t x, std::int64_t y) const;
    const Cell* FindCell(std::int64_t x, std::int64_t y) const;
    void Grow();

    std::vector<Cell> cells_;              // size a power of two
    std::vector<int> nextInCell_;          // by point index: the earlier point of the same cell
    std::size_t used_ = 0;
};

struct IntersectionScratch {
    std::vector<QevIntersection> points;   // the answer, valid until the next call
    std::vector<QevIntersection> retired;  // the varied host's previous answer, spoilt
    std::vector<FigureRecord> figuresOfB;
    std::vector<Box> boxesOfB;
    PointGrid grid;
};

// Points in the order found: a's elements in chain order, for each of them b's in chain order,
// within a pair as shapes::Intersect gives them. A point within the tolerance of an earlier one
// is dropped, so the first found stays (answers of a few points are compared directly, larger
// ones through the grid, with the same result). Returns the number of points.
int IntersectSegments(const Store& store, const SegmentRec& a, const SegmentRec& b, IntersectionScratch& scratch);

}  // namespace qev
