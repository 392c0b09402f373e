// The fastener choice on the typical joint (a counterbore and a clearance in a 15 mm plate over an
// M8 tap in the next plate), with the masters filled from the public tables: ISO 4762 socket head
// cap screws and ISO 4014/4017 hexagon bolts of M8.
#include <gtest/gtest.h>

#include <cmath>

#include "morvel/joint/joint.h"
#include "morvel/joint/joint_check.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"
#include "tests/joint/plate_stack.h"
#include "tests/support/host_fixture.h"

namespace morvel {
namespace {

class FastenerChoiceTest : public test_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        CurrentViewOrientation = Below;
        ExtensionSettings = ExtensionSettingsRecord{};
        ExtensionSettings.IsFastenerChoice = true;
        ExtensionSettings.mJointEngagementFactor = 1.0;
        // ISO 4762 M8: dk 13, k 8, s 6, t 4, b 28; threaded to the head up to 35.
        ShcsRowCount = 0;
        for (double l : {12, 16, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 80})
            ShcsMaster[++ShcsRowCount] = ShcsMasterRow{8, 13, 8, 6, 4, l, l <= 35 ? l : 28};
        // ISO 4017/4014 M8: e 15.01, k 5.3; threaded to the head up to 35, b = 22 from 40.
        BoltRowCount = 0;
        for (double l : {16, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 80}) {
            const double cols[9] = {8, 1.53, 15.01, 5.3, l, l <= 35 ? l : 22, 0.58, 0.97, 13};
            BoltMasterRow& row = BoltMaster[++BoltRowCount];
            for (int c = 0; c < 9; ++c) row.col[c] = cols[c];
        }
        // ISO 4032 M8: m 6.8, s 13, e 14.38; ISO 7089 M8: d1 8.4, d2 16, h 1.6. M8's pitch 1.25.
        NutRowCount = 1;
        NutMaster[1] = NutMasterRow{8, 6.8, 13, 14.38};
        WasherRowCount = 1;
        WasherMaster[1] = WasherMasterRow{8, 8.4, 16, 1.6};
        TapRowCount = 1;
        TapMaster[1] = TapMasterRow{8, 1.25};
        for (HoleLayer& plate : db) plate = HoleLayer{};
        Plate(1, -35, -20);
        Plate(2, -85, -35);
    }
    void TearDown() override {
        ExtensionSettings = ExtensionSettingsRecord{};
        ShcsRowCount = BoltRowCount = NutRowCount = WasherRowCount = TapRowCount = 0;
        HostTest::TearDown();
    }
    void Plate(int k, double minY, double maxY) { SetPlate(db, k, minY, maxY); }
    void Add(int k, HoleItemList& list, int type, double D, double depth, bool through) {
        AddStep(db, k, list, type, D, depth, through);
    }
    HoleLayer db[kHoleLayerCapacity + 1];
};

struct Case {
    const char* name;
    double seatDiameter, seatDepth, tapDepth;
    FastenerKind kind;
    double length;
    std::vector<std::string> findings;
};

TEST_F(FastenerChoiceTest, HeadFromTheSeatLengthFromTheThread) {
    const FastenerKind shcs = FastenerKind::SocketHeadCapScrew, hex = FastenerKind::HexagonBolt;
    // The head sits 15 - depth above the tap's face; the bolt's end may reach the full thread.
    const Case cases[] = {
        {"the usual M8 counterbore: end <= 24.4", 15, 8.6, 18, shcs, 20, {}},
        {"dk and k exactly the seat's", 13, 8, 18, shcs, 25, {}},
        {"a bore narrower than dk keeps the hexagon bolt", 12.9, 8.6, 18, hex, 20, {"head-wider-than-seat"}},
        {"a counterbore shallower than k keeps the hexagon bolt", 15, 7.9, 18, hex, 25, {"head-wider-than-seat"}},
        {"a spot face keeps the hexagon bolt", 24, 0.5, 18, hex, 30, {}},
        {"a thread ending at a stocked length takes it", 15, 8.6, 13.6, shcs, 20, {}},
        {"a thread just short of it takes the next shorter", 15, 8.6, 13.5, shcs, 16, {}},
        {"a long thread: 40 would put its shank into the thread", 15, 8.6, 40, shcs, 35, {}},
        {"too little thread for d: the placement's length, reported", 15, 8.6, 9, shcs, 20,
         {"tip-past-thread"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (HoleLayer& plate : db) plate.up.count = plate.thru.count = 0;
        Add(1, db[1].up, 301, c.seatDiameter, c.seatDepth, false);
        Add(1, db[1].thru, 301, 9, 0, true);
        Add(2, db[2].up, 401, 8, c.tapDepth, false);
        const std::vector<Joint> joints = BuildJoints(1, 2, db);
        ASSERT_EQ(joints.size(), 1u);
        const Joint& j = joints[0];
        EXPECT_EQ(j.bolt.kind, c.kind);
        EXPECT_EQ(j.bolt.length, c.length);
        std::vector<std::string> codes;
        for (const Finding& f : CheckJoint(j, 1.0)) codes.emplace_back(f.code);
        EXPECT_EQ(codes, c.findings);
    }
}

TEST_F(FastenerChoiceTest, WithoutTheSwitchTheBoltIsThePlacementsHexagonBolt) {
    ExtensionSettings.IsFastenerChoice = false;
    Add(1, db[1].up, 301, 15, 8.6, false);
    Add(1, db[1].thru, 301, 9, 0, true);
    Add(2, db[2].up, 401, 8, 18, false);
    const std::vector<Joint> joints = BuildJoints(1, 2, db);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0].bolt.kind, FastenerKind::HexagonBolt);
    EXPECT_EQ(joints[0].bolt.length, 20);   // the longest up to 2·8 + 15 - 8.6
}

TEST_F(FastenerChoiceTest, WithoutSocketScrewRowsEveryHeadIsHexagon) {
    ShcsRowCount = 0;
    Add(1, db[1].up, 301, 15, 8.6, false);
    Add(1, db[1].thru, 301, 9, 0, true);
    Add(2, db[2].up, 401, 8, 18, false);
    const std::vector<Joint> joints = BuildJoints(1, 2, db);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0].bolt.kind, FastenerKind::HexagonBolt);
}

TEST_F(FastenerChoiceTest, AWasherUnderAHexagonHeadRaisesItAndCountsInTheLength) {
    ExtensionSettings.IsFastenerWasher = true;
    // A spot face: the head 14.5 above the tap, with the washer 16.1; the thread ends 18 past it.
    Add(1, db[1].up, 301, 24, 0.5, false);
    Add(1, db[1].thru, 301, 9, 0, true);
    Add(2, db[2].up, 401, 8, 18, false);
    const std::vector<Joint> joints = BuildJoints(1, 2, db);
    ASSERT_EQ(joints.size(), 1u);
    const Joint& j = joints[0];
    EXPECT_EQ(j.bolt.kind, FastenerKind::HexagonBolt);
    EXPECT_EQ(j.headWasher.h, 1.6);
    EXPECT_NEAR(j.O.y, -20.5 + 1.6, 1e-9) << "the head on the washer's top";
    EXPECT_EQ(j.bolt.length, 30);   // 34.1 is the thread's end from the washer's top
    EXPECT_TRUE(CheckJoint(j, 1.0).empty());
}

// Clearances through 1 to 4 plates of 15 mm, no tap: bolt, washer under the nut, nut, and the
// length grip + washers + m 6.8 + 2 x 1.25 rounded up to a stocked length.
TEST_F(FastenerChoiceTest, ThroughBoltedJointsOfOneToFourPlates) {
    struct ThroughCase {
        int plates;
        bool counterbore, washer;
        FastenerKind kind;
        double length;
    };
    const FastenerKind shcs = FastenerKind::SocketHeadCapScrew, hex = FastenerKind::HexagonBolt;
    const ThroughCase cases[] = {
        {1, false, false, hex, 30},    // 15 + 1.6 + 6.8 + 2.5 = 25.9
        {2, false, false, hex, 45},    // 40.9
        {3, false, true, hex, 60},     // 45 + 1.6 + 1.6 + 6.8 + 2.5 = 57.5
        {4, false, false, hex, 80},    // 70.9
        {2, true, false, shcs, 35},    // 30 - 8.6 + 10.9 = 32.3
    };
    for (const ThroughCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.plates) + " plates" + (c.counterbore ? ", counterbore" : "") +
                     (c.washer ? ", washer under the head" : ""));
        ExtensionSettings.IsFastenerWasher = c.washer;
        for (HoleLayer& plate : db) plate = HoleLayer{};
        for (int k = 1; k <= c.plates; ++k) {
            Plate(k, -20 - 15 * k, -5 - 15 * k);
            Add(k, db[k].thru, 301, 9, 0, true);
        }
        if (c.counterbore) Add(1, db[1].up, 301, 15, 8.6, false);
        const std::vector<Joint> joints = BuildJoints(1, c.plates, db);
        ASSERT_EQ(joints.size(), 1u);
        const Joint& j = joints[0];
        EXPECT_TRUE(j.throughBolted);
        EXPECT_EQ(j.bolt.kind, c.kind);
        EXPECT_EQ(j.bolt.d, 8);
        EXPECT_EQ(j.bolt.length, c.length);
        EXPECT_EQ(j.nut.m, 6.8);
        EXPECT_EQ(j.nutWasher.h, 1.6);
        EXPECT_EQ(j.headWasher.row != 0, c.washer);
        EXPECT_EQ(j.passed.size(), static_cast<size_t>(c.counterbore ? c.plates : c.plates - 1));
        EXPECT_TRUE(CheckJoint(j, 1.0).empty());
    }
}

TEST_F(FastenerChoiceTest, NoThroughJointWithATapABlindStepNoNutsOrNoRoomForTheNut) {
    Add(1, db[1].thru, 301, 9, 0, true);
    Add(2, db[2].up, 101, 9, 10, false);   // a drilled blind bore: the hole does not go through
    EXPECT_TRUE(BuildJoints(1, 2, db).empty());
    db[2] = HoleLayer{};
    Plate(2, -85, -35);
    Add(2, db[2].thru, 301, 9, 0, true);
    NutRowCount = 0;
    EXPECT_TRUE(BuildJoints(1, 2, db).empty());
    NutRowCount = 1;
    ASSERT_EQ(BuildJoints(1, 2, db).size(), 1u);
    Plate(3, -100, -85);   // a plate against the far face, which the hole does not cross,
    db[3].crossed = 0;     // leaves the nut no room
    EXPECT_TRUE(BuildJoints(1, 3, db).empty());
    Plate(3, -100, -95);   // 10 below it: washer 1.6, nut 6.8 and the end of an M8 x 50 reach it
    db[3].crossed = 0;
    EXPECT_TRUE(BuildJoints(1, 3, db).empty());
    Plate(3, -110, -100);  // 15 below it: room
    db[3].crossed = 0;
    EXPECT_EQ(BuildJoints(1, 3, db).size(), 1u);
    ExtensionSettings.IsFastenerChoice = false;
    EXPECT_TRUE(BuildJoints(1, 2, db).empty());
}

}  // namespace
}  // namespace morvel
