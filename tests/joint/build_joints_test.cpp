// The joint model from a HoleLayer DB: the seat, the steps passed, the tap's face and the bolt,
// on the typical example's hole 1 (plates 15 and 30 thick, the side view below the plan).
#include <gtest/gtest.h>

#include <cmath>

#include "morvel/joint/joint.h"
#include "morvel/master/master.h"
#include "tests/joint/plate_stack.h"
#include "tests/support/host_fixture.h"

namespace morvel {
namespace {

class BuildJointsTest : public test_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        CurrentViewOrientation = Below;
        for (HoleLayer& plate : db) plate = HoleLayer{};
        // M8 x 16, 20, 25 of the default master: e 15.01, k 5.3, fully threaded.
        for (BoltMasterRow& row : BoltMaster) row = BoltMasterRow{};
        const double lengths[] = {16, 20, 25};
        for (int i = 0; i < 3; ++i) {
            const double cols[9] = {8, 1.53, 15.01, 5.3, lengths[i], lengths[i], 0.58, 0.97, 13};
            for (int c = 0; c < 9; ++c) BoltMaster[i + 1].col[c] = cols[c];
        }
        BoltRowCount = 3;
        Plate(1, -35, -20);
        Plate(2, -65, -35);
    }
    void Plate(int k, double minY, double maxY) { SetPlate(db, k, minY, maxY); }
    void Add(int k, HoleItemList& list, int type, double D, double depth, bool through) {
        AddStep(db, k, list, type, D, depth, through);
    }
    HoleLayer db[kHoleLayerCapacity + 1];
};

TEST_F(BuildJointsTest, TheTypicalJoint) {
    Add(1, db[1].up, 301, 24, 6, false);
    Add(1, db[1].thru, 301, 9, 0, true);
    Add(2, db[2].up, 401, 8, 18, false);
    const std::vector<Joint> joints = BuildJoints(1, 2, db);
    ASSERT_EQ(joints.size(), 1u);
    const Joint& j = joints[0];
    EXPECT_TRUE(j.placed);
    EXPECT_EQ(j.seat.step.ref.plate, 1);
    EXPECT_EQ(j.seat.step.diameter, 24);
    ASSERT_EQ(j.passed.size(), 1u);
    EXPECT_EQ(j.passed[0].diameter, 9);
    EXPECT_EQ(j.tap.step.ref.plate, 2);
    EXPECT_NEAR(j.tap.tFace, 9, 1e-9);
    EXPECT_NEAR(j.tap.tapDrillDepth, 18 + 1.25 / (2 * std::tan(std::atan(1.0) * 4 / 6)) + 4, 1e-9);
    EXPECT_EQ(j.bolt.row, 3);
    EXPECT_EQ(j.bolt.length, 25);
    EXPECT_NEAR(j.engaged, 16, 1e-9);
}

// Head on a counterbore of the tapped plate itself: its through clearance lies above the tap's
// thread, and nothing lies between head and thread.
TEST_F(BuildJointsTest, ACounterboreOverItsOwnTapPassesNothing) {
    Add(1, db[1].up, 301, 24, 6, false);
    Add(1, db[1].up, 401, 8, 12, false);
    Add(1, db[1].thru, 301, 9, 0, true);
    const std::vector<Joint> joints = BuildJoints(1, 1, db);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_TRUE(joints[0].passed.empty());
    EXPECT_NEAR(joints[0].tap.tFace, -6, 1e-9);
    EXPECT_EQ(joints[0].bolt.length, 16);
    EXPECT_NEAR(joints[0].engaged, 6, 1e-9);   // the thread from the counterbore's bottom to 12
}

TEST_F(BuildJointsTest, ATapWithoutSeatIsAJointWithoutBolt) {
    Add(1, db[1].thru, 301, 9, 0, true);
    Add(2, db[2].up, 401, 8, 18, false);
    const std::vector<Joint> joints = BuildJoints(4, 2, db);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_FALSE(joints[0].placed);
    EXPECT_EQ(joints[0].reason, NoBoltReason::NoSeat);
    EXPECT_EQ(joints[0].holeRow, 4);
    EXPECT_TRUE(qev::SnapshotDrawing().segments.empty()) << "the model draws nothing";
}

}  // namespace
}  // namespace morvel
