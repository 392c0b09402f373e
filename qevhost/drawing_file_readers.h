// The drawing file's strict reader, for the front door (drawing_file.cpp) and the tests.
#pragma once

#include "platform/qevlib/drawing.h"

#include <istream>
#include <string>

namespace qevhost {

// ParseDrawingStrictly is declared in drawing_file.h; this is its stream form.
bool ReadDrawingStrictly(std::istream& in, const std::string& fileName, qev::Drawing& drawing, std::string& error);

}  // namespace qevhost
