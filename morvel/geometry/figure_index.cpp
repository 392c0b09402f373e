// The look-up of earlier figures: a hash of rounded geometry, probed in the neighbouring cells.
#include "morvel/geometry/figure_index.h"

#include <cmath>

namespace morvel {
namespace {

// Cells far wider than kCoincide: two points within it lie in the same or a neighbouring cell,
// whichever side of a cell border they round to, so probing the 3 x 3 cells around finds them.
constexpr double kCellSize = 1.0 / 1024.0;

// The point a figure is filed under: the first element's first named point.
Point KeyPoint(const SegmentFigure& figure) {
    if (figure.elements.empty()) return Point{0, 0};
    const FigureRecord& f = figure.elements.front().figure;
    return f.kind == QEV_FIG_LINE ? f.u.line.start : f.u.point;   // arcs and circles: the centre
}

std::int64_t CellOf(double v) {
    const double cell = std::floor(v / kCellSize);
    // Far-off or odd coordinates all share one cell: still found, only by a longer walk.
    if (!(std::fabs(cell) < 1e15)) return 0;
    return static_cast<std::int64_t>(cell);
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t CellKey(const SegmentFigure& figure, std::int64_t cx, std::int64_t cy) {
    std::uint64_t h = static_cast<std::uint32_t>(figure.layer);
    h = Mix(h, figure.elements.size());
    h = Mix(h, figure.elements.empty() ? 0 : static_cast<std::uint32_t>(figure.elements.front().figure.kind));
    h = Mix(h, static_cast<std::uint64_t>(cx));
    return Mix(h, static_cast<std::uint64_t>(cy));
}

bool Near(double a, double b) { return std::fabs(a - b) < kCoincide; }
bool Near(const Point& a, const Point& b) { return Near(a.x, b.x) && Near(a.y, b.y); }

bool IsSameElement(const FigureElement& a, const FigureElement& b) {
    if (a.attr.colour != b.attr.colour || a.attr.lineType != b.attr.lineType || a.attr.third != b.attr.third)
        return false;
    const FigureRecord& f = a.figure;
    const FigureRecord& g = b.figure;
    if (f.kind != g.kind) return false;
    switch (f.kind) {
    case QEV_FIG_LINE: return Near(f.u.line.start, g.u.line.start) && Near(f.u.line.end, g.u.line.end);
    case QEV_FIG_CIRCLE: return Near(f.u.circle.centre, g.u.circle.centre) && Near(f.u.circle.radius, g.u.circle.radius);
    case QEV_FIG_ARC:
        return Near(f.u.arc.centre, g.u.arc.centre) && Near(f.u.arc.start, g.u.arc.start) &&
               Near(f.u.arc.end, g.u.arc.end) && Near(f.u.arc.radius, g.u.arc.radius);
    case QEV_FIG_POINT: return Near(f.u.point, g.u.point);
    default: break;
    }
    for (int i = 0; i < 10; ++i)
        if (!Near(f.u.raw[i], g.u.raw[i])) return false;
    return true;
}

}  // namespace

bool IsSameFigure(const SegmentFigure& a, const SegmentFigure& b) {
    if (a.layer != b.layer || a.closed != b.closed || a.elements.size() != b.elements.size()) return false;
    for (std::size_t i = 0; i < a.elements.size(); ++i)
        if (!IsSameElement(a.elements[i], b.elements[i])) return false;
    return true;
}

void AddEarlierFigure(FigureIndex& index, int segment, SegmentFigure figure) {
    const Point p = KeyPoint(figure);
    const std::uint64_t key = CellKey(figure, CellOf(p.x), CellOf(p.y));
    index.cells.emplace(key, index.entries.size());
    index.entries.push_back({segment, std::move(figure), false});
}

int TakeSameFigure(FigureIndex& index, const SegmentFigure& figure) {
    const Point p = KeyPoint(figure);
    const std::int64_t cx = CellOf(p.x), cy = CellOf(p.y);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const auto range = index.cells.equal_range(CellKey(figure, cx + dx, cy + dy));
            for (auto it = range.first; it != range.second; ++it) {
                FigureIndex::Entry& entry = index.entries[it->second];
                if (entry.taken || !IsSameFigure(entry.figure, figure)) continue;
                entry.taken = true;
                return entry.segment;
            }
        }
    return -1;
}

}  // namespace morvel
