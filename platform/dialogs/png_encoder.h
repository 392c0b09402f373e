// A compressed PNG encoder for pictures where no PNG library is (the Windows screenshots): stb's
// image writer, deflate included, in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb: height rows from the top, each width pixels of red, green, blue. The PNG file's bytes;
// empty when the sizes do not fit the pixels.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);
