// The drawing as an ASCII DXF 2000 file, for other CAD programs.
#pragma once

#include "platform/qevlib/drawing.h"

#include <map>
#include <string>

namespace qevhost {

// The DXF layer name of a host layer: its number, then "_" and its name when the drawing names it;
// characters a DXF name cannot hold, and those the file's Korean code page (cp949) lacks, become "_".
// The name comes in the file's code page, as it is written.
std::string DxfLayerName(int layer, const std::map<int, std::string>& layerNames);

// Writes LINE, ARC, CIRCLE, POINT and TEXT entities on one layer per host layer used, colours as
// the nearest DXF colour index, host line types as named DXF line types, units millimetres.
// Atomic: the file is whole or untouched. False with error naming the file or the faulty element.
bool WriteDxf(const qev::Drawing& drawing, const std::string& path, std::string& error);

}  // namespace qevhost
