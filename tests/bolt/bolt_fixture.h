// Shared set-up of the bolt tests: known settings and bolt rows on top of the host fixture.
#pragma once

#include "morvel/geometry/geometry.h"
#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"
#include "tests/support/host_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace morvel {

// Allowed difference in drawing units for coordinates that went through sines, cosines or roots.
constexpr double kTol = 1e-6;
inline const double kPi = 4 * std::atan(1.0);
// Angles are in radians, anticlockwise from +x. At kDown the sine is -1, so the shank runs towards
// -y.
inline const double kDown = kPi * 0.5 + kPi;     // 3π/2, as DirectionAngle gives it
inline const double kUp = kPi * 0.5;

inline void ExpectPoint(const Point& actual, const Point& expected, double tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

inline BoltMasterRow BoltRow(double A, double B, double C, double D, double E, double F, double G,
                             double H, double I) {
    BoltMasterRow row;
    const double cols[9] = {A, B, C, D, E, F, G, H, I};
    for (int i = 0; i < 9; ++i) row.col[i] = cols[i];
    return row;
}

// Replaces the whole global master. Rows are stored from index 1, since FindBoltRow answers 0 for
// no match, so five rows fill entries 1 to 5 and the count is 5. Clearing the table first keeps
// rows of a longer, earlier list from staying behind. The list must leave room for the unused
// entry 0.
inline void SetBoltRows(const std::vector<BoltMasterRow>& rows) {
    for (BoltMasterRow& row : BoltMaster) row = BoltMasterRow{};
    for (size_t i = 0; i < rows.size(); ++i) BoltMaster[i + 1] = rows[i];
    BoltRowCount = static_cast<int>(rows.size());
}

class BoltHostTest : public test_support::HostTest {
protected:
    // The settings are a global, so they are rebuilt for each test and a test may change them
    // freely. The four pairs of colour and line type (11/12, 21/22, 31/32, 41/42) all differ, so a
    // segment drawn with the wrong pair fails.
    void SetUp() override {
        HostTest::SetUp();
        SectionSettings = SectionSettingsRecord{};
        SectionSettings.mLayerBolt = 88;
        SectionSettings.IsBoltCommentDraw = true;
        SectionSettings.mComment1Bolt = L"M";
        SectionSettings.mComment2Bolt = L"X";
        SectionSettings.mCLineThruLen = 2.0;
        SectionSettings.m_ColorBolt = 11;
        SectionSettings.mLTypeNameBolt = 12;
        SectionSettings.m_ColorBoltDown = 21;
        SectionSettings.mLTypeNameBoltDown = 22;
        SectionSettings.m_ColorBoltHead = 31;
        SectionSettings.mLTypeNameBoltHead = 32;
        SectionSettings.m_ColorCenterLine = 41;
        SectionSettings.mLTypeNameCenterLine = 42;
        SetBoltRows({});
    }
    void TearDown() override {
        HostTest::TearDown();
        SetBoltRows({});
    }
};

}  // namespace morvel
