// Numbers as the texts the plug-in shows and stores: notes, messages and saved settings.
#pragma once

#include <string>

namespace morvel {

// value rounded at places decimals, written with at least minDecimals decimals
// ((25, 1, 1) gives "25.0", (12.25, 1, 1) "12.3", (8, 0, 0) "8").
std::wstring FormatNumber(double value, int minDecimals, int places);
// The same text appended to text, for texts put together from several parts.
void AppendNumber(std::wstring& text, double value, int minDecimals, int places);

// value as printf's "%.0f" writes it (ties to even), whole however many digits it has.
std::wstring WholeNumberText(double value);

}  // namespace morvel
