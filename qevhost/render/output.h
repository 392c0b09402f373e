// What the picture and DXF writers share: refusing geometry they cannot draw, and committing a file.
#pragma once

#include "platform/qevlib/drawing.h"

#include <string>

namespace qevhost {

// False, with a message naming the segment and element, for a coordinate or size that is not a
// finite number, a negative radius or character size, or a figure kind other than line, circle,
// arc and point.
bool CheckDrawable(const qev::Drawing& drawing, std::string& error);

// Writes content to a temporary file in the target's folder, flushes it and renames it over path,
// so that readers see the old file or the whole new one; nothing is left behind on failure.
bool CommitFile(const std::string& path, const std::string& content, std::string& error);

}  // namespace qevhost
