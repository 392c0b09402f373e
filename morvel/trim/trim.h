// Trimming passes that merge the separately drawn figures of one hole's steps inside one plate.
#pragma once

#include "morvel/workflow/tables.h"

namespace morvel {

// Merges HoleUp item j's figure with item j-1's, right after item j was drawn.
bool TrimUpItem(int j, HoleLayer& plate, CreatedSegmentTable& table);
// The same for HoleDown item j, entering from the opposite face.
bool TrimDownItem(int j, HoleLayer& plate, CreatedSegmentTable& table);
// Final pass: the blind steps' figures against the HoleThru bore.
bool TrimThruItems(HoleLayer& plate, CreatedSegmentTable& table);

}  // namespace morvel
