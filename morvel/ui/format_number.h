// Number texts with a minimum number of decimals, as the bolt annotation and the settings write them.
#pragma once

#include <string>

namespace morvel {

// value rounded at places decimals, written with at least minDecimals decimals
// ((25, 1, 1) gives "25.0", (12.25, 1, 1) "12.3", (8, 0, 0) "8").
std::wstring FormatNumber(double value, int minDecimals, int places);

}  // namespace morvel
