// Intersection of two segments: a box reject per element pair, a grid for the de-duplication.
#include "platform/qevlib/intersect.h"

#include "platform/qevlib/shapes.h"

#include <algorithm>
#include <cmath>

namespace qev {

namespace {

// Twice the tolerance: two points closer than kCoincide are at most one cell apart on each axis,
// whatever the rounding of the division.
constexpr double kCellSize = 2 * shapes::kCoincide;
// Up to this many points a direct comparison with each is cheaper than the grid.
constexpr std::size_t kDirectLimit = 16;

// Rounds down rather than towards zero, so cells are equally wide on both sides of zero: half a
// cell below zero gives -1, half a cell above gives 0.
std::int64_t CellOf(double v) {
    const double c = std::floor(v / kCellSize);
    // Far-out or non-finite values share an end cell: still compared, never overflowing.
    if (!(c > -4e18)) return -(std::int64_t{1} << 62);
    // NaN fails the negated test above and has already left through the low end. Both end cells
    // lie at 2^62 in size, so the cx - 1 and cx + 1 of FindNear still fit the type.
    if (c > 4e18) return std::int64_t{1} << 62;
    return static_cast<std::int64_t>(c);
}

Box Union(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool SeenDirectly(const std::vector<QevIntersection>& points, QevPoint p) {
    for (const QevIntersection& q : points)
        if (shapes::Coincide(p, {q.x, q.y})) return true;
    return false;
}

}  // namespace

// ---- PointGrid ----

void PointGrid::Reset(std::size_t expected) {
    // At least twice the expected number, so that filing them does not call for Grow: 64 expected
    // points give 128 cells. It stays a power of two because Home and the probing mask with size -
    // 1.
    std::size_t capacity = 64;
    while (capacity < expected * 2) capacity *= 2;
    cells_.assign(capacity, Cell{});
    nextInCell_.clear();
    used_ = 0;
}

// Only the start of the probing. The sums wrap in unsigned arithmetic, so negative cells hash like
// others, and the index is taken from higher bits because the low bits of a product depend on few
// input bits.
std::size_t PointGrid::Home(std::int64_t x, std::int64_t y) const {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h >> 29) & (cells_.size() - 1);
}

// Linear probing that ends at the cell sought or at an empty one. It relies on Reset having sized
// the table, on File keeping at least half the cells empty, and on cells not being removed singly.
const PointGrid::Cell* PointGrid::FindCell(std::int64_t x, std::int64_t y) const {
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = Home(x, y);; i = (i + 1) & mask) {
        const Cell& c = cells_[i];
        if (c.first < 0) return nullptr;
        if (c.x == x && c.y == y) return &c;
    }
}

// All nine cells are searched to the end, since neither the cell order nor the chains, which run
// from the latest point back, meet the lowest index first.
int PointGrid::FindNear(const std::vector<QevIntersection>& points, QevPoint p) const {
    const std::int64_t cx = CellOf(p.x), cy = CellOf(p.y);
    int best = -1;
    for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
        for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
            const Cell* cell = FindCell(x, y);
            for (int i = cell ? cell->first : -1; i >= 0; i = nextInCell_[static_cast<std::size_t>(i)]) {
                const QevIntersection& q = points[static_cast<std::size_t>(i)];
                if (shapes::Coincide(p, {q.x, q.y}) && (best < 0 || i < best)) best = i;
            }
        }
    }
    return best;
}

// The point must already be in the list, and an index may be filed only once: a second filing
// would close its chain into a ring and FindNear would not return.
void PointGrid::File(const std::vector<QevIntersection>& points, int index) {
    // Comes before the mask is taken, as Grow changes the size. With 64 cells, 32 used is the
    // limit: the next call finds 66 > 64 and doubles the table.
    if ((used_ + 1) * 2 > cells_.size()) Grow();
    const QevIntersection& q = points[static_cast<std::size_t>(index)];
    const std::int64_t x = CellOf(q.x), y = CellOf(q.y);
    if (nextInCell_.size() <= static_cast<std::size_t>(index)) nextInCell_.resize(static_cast<std::size_t>(index) + 1, -1);
    const std::size_t mask = cells_.size() - 1;
    std::size_t i = Home(x, y);
    while (cells_[i].first >= 0 && !(cells_[i].x == x && cells_[i].y == y)) i = (i + 1) & mask;
    Cell& cell = cells_[i];
    if (cell.first < 0) {
        cell.x = x;
        cell.y = y;
        ++used_;
    }
    // The old head is saved as the link before the new point takes its place.
    nextInCell_[static_cast<std::size_t>(index)] = cell.first;
    cell.first = index;
}

// Chains run by point index, so moving the heads is enough and nextInCell_ stays as it is.
void PointGrid::Grow() {
    std::vector<Cell> old(cells_.size() * 2);
    old.swap(cells_);
    const std::size_t mask = cells_.size() - 1;
    for (const Cell& c : old) {
        if (c.first < 0) continue;
        std::size_t i = Home(c.x, c.y);
        while (cells_[i].first >= 0) i = (i + 1) & mask;
        cells_[i] = c;
    }
}

// ---- IntersectSegments ----

int IntersectSegments(const Store& store, const SegmentRec& a, const SegmentRec& b, IntersectionScratch& scratch) {
    std::vector<QevIntersection>& found = scratch.points;
    found.clear();
    scratch.figuresOfB.clear();
    scratch.boxesOfB.clear();
    Box boxOfB{0, 0, 0, 0};
    for (const ElementRec* e = store.Head(b); e; e = store.Next(*e)) {
        scratch.figuresOfB.push_back(e->Figure());
        scratch.boxesOfB.push_back(shapes::LooseBounds(scratch.figuresOfB.back()));
        // The first box is taken as it is; a union with the zero box would stretch the result to
        // the origin.
        boxOfB = scratch.boxesOfB.size() == 1 ? scratch.boxesOfB.back() : Union(boxOfB, scratch.boxesOfB.back());
    }
    if (scratch.figuresOfB.empty()) return 0;
    bool gridding = false;
    auto keep = [&](QevPoint p) {
        // The first 16 points are compared directly. The next candidate files them all in the
        // grid, in order, and from then on both the search and the filing go through it.
        if (!gridding && found.size() >= kDirectLimit) {
            scratch.grid.Reset(found.size() * 4);
            for (std::size_t i = 0; i < found.size(); ++i) scratch.grid.File(found, static_cast<int>(i));
            gridding = true;
        }
        const bool seen = gridding ? scratch.grid.FindNear(found, p) >= 0 : SeenDirectly(found, p);
        if (seen) return;
        found.push_back({p.x, p.y, 0.0});
        if (gridding) scratch.grid.File(found, static_cast<int>(found.size() - 1));
    };
    const std::size_t n = scratch.figuresOfB.size();
    for (const ElementRec* ea = store.Head(a); ea; ea = store.Next(*ea)) {
        const FigureRecord fa = ea->Figure();
        const Box boxOfA = shapes::LooseBounds(fa);
        // One test against the box around all of b can spare the whole inner loop.
        if (shapes::BoxesApart(boxOfA, boxOfB)) continue;
        for (std::size_t k = 0; k < n; ++k) {
            if (shapes::BoxesApart(boxOfA, scratch.boxesOfB[k])) continue;
            QevPoint pair[shapes::kMaxPairPoints];
            const int count = shapes::Intersect(fa, scratch.figuresOfB[k], pair);
            for (int i = 0; i < count; ++i) keep(pair[i]);
        }
    }
    return static_cast<int>(found.size());
}

}  // namespace qev
