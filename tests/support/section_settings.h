// Known section settings and tap rows for the suites that draw section figures.
#pragma once

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"

#include <cstddef>
#include <vector>

namespace test_support {

// Default settings but sections drawn, with a colour and line type of its own for each kind of
// wall, so a test can tell the walls apart.
inline void UseSectionColours() {
    morvel::SectionSettings = morvel::SectionSettingsRecord{};
    morvel::SectionSettings.IsSectionDraw = true;
    morvel::SectionSettings.m_ColorSection = 3;
    morvel::SectionSettings.mLTypeNameSection = 2;
    morvel::SectionSettings.m_ColorTap = 5;
    morvel::SectionSettings.mLTypeNameTap = 1;
    morvel::SectionSettings.m_ColorTapDown = 6;
    morvel::SectionSettings.mLTypeNameTapDown = 4;
}

// The tap master holding exactly these rows, from row 1.
inline void SetTapRows(const std::vector<morvel::TapMasterRow>& rows) {
    for (morvel::TapMasterRow& row : morvel::TapMaster) row = morvel::TapMasterRow{};
    for (std::size_t i = 0; i < rows.size(); ++i) morvel::TapMaster[i + 1] = rows[i];
    morvel::TapRowCount = static_cast<int>(rows.size());
}

}  // namespace test_support
