// What the picture and DXF writers share: refusing geometry they cannot draw.
#pragma once

#include "platform/qevlib/drawing.h"

#include <string>

namespace qevhost {

// False, with a message naming the segment and element, for a coordinate or size that is not a
// finite number, a negative radius or character size, or a figure kind other than line, circle,
// arc and point.
bool CheckDrawable(const qev::Drawing& drawing, std::string& error);

}  // namespace qevhost
