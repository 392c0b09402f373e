// The joint check's rules at their boundaries, on joints built by hand; the clearance table
// against ISO 273's published values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "morvel/joint/joint_check.h"
#include "morvel/joint/joint_report.h"

namespace {

using morvel::Finding;
using morvel::HoleItemListKind;
using morvel::Joint;
using morvel::JointStep;

// Sets the members the tests vary and leaves the rest of JointStep at its defaults. A through step
// is given depth 0, as in TypicalJoint.
JointStep Step(int plate, HoleItemListKind list, int type, double diameter, double depth, bool through) {
    JointStep s;
    s.ref = morvel::HoleItemRef{plate, list, 1};
    s.type = type;
    s.diameter = diameter;
    s.depth = depth;
    s.through = through;
    return s;
}

// An M8 x 25 (e 15.01, k 5.3, fully threaded) on a counterbore Ø24 x 6 of plate 1, through a Ø9
// clearance 9 long, into an M8 x 1.25 tapped 18 deep in plate 2: the typical example's hole 1.
Joint TypicalJoint() {
    Joint j;
    j.holeRow = 1;
    j.placed = true;
    j.seat.step = Step(1, HoleItemListKind::Up, 301, 24, 6, false);
    j.passed = {Step(1, HoleItemListKind::Thru, 301, 9, 0, true)};
    j.tap.step = Step(2, HoleItemListKind::Up, 401, 8, 18, false);
    j.tap.nominal = 8;
    j.tap.pitch = 1.25;
    j.tap.fullThreadDepth = 18;
    // The angle is pi / 6, so the middle term is 1.25 / (2 tan 30°) = 1.083 and the drill ends
    // about 23.08 below the tap's face.
    j.tap.tapDrillDepth = 18 + 1.25 / (2 * std::tan(std::atan(1.0) * 4 / 6)) + 4;
    // Measured from the seat under the head: the clearance is 9 long, so the tap begins there.
    j.tap.tFace = 9;
    // In order: master row 41, d 8, length 25, head width 15.01, head height 5.3 and thread length
    // 25.
    j.bolt = morvel::JointBolt{41, 8, 25, 15.01, 5.3, 25};
    // 25 - 9 = 16. It is a stored number, so a test that changes the bolt or the tap has to set it
    // as well where it matters.
    j.engaged = 16;
    return j;
}

// Keeps the order of the findings, so a comparison with an expected list checks which rules fired,
// how often and in what sequence.
std::vector<std::string> Codes(const std::vector<Finding>& findings) {
    std::vector<std::string> codes;
    for (const Finding& f : findings) codes.emplace_back(f.code);
    return codes;
}

TEST(JointCheck, EachRuleAtItsBoundary) {
    constexpr double e = 1e-5;   // just past the 1e-6 tolerance
    struct Case {
        const char* name;
        // Applied to a fresh typical joint, so a row states only what differs from it. A row
        // without a factor is checked with 1.0, which asks for 8 of engagement on an M8.
        std::function<void(Joint&)> change;
        std::vector<std::string> codes;
        double factor = 1.0;
    };
    // Most rules come as a pair, one value on the limit and one 1e-5 past it. Some limits switch
    // rules: a seat 1 deep counts as a counterbore and leaves the 5.3 head proud, while just under
    // 1 it is a spot face and passes. A clearance of 8 is tight, but just under 8 it reports only
    // shank-blocked. The bolt ends 16 into the tap, so with the full thread cut to 10 and the
    // drill to 16 both tip-past-thread and bottoming are due, in that order.
    const std::vector<Case> cases = {
        {"the typical joint", [](Joint&) {}, {}},
        {"head as wide as the seat", [](Joint& j) { j.seat.step.diameter = 15.01; }, {}},
        {"head within the tolerance", [](Joint& j) { j.seat.step.diameter = 15.01 - 5e-7; }, {}},
        {"head wider than the seat", [=](Joint& j) { j.seat.step.diameter = 15.01 - e; }, {"head-wider-than-seat"}},
        {"counterbore as deep as the head", [](Joint& j) { j.seat.step.depth = 5.3; }, {}},
        {"counterbore shallower than the head", [=](Joint& j) { j.seat.step.depth = 5.3 - e; }, {"head-proud"}},
        {"seat of 1 is a counterbore", [](Joint& j) { j.seat.step.depth = 1; }, {"head-proud"}},
        {"seat just under 1 is a spot face", [=](Joint& j) { j.seat.step.depth = 1 - e; }, {}},
        {"plain face", [](Joint& j) { j.seat.step.depth = 0; }, {}},
        {"clearance as wide as d is tight", [](Joint& j) { j.passed[0].diameter = 8; }, {"clearance-tight"}},
        {"clearance narrower than d", [=](Joint& j) { j.passed[0].diameter = 8 - e; }, {"shank-blocked"}},
        {"clearance at ISO 273 fine", [](Joint& j) { j.passed[0].diameter = 8.4; }, {}},
        {"clearance under fine", [=](Joint& j) { j.passed[0].diameter = 8.4 - e; }, {"clearance-tight"}},
        {"clearance at ISO 273 coarse", [](Joint& j) { j.passed[0].diameter = 10; }, {}},
        {"clearance over coarse", [=](Joint& j) { j.passed[0].diameter = 10 + e; }, {"clearance-loose"}},
        {"a passed tapped step is not a clearance", [](Joint& j) { j.passed[0].type = 401; j.passed[0].diameter = 12; }, {}},
        {"size outside the table is not judged",
         [](Joint& j) { j.bolt.d = 7; j.passed[0].diameter = 20; j.engaged = 16; }, {}},
        {"end on the full thread's end", [](Joint& j) { j.tap.fullThreadDepth = 16; }, {}},
        {"end past the full thread", [=](Joint& j) { j.tap.fullThreadDepth = 16 - e; }, {"tip-past-thread"}},
        {"end just short of the tap drill's bottom",
         [=](Joint& j) { j.tap.fullThreadDepth = 10; j.tap.tapDrillDepth = 16 + e; }, {"tip-past-thread"}},
        {"end on the tap drill's bottom",
         [](Joint& j) { j.tap.fullThreadDepth = 10; j.tap.tapDrillDepth = 16; }, {"tip-past-thread", "bottoming"}},
        {"through tap: the bolt may stand out",
         [](Joint& j) { j.tap.step.through = true; j.tap.fullThreadDepth = 5; j.tap.tapDrillDepth = 5; j.engaged = 5; },
         {"short-engagement"}},
        {"engagement of exactly factor x d", [](Joint& j) { j.engaged = 8; }, {}},
        {"engagement short of factor x d", [=](Joint& j) { j.engaged = 8 - e; }, {"short-engagement"}},
        {"a factor for aluminium", [](Joint& j) { j.engaged = 16 - 1e-3; }, {"short-engagement"}, 2.0},
        {"a factor of 0 never finds", [](Joint& j) { j.engaged = 0; }, {}, 0.0},
        {"shank ends on the tap's face", [](Joint& j) { j.bolt.threadLength = 16; }, {}},
        {"shank reaches into the tap", [=](Joint& j) { j.bolt.threadLength = 16 - e; }, {"shank-in-thread"}},
        {"shank inside a tap whose face is behind the head",
         [](Joint& j) {
             // The tap's face now lies 6 behind the head's seat, so even the short shank of 25 -
             // 24 = 1 is inside the thread. The bolt's end is 25 + 6 = 31 past that face; the
             // depths of 40 and 45 keep the two rules about the end quiet.
             j.tap.tFace = -6;
             j.tap.fullThreadDepth = 40;
             j.tap.tapDrillDepth = 45;
             j.bolt.threadLength = 24;
         },
         {"shank-in-thread"}},
        {"no master row", [](Joint& j) { j.bolt = morvel::JointBolt{}; }, {"no-bolt"}},
        {"no bolt placed", [](Joint& j) { j.placed = false; j.reason = morvel::NoBoltReason::NoSeat; }, {"no-bolt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Joint joint = TypicalJoint();
        c.change(joint);
        EXPECT_EQ(Codes(morvel::CheckJoint(joint, c.factor)), c.codes);
    }
}

TEST(JointCheck, FindingsCarryTheirNumbersAndNameHoleAndPlate) {
    Joint joint = TypicalJoint();
    joint.seat.step.diameter = 15;
    // Deeper than the 5.3 head, so head-proud stays silent and the diameter, 0.01 too small, gives
    // the only finding.
    joint.seat.step.depth = 8.6;
    const std::vector<Finding> findings = morvel::CheckJoint(joint, 1.0);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].plate, 1);
    ASSERT_EQ(findings[0].values.size(), 2u);
    // The order of the values is part of the contract: the head's width first, then the seat's
    // diameter, as the line of text below shows them.
    EXPECT_DOUBLE_EQ(findings[0].values[0].value, 15.01);
    EXPECT_DOUBLE_EQ(findings[0].values[1].value, 15);
    EXPECT_EQ(morvel::FindingLine(1, findings[0]), L"구멍 1: 볼트 머리 폭 15.01 > 자리파기 Ø15 (판 1)");

    Joint blocked = TypicalJoint();
    // The bolt's data stay filled in; clearing placed is enough to get the single no-bolt finding.
    blocked.placed = false;
    blocked.reason = morvel::NoBoltReason::Blocked;
    const std::vector<Finding> none = morvel::CheckJoint(blocked, 1.0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_STREQ(none[0].reason, "blocked");
    // With no bolt placed, the finding names the tap's plate and not the seat's.
    EXPECT_EQ(none[0].plate, 2);
}

// ISO 273:1979 fine / medium / coarse, as reprinted in ASME B18.2.8's metric table (close / normal
// / loose): a handful of rows typed from the published table, not from our own.
TEST(JointCheck, ClearanceTableHoldsIso273) {
    struct Row {
        double d, fine, medium, coarse;
    };
    const Row published[] = {{1.6, 1.7, 1.8, 2.0}, {3, 3.2, 3.4, 3.6},   {5, 5.3, 5.5, 5.8},  {8, 8.4, 9, 10},
                             {12, 13, 13.5, 14.5}, {20, 21, 22, 24},     {30, 31, 33, 35},    {39, 40, 42, 45}};
    for (const Row& r : published) {
        SCOPED_TRACE(r.d);
        const morvel::ClearanceRow* row = morvel::FindClearanceRow(r.d);
        ASSERT_NE(row, nullptr);
        // Exact comparison is right here: the table's numbers are to be the same decimals as the
        // published ones, not results of a calculation.
        EXPECT_EQ(row->fine, r.fine);
        EXPECT_EQ(row->medium, r.medium);
        EXPECT_EQ(row->coarse, r.coarse);
    }
    EXPECT_EQ(morvel::FindClearanceRow(1.4), nullptr);
    EXPECT_EQ(morvel::FindClearanceRow(42), nullptr);
    // 7 lies between listed sizes and must give null, not the nearest row. CheckJoint relies on
    // this to leave such sizes unjudged.
    EXPECT_EQ(morvel::FindClearanceRow(7), nullptr);
    // Starting from 0 with a strict comparison, the loop proves that every d is positive and that
    // sizes ascend without duplicates. Within a row the three classes must widen strictly, or the
    // tight and loose limits would cross.
    double last = 0;
    for (const morvel::ClearanceRow& row : morvel::ClearanceTable()) {
        EXPECT_LT(last, row.d);
        EXPECT_TRUE(row.d < row.fine && row.fine < row.medium && row.medium < row.coarse) << row.d;
        last = row.d;
    }
}

TEST(JointCheck, ReportJsonNamesEveryHoleJointAndFinding) {
    morvel::JointCheckRun run;
    Joint joint = TypicalJoint();
    joint.holeId = 7;
    // The seat is still 6 deep, enough for the 5.3 head, so the width gives the one finding
    // expected in the report.
    joint.seat.step.diameter = 15;
    // The findings are stored beside their joint, so the run carries its results and the report
    // and the summary need no factor.
    morvel::CheckedHole hole{1, 7, {morvel::CheckedJoint{joint, morvel::CheckJoint(joint, 1.0)}}};
    run.holes.push_back(hole);
    // A hole without joints still gets its entry, with an empty list, but adds nothing to the
    // summary's counts.
    run.holes.push_back(morvel::CheckedHole{2, 8, {}});
    // The whole text is compared, spaces and line ends included, so a change of layout fails here
    // just as a change of content does.
    EXPECT_EQ(morvel::ReportJson(run),
              "{\"format\": \"morvel-joint-check\", \"version\": 1, \"holes\": [\n"
              "  {\"row\": 1, \"holeId\": 7, \"joints\": [{\"plates\": [1, 2], \"tapPlate\": 2, \"tap\": {\"D\": 8, "
              "\"pitch\": 1.25, \"through\": false}, \"bolt\": {\"d\": 8, \"L\": 25, \"row\": 41, \"seatPlate\": 1, "
              "\"engaged\": 16}, \"findings\": [{\"code\": \"head-wider-than-seat\", \"plate\": 1, \"values\": "
              "{\"C\": 15.01, \"seat\": 15}}]}]},\n"
              "  {\"row\": 2, \"holeId\": 8, \"joints\": []}\n]}\n");
    // The three counts are joints, joints with findings, and findings in total. A run without
    // holes takes the other wording, which says there is no problem.
    EXPECT_EQ(morvel::SummaryLine(run), L"[QEV] 접합부 검사: 볼트 접합부 1개 중 1개에 문제 1건");
    EXPECT_EQ(morvel::SummaryLine(morvel::JointCheckRun{}), L"[QEV] 접합부 검사: 볼트 접합부 0개, 문제 없음");
}

}  // namespace
