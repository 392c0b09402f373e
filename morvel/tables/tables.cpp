// The module-wide tables of the command; they live as long as the module and each pick overwrites them.
#include "morvel/tables/tables.h"

namespace morvel {

HoleEntry HoleTable[kHoleCapacity + 1];
int HoleCount = 0;

SideViewPlate SideViewTable[kSideViewCapacity + 1];
int SideViewCount = 0;
std::vector<std::uint32_t> HatchSegmentList;
int CurrentViewOrientation = Above;

HoleLayer HoleLayerDB[kHoleLayerCapacity + 1];

}  // namespace morvel
