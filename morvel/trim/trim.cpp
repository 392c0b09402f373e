// Trimming passes; for now they leave the drawing as the figures drew it.
#include "morvel/trim/trim.h"

namespace morvel {

bool TrimUpItem(int, HoleLayer&, CreatedSegmentTable&) {
    return true;    // merging of HoleUp figures is not built yet
}

bool TrimDownItem(int, HoleLayer&, CreatedSegmentTable&) {
    return true;    // merging of HoleDown figures is not built yet
}

bool TrimThruItems(HoleLayer&, CreatedSegmentTable&) {
    return true;    // final trimming against the HoleThru bore is not built yet
}

}  // namespace morvel
