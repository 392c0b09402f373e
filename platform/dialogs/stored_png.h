// A PNG encoder without compression (stored deflate blocks), for pictures where no PNG library is.
#pragma once

#include <cstdint>
#include <vector>

// rgb: height rows from the top, each width pixels of red, green, blue. Empty when the sizes do not fit.
std::vector<std::uint8_t> EncodeStoredPng(int width, int height, const std::vector<std::uint8_t>& rgb);
