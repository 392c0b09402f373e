// Trimming passes driven over real section figures in the host stand-in, read back as chains.
#include "morvel/trim/trim.h"

#include "morvel/geometry/check.h"
#include "morvel/master/master.h"
#include "morvel/section/section.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"
#include "tests/support/host_fixture.h"
#include "tests/support/section_settings.h"
#include "tests/trim/plate_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace morvel {
namespace {

// Draws hole steps on one plate, runs the trimming passes over them and compares the resulting
// segments with chains of corner points. PlateBuilder fills a HoleLayer, the driver helpers draw
// and trim it into a CreatedSegmentTable, and the host's drawing is read back through DrawnChains
// and turned into the coordinates of one face. The table's id lists are checked against the
// drawing as well, because the passes must keep the two in step. Later tests call the chain
// routines directly on hand-made segments. Loops that run several cases reset the host first
// wherever they compare the whole drawing.
const double kPi = 4 * std::atan(1.0);
// A drill point reaches its radius times this beyond the end of its walls: for a diameter of 8
// that is 4 * 0.6009 = 2.403.
const double kTan31 = std::tan(kPi * 31 / 180);
// Chains pass through sines and cosines on the way to a face's coordinates, so they are compared
// within this distance and not exactly.
constexpr double kTol = 1e-6;
// The orientations, FromP2 and the expected ends of through walls all build on this value; the
// literal 20 and 16 in the tables assume it too.
constexpr double kThickness = 20;

using Chain = std::vector<Point>;

// ---- frames: chains are compared in (s, t) of a face, s to the left of the axis, t inwards ----

struct Frame {
    Point origin{0, 0};
    double theta = 0;
};

// The origin is the face's point e and theta points from there to f, so t grows into the plate;
// swapping the arguments gives the view from the other face.
Frame FrameOf(const Point& e, const Point& f) { return Frame{e, DirectionAngle(e, f)}; }

// For the plate "below", seen from P1 = (30, 20) with the axis pointing down, local (4, 5) becomes
// (30 + 4, 20 - 5) = (34, 15).
Point ToWorld(const Frame& frame, const Point& local) {
    const double c = std::cos(frame.theta);
    const double s = std::sin(frame.theta);
    return Point{frame.origin.x + local.y * c - local.x * s,
                 frame.origin.y + local.y * s + local.x * c};
}

// The inverse of ToWorld: the offset from the origin is projected on the left-hand normal for s
// and on the axis for t, so (34, 15) gives (4, 5) again.
Point ToLocal(const Frame& frame, const Point& world) {
    const double c = std::cos(frame.theta);
    const double s = std::sin(frame.theta);
    const double dx = world.x - frame.origin.x;
    const double dy = world.y - frame.origin.y;
    return Point{-dx * s + dy * c, dx * c + dy * s};
}

Chain ToLocal(const Frame& frame, const Chain& chain) {
    Chain local;
    for (const Point& p : chain) local.push_back(ToLocal(frame, p));
    return local;
}

// Chain points of one drawing segment; its lines must connect end to start.
Chain ChainOf(const qev::Segment& segment) {
    Chain chain;
    for (const qev::Element& e : segment.elements) {
        // This check does not stop the function, so a figure of another kind is reported and then
        // still read as a line.
        EXPECT_EQ(e.figure.kind, QEV_FIG_LINE);
        const Point start = e.figure.u.line.start;
        // Only the first line adds its start, so n connected lines give n + 1 points.
        if (chain.empty()) {
            chain.push_back(start);
        } else {
            EXPECT_NEAR(start.x, chain.back().x, kTol) << "segment " << segment.id << " connects";
            EXPECT_NEAR(start.y, chain.back().y, kTol) << "segment " << segment.id << " connects";
        }
        chain.push_back(e.figure.u.line.end);
    }
    return chain;
}

// Takes a new snapshot at each call, so it shows the drawing as it is now, one chain for each
// segment, construction lines included if a pass left them.
std::vector<Chain> DrawnChains() {
    std::vector<Chain> chains;
    for (const qev::Segment& s : qev::SnapshotDrawing().segments) chains.push_back(ChainOf(s));
    return chains;
}

// Points are compared in sequence, so the same path drawn the other way round is a different
// chain; the expected tables therefore fix the drawing direction too.
bool SameChain(const Chain& a, const Chain& b, double tol = kTol) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].x - b[i].x) > tol || std::fabs(a[i].y - b[i].y) > tol) return false;
    }
    return true;
}

std::string Describe(const std::vector<Chain>& chains) {
    std::ostringstream out;
    // Nine significant digits still show a difference of 1e-6 in coordinates of this size, where
    // the default six would print both numbers alike.
    out.precision(9);
    for (const Chain& chain : chains) {
        out << "  ";
        for (const Point& p : chain) out << "(" << p.x << ", " << p.y << ") ";
        out << "\n";
    }
    return out.str();
}

// The same chains, each in its drawn direction, in any order.
void ExpectSameChains(const std::vector<Chain>& actual, const std::vector<Chain>& expected) {
    // Each drawn chain may answer for one expected chain only, so a segment drawn twice cannot
    // hide one that is missing.
    std::vector<bool> used(actual.size(), false);
    // The counts are compared as well because the loop below looks only for missing chains; a
    // surplus one would pass unnoticed.
    bool all = actual.size() == expected.size();
    for (const Chain& want : expected) {
        bool found = false;
        for (size_t i = 0; i < actual.size() && !found; ++i) {
            if (!used[i] && SameChain(actual[i], want)) used[i] = found = true;
        }
        all = all && found;
    }
    EXPECT_TRUE(all) << "expected:\n" << Describe(expected) << "drawn:\n" << Describe(actual);
}

// Every chain of the drawing, in the frame of one face.
void ExpectDrawing(const Frame& frame, const std::vector<Chain>& expected) {
    std::vector<Chain> local;
    for (const Chain& chain : DrawnChains()) local.push_back(ToLocal(frame, chain));
    ExpectSameChains(local, expected);
}

// Every listed id is a live segment, listed once, and every segment of the drawing is listed:
// no dead id and no leftover construction line.
void ExpectListsMatchDrawing(const CreatedSegmentTable& table) {
    // Multisets keep duplicates: an id listed twice for a segment drawn once makes the comparison
    // at the end fail, which plain sets would miss.
    std::multiset<int> listed;
    for (const CreatedSegments& record : table.records) {
        for (const SegmentIdList* list : {&record.up, &record.down, &record.thru}) {
            for (std::uint32_t id : *list) {
                listed.insert(static_cast<int>(id));
                // Asks the host itself about the id, so a failure names the dead one, where the
                // final comparison shows just two differing sets.
                EXPECT_NE(QevSgmGetInstance(static_cast<int>(id)), nullptr) << "dead id " << id;
            }
        }
    }
    std::multiset<int> drawn;
    for (const qev::Segment& s : qev::SnapshotDrawing().segments) drawn.insert(s.id);
    EXPECT_EQ(listed, drawn);
}

// Strict on purpose for passes that must do nothing: ids, element order and the bytes of each
// figure must match without tolerance, so deleting a segment and redrawing it identically under a
// new id counts as a change. Attributes and layers are not looked at.
bool SameDrawing(const qev::Drawing& a, const qev::Drawing& b) {
    if (a.segments.size() != b.segments.size()) return false;
    for (size_t i = 0; i < a.segments.size(); ++i) {
        const qev::Segment& x = a.segments[i];
        const qev::Segment& y = b.segments[i];
        if (x.id != y.id || x.elements.size() != y.elements.size()) return false;
        for (size_t k = 0; k < x.elements.size(); ++k) {
            if (x.elements[k].id != y.elements[k].id ||
                std::memcmp(&x.elements[k].figure, &y.elements[k].figure, sizeof(FigureRecord)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// ---- plates: the axis of each orientation, P1 on the face towards the plan view ----

struct Orientation {
    const char* name;
    Point P1, P2;
};

// Stands apart from the table because most tests use this one orientation; as the table's first
// entry it also provides the reference in the orientation test.
const Orientation kBelow{"below", {30, kThickness}, {30, 0}};
// The axis runs down, right, up and left in turn, so a mix-up of x and y or of a sign shows in at
// least one of them.
const Orientation kOrientations[] = {
    kBelow,
    {"right", {0, 30}, {kThickness, 30}},
    {"above", {30, 0}, {30, kThickness}},
    {"left", {kThickness, 30}, {0, 30}},
};

constexpr int kPlain = 301;
constexpr int kDrill = 101;
constexpr int kTap = 401;

// Collects hole items into the up, down and through lists of one plate by chained calls. The order
// of calls is the order of items, which matters because a blind pass merges an item with the one
// before it.
class PlateBuilder {
public:
    explicit PlateBuilder(const Orientation& o) : P1(o.P1), P2(o.P2) {}

    // Entry 0 means the bore starts at P1's face; the chamfer, if given, goes to chamfer1.
    PlateBuilder& Up(int type, double D, double depth, double c = 0) {
        Add(plate.up, Blind(type, D, depth, 0, c));
        return *this;
    }
    // Entry 1 means the bore starts at P2's face, so its depth is measured from there and the
    // chamfer goes to chamfer2.
    PlateBuilder& Down(int type, double D, double depth, double c = 0) {
        Add(plate.down, Blind(type, D, depth, 1, c));
        return *this;
    }
    // c1 is the chamfer at P1's face and c2 the one at P2's: with c2 = 1.5 a bore of radius 4.5
    // widens from t = 18.5 to radius 6 at t = 20.
    PlateBuilder& Thru(int type, double D, double c1 = 0, double c2 = 0) {
        HoleItem item = Item(type, D);
        item.through = 1;
        item.chamfer1 = c1;
        item.chamfer2 = c2;
        Add(plate.thru, item);
        return *this;
    }
    // The last added blind item drawn on an axis moved by offset across the plate.
    PlateBuilder& Shifted(HoleItemList HoleLayer::*list, double offset) {
        // Refers to the item at the list's count, so the call must directly follow the Up or Down
        // it is meant for; on an empty list it would move the unused slot 0.
        HoleItem& item = (plate.*list).items[(plate.*list).count];
        // A quarter turn from the axis is the direction in which s grows, so the offset adds to s:
        // a 14 wide step moved by -10 spans -17 to -3.
        const double angle = DirectionAngle(P1, P2) + kPi * 0.5;
        item.P1 = StepAlong(item.P1, angle, offset);
        item.P2 = StepAlong(item.P2, angle, offset);
        return *this;
    }
    // Returns a copy, so a test may change the plate afterwards without touching the builder.
    HoleLayer Build() const { return plate; }

    Point P1, P2;

private:
    HoleItem Item(int type, double D) const {
        HoleItem item;
        item.type = type;
        item.diameter = D;
        item.P1 = P1;
        item.P2 = P2;
        // Two distinct attribute triples, so a test of native colours can tell which one a figure
        // was drawn with.
        item.native1 = {21, 22, 23};
        item.native2 = {31, 32, 33};
        return item;
    }
    HoleItem Blind(int type, double D, double depth, int entry, double c) const {
        HoleItem item = Item(type, D);
        item.depth = depth;
        item.entry = entry;
        (entry == 0 ? item.chamfer1 : item.chamfer2) = c;
        return item;
    }
    // Items are counted from 1: the count is raised first and slot 0 stays unused. Room in the
    // list is not checked, so a case must stay within its capacity.
    static void Add(HoleItemList& list, const HoleItem& item) { list.items[++list.count] = item; }

    HoleLayer plate;
};

using test_support::DrawAll;
using test_support::DrawAndTrim;
using test_support::DrawItem;

// A plate's chains seen from P2's face, given in P1's frame (s and t mirrored).
Chain FromP2(const Chain& chain) {
    // Seen from the opposite face, left and right swap and depth runs the other way: (6, 4) from
    // P2 is (-6, 16) from P1 in a plate 20 thick.
    Chain mirrored;
    for (const Point& p : chain) mirrored.push_back(Point{-p.x, kThickness - p.y});
    return mirrored;
}

FigureRecord Line(const Point& a, const Point& b) {
    // Starts zeroed so that the numbers a line does not use are defined when SameDrawing compares
    // figures byte by byte.
    FigureRecord record{};
    record.kind = QEV_FIG_LINE;
    record.u.line = {a, b};
    return record;
}

int SegmentOf(const std::vector<FigureRecord>& figures) {
    const int segment = QevSgmCreateSegment(0, 0);
    // Builds from the back: the last figure is created first and each earlier one is inserted in
    // front of the element made before it. Three figures go in as 2, 1, 0 and read 0, 1, 2. The
    // list must not be empty, as back() needs a figure.
    int element = QevFigCreateFigure(segment, &figures.back());
    for (size_t i = figures.size() - 1; i-- > 0;) element = QevFigInsertFigure(element, &figures[i]);
    return segment;
}

class TrimTest : public test_support::HostTest {
protected:
    void SetUp() override {
        // The base goes first for a fresh host and transcript. The settings record is then rebuilt
        // from its defaults, which also undoes a flag that an earlier test has set.
        HostTest::SetUp();
        test_support::UseSectionColours();
        // The tests tap at diameter 8 only, so one master row is enough; a case with another tap
        // size needs its row added here.
        test_support::SetTapRows({{8, 1.25}});
    }
};

// ---- HoleUp and HoleDown steps ----

// Rows run for both faces: the expected chains are given in the entry face's frame.
struct BlindCase {
    const char* name;
    int wideType;
    double wideD, wideDepth;
    int narrowType;
    double narrowD, narrowDepth;
    std::vector<Chain> chains;
};

// Draws and trims each row once from P1's face and once from P2's, and expects identical chains as
// seen from the face the bore enters.
void RunBlindCases(const std::vector<BlindCase>& cases) {
    for (const BlindCase& row : cases) {
        for (bool up : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (up ? ", HoleUp" : ", HoleDown"));
            qev::ResetHost();
            PlateBuilder builder(kBelow);
            if (up) {
                // The wide step must be added first: the pass for the second item trims it against
                // the first.
                builder.Up(row.wideType, row.wideD, row.wideDepth)
                    .Up(row.narrowType, row.narrowD, row.narrowDepth);
            } else {
                builder.Down(row.wideType, row.wideD, row.wideDepth)
                    .Down(row.narrowType, row.narrowD, row.narrowDepth);
            }
            HoleLayer plate = builder.Build();
            CreatedSegmentTable table;
            // The result is not used here; the drawing and the lists decide whether the case
            // passes.
            DrawAndTrim(plate, table);
            // Looking from the entry face makes the depths in the table hold for both directions,
            // so one set of chains serves both.
            const Frame entry = up ? FrameOf(builder.P1, builder.P2) : FrameOf(builder.P2, builder.P1);
            ExpectDrawing(entry, row.chains);
            ExpectListsMatchDrawing(table);
        }
    }
}

TEST_F(TrimTest, NarrowerDeeperStepMergesIntoOneSteppedBore) {
    // The 8 wide bore ends its walls at 12 and its point at 12 + 4 * 0.6009 = 14.403.
    const double tip = 12 + 4 * kTan31;
    // The wider walls stand at 7 and the narrower at 4, so the cone has gone in by 3: 5 + 3 *
    // 0.6009 = 6.803.
    const double cone = 5 + 3 * kTan31;     // the wider point's cone at the narrower walls
    RunBlindCases({
        // Walls stop at the counterbore's bottom; the narrower drill point stays.
        {"counterbore over a blind drill", kPlain, 14, 5, kDrill, 8, 12,
         {{{7, 0}, {7, 5}, {-7, 5}, {-7, 0}},
          {{-4, 5}, {-4, 12}, {4, 12}, {4, 5}},
          {{-4, 12}, {0, tip}, {4, 12}}}},
        // The wider step's tip is replaced by a straight edge between the narrower walls.
        {"drilled step over a narrower drill", kDrill, 14, 5, kDrill, 8, 12,
         {{{-7, 0}, {-7, 5}, {7, 5}, {7, 0}},
          {{-7, 5}, {-4, cone}, {4, cone}, {7, 5}},
          {{-4, cone}, {-4, 12}, {4, 12}, {4, cone}},
          {{-4, 12}, {0, tip}, {4, 12}}}},
        // A flat narrower bore: its bottom survives as the fresh middle part.
        {"counterbore over a flat bore", kPlain, 14, 5, kPlain, 8, 12,
         {{{7, 0}, {7, 5}, {-7, 5}, {-7, 0}}, {{4, 5}, {4, 12}, {-4, 12}, {-4, 5}}}},
    });
}

TEST_F(TrimTest, EqualOrWiderStepDeletesThePreviousOne) {
    // The previous step is 10 wide: 10 is equal, 14 wider.
    for (double D : {10.0, 14.0}) {
        for (bool up : {true, false}) {
            SCOPED_TRACE(std::to_string(D) + (up ? " HoleUp" : " HoleDown"));
            qev::ResetHost();
            PlateBuilder builder(kBelow);
            if (up) {
                builder.Up(kDrill, 10, 5).Up(kDrill, D, 12);
            } else {
                builder.Down(kDrill, 10, 5).Down(kDrill, D, 12);
            }
            HoleLayer plate = builder.Build();
            CreatedSegmentTable table;
            DrawAndTrim(plate, table);
            const double R = D * 0.5;
            // For D = 10 the point lies at 12 + 5 * 0.6009 = 15.004, for D = 14 at 12 + 7 * 0.6009
            // = 16.206.
            const double t = 12 + R * kTan31;
            const Frame entry = up ? FrameOf(builder.P1, builder.P2) : FrameOf(builder.P2, builder.P1);
            ExpectDrawing(entry, {{{-R, 0}, {-R, 12}, {R, 12}, {R, 0}}, {{-R, 12}, {0, t}, {R, 12}}});
            // The first item's segments must leave its id list as well as the drawing, or later
            // passes would work on deleted segments.
            EXPECT_TRUE((up ? table.records[1].up : table.records[1].down).empty());
            ExpectListsMatchDrawing(table);
        }
    }
}

TEST_F(TrimTest, WallsCrossingNothingChangeNothing) {
    struct Case {
        const char* name;
        bool up;
    };
    for (const Case& row : {Case{"HoleUp", true}, Case{"HoleDown", false}}) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        PlateBuilder builder(kBelow);
        // The wider step lies beside the narrower one, wholly outside its walls.
        if (row.up) {
            // Shifted stands between the two Up calls because it moves the last item added: the
            // wide step then spans 33 to 47, far from the narrow walls at -4 and 4.
            builder.Up(kDrill, 14, 5).Shifted(&HoleLayer::up, 40).Up(kDrill, 8, 12);
        } else {
            builder.Down(kDrill, 14, 5).Shifted(&HoleLayer::down, 40).Down(kDrill, 8, 12);
        }
        HoleLayer plate = builder.Build();
        CreatedSegmentTable table;
        // Draws without trimming, so the single pass called below is the only thing that could
        // alter the drawing.
        DrawAll(plate, table);
        const qev::Drawing before = qev::SnapshotDrawing();
        EXPECT_TRUE(row.up ? TrimUpItem(2, plate, table) : TrimDownItem(2, plate, table));
        EXPECT_TRUE(SameDrawing(before, qev::SnapshotDrawing()));
        ExpectListsMatchDrawing(table);
    }
}

TEST_F(TrimTest, FirstItemOrEmptyPreviousListChangesNothing) {
    PlateBuilder builder(kBelow);
    builder.Up(kDrill, 14, 5).Up(kDrill, 8, 12);
    HoleLayer plate = builder.Build();
    CreatedSegmentTable table;
    // Only item 2 is drawn, which leaves the record of item 1 empty although the plate does hold
    // that item.
    DrawItem(plate.up.items[2], table.records[2].up);
    const qev::Drawing before = qev::SnapshotDrawing();
    // Item 1 has no item before it to merge with, which counts as success and not as a failure.
    EXPECT_TRUE(TrimUpItem(1, plate, table));
    EXPECT_TRUE(TrimUpItem(2, plate, table));      // item 1 drew nothing
    EXPECT_TRUE(SameDrawing(before, qev::SnapshotDrawing()));
    ExpectListsMatchDrawing(table);
}

// Only the right wall meets the wider step: the left cut point stays at the face, the step line
// runs up to it, and the narrower bore, crossed inside and at its very end, cannot be cut in three.
TEST_F(TrimTest, OneWallCrossingEndsInTheDivisionFailure) {
    PlateBuilder builder(kBelow);
    // The counterbore now spans -17 to -3, so the narrow bore's wall at -4 meets its bottom at
    // depth 5 while the wall at 4 passes it by.
    builder.Up(kPlain, 14, 5).Shifted(&HoleLayer::up, -10).Up(kDrill, 8, 12);
    HoleLayer plate = builder.Build();
    CreatedSegmentTable table;
    // Both items are drawn by hand so that the pass runs once, directly, and its return value can
    // be checked.
    DrawItem(plate.up.items[1], table.records[1].up);
    DrawItem(plate.up.items[2], table.records[2].up);
    EXPECT_FALSE(TrimUpItem(2, plate, table));
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"도형의 분할점을 찾을 수 없습니다."});

    // The bore's entry is replaced by the two parts of the first division, in chain order.
    const double tip = 12 + 4 * kTan31;
    const Frame p1 = FrameOf(builder.P1, builder.P2);
    // The bore is cut at (-4, 5) only: its first piece runs from the face to the cut, the second
    // goes on round the bottom to (4, 0). The counterbore and the drill point stay whole.
    ExpectDrawing(p1, {{{-3, 0}, {-3, 5}, {-17, 5}, {-17, 0}},
                       {{-4, 0}, {-4, 5}},
                       {{-4, 5}, {-4, 12}, {4, 12}, {4, 0}},
                       {{-4, 12}, {0, tip}, {4, 12}}});
    // Two pieces of the bore and its drill point; the step line drawn for the division must not
    // remain in the list.
    ASSERT_EQ(table.records[2].up.size(), 3u);
    ExpectListsMatchDrawing(table);
}

TEST_F(TrimTest, FindStepBottomLeavesAnUncrossedWallAtItsStart) {
    // Two copies of a counterbore that only the right wall meets; the second gives equal crossings.
    PlateBuilder builder(kBelow);
    builder.Up(kPlain, 14, 5).Shifted(&HoleLayer::up, -10);
    HoleLayer plate = builder.Build();
    SegmentIdList list;
    // The same item drawn twice gives two list entries with identical crossings, so the index
    // returned shows how a tie is settled.
    DrawItem(plate.up.items[1], list);
    DrawItem(plate.up.items[1], list);
    const Frame p1 = FrameOf(builder.P1, builder.P2);
    // The walls are test lines through the whole plate, with R at s = -4 and L at s = 4; only R
    // passes through the counterbore's bottom.
    const Point R1 = ToWorld(p1, {-4, 0}), R2 = ToWorld(p1, {-4, kThickness});
    const Point L1 = ToWorld(p1, {4, 0}), L2 = ToWorld(p1, {4, kThickness});
    const int w1 = SegmentOf({Line(R1, R2)});
    const int w2 = SegmentOf({Line(L1, L2)});

    // The points go in as the values to beat and come out improved or untouched, so they must be
    // set before each call.
    Point k1 = R1, k2 = L1;
    EXPECT_EQ(FindStepBottom(w1, w2, list, builder.P2, StepRule::NearestToReference, k1, k2), 0)
        << "an equal crossing later in the list is no improvement";
    // The crossing at depth 5 is about 15.5 from P2, against 20.4 for the start on the face, so it
    // replaces the start.
    EXPECT_NEAR(ToLocal(p1, k1).x, -4, kTol);
    EXPECT_NEAR(ToLocal(p1, k1).y, 5, kTol);
    // Compared exactly: a wall that crosses nothing must leave its point alone, not recompute it.
    EXPECT_EQ(k2.x, L1.x);
    EXPECT_EQ(k2.y, L1.y);

    // Under the opposite rule the search starts from the far ends, which are only 4 from P2, so
    // the same crossing wins by being farther away.
    Point f1 = R2, f2 = L2;
    EXPECT_EQ(FindStepBottom(w1, w2, list, builder.P2, StepRule::FarthestFromReference, f1, f2), 0);
    EXPECT_NEAR(ToLocal(p1, f1).y, 5, kTol) << "the crossing is farther from P2 than the face";
    EXPECT_EQ(f2.y, L2.y);

    Point n1 = R1, n2 = L1;
    // With no segments to cross there is no index to return, hence -1.
    EXPECT_EQ(FindStepBottom(w1, w2, SegmentIdList{}, builder.P2, StepRule::NearestToReference, n1,
                             n2), -1);
}

// ---- the final pass against the through bore ----

struct ThruCase {
    const char* name;
    std::vector<double> thru;           // through diameters, plain, no chamfers
    int kept;                           // the surviving item
    std::vector<Chain> chains;          // in P1's frame
};

TEST_F(TrimTest, OneThroughBoreSurvives) {
    // A plain through bore without chamfers is two separate one-line segments, running from P1's
    // face to P2's.
    auto walls = [](double R) {
        return std::vector<Chain>{{{R, 0}, {R, kThickness}}, {{-R, 0}, {-R, kThickness}}};
    };
    // The rows pin down the choice: the first item stays unless a later one is wider, and then the
    // first such item wins. With 10, 12 and 14 that is 12, although 14 is wider still.
    const std::vector<ThruCase> cases = {
        {"10 then 12 keeps the wider second", {10, 12}, 2, walls(6)},
        {"12 then 10 keeps the first", {12, 10}, 1, walls(6)},
        {"equal keeps the first", {10, 10}, 1, walls(5)},
        {"10, 12, 14 keeps the first wider one, not the widest", {10, 12, 14}, 2, walls(6)},
    };
    for (const ThruCase& row : cases) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        PlateBuilder builder(kBelow);
        for (double D : row.thru) builder.Thru(kPlain, D);
        HoleLayer plate = builder.Build();
        CreatedSegmentTable table;
        DrawAndTrim(plate, table);
        ExpectDrawing(FrameOf(builder.P1, builder.P2), row.chains);
        ExpectListsMatchDrawing(table);
        for (int i = 1; i <= static_cast<int>(row.thru.size()); ++i) {
            // The survivor keeps its two walls; the lists of the others must be empty, so no
            // deleted wall stays listed.
            EXPECT_EQ(table.records[i].thru.size(), i == row.kept ? 2u : 0u) << "item " << i;
        }
    }
}

struct PlateCase {
    const char* name;
    // A plain function pointer, so the builders in the tables must be lambdas without captures.
    void (*build)(PlateBuilder&);
    std::vector<Chain> chains;          // in P1's frame
};

// Kept in a function because two tests share the plates: one checks the chains in a single
// orientation, the other turns the plates through all of them.
std::vector<PlateCase> TypicalPlates() {
    // The step's walls are at 7 and the bore's at 4.5, so the cone is cut at 5 + 2.5 * 0.6009 =
    // 6.502.
    const double cone = 5 + 2.5 * kTan31;
    // Depths are given from P1's face throughout: a cavity 4 deep from P2 ends at 20 - 4 = 16, so
    // a bore between cavities of 5 and 4 runs from 5 to 16.
    return {
        // The typical plate 1: the clearance bore's walls stop at the counterbore's bottom.
        {"counterbore and through clearance",
         [](PlateBuilder& b) { b.Up(kPlain, 14, 5).Thru(kPlain, 9); },
         {{{7, 0}, {7, 5}, {-7, 5}, {-7, 0}}, {{4.5, 5}, {4.5, 20}}, {{-4.5, 5}, {-4.5, 20}}}},
        {"drilled counterbore: its tip cut flat, the bore from the cut down",
         [](PlateBuilder& b) { b.Up(kDrill, 14, 5).Thru(kPlain, 9); },
         {{{-7, 0}, {-7, 5}, {7, 5}, {7, 0}},
          {{-7, 5}, {-4.5, cone}, {4.5, cone}, {7, 5}},
          {{4.5, cone}, {4.5, 20}},
          {{-4.5, cone}, {-4.5, 20}}}},
        {"counterbores from both faces keep the bore between the cavities",
         [](PlateBuilder& b) { b.Up(kPlain, 14, 5).Down(kPlain, 12, 4).Thru(kPlain, 9); },
         {{{7, 0}, {7, 5}, {-7, 5}, {-7, 0}},
          FromP2({{6, 0}, {6, 4}, {-6, 4}, {-6, 0}}),
          {{4.5, 5}, {4.5, 16}},
          {{-4.5, 5}, {-4.5, 16}}}},
        {"a HoleDown cavity alone keeps the bore from P1's face",
         [](PlateBuilder& b) { b.Down(kPlain, 12, 4).Thru(kPlain, 9); },
         {FromP2({{6, 0}, {6, 4}, {-6, 4}, {-6, 0}}), {{4.5, 0}, {4.5, 16}}, {{-4.5, 0}, {-4.5, 16}}}},
        {"steps of exactly the bore's diameter are deleted",
         [](PlateBuilder& b) { b.Up(kPlain, 9, 5).Down(kDrill, 9, 4).Thru(kPlain, 9); },
         {{{4.5, 0}, {4.5, 20}}, {{-4.5, 0}, {-4.5, 20}}}},
        {"chamfered bore: the edge inside the counterbore goes, the far one stays",
         [](PlateBuilder& b) { b.Up(kPlain, 14, 5).Thru(kPlain, 9, 1, 1.5); },
         {{{7, 0}, {7, 5}, {-7, 5}, {-7, 0}},
          {{4.5, 5}, {4.5, 18.5}, {6, 20}},
          {{-4.5, 5}, {-4.5, 18.5}, {-6, 20}},
          {{-4.5, 18.5}, {4.5, 18.5}}}},
        // Only the right wall meets the shifted counterbore: that wall is cut; the step line ends
        // at the left wall's very start, where no division is possible, so that wall stays whole.
        {"only one wall crosses",
         [](PlateBuilder& b) { b.Up(kPlain, 14, 5).Shifted(&HoleLayer::up, -10).Thru(kPlain, 9); },
         {{{-3, 0}, {-3, 5}, {-17, 5}, {-17, 0}}, {{4.5, 0}, {4.5, 20}}, {{-4.5, 5}, {-4.5, 20}}}},
        {"a wider step the walls never meet leaves the bore whole",
         [](PlateBuilder& b) { b.Up(kDrill, 14, 5).Shifted(&HoleLayer::up, 40).Thru(kPlain, 9); },
         {{{33, 0}, {33, 5}, {47, 5}, {47, 0}},
          {{33, 5}, {40, 5 + 7 * kTan31}, {47, 5}},
          {{4.5, 0}, {4.5, 20}},
          {{-4.5, 0}, {-4.5, 20}}}},
    };
}

TEST_F(TrimTest, ThroughBoreIsTrimmedToTheCavities) {
    for (const PlateCase& row : TypicalPlates()) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        PlateBuilder builder(kBelow);
        row.build(builder);
        HoleLayer plate = builder.Build();
        CreatedSegmentTable table;
        DrawAndTrim(plate, table);
        ExpectDrawing(FrameOf(builder.P1, builder.P2), row.chains);
        ExpectListsMatchDrawing(table);
        // Holds for the plate with one crossing wall too: the final pass leaves an undividable
        // wall whole without a message, whereas the blind pass reports it.
        EXPECT_TRUE(MessageBoxes().empty());
    }
}

TEST_F(TrimTest, KeptPartsCarryTheirAttributes) {
    // With this flag the figures take the items' own attributes instead of the section colours;
    // the next test's SetUp restores the default.
    SectionSettings.IsNativeColorType = true;
    PlateBuilder builder(kBelow);
    builder.Up(kDrill, 14, 5).Thru(kPlain, 9);
    HoleLayer plate = builder.Build();
    // The builder gives all items the same triple, so the step gets another one; otherwise a piece
    // with the wrong parent's attributes would go unnoticed.
    plate.up.items[1].native1 = {41, 42, 43};
    CreatedSegmentTable table;
    DrawAndTrim(plate, table);
    for (const qev::Segment& s : qev::SnapshotDrawing().segments) {
        // The through list is searched after trimming, so it holds the ids of the pieces that were
        // kept and not those first drawn.
        const bool bore = std::find(table.records[1].thru.begin(), table.records[1].thru.end(),
                                    static_cast<std::uint32_t>(s.id)) != table.records[1].thru.end();
        const QevAttr want = bore ? QevAttr{21, 22, 23} : QevAttr{41, 42, 43};
        for (const qev::Element& e : s.elements) {
            EXPECT_EQ(e.attr.colour, want.colour);
            EXPECT_EQ(e.attr.lineType, want.lineType);
            EXPECT_EQ(e.attr.third, want.third);
        }
    }
}

TEST_F(TrimTest, WithoutThroughItemTheFinalPassChangesNothing) {
    PlateBuilder builder(kBelow);
    // Blind steps from both faces, but no through item: there is no bore to measure them against,
    // so none may be deleted or cut.
    builder.Up(kPlain, 9, 5).Down(kDrill, 6, 4);
    HoleLayer plate = builder.Build();
    CreatedSegmentTable table;
    DrawAll(plate, table);
    const qev::Drawing before = qev::SnapshotDrawing();
    EXPECT_TRUE(TrimThruItems(plate, table));
    EXPECT_TRUE(SameDrawing(before, qev::SnapshotDrawing()));
}

// ---- the same plate in every orientation gives the same figure, rotated ----

TEST_F(TrimTest, EveryOrientationGivesTheSameMergedFigure) {
    std::vector<PlateCase> plates = TypicalPlates();
    // This plate and the next have no expected chains; they only have to look the same in each
    // orientation, which suits figures too complex to write out by hand.
    plates.push_back({"stepped blind bores from both faces with a tap",
                      [](PlateBuilder& b) {
                          b.Up(kDrill, 14, 3).Up(kDrill, 8, 9).Down(kPlain, 16, 2, 0.5).Down(kTap, 8, 4);
                      },
                      {}});
    plates.push_back({"everything at once",
                      [](PlateBuilder& b) {
                          // Of the two through bores the second survives, being 7 wide against 6,
                          // so its chamfers are the ones trimmed.
                          b.Up(kDrill, 16, 2).Up(kDrill, 12, 4).Down(kDrill, 14, 3, 0.5)
                              .Thru(kPlain, 6).Thru(kPlain, 7, 0.5, 0.5);
                      },
                      {}});
    for (const PlateCase& row : plates) {
        SCOPED_TRACE(row.name);
        std::vector<Chain> reference;
        for (const Orientation& o : kOrientations) {
            SCOPED_TRACE(o.name);
            qev::ResetHost();
            PlateBuilder builder(o);
            row.build(builder);
            HoleLayer plate = builder.Build();
            CreatedSegmentTable table;
            DrawAndTrim(plate, table);
            ExpectListsMatchDrawing(table);
            std::vector<Chain> local;
            for (const Chain& chain : DrawnChains()) {
                // Turning the chains back into P1's frame removes the rotation, so the four
                // drawings can be compared directly.
                local.push_back(ToLocal(FrameOf(builder.P1, builder.P2), chain));
            }
            // An empty reference marks the first orientation, which supplies it. A plate that drew
            // nothing would look like the first one again, so the emptiness check fails it.
            if (reference.empty()) {
                reference = local;
                if (!row.chains.empty()) ExpectSameChains(local, row.chains);
                EXPECT_FALSE(reference.empty());
            } else {
                ExpectSameChains(local, reference);
            }
        }
    }
}

// ---- the chain steps ----

Chain ChainOfSegment(int segment) {
    for (const qev::Segment& s : qev::SnapshotDrawing().segments) {
        if (s.id == segment) return ChainOf(s);
    }
    // Reports the missing id without ending the test; the empty chain returned then fails the
    // caller's comparison as well.
    ADD_FAILURE() << "segment " << segment << " is missing";
    return {};
}

// Vertical axis from y = 10 down to y = 0 unless a row says otherwise; the step line runs across
// it from x = -1 to 1.
TEST_F(TrimTest, SplitAtStepKeepsThePartsBetweenCutAndAnchor) {
    // Repeats the 0.1 step from a part's head that decides whether the part is kept. Computing the
    // level in this way gives the same rounding as the probe, so the "level with" rows test exact
    // equality.
    auto probeY = [](const Point& start, const Point& end) {
        return StepAlong(start, DirectionAngle(start, end), 0.1).y;
    };
    // About 4.0: the segment's head at 4.1 lowered by 0.1.
    const double onCut = probeY({0, 4.1}, {0, 0.5});
    // About 4.2: the same head raised by 0.1.
    const double onAnchor = probeY({0, 4.1}, {0, 8});
    struct Case {
        const char* name;
        std::vector<Chain> segments;
        double cutY, anchorY;
        StepCrossings crossings;
        std::vector<Chain> after;
        Point axis1{0, 10}, axis2{0, 0};     // the axis P1 -> P2
        // Equal to the cut point's x, so by default the anchor lies straight along the axis from
        // the cut; the row for direction 0 moves it to 1.
        double anchorX = -1;
    };
    // In the middle-part row the cut is at 5 and the anchor at 10: the outer pieces probe at 3.1
    // and 4.9 and go, while the middle one probes at 5.1 and stays. In the short-head row the
    // upper part probes at 5.1, past the anchor at 5.08, so nothing is left.
    const std::vector<Case> cases = {
        {"a probe level with the cut point is kept", {{{0, 4.1}, {0, 0.5}}}, onCut, 0,
         StepCrossings::UpToTwo, {{{0, 4.1}, {0, onCut}}, {{0, onCut}, {0, 0.5}}}},
        {"a probe level with the anchor is kept", {{{0, 4.1}, {0, 8}}}, 6, onAnchor,
         StepCrossings::UpToTwo, {{{0, 4.1}, {0, 6}}}},
        {"two crossings: the middle part survives", {{{-0.5, 3}, {-0.5, 6}, {0.5, 6}, {0.5, 3}}}, 5,
         10, StepCrossings::UpToTwo, {{{-0.5, 5}, {-0.5, 6}, {0.5, 6}, {0.5, 5}}}},
        {"two crossings where only one is allowed: untouched",
         {{{-0.5, 3}, {-0.5, 6}, {0.5, 6}, {0.5, 3}}}, 5, 10, StepCrossings::AtMostOne,
         {{{-0.5, 3}, {-0.5, 6}, {0.5, 6}, {0.5, 3}}}},
        {"uncrossed: farther from the anchor than the cut goes, nearer stays",
         {{{3, 2}, {3, 1}}, {{0, 8}, {0, 9}}}, 5, 0, StepCrossings::UpToTwo, {{{3, 2}, {3, 1}}}},
        {"three crossings: untouched", {{{-0.5, 3}, {-0.3, 7}, {0, 3}, {0.3, 7}}}, 5, 10,
         StepCrossings::UpToTwo, {{{-0.5, 3}, {-0.3, 7}, {0, 3}, {0.3, 7}}}},
        // The head of the upper part is 0.02 long; its probe at 5.1 lies past the anchor.
        {"a probe beyond a short head element", {{{0, 4.5}, {0, 5.02}, {0.5, 5.02}}}, 5, 5.08,
         StepCrossings::UpToTwo, {}},
        // P1 equal to P2 has direction 0: x is compared, and x = 0.5 lies between -1 and 1.
        {"an axis of direction 0 compares x", {{{0.5, 3}, {0.5, 8}}}, 5, 0,
         StepCrossings::UpToTwo, {{{0.5, 3}, {0.5, 5}}, {{0.5, 5}, {0.5, 8}}}, {0, 0}, {0, 0}, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        SegmentIdList list;
        for (const Chain& chain : row.segments) {
            std::vector<FigureRecord> lines;
            for (size_t i = 1; i < chain.size(); ++i) lines.push_back(Line(chain[i - 1], chain[i]));
            list.push_back(static_cast<std::uint32_t>(SegmentOf(lines)));
        }
        const Point k1{-1, row.cutY};
        // The step line covers x from -1 to 1 only, which is why the segment at x = 3 in the
        // uncrossed row is judged without being cut.
        const int step = SegmentOf({Line(k1, {1, row.cutY})});
        // True is expected also for the rows left untouched: too many crossings are a reason to
        // skip a segment, not an error.
        EXPECT_TRUE(SplitAtStep(step, list, {row.anchorX, row.anchorY}, k1, row.axis1, row.axis2,
                                row.crossings));
        // The step line is the test's own and is in no list, so it must go before the drawing is
        // compared.
        QevSgmDeleteSegment2(step);
        ExpectSameChains(DrawnChains(), row.after);
        CreatedSegmentTable table;
        // SplitAtStep changes the list in place; putting it in a table lets the common check
        // compare the ids with the drawing.
        table.records[1].up = list;
        ExpectListsMatchDrawing(table);
    }
}

TEST_F(TrimTest, RebuildChainFollowsTheConnections) {
    const Point a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
    const FigureRecord ab = Line(a, b), bc = Line(b, c), cd = Line(c, d);
    // Runs from b to c like the line bc, so it can follow ab although it is not a line.
    FigureRecord arc{};
    arc.kind = QEV_FIG_ARC;
    arc.u.arc.centre = {1, 0.5};
    arc.u.arc.start = {1, 0};
    arc.u.arc.end = {1, 1};
    arc.u.arc.radius = 0.5;
    struct Case {
        const char* name;
        std::vector<FigureRecord> figures;
        size_t elements;
        Chain chain;        // lines only
    };
    // Figures given as cd, bc, ab must still come out as a, b, c, d: the end points set the order,
    // not the array. When no connection exists the segment stays empty, yet the call returns true.
    const std::vector<Case> cases = {
        {"one figure", {bc}, 1, {b, c}},
        {"chain order", {ab, bc, cd}, 3, {a, b, c, d}},
        {"reverse order", {cd, bc, ab}, 3, {a, b, c, d}},
        {"disconnected stays empty", {ab, cd}, 0, {}},
        {"an arc connects by its end points", {ab, arc}, 2, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const int segment = QevSgmCreateSegment(0, 0);
        EXPECT_TRUE(RebuildChain(segment, row.figures.data(), static_cast<int>(row.figures.size())));
        EXPECT_EQ(QevSgmGetElementCount(segment), static_cast<int>(row.elements));
        // Rows without a chain are the empty result and the one with the arc, which ChainOf cannot
        // read; the element count covers them.
        if (!row.chain.empty()) {
            EXPECT_TRUE(SameChain(ChainOfSegment(segment), row.chain));
        }
    }
}

TEST_F(TrimTest, CopyChainCopiesOrRefuses) {
    const int segment = SegmentOf({Line({0, 0}, {1, 0}), Line({1, 0}, {1, 1})});
    const int copy = CopyChain(segment);
    // Stops here on failure, as the chain of segment -1 could not be read below.
    ASSERT_NE(copy, -1);
    EXPECT_NE(copy, segment);
    EXPECT_TRUE(SameChain(ChainOfSegment(copy), {{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(CopyChain(987654), -1) << "a missing segment has nothing to copy";
    EXPECT_EQ(CopyChain(QevSgmCreateSegment(0, 0)), -1) << "an empty one neither";
}

// Only a segment its figure recorded as a drill point is cut, whatever its shape.
TEST_F(TrimTest, CutDrillPointOnlyCutsRecordedTwoLinePoints) {
    // The cutting edge lies at y = -1 and meets the V from (-2, 0) over (0, -2) to (2, 0) exactly
    // at these two points.
    const Point k1{-1, -1}, k2{1, -1};
    struct Case {
        const char* name;
        std::vector<FigureRecord> figures;
        bool recorded;
        Chain after;
    };
    // The end nearer to the head comes first, so the outline does not cross itself. In the tie row
    // the head (0, 0) is equally far from both points, and K2 is taken.
    const std::vector<Case> cases = {
        {"drill point, head starting near K1", {Line({-2, 0}, {0, -2}), Line({0, -2}, {2, 0})}, true,
         {{-2, 0}, {-1, -1}, {1, -1}, {2, 0}}},
        {"drill point, head starting near K2", {Line({2, 0}, {0, -2}), Line({0, -2}, {-2, 0})}, true,
         {{2, 0}, {1, -1}, {-1, -1}, {-2, 0}}},
        {"a tie starts the edge at K2", {Line({0, 0}, {0.5, -2}), Line({0.5, -2}, {2, 0})}, true,
         {{0, 0}, {1, -1}, {-1, -1}, {2, 0}}},
        {"two oblique lines not recorded as a drill point", {Line({-2, 0}, {0, -2}), Line({0, -2}, {2, 0})},
         false, {{-2, 0}, {0, -2}, {2, 0}}},
        {"a recorded point of three lines stays",
         {Line({-2, 0}, {-1, -1}), Line({-1, -1}, {0, -2}), Line({0, -2}, {2, 0})}, true,
         {{-2, 0}, {-1, -1}, {0, -2}, {2, 0}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        const int segment = SegmentOf(row.figures);
        const QevAttr attr{7, 8, 9};
        ApplyAttributes(segment, attr);
        // The first id stands for a neighbour that the cut must leave alone, and it makes the
        // index passed differ from 0.
        SegmentIdList list{12345, static_cast<std::uint32_t>(segment)};
        if (row.recorded) list.drillPoints = {static_cast<std::uint32_t>(segment)};
        CutDrillPoint(list, 1, k1, k2);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0], 12345u);
        const int now = static_cast<int>(list[1]);
        // A cut point is a new segment whose id takes the old one's place in the list, so a
        // changed id shows that the cut happened.
        const bool cut = now != segment;
        EXPECT_EQ(cut, row.recorded && row.figures.size() == 2);
        if (cut) {
            EXPECT_TRUE(list.drillPoints.empty()) << "a cut point is no drill point any more";
        }
        EXPECT_TRUE(SameChain(ChainOfSegment(now), row.after)) << Describe({ChainOfSegment(now)});
        EXPECT_EQ(qev::SnapshotDrawing().segments.size(), 1u) << "the replaced point is deleted";
        for (int e = QevSgmGetHeadElementId(now); e != -1; e = QevElmGetNextElementId(e)) {
            // Zeroed for each element, so a read that fills in nothing fails the checks instead of
            // passing on the previous element's values.
            QevAttr got{0, 0, 0};
            QevFigGetLineType(e, &got);
            EXPECT_EQ(got.colour, 7);
            EXPECT_EQ(got.lineType, 8);
            EXPECT_EQ(got.third, 9);
        }
    }
}

TEST_F(TrimTest, BrokenInvariantsAreReportedNotClamped) {
    struct Row {
        const char* name;
        std::function<void(HoleLayer&, CreatedSegmentTable&)> run;
    };
    // Each row breaks one precondition: an index past the records, an index past the list's count,
    // a count above the capacity and an index into an empty list.
    const Row rows[] = {
        {"HoleUp item past the created-segment records",
         [](HoleLayer& plate, CreatedSegmentTable& table) { TrimUpItem(kCreatedSegmentRecords, plate, table); }},
        {"HoleDown item past its list's count",
         [](HoleLayer& plate, CreatedSegmentTable& table) { TrimDownItem(3, plate, table); }},
        {"HoleThru count past the list's room",
         [](HoleLayer& plate, CreatedSegmentTable& table) {
             plate.thru.count = kHoleItemCapacity + 1;
             TrimThruItems(plate, table);
         }},
        {"drill point index past the list",
         [](HoleLayer&, CreatedSegmentTable& table) { CutDrillPoint(table.records[1].up, 0, {0, 0}, {1, 0}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The transcript is cleared along with the host because exactly one error is expected from
        // each row.
        ResetHostAndTranscript();
        HoleLayer plate;
        // Makes item 3 the first index beyond the HoleDown list, as the second row needs.
        plate.down.count = 2;
        CreatedSegmentTable table;
        EXPECT_THROW(row.run(plate, table), InvariantBroken);
        const std::vector<std::string> errors = Texts("error");
        ASSERT_EQ(errors.size(), 1u);
        // A match at position 0 means that the text begins with this prefix; what follows it is
        // left open.
        EXPECT_EQ(errors[0].rfind("[Morvel] 내부 오류: ", 0), 0u) << errors[0];
        // The check must come before any drawing work, so a refused call leaves no segment behind.
        EXPECT_TRUE(qev::SnapshotDrawing().segments.empty());
    }
}

}  // namespace
}  // namespace morvel
