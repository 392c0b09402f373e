// Assembled threads: along a bolt's engaged length its own lines stand for the thread, so the
// tapped step's nominal-diameter lines there are divided out and deleted with the host's calls.
#include "morvel/drafting/drafting.h"

#include <algorithm>
#include <cmath>

namespace morvel {
namespace {

// The bolt's frame: t along the shank from under the head, s to its left.
struct ShankFrame {
    Point O{0, 0};
    Direction along;
    Direction left;
    double S(const Point& p) const { return (p.x - O.x) * left.cos + (p.y - O.y) * left.sin; }
    double T(const Point& p) const { return (p.x - O.x) * along.cos + (p.y - O.y) * along.sin; }
    Point At(double s, double t) const { return StepAlong(StepAlong(O, left, s), along, t); }
};

bool ReadLine(int segment, int element, Point& a, Point& b) {
    const int* instance = QevSgmGetInstance(segment);
    if (instance == nullptr) return false;
    const FigureRef ref{*instance, element};
    FigureRecord own{};
    if (QevFigGetFigure(&ref, &own) < 0) return false;
    const FigureRecord record = PlainFigure(own);
    if (record.kind != QEV_FIG_LINE) return false;
    a = record.u.line.start;
    b = record.u.line.end;
    return true;
}

// A nominal line: both ends at radius R on one side of the axis.
struct NominalPiece {
    double side = 0;    // +R or -R
    double t0 = 0, t1 = 0;
};

bool OnNominal(const ShankFrame& f, double R, const Point& a, const Point& b, NominalPiece& piece) {
    const double tolerance = 1e-6 * std::max(1.0, R);
    const double sa = f.S(a), sb = f.S(b);
    if (std::fabs(std::fabs(sa) - R) > tolerance || std::fabs(sb - sa) > tolerance) return false;
    piece.side = sa > 0 ? R : -R;
    piece.t0 = std::min(f.T(a), f.T(b));
    piece.t1 = std::max(f.T(a), f.T(b));
    return true;
}

// The first nominal line of segment overlapping the engagement, clipped to it.
bool FindEngagedPiece(int segment, const ShankFrame& f, double R, const EngagedSpan& e, NominalPiece& piece) {
    const double tolerance = 1e-6 * std::max(1.0, R);
    for (int element = QevSgmGetHeadElementId(segment); element >= 0; element = QevElmGetNextElementId(element)) {
        Point a{0, 0}, b{0, 0};
        NominalPiece candidate;
        if (!ReadLine(segment, element, a, b) || !OnNominal(f, R, a, b, candidate)) continue;
        candidate.t0 = std::max(candidate.t0, e.from);
        candidate.t1 = std::min(candidate.t1, e.to);
        if (candidate.t1 - candidate.t0 <= tolerance) continue;
        piece = candidate;
        return true;
    }
    return false;
}

// Whether segment is exactly the piece: one line on the nominal side between its ends.
bool IsPiece(int segment, const ShankFrame& f, double R, const NominalPiece& piece) {
    if (QevSgmGetElementCount(segment) != 1) return false;
    Point a{0, 0}, b{0, 0};
    NominalPiece found;
    if (!ReadLine(segment, QevSgmGetHeadElementId(segment), a, b) || !OnNominal(f, R, a, b, found)) return false;
    const double tolerance = 1e-6 * std::max(1.0, R);
    return found.side == piece.side && found.t0 >= piece.t0 - tolerance && found.t1 <= piece.t1 + tolerance;
}

// Divides segment at the piece's ends (a refused division is an end of the chain already) and
// deletes the part between them; the parts kept go to kept.
void CutPiece(int segment, const ShankFrame& f, double R, const NominalPiece& piece, std::vector<int>& kept) {
    std::vector<int> parts{segment};
    for (const double t : {piece.t0, piece.t1}) {
        const Point at = f.At(piece.side, t);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            int two[2] = {-1, -1};
            if (QevFigDivide(parts[k], &at, two) < 0) continue;
            // New segments of this run, so that a re-run finds them among its earlier output.
            NoteDrawnSegment(two[0]);
            NoteDrawnSegment(two[1]);
            parts[k] = two[0];
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(k) + 1, two[1]);
            break;
        }
    }
    for (const int part : parts) {
        if (IsPiece(part, f, R, piece)) QevSgmDeleteSegment2(part);
        else kept.push_back(part);
    }
}

SegmentIdList& ListOf(CreatedSegments& records, HoleItemListKind kind) {
    switch (kind) {
    case HoleItemListKind::Up: return records.up;
    case HoleItemListKind::Down: return records.down;
    case HoleItemListKind::Thru: break;
    }
    return records.thru;
}

// Every segment of list with its engaged nominal lines cut out; a segment is looked at again
// after each cut, for a second line on the other side or a second piece.
void TrimList(SegmentIdList& list, const ShankFrame& f, double R, const EngagedSpan& e) {
    SegmentIdList result;
    result.drillPoints = list.drillPoints;
    std::vector<int> pending(list.rbegin(), list.rend());
    while (!pending.empty()) {
        const int segment = pending.back();
        pending.pop_back();
        NominalPiece piece;
        if (!FindEngagedPiece(segment, f, R, e, piece)) {
            result.push_back(static_cast<std::uint32_t>(segment));
            continue;
        }
        std::vector<int> kept;
        CutPiece(segment, f, R, piece, kept);
        // A part that still holds the piece (the host refused to cut it) is kept as it is.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            if (*it == segment) result.push_back(static_cast<std::uint32_t>(*it));
            else pending.push_back(*it);
        }
    }
    static_cast<std::vector<std::uint32_t>&>(list) = result;
}

}  // namespace

void TrimEngagedThreads(const std::vector<Joint>& joints, int n, std::vector<CreatedSegmentTable>& tables) {
    for (const Joint& joint : joints) {
        if (!joint.placed || joint.bolt.row == 0) continue;
        const HoleItemRef& ref = joint.tap.step.ref;
        if (ref.plate < 1 || ref.plate > n || ref.plate >= static_cast<int>(tables.size())) continue;
        if (ref.item < 1 || ref.item >= kCreatedSegmentRecords) continue;
        const EngagedSpan e = EngagedSpanOf(joint.tap, joint.bolt);
        if (!(e.to > e.from)) continue;
        const ShankFrame f{joint.O, DirectionOf(joint.theta), DirectionOf(joint.theta + HalfPi())};
        TrimList(ListOf(tables[ref.plate].records[ref.item], ref.list), f, joint.tap.nominal * 0.5, e);
    }
}

}  // namespace morvel
