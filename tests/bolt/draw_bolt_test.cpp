// The hexagon bolt: the master row it takes, its segments point by point, its layer, its note.
#include "morvel/bolt/bolt.h"

#include "bolt_fixture.h"

namespace morvel {
namespace {

using Chain = std::vector<Point>;     // local (s, t) points of one segment, in chain order

// Names the role of a segment and not its colour, so the tables of ExpectedBolt stay independent
// of the settings; AttrOf looks the values up when segments are compared.
enum class Attr { Bolt, Down, Head, Centre };

// closed is the host's flag and does not tell whether the chain returns to its start. The outline
// repeats its first point (13 points, 12 lines), while the head has 5 points and 4 lines and its
// last edge is not a line of its own.
struct ExpectedSegment {
    Attr attr;
    Chain local;
    bool closed;
};

// The columns of a master row in the order of BoltRow, so one value can both fill the master and
// feed ExpectedBolt.
struct Size {
    double A, B, C, D, E, F, G, H, I;
};

// The bolt of most tests: M8, 25 long, thread 22.
constexpr Size kM8x25{8, 1.25, 14.38, 5.3, 25, 22, 0.4, 4, 13};

BoltMasterRow RowOf(const Size& z) { return BoltRow(z.A, z.B, z.C, z.D, z.E, z.F, z.G, z.H, z.I); }

// The segment tables of the hexagon bolt, in (s, t) of the bolt's frame.
std::vector<ExpectedSegment> ExpectedBolt(const Size& z, double c) {
    // For kM8x25 this gives a = 4, r = 3.375, w = 7.19 and h = 13 · 0.57735 = 7.506. The point of
    // the head outline is at t = -5.3 + 4 + 4.333 = 3.033.
    const double tan30 = std::tan(kPi * 30 / 180);
    const double h = z.I * tan30;
    const double a = z.A / 2, r = z.A / 2 - z.B / 2, w = z.C / 2;
    std::vector<ExpectedSegment> segments = {
        {Attr::Bolt,
         {{a, 0}, {w, 0}, {w, -z.D + z.G}, {w - z.G, -z.D}, {-(w - z.G), -z.D}, {-w, -z.D + z.G},
          {-w, 0}, {-a, 0}, {-a, z.E - z.B / 2}, {-r, z.E}, {r, z.E}, {a, z.E - z.B / 2}, {a, 0}},
         true},
        {Attr::Bolt, {{w, -z.D + z.G}, {-w, -z.D + z.G}}, false},
        {Attr::Bolt, {{a, 0}, {-a, 0}}, false},
        {Attr::Bolt, {{a, z.E - z.B / 2}, {-a, z.E - z.B / 2}}, false},
        {Attr::Head,
         {{h, -z.D}, {h, -z.D + z.H}, {0, -z.D + z.H + h * tan30}, {-h, -z.D + z.H}, {-h, -z.D}},
         true},
        {Attr::Head, {{h, -z.D + z.H}, {-h, -z.D + z.H}}, false},
        {Attr::Head, {{h / 2, -z.D}, {h / 2, -z.D + z.H}}, false},
        {Attr::Head, {{-h / 2, -z.D}, {-h / 2, -z.D + z.H}}, false},
        {Attr::Centre, {{0, -z.D - c}, {0, z.E + c}}, false},
    };
    // A thread shorter or longer than the shank adds three segments to the nine above, making 12;
    // a thread of exactly the shank's length adds two, making 11. For E = 25 and F = 22 the thread
    // ends at t = 3, and each closed chain starts at t = 3 - 0.625 = 2.375.
    if (z.E != z.F) {
        segments.push_back({Attr::Bolt, {{a, z.E - z.F}, {-a, z.E - z.F}}, false});
        segments.push_back({Attr::Down, {{a, z.E - z.F - z.B / 2}, {r, z.E - z.F}, {r, z.E}}, true});
        segments.push_back({Attr::Down, {{-a, z.E - z.F - z.B / 2}, {-r, z.E - z.F}, {-r, z.E}}, true});
    } else {
        // With the thread over the whole shank there is no end line and no run-out, just two open
        // lines from t = 0 to the tip.
        segments.push_back({Attr::Down, {{r, 0}, {r, z.E}}, false});
        segments.push_back({Attr::Down, {{-r, 0}, {-r, z.E}}, false});
    }
    return segments;
}

// O + s·n + t·a with a = (cos θ, sin θ) along the shank and n = (-sin θ, cos θ) to its left.
Point World(const Point& O, double theta, const Point& local) {
    const double s = local.x, t = local.y;
    return Point{O.x - s * std::sin(theta) + t * std::cos(theta), O.y + s * std::cos(theta) + t * std::sin(theta)};
}

// Reads the settings at the time of the call, so they must still be the ones DrawBolt used. The
// default case stands for Centre.
QevAttr AttrOf(Attr which) {
    const SectionSettingsRecord& s = SectionSettings;
    switch (which) {
        case Attr::Bolt: return {s.m_ColorBolt, s.mLTypeNameBolt, 0};
        case Attr::Down: return {s.m_ColorBoltDown, s.mLTypeNameBoltDown, 0};
        case Attr::Head: return {s.m_ColorBoltHead, s.mLTypeNameBoltHead, 0};
        default: return {s.m_ColorCenterLine, s.mLTypeNameCenterLine, 0};
    }
}

// Turns n lines into n + 1 points: both ends of the first line, then the end of each further one.
// Because starts after the first are dropped, each is checked against the previous end first, so a
// gap between lines is not hidden. EXPECT is used because ASSERT needs a function that returns
// void. A segment without elements gives an empty chain.
Chain ChainOf(const qev::Segment& segment) {
    Chain points;
    for (size_t i = 0; i < segment.elements.size(); ++i) {
        const FigureRecord& f = segment.elements[i].figure;
        EXPECT_EQ(f.kind, QEV_FIG_LINE);
        if (i == 0) {
            points.push_back(f.u.line.start);
        } else {
            // The lines of one segment form one chain.
            EXPECT_NEAR(f.u.line.start.x, points.back().x, kTol);
            EXPECT_NEAR(f.u.line.start.y, points.back().y, kTol);
        }
        points.push_back(f.u.line.end);
    }
    return points;
}

// Compares by position, so the order of drawing counts as well as the shapes. The ASSERT on the
// counts keeps expected[i] in range; it leaves only this helper, and the calling test goes on.
void ExpectBoltSegments(const std::vector<qev::Segment>& drawn, const std::vector<ExpectedSegment>& expected,
                        const Point& O, double theta) {
    ASSERT_EQ(drawn.size(), expected.size()) << "segment count";
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i + 1));
        const qev::Segment& segment = drawn[i];
        EXPECT_EQ(segment.kind, qev::SegmentKind::Figure);
        EXPECT_EQ(segment.layer, 88);
        EXPECT_EQ(segment.closed, expected[i].closed);
        const Chain points = ChainOf(segment);
        // Stops before the points are compared one by one, since a shorter expected chain would be
        // read past its end.
        ASSERT_EQ(points.size(), expected[i].local.size()) << "points in the chain";
        for (size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE("point " + std::to_string(k));
            ExpectPoint(points[k], World(O, theta, expected[i].local[k]));
        }
        const QevAttr want = AttrOf(expected[i].attr);
        for (const qev::Element& e : segment.elements) {
            EXPECT_EQ(e.attr.colour, want.colour);
            EXPECT_EQ(e.attr.lineType, want.lineType);
            EXPECT_EQ(e.attr.third, 0);
        }
    }
}

class DrawBoltTest : public BoltHostTest {};

TEST_F(DrawBoltTest, RowIsTheLongestFittingLengthOfTheDiameterAndTheLastOfEquals) {
    // Rows count from 1, as FindBoltRow returns them. Rows 2 and 4 are equal on purpose to show
    // that the later one wins, and row 3 has the same length with another diameter, so a search by
    // length alone would be caught.
    SetBoltRows({BoltRow(8, 1, 13, 5, 20, 20, 0.4, 4, 13),     // 1
                 BoltRow(8, 1, 13, 5, 25, 22, 0.4, 4, 13),     // 2
                 BoltRow(10, 1, 16, 6, 25, 22, 0.4, 5, 16),    // 3: another diameter
                 BoltRow(8, 1, 13, 5, 25, 22, 0.4, 4, 13),     // 4: same length as row 2
                 BoltRow(8, 1, 13, 5, 30, 22, 0.4, 4, 13)});   // 5
    struct Row {
        const char* name;
        double M, Lmax;
        int row;
    };
    // The length may exceed the limit by a small tolerance: 25 - 0.9e-6 still takes row 4 and 25 -
    // 1.1e-6 falls back to the 20 of row 1, so the bound lies between the two. The diameter has no
    // such margin: 8.0000001 finds nothing. 0 stands for no match.
    const Row rows[] = {
        {"between lengths: the later of the two equal rows", 8, 27, 4},
        {"a length equal to Lmax fits", 8, 25, 4},
        {"long enough for every length", 8, 100, 5},
        {"only the shortest fits", 8, 24.9, 1},
        {"a limit a hair short of a length takes it", 8, 25 - 1e-12, 4},
        {"a limit short of a length by the tolerance takes it", 8, 25 - 0.9e-6, 4},
        {"a limit short of a length by more than the tolerance does not", 8, 25 - 1.1e-6, 1},
        {"other diameter", 10, 40, 3},
        {"below every length", 8, 19.9, 0},
        {"diameter compared exactly", 8.0000001, 100, 0},
        {"no row of the diameter", 12, 100, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindBoltRow(row.M, row.Lmax), row.row);
    }
    // The count is set directly, leaving the rows in the table, so the 0 shows that the count
    // limits the search and not the content of the table.
    BoltRowCount = 0;
    EXPECT_EQ(FindBoltRow(8, 100), 0) << "empty master";
    // The count is now 50 above the capacity. Reading up to it would leave the array, and the
    // cleared entries after row 5 must not be taken for a match.
    BoltRowCount = kBoltCapacity + 50;
    EXPECT_EQ(FindBoltRow(8, 100), 5) << "a count past the capacity reads no further than the table";
}

// A host that measures the faces 1e-12 short of 19 apart gives a limit 2·8 + 19 just short of 35:
// the M8X35 bolt, not the M8X30.
TEST_F(DrawBoltTest, ALimitMeasuredAHairShortOfALengthTakesThatLength) {
    SetBoltRows({BoltRow(8, 1.25, 13, 5.3, 30, 22, 0.4, 4, 13), BoltRow(8, 1.25, 13, 5.3, 35, 22, 0.4, 4, 13),
                 BoltRow(8, 1.25, 13, 5.3, 40, 22, 0.4, 4, 13)});
    // The faces are 19 - 1e-12 apart, and 16 is added. The difference is far above the spacing of
    // doubles near 35, so it survives the sum.
    const QevPoint face{10, 40}, tapFace{10, 21 + 1e-12};
    const double Lmax = 2 * 8.0 + QevAriLen2Pnts(&face, &tapFace);
    // Guards the premise: if rounding made the limit exactly 35, the test would pass without using
    // the tolerance.
    ASSERT_LT(Lmax, 35.0);
    EXPECT_TRUE(DrawBolt(Point{0, 0}, kDown, 8, Lmax));
    const qev::Drawing drawing = qev::SnapshotDrawing();
    ASSERT_FALSE(drawing.segments.empty());
    // The note is the last segment drawn, and its text shows which row was chosen.
    ASSERT_EQ(drawing.segments.back().notes.size(), 1u);
    EXPECT_EQ(drawing.segments.back().notes[0].text, "M8X35.0");
}

// Two ways to find no row: the diameter exists but its length of 25 is over the limit of 24, and
// the diameter 12 is not in the master. The message names only the diameter, so both read alike.
// The row has to be looked up before the layer is switched, or layer 5 would not be current at the
// end.
TEST_F(DrawBoltTest, MissingRowShowsTheMessageAndDrawsNothing) {
    SetBoltRows({RowOf(kM8x25)});
    QevLyrCreateLayer(5);
    QevLyrSetCurrentLayer(5);
    EXPECT_FALSE(DrawBolt(Point{0, 0}, kDown, 8, 24));
    EXPECT_FALSE(DrawBolt(Point{0, 0}, kDown, 12, 100));
    EXPECT_EQ(MessageBoxes(), (std::vector<std::string>{
                                  "Morvel.xls파일에서 M8 볼트의 마스터 정보를 찾을 수 없습니다.",
                                  "Morvel.xls파일에서 M12 볼트의 마스터 정보를 찾을 수 없습니다."}));
    EXPECT_TRUE(qev::SnapshotDrawing().segments.empty());
    EXPECT_EQ(QevLyrGetCurrentLayer(), 5) << "the layer is not changed";
}

// No rows are set, so the empty master from SetUp makes each diameter a missing one. 12.25 is
// printed as M12.
TEST_F(DrawBoltTest, MessagePrintsTheDiameterWithoutDecimals) {
    EXPECT_FALSE(DrawBolt(Point{0, 0}, kDown, 12.25, 100));
    EXPECT_FALSE(DrawBolt(Point{0, 0}, kDown, 1e300, 100));
    const std::vector<std::string> texts = MessageBoxes();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Morvel.xls파일에서 M12 볼트의 마스터 정보를 찾을 수 없습니다.");
    // rfind with position 0 tests for a prefix. Only the first digits are compared, because 1e300
    // is not a round number in binary and its later digits are not zeros.
    EXPECT_EQ(texts[1].rfind("Morvel.xls파일에서 M1000000000", 0), 0u);
    EXPECT_GT(texts[1].size(), 300u) << "a huge diameter is printed whole";
}

TEST_F(DrawBoltTest, SegmentsFollowTheBoltTablesInOrder) {
    struct Row {
        const char* name;
        double theta;
        double F;
    };
    // The angle 0.7 has a sine and a cosine that are neither 0 nor ±1, so swapped terms or a wrong
    // sign show up there. With F = 28 the thread ends at t = 25 - 28 = -3, between the head's top
    // at -5.3 and the shank's start at 0.
    const Row rows[] = {
        {"pointing down, thread shorter than the shank", kDown, 22},
        {"pointing down, thread over the whole shank", kDown, 25},
        {"oblique, thread shorter than the shank", 0.7, 22},
        {"oblique, thread over the whole shank", 0.7, 25},
        {"thread longer than the shank ends inside the head", kUp, 28},
    };
    // Without this a note would follow the figures and the segment count would be one too high.
    SectionSettings.IsBoltCommentDraw = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        Size z = kM8x25;
        z.F = row.F;
        SetBoltRows({RowOf(z)});
        const Point O{10, 50};
        // The limit of 30 is above the row's length of 25, so the shape has to come from the row
        // and not from Lmax.
        EXPECT_TRUE(DrawBolt(O, row.theta, 8, 30));
        const std::vector<ExpectedSegment> expected = ExpectedBolt(z, 2.0);
        // Checks the expected table itself, so a mistake in its branch for F is not mistaken for
        // one in DrawBolt.
        EXPECT_EQ(expected.size(), row.F == z.E ? 11u : 12u);
        ExpectBoltSegments(qev::SnapshotDrawing().segments, expected, O, row.theta);
    }
}

// The coordinates are written out as numbers and do not come from ExpectedBolt and World, so an
// error shared by those two helpers and DrawBolt would still be found. In (-A/2, E - B/2), t is 25
// - 0.625 = 24.375, which gives y = 50 - 24.375 = 25.625.
TEST_F(DrawBoltTest, BoltPointingDownHasItsLeftSideTowardsPlusX) {
    SectionSettings.IsBoltCommentDraw = false;
    SetBoltRows({RowOf(kM8x25)});
    EXPECT_TRUE(DrawBolt(Point{10, 50}, kDown, 8, 25));
    const qev::Drawing drawing = qev::SnapshotDrawing();
    ASSERT_EQ(drawing.segments.size(), 12u);
    const Chain outline = ChainOf(drawing.segments[0]);
    ASSERT_EQ(outline.size(), 13u);
    ExpectPoint(outline[0], {14, 50});                 // (A/2, 0)
    ExpectPoint(outline[1], {17.19, 50});              // (C/2, 0)
    ExpectPoint(outline[8], {6, 25.625});              // (-A/2, E - B/2)
    ExpectPoint(outline[10], {13.375, 25});            // (A/2 - B/2, E)
    // Index 8 is the ninth segment, the centre line. It runs from t = -7.3 to t = 27, which is y =
    // 57.3 down to y = 23.
    const Chain centre = ChainOf(drawing.segments[8]);
    ExpectPoint(centre[0], {10, 57.3});                // (0, -D - c): above the head
    ExpectPoint(centre[1], {10, 23});                  // (0, E + c)
}

TEST_F(DrawBoltTest, CentreLineIsDrawnWhateverTheCentreLineSwitchSays) {
    SectionSettings.IsBoltCommentDraw = false;
    // A value other than the fixture's 2.0 shows that the overshoot is read from the settings: the
    // line now runs from t = -8.8 to t = 28.5.
    SectionSettings.mCLineThruLen = 3.5;
    SetBoltRows({RowOf(kM8x25)});
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        qev::ResetHost();
        SectionSettings.IsCenterLine = on;
        // At angle 0 the shank points to +x, so a local (s, t) simply becomes (t, s).
        EXPECT_TRUE(DrawBolt(Point{0, 0}, 0, 8, 25));
        ExpectBoltSegments(qev::SnapshotDrawing().segments, ExpectedBolt(kM8x25, 3.5), Point{0, 0}, 0);
    }
}

// Layer 5 is current at the start and layer 88 is not created here, so DrawBolt has to create it
// and switch to it. It does not switch back; a caller that needs its former layer must restore it.
TEST_F(DrawBoltTest, BoltLayerIsCreatedAndStaysCurrentAndTheNoteFollows) {
    SetBoltRows({RowOf(kM8x25)});
    QevLyrCreateLayer(5);
    QevLyrSetCurrentLayer(5);
    EXPECT_TRUE(DrawBolt(Point{20, 0}, kDown, 8, 26));
    EXPECT_EQ(QevLyrGetCurrentLayer(), 88);
    const qev::Drawing drawing = qev::SnapshotDrawing();
    ASSERT_EQ(drawing.segments.size(), 13u) << "twelve figure segments and the note";
    for (const qev::Segment& segment : drawing.segments) EXPECT_EQ(segment.layer, 88);
    const qev::Segment& note = drawing.segments.back();
    EXPECT_EQ(note.kind, qev::SegmentKind::Annotation);
    ASSERT_EQ(note.notes.size(), 1u);
    EXPECT_EQ(note.notes[0].text, "M8X25.0") << "the row's length, not Lmax";
    EXPECT_NEAR(note.notes[0].anchor.x, 20, kTol);
    // Half of the row's 25 below the insertion point; half of the limit 26 would give -13.
    EXPECT_NEAR(note.notes[0].anchor.y, -12.5, kTol);
    EXPECT_NEAR(note.notes[0].angle, 270, kTol);
}

// Works without the host fixture, so the host is reset here. The mirror lies as far behind the
// foot of the perpendicular as P lies before it: for (3, 1) and the diagonal the foot is (2, 2)
// and the result (1, 3). The axis counts as an endless line, so (7, 4) is mirrored at (7, 0)
// although the segment ends at x = 1.
TEST(MirrorPoint, ReflectsInTheAxisLine) {
    qev::ResetHost();
    struct Row {
        const char* name;
        QevLine axis;
        Point P, mirror;
    };
    const Row rows[] = {
        {"diagonal axis", {{0, 0}, {10, 10}}, {3, 1}, {1, 3}},
        {"vertical axis pointing down", {{5, 0}, {5, -10}}, {8, 2}, {2, 2}},
        {"point beyond the axis segment", {{0, 0}, {1, 0}}, {7, 4}, {7, -4}},
        {"point on the axis", {{0, 0}, {10, 10}}, {4, 4}, {4, 4}},
        {"degenerate axis: no foot, P unchanged", {{1, 1}, {1, 1}}, {3, 7}, {3, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectPoint(MirrorPoint(row.axis, row.P), row.mirror);
    }
}

}  // namespace
}  // namespace morvel
