// Hatching: the plate's material as Boost.Geometry computes it (outline less the cuts), cut by the
// pattern's lines, each piece drawn as a line segment of its own.
#include "morvel/drafting/drafting.h"

// Boost.Geometry 1.74's rescaling policy reads as maybe uninitialised to GCC's optimiser; it is
// set on every path.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

namespace morvel {
namespace {

namespace bg = boost::geometry;
using GeoPoint = bg::model::d2::point_xy<double>;
using GeoPolygon = bg::model::polygon<GeoPoint>;
using GeoRegion = bg::model::multi_polygon<GeoPolygon>;
using GeoLine = bg::model::linestring<GeoPoint>;
using GeoLines = bg::model::multi_linestring<GeoLine>;

// Pieces shorter than this are a line grazing a corner, not hatch.
constexpr double kShortestPiece = 1e-6;

GeoPolygon ToPolygon(const Outline& outline) {
    GeoPolygon polygon;
    for (const Point& p : outline) bg::append(polygon.outer(), GeoPoint(p.x, p.y));
    bg::correct(polygon);
    return polygon;
}

// The union of cuts[from .. to), halved and merged, so that no one union grows with every cut.
GeoRegion UnionOf(const std::vector<Outline>& cuts, std::size_t from, std::size_t to) {
    if (to - from == 1) return GeoRegion{ToPolygon(cuts[from])};
    const std::size_t middle = from + (to - from) / 2;
    const GeoRegion a = UnionOf(cuts, from, middle);
    const GeoRegion b = UnionOf(cuts, middle, to);
    GeoRegion both;
    bg::union_(a, b, both);
    return both;
}

Box BoundsOf(const Outline& outline) {
    Box box;
    for (const Point& p : outline) GrowBox(box, p);
    return box;
}

bool Overlap(const Box& a, const Box& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// The material inside tile: the outline there less the cuts that reach into it.
GeoRegion MaterialIn(const PlateCut& plate, const Box& tile) {
    GeoRegion inTile;
    bg::intersection(ToPolygon(plate.outline), ToPolygon(BoxOutline(tile)), inTile);
    std::vector<Outline> cuts;
    for (const Outline& cut : plate.cuts)
        if (Overlap(BoundsOf(cut), tile)) cuts.push_back(cut);
    if (cuts.empty()) return inTile;
    GeoRegion material;
    bg::difference(inTile, UnionOf(cuts, 0, cuts.size()), material);
    return material;
}

struct PatternFrame {
    Direction along;    // the lines' direction
    Direction across;   // a quarter turn from it
};

double Dot(const Point& p, const Direction& d) { return p.x * d.cos + p.y * d.sin; }

// Every line of the pattern across the outline, long enough to leave it at both ends.
GeoLines PatternLines(const Outline& outline, const PatternFrame& f, double spacing) {
    double lo = HUGE_VAL, hi = -HUGE_VAL, first = HUGE_VAL, last = -HUGE_VAL;
    for (const Point& p : outline) {
        lo = std::min(lo, Dot(p, f.across));
        hi = std::max(hi, Dot(p, f.across));
        first = std::min(first, Dot(p, f.along));
        last = std::max(last, Dot(p, f.along));
    }
    GeoLines lines;
    const double margin = spacing + (last - first);
    for (double k = std::ceil(lo / spacing); k * spacing <= hi; k += 1) {
        const double c = k * spacing;
        const Point base{f.across.cos * c, f.across.sin * c};
        const Point a = StepAlong(base, f.along, first - margin);
        const Point b = StepAlong(base, f.along, last + margin);
        lines.push_back(GeoLine{GeoPoint(a.x, a.y), GeoPoint(b.x, b.y)});
    }
    return lines;
}

HatchLine PieceEnds(const GeoLine& piece, const PatternFrame& f) {
    Point a{bg::get<0>(piece.front()), bg::get<1>(piece.front())};
    Point b{bg::get<0>(piece.back()), bg::get<1>(piece.back())};
    if (Dot(a, f.along) > Dot(b, f.along)) std::swap(a, b);
    return HatchLine{a, b};
}

// A piece lying on the material's boundary (a line along an edge) is no hatch.
bool InsideMaterial(const HatchLine& line, const GeoRegion& material) {
    const GeoPoint middle((line.start.x + line.end.x) * 0.5, (line.start.y + line.end.y) * 0.5);
    return bg::within(middle, material);
}

// A plate of many holes is hatched in tiles of about this many cuts each: one region of them
// all costs the polygon operations time that grows with the square of the holes.
constexpr std::size_t kCutsPerTile = 24;

// Tiles side by side along the outline's longer side. A border parallel to the lines is moved
// half-way between two of them, so that no line runs along it.
std::vector<Box> TilesOf(const PlateCut& plate, const PatternFrame& frame, double spacing) {
    const Box bounds = BoundsOf(plate.outline);
    const std::size_t count = std::max<std::size_t>(1, plate.cuts.size() / kCutsPerTile);
    const bool alongX = bounds.maxX - bounds.minX >= bounds.maxY - bounds.minY;
    const double lo = alongX ? bounds.minX : bounds.minY;
    const double hi = alongX ? bounds.maxX : bounds.maxY;
    const bool parallel = std::fabs(alongX ? frame.along.cos : frame.along.sin) < 1e-9;
    std::vector<double> borders{lo};
    for (std::size_t i = 1; i < count; ++i) {
        double b = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(count);
        if (parallel) b = (std::floor(b / spacing) + 0.5) * spacing;
        if (b > borders.back() && b < hi) borders.push_back(b);
    }
    borders.push_back(hi);
    std::vector<Box> tiles;
    for (std::size_t i = 0; i + 1 < borders.size(); ++i) {
        Box tile = bounds;
        (alongX ? tile.minX : tile.minY) = borders[i];
        (alongX ? tile.maxX : tile.maxY) = borders[i + 1];
        tiles.push_back(tile);
    }
    return tiles;
}

// Pieces of one line that meet at a tile's border become one piece again.
std::vector<HatchLine> JoinAtBorders(std::vector<HatchLine> lines, const PatternFrame& frame, double spacing) {
    std::sort(lines.begin(), lines.end(), [&](const HatchLine& a, const HatchLine& b) {
        const double ka = std::round(Dot(a.start, frame.across) / spacing);
        const double kb = std::round(Dot(b.start, frame.across) / spacing);
        if (ka != kb) return ka < kb;
        return Dot(a.start, frame.along) < Dot(b.start, frame.along);
    });
    std::vector<HatchLine> joined;
    for (const HatchLine& line : lines) {
        if (!joined.empty() && QevAriLen2Pnts(&joined.back().end, &line.start) < kShortestPiece) joined.back().end = line.end;
        else joined.push_back(line);
    }
    return joined;
}

}  // namespace

HatchPattern PatternOfPlate(int p, double angleDeg, double spacing) {
    return HatchPattern{p % 2 == 1 ? angleDeg : 180 - angleDeg, spacing};
}

std::vector<HatchLine> HatchLines(const PlateCut& plate, const HatchPattern& pattern) {
    std::vector<HatchLine> lines;
    if (plate.outline.size() < 3 || !(pattern.spacing > 0)) return lines;
    const double angle = Radians(pattern.angleDeg);
    const PatternFrame frame{DirectionOf(angle), DirectionOf(angle + HalfPi())};
    for (const Box& tile : TilesOf(plate, frame, pattern.spacing)) {
        const GeoRegion material = MaterialIn(plate, tile);
        GeoLines pieces;
        bg::intersection(PatternLines(BoxOutline(tile), frame, pattern.spacing), material, pieces);
        for (const GeoLine& piece : pieces) {
            if (piece.size() < 2) continue;
            const HatchLine line = PieceEnds(piece, frame);
            if (QevAriLen2Pnts(&line.start, &line.end) < kShortestPiece || !InsideMaterial(line, material)) continue;
            lines.push_back(line);
        }
    }
    return JoinAtBorders(std::move(lines), frame, pattern.spacing);
}

std::vector<std::uint32_t> DrawHatching(const std::vector<PlateCut>& plates, double angleDeg, double spacing,
                                        const QevAttr& attr) {
    std::vector<std::uint32_t> segments;
    for (std::size_t p = 1; p < plates.size(); ++p) {
        const std::vector<HatchLine> lines = HatchLines(plates[p], PatternOfPlate(static_cast<int>(p), angleDeg, spacing));
        if (lines.empty()) continue;
        QevLyrSetCurrentLayer(plates[p].layer);
        for (const HatchLine& line : lines) {
            const Point ends[2] = {line.start, line.end};
            const int segment = DrawChain(ends, 2, attr);
            if (segment >= 0) segments.push_back(static_cast<std::uint32_t>(segment));
        }
    }
    return segments;
}

}  // namespace morvel
