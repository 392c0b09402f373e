// The fastener choice on the typical joint (a counterbore and a clearance in a 15 mm plate over an
// M8 tap in the next plate), with the masters filled from the public tables: ISO 4762 socket head
// cap screws and ISO 4014/4017 hexagon bolts of M8.
#include <gtest/gtest.h>

#include <cmath>

#include "morvel/joint/joint.h"
#include "morvel/joint/joint_check.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"
#include "tests/support/host_fixture.h"

namespace morvel {
namespace {

constexpr double kX = 20;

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
        for (double l : {12, 16, 20, 25, 30, 35, 40, 45, 50})
            ShcsMaster[++ShcsRowCount] = ShcsMasterRow{8, 13, 8, 6, 4, l, l <= 35 ? l : 28};
        // ISO 4017/4014 M8: e 15.01, k 5.3; threaded to the head up to 35, b = 22 from 40.
        BoltRowCount = 0;
        for (double l : {16, 20, 25, 30, 35, 40, 45}) {
            const double cols[9] = {8, 1.53, 15.01, 5.3, l, l <= 35 ? l : 22, 0.58, 0.97, 13};
            BoltMasterRow& row = BoltMaster[++BoltRowCount];
            for (int c = 0; c < 9; ++c) row.col[c] = cols[c];
        }
        for (HoleLayer& plate : db) plate = HoleLayer{};
        Plate(1, -35, -20);
        Plate(2, -85, -35);
    }
    void TearDown() override {
        ExtensionSettings = ExtensionSettingsRecord{};
        ShcsRowCount = 0;
        BoltRowCount = 0;
        HostTest::TearDown();
    }
    void Plate(int k, double minY, double maxY) {
        db[k].layer = k;
        db[k].box = Box{0, minY, 120, maxY};
        db[k].crossed = 1;
    }
    void Add(int k, HoleItemList& list, int type, double D, double depth, bool through) {
        HoleItem& item = list.items[++list.count];
        item.type = type;
        item.layer = k;
        item.diameter = D;
        item.depth = depth;
        item.through = through ? 1 : 0;
        item.P1 = {kX, db[k].box.maxY};
        item.P2 = {kX, db[k].box.minY};
        item.pitch = 1.25;
        item.axisStart = item.P1;
        item.axisEnd = {kX, item.P1.y - depth - 6};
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

}  // namespace
}  // namespace morvel
