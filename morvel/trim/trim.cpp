// Trimming passes: the figures of stacked steps become one stepped section in the plate.
#include "morvel/trim/trim.h"

#include "morvel/geometry/check.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace morvel {

namespace {

// Figures read from one segment when a kept part is copied.
constexpr int kCopyCapacity = 100;
// How far along its head element a part is probed; keeps the probe off the step line itself.
constexpr double kProbeStep = 0.1;

const wchar_t kDivisionFailed[] = L"도형의 분할점을 찾을 수 없습니다.";

double ToDegrees(double angle) { return angle * 180 / Pi(); }

// The wall lines of one item: R on the right of the direction P1 -> P2, L on its left.
struct Walls {
    Point R1{0, 0}, R2{0, 0}, L1{0, 0}, L2{0, 0};
    int W1 = -1;            // temporary line R1 -> R2
    int W2 = -1;            // temporary line L1 -> L2
};

// A temporary segment holding one line; it carries no attributes.
int CreateLineSegment(const Point& a, const Point& b) {
    const int segment = QevSgmCreateSegment(QEV_SGM_FIGURE, 0);
    if (segment == -1) return -1;
    const FigureRecord line = LineRecord(a, b);
    QevFigCreateFigure(segment, &line);
    return segment;
}

Walls CreateWalls(const HoleItem& item) {
    const double r = item.diameter * 0.5;
    const double theta = DirectionAngle(item.P1, item.P2);
    const Direction right = DirectionOf(theta - HalfPi());
    const Direction left = DirectionOf(theta + HalfPi());
    Walls walls;
    walls.R1 = StepAlong(item.P1, right, r);
    walls.R2 = StepAlong(item.P2, right, r);
    walls.L1 = StepAlong(item.P1, left, r);
    walls.L2 = StepAlong(item.P2, left, r);
    walls.W1 = CreateLineSegment(walls.R1, walls.R2);
    walls.W2 = CreateLineSegment(walls.L1, walls.L2);
    return walls;
}

void DeleteWalls(const Walls& walls) {
    QevSgmDeleteSegment2(walls.W1);
    QevSgmDeleteSegment2(walls.W2);
}

int SegmentAt(const SegmentIdList& list, std::size_t k) { return static_cast<int>(list[k]); }

// A division whose parts are noted as drawn: they are the command's own output as the divided
// segment was.
int Divide(int segment, const Point* p, int parts[2]) {
    const int result = QevFigDivide(segment, p, parts);
    if (result < 0) return result;
    NoteDrawnSegment(parts[0]);
    NoteDrawnSegment(parts[1]);
    return result;
}

bool IsDrillPoint(const SegmentIdList& list, std::uint32_t segment) {
    return std::find(list.drillPoints.begin(), list.drillPoints.end(), segment) != list.drillPoints.end();
}

void ForgetDrillPoint(SegmentIdList& list, std::uint32_t segment) {
    list.drillPoints.erase(std::remove(list.drillPoints.begin(), list.drillPoints.end(), segment),
                           list.drillPoints.end());
}

// Deletes every segment of list in list order and empties it, so no dead id stays behind.
void DeleteSegments(SegmentIdList& list) {
    for (std::size_t k = 0; k < list.size(); ++k) QevSgmDeleteSegment2(SegmentAt(list, k));
    list.clear();
    list.drillPoints.clear();
}

bool ReadElement(int element, FigureRecord& record) {
    // The instance pointer dies with its segment, so it is read at once.
    const int* instance = QevSgmGetInstance(QevElmGetSegment(element));
    if (instance == nullptr) return false;
    const FigureRef ref{*instance, element};
    // The host promises only -1 for a failure; any other answer is a record read.
    if (QevFigGetFigure(&ref, &record) < 0) return false;
    record = PlainFigure(record);
    return true;
}

// Start and end of a line or an arc; other kinds have no chain ends.
bool ChainEnds(const FigureRecord& record, Point& start, Point& end) {
    if (record.kind == QEV_FIG_LINE) {
        start = record.u.line.start;
        end = record.u.line.end;
        return true;
    }
    if (record.kind == QEV_FIG_ARC) {
        start = record.u.arc.start;
        end = record.u.arc.end;
        return true;
    }
    return false;
}

// ---- FindStepBottom ----

bool Improves(StepRule rule, double candidate, double current) {
    return rule == StepRule::NearestToReference ? candidate < current : candidate > current;
}

// Moves cut to every crossing of wall with segment that the rule prefers; true when it moved.
bool ImproveCut(int wall, int segment, const Point& reference, StepRule rule, Point& cut) {
    const QevIntersection* points = nullptr;
    const int count = QevAriItsSgmSgm(QEV_ITS_ALL_ELEMENTS, wall, segment, &points);
    if (count <= 0 || points == nullptr) return false;
    bool improved = false;
    for (int i = 0; i < count; ++i) {
        const Point p{points[i].x, points[i].y};
        if (Improves(rule, QevAriLen2Pnts(&reference, &p), QevAriLen2Pnts(&reference, &cut))) {
            cut = p;
            improved = true;
        }
    }
    return improved;
}

// ---- CutDrillPoint ----

// The segment H, E, T; -1 (and nothing left behind) when the host refuses any part of it.
int BuildCutPoint(const FigureRecord& head, const FigureRecord& edge, const FigureRecord& tail,
                  const QevAttr& attr) {
    const int segment = QevSgmCreateSegment(QEV_SGM_FIGURE, 0);
    if (segment == -1) return -1;
    NoteDrawnSegment(segment);
    const FigureRecord chain[3] = {head, edge, tail};
    if (BuildChain(segment, chain, 3, &attr) == -1) {
        QevSgmDeleteSegment2(segment);
        return -1;
    }
    return segment;
}

// ---- SplitAtStep ----

// The stretch of the axis between the cut point and the anchor, ends included.
struct KeepInterval {
    bool vertical = false;      // compare y coordinates, else x
    double low = 0, high = 0;

    bool Contains(const Point& p) const {
        const double c = vertical ? p.y : p.x;
        return low <= c && c <= high;
    }
};

KeepInterval MakeKeepInterval(const Point& k1, const Point& anchor, const Point& p1,
                              const Point& p2) {
    // Only exact 90 and 270 count: the axis is built exactly vertical or exactly horizontal.
    const double degrees = ToDegrees(DirectionAngle(p1, p2));
    KeepInterval interval;
    interval.vertical = degrees == 270 || degrees == 90;
    const double a = interval.vertical ? k1.y : k1.x;
    const double b = interval.vertical ? anchor.y : anchor.x;
    interval.low = std::min(a, b);
    interval.high = std::max(a, b);
    return interval;
}

bool HeadRecord(int segment, FigureRecord& record) {
    const int head = QevSgmGetHeadElementId(segment);
    return head != -1 && ReadElement(head, record);
}

// The head element's start moved kProbeStep along that element.
bool ProbePoint(int segment, Point& probe) {
    FigureRecord record;
    Point start{0, 0};
    Point end{0, 0};
    if (!HeadRecord(segment, record) || !ChainEnds(record, start, end)) return false;
    probe = StepAlong(start, DirectionAngle(start, end), kProbeStep);
    return true;
}

QevAttr HeadAttributes(int segment) {
    QevAttr attr{0, 0, 0};
    QevFigGetLineType(QevSgmGetHeadElementId(segment), &attr);
    return attr;
}

// A part inside the keep interval survives as a fresh copy at the list's end, a drill point
// still when it was part of one; the part goes.
void KeepOrDropPart(int part, const KeepInterval& interval, const QevAttr& attr, bool drillPoint,
                    SegmentIdList& list) {
    Point probe{0, 0};
    if (ProbePoint(part, probe) && interval.Contains(probe)) {
        const int copy = CopyChain(part);
        if (copy != -1) {
            ApplyAttributes(copy, attr);
            list.push_back(static_cast<std::uint32_t>(copy));
            if (drillPoint) list.drillPoints.push_back(static_cast<std::uint32_t>(copy));
        }
    }
    QevSgmDeleteSegment2(part);
}

void KeepOrDropParts(const int* parts, int count, const KeepInterval& interval, bool drillPoint,
                     SegmentIdList& list) {
    const QevAttr attr = HeadAttributes(parts[0]);
    for (int i = 0; i < count; ++i) KeepOrDropPart(parts[i], interval, attr, drillPoint, list);
}

// True when the entry was a drill point.
bool EraseEntry(SegmentIdList& list, std::size_t k) {
    const std::uint32_t segment = list[k];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    const bool drillPoint = IsDrillPoint(list, segment);
    ForgetDrillPoint(list, segment);
    return drillPoint;
}

// No crossing: the segment lies wholly on one side of the step line.
void DropIfBeyondStep(SegmentIdList& list, std::size_t k, const Point& anchor, const Point& k1) {
    const int segment = SegmentAt(list, k);
    FigureRecord record;
    Point start{0, 0};
    Point end{0, 0};
    // An empty or unreadable segment has no side; it stays.
    if (!HeadRecord(segment, record) || !ChainEnds(record, start, end)) return;
    if (QevAriLen2Pnts(&start, &anchor) > QevAriLen2Pnts(&k1, &anchor)) {
        QevSgmDeleteSegment2(segment);
        EraseEntry(list, k);
    }
}

// One crossing: two parts. A refused division (the point at the chain's very end) keeps the
// segment as drawn rather than going on with ids that do not exist.
void SplitOnce(SegmentIdList& list, std::size_t k, const Point& p, const KeepInterval& interval) {
    int parts[2] = {-1, -1};
    if (Divide(SegmentAt(list, k), &p, parts) == -1) return;
    const bool drillPoint = EraseEntry(list, k);
    KeepOrDropParts(parts, 2, interval, drillPoint, list);
}

// Two crossings: three parts. False when the second point lies in neither part of the first
// division; the two parts then take the divided segment's place in the list.
bool SplitTwice(SegmentIdList& list, std::size_t k, const Point& first, const Point& second,
                const KeepInterval& interval) {
    int o[2] = {-1, -1};
    if (Divide(SegmentAt(list, k), &first, o) == -1) return true;   // as for one crossing
    int q[2] = {-1, -1};
    int parts[3] = {-1, -1, -1};
    if (Divide(o[0], &second, q) != -1) {
        parts[0] = q[0];
        parts[1] = o[1];
        parts[2] = q[1];
    } else if (Divide(o[1], &second, q) != -1) {
        parts[0] = o[0];
        parts[1] = q[0];
        parts[2] = q[1];
    } else {
        const bool drillPoint = EraseEntry(list, k);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(k), {static_cast<std::uint32_t>(o[0]),
                                                                    static_cast<std::uint32_t>(o[1])});
        if (drillPoint) list.drillPoints.insert(list.drillPoints.end(), {list[k], list[k + 1]});
        QevDlgMessageBox(kDivisionFailed);
        return false;
    }
    const bool drillPoint = EraseEntry(list, k);
    KeepOrDropParts(parts, 3, interval, drillPoint, list);
    return true;
}

// ---- the blind-step passes ----

// TrimUpItem (fromP1) and TrimDownItem differ only in the face their items enter at, which picks
// the reference point, the start of the cut points and the anchor.
bool TrimBlindItem(int j, const HoleItemList& items, SegmentIdList& previous,
                   SegmentIdList& current, bool fromP1) {
    MORVEL_CHECK(items.count <= kHoleItemCapacity && j <= items.count);
    if (j <= 1) return true;
    const HoleItem& item = items.items[j];
    if (!(item.diameter < items.items[j - 1].diameter)) {
        DeleteSegments(previous);
        return true;
    }
    const Walls walls = CreateWalls(item);
    const Point reference = fromP1 ? item.P2 : item.P1;
    Point k1 = fromP1 ? walls.R1 : walls.R2;
    Point k2 = fromP1 ? walls.L1 : walls.L2;
    const int g = FindStepBottom(walls.W1, walls.W2, previous, reference,
                                 StepRule::NearestToReference, k1, k2);
    if (g == -1) {
        DeleteWalls(walls);
        return true;
    }
    CutDrillPoint(previous, g, k1, k2);
    const int step = CreateLineSegment(k1, k2);
    const Point anchor = fromP1 ? walls.R2 : walls.R1;
    const bool divided =
        SplitAtStep(step, current, anchor, k1, item.P1, item.P2, StepCrossings::UpToTwo);
    QevSgmDeleteSegment2(step);
    DeleteWalls(walls);
    return divided;
}

// ---- TrimThruItems ----

// The first HoleThru item wider than item 1, else item 1.
int ChooseKeptBore(const HoleItemList& thru, int count) {
    for (int i = 2; i <= count; ++i) {
        if (thru.items[i].diameter > thru.items[1].diameter) return i;
    }
    return 1;
}

// Result of scanning the blind steps of one face against the bore's walls.
struct CavityBottom {
    Point k1{0, 0}, k2{0, 0};
    int item = -1;          // item of the last improvement
    int index = -1;         // its list index
};

// Deletes the steps not wider than the bore and finds the bottom among the wider ones.
CavityBottom ScanCavities(const HoleItemList& items, CreatedSegmentTable& table, bool up,
                          const Walls& walls, double du, const Point& reference, StepRule rule,
                          const Point& k1, const Point& k2) {
    CavityBottom bottom{k1, k2, -1, -1};
    MORVEL_CHECK(items.count <= kHoleItemCapacity);
    const int count = items.count;
    for (int i = 1; i <= count; ++i) {
        SegmentIdList& list = up ? table.records[i].up : table.records[i].down;
        if (!(du < items.items[i].diameter)) {
            DeleteSegments(list);
            continue;
        }
        const int g = FindStepBottom(walls.W1, walls.W2, list, reference, rule, bottom.k1,
                                     bottom.k2);
        if (g != -1) {
            bottom.item = i;
            bottom.index = g;
        }
    }
    return bottom;
}

// Cuts the cavity's drill point and trims the bore to the stretch from the bottom to anchor.
void TrimBoreAtBottom(const CavityBottom& bottom, SegmentIdList& cavity, SegmentIdList& bore,
                      const Point& anchor, const HoleItem& kept) {
    CutDrillPoint(cavity, bottom.index, bottom.k1, bottom.k2);
    const int step = CreateLineSegment(bottom.k1, bottom.k2);
    SplitAtStep(step, bore, anchor, bottom.k1, kept.P1, kept.P2, StepCrossings::AtMostOne);
    QevSgmDeleteSegment2(step);
}

}  // namespace

// ---- steps shared by the passes ----

int FindStepBottom(int w1, int w2, const SegmentIdList& list, const Point& reference, StepRule rule,
                   Point& k1, Point& k2) {
    int g = -1;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int segment = SegmentAt(list, k);
        if (ImproveCut(w1, segment, reference, rule, k1)) g = static_cast<int>(k);
        if (ImproveCut(w2, segment, reference, rule, k2)) g = static_cast<int>(k);
    }
    return g;
}

void CutDrillPoint(SegmentIdList& list, int g, const Point& k1, const Point& k2) {
    MORVEL_CHECK(g >= 0 && static_cast<std::size_t>(g) < list.size());
    const int point = SegmentAt(list, static_cast<std::size_t>(g));
    // Only a point still of its two flanks is cut; one cut already, or a part of one, stays.
    if (!IsDrillPoint(list, list[static_cast<std::size_t>(g)]) || QevSgmGetElementCount(point) != 2) return;
    FigureRecord head;
    FigureRecord tail;
    if (!ReadElement(QevSgmGetHeadElementId(point), head) ||
        !ReadElement(QevSgmGetTailElementId(point), tail)) {
        return;
    }
    if (head.kind != QEV_FIG_LINE || tail.kind != QEV_FIG_LINE) return;

    // The edge runs from the cut point nearer the head's start; a tie takes K2 first.
    const Point start = head.u.line.start;
    const bool k1First = QevAriLen2Pnts(&start, &k1) < QevAriLen2Pnts(&start, &k2);
    const Point& near = k1First ? k1 : k2;
    const Point& far = k1First ? k2 : k1;
    FigureRecord edge = head;
    edge.u.line.start = near;
    edge.u.line.end = far;
    head.u.line.end = near;
    tail.u.line.start = far;

    QevAttr attr{0, 0, 0};
    QevFigGetLineType(QevSgmGetHeadElementId(point), &attr);
    const int cut = BuildCutPoint(head, edge, tail, attr);
    if (cut == -1) return;      // the drawn point stays rather than vanish
    QevSgmDeleteSegment2(point);
    ForgetDrillPoint(list, list[static_cast<std::size_t>(g)]);
    list[static_cast<std::size_t>(g)] = static_cast<std::uint32_t>(cut);
}

bool SplitAtStep(int step, SegmentIdList& list, const Point& anchor, const Point& k1,
                 const Point& p1, const Point& p2, StepCrossings crossings) {
    const KeepInterval interval = MakeKeepInterval(k1, anchor, p1, p2);
    // Copies appended during the walk lie beyond n and are not visited.
    for (std::size_t k = list.size(); k-- > 0;) {
        const QevIntersection* points = nullptr;
        const int count = QevAriItsSgmSgm(QEV_ITS_ALL_ELEMENTS, step, SegmentAt(list, k), &points);
        if (count == 0) {
            DropIfBeyondStep(list, k, anchor, k1);
        } else if (count == 1 && points != nullptr) {
            SplitOnce(list, k, Point{points[0].x, points[0].y}, interval);
        } else if (count == 2 && points != nullptr && crossings == StepCrossings::UpToTwo) {
            // The points die with the next intersection call; the divisions need their copies.
            const Point first{points[0].x, points[0].y};
            const Point second{points[1].x, points[1].y};
            if (!SplitTwice(list, k, first, second, interval)) return false;
        }
    }
    return true;
}

int CopyChain(int segment) {
    const int* instance = QevSgmGetInstance(segment);
    if (instance == nullptr) return -1;
    const FigureRef ref{*instance, segment};
    FigureRecord figures[kCopyCapacity];
    const int count = QevFigGetFigure2(&ref, figures, kCopyCapacity);
    if (count <= 0) return -1;
    const int copy = QevSgmCreateSegment(QEV_SGM_FIGURE, 0);
    NoteDrawnSegment(copy);
    if (copy != -1) RebuildChain(copy, figures, count);
    return copy;
}

bool RebuildChain(int segment, const FigureRecord* figures, int count) {
    if (figures == nullptr || count <= 0) return true;
    if (count == 1) {
        QevFigCreateFigure(segment, &figures[0]);
        return true;
    }
    Point start0{0, 0}, end0{0, 0}, start1{0, 0}, end1{0, 0};
    const bool ends = ChainEnds(figures[0], start0, end0) && ChainEnds(figures[1], start1, end1);
    // Figures without chain ends keep the order the host gave them in.
    const bool forward = !ends || Coincide(end0, start1);
    if (forward) {
        BuildChain(segment, figures, count, nullptr);
    } else if (Coincide(start0, end1)) {
        // Linked end to start: the chain runs the other way round.
        const std::vector<FigureRecord> reversed(std::reverse_iterator<const FigureRecord*>(figures + count),
                                                 std::reverse_iterator<const FigureRecord*>(figures));
        BuildChain(segment, reversed.data(), count, nullptr);
    }
    return true;
}

void ApplyAttributes(int segment, const QevAttr& attr) {
    for (int e = QevSgmGetHeadElementId(segment); e != -1; e = QevElmGetNextElementId(e)) {
        if (QevFigSetLineType(e, &attr) == -1) return;
    }
}

// ---- the passes ----

bool TrimUpItem(int j, HoleLayer& plate, CreatedSegmentTable& table) {
    MORVEL_CHECK(j >= 1 && j < kCreatedSegmentRecords);
    if (j == 1) return true;
    return TrimBlindItem(j, plate.up, table.records[j - 1].up, table.records[j].up, true);
}

bool TrimDownItem(int j, HoleLayer& plate, CreatedSegmentTable& table) {
    MORVEL_CHECK(j >= 1 && j < kCreatedSegmentRecords);
    if (j == 1) return true;
    return TrimBlindItem(j, plate.down, table.records[j - 1].down, table.records[j].down,
                         false);
}

bool TrimThruItems(HoleLayer& plate, CreatedSegmentTable& table) {
    MORVEL_CHECK(plate.thru.count <= kHoleItemCapacity);
    const int count = plate.thru.count;
    if (count < 1) return true;
    const int u = ChooseKeptBore(plate.thru, count);
    for (int i = 1; i <= count; ++i) {
        if (i != u) DeleteSegments(table.records[i].thru);
    }
    const HoleItem& kept = plate.thru.items[u];
    const double du = kept.diameter;
    SegmentIdList& bore = table.records[u].thru;
    const Walls walls = CreateWalls(kept);

    // Counterbores from P1's face: the bore survives from their bottom to P2's face.
    const CavityBottom up = ScanCavities(plate.up, table, true, walls, du, kept.P2,
                                         StepRule::NearestToReference, walls.R1, walls.L1);
    if (up.item != -1 && up.index != -1) {
        TrimBoreAtBottom(up, table.records[up.item].up, bore, walls.R2, kept);
    }
    const Point q = up.k1;

    // Counterbores from P2's face: the bore survives between their bottom and what is left.
    const CavityBottom down = ScanCavities(plate.down, table, false, walls, du, kept.P2,
                                           StepRule::FarthestFromReference, walls.R2, walls.L2);
    if (down.item != -1 && down.index != -1) {
        TrimBoreAtBottom(down, table.records[down.item].down, bore, q, kept);
    }
    DeleteWalls(walls);
    return true;
}

}  // namespace morvel
