// The drawing as an ASCII DXF 2000 file, for other CAD programs.
#pragma once

#include "platform/qevlib/drawing.h"

#include <map>
#include <string>

namespace qevhost {

// How texts and names are written: ASCII with \U+XXXX escapes in a DXF 2000 file, which every
// reader decodes, or UTF-8 as it is in a DXF 2007 file, for scripts whose readers keep escapes raw.
enum class DxfEncoding { Ascii, Utf8 };

// The DXF layer name of a host layer: its number, then "_" and its name when the drawing names it;
// characters a DXF name cannot hold become "_", and every non-ASCII one is written \U+XXXX (those
// past U+FFFF, which the escape cannot hold, become "_"). The name comes as it is written.
std::string DxfLayerName(int layer, const std::map<int, std::string>& layerNames,
                         DxfEncoding encoding = DxfEncoding::Ascii);

// Writes LINE, ARC, CIRCLE, POINT and TEXT entities on one layer per host layer used, colours as
// the nearest DXF colour index, host line types as the common line-type names with our patterns,
// texts in ASCII with \U+XXXX escapes (or UTF-8) in a style whose font has Hangul, units
// millimetres, and the extent (widened by kExtentMargin) in $EXTMIN/$EXTMAX and the *ACTIVE
// viewport, so that the file opens fitted to the drawing. A text is centred on its anchor by its
// alignment point; its start point is the estimated left end, for readers that ignore alignment.
// Atomic: the file is whole or untouched, and no scratch file is made. False with error naming the
// file and the faulty segment and element (a number that is not finite or too large for the file).
bool WriteDxf(const qev::Drawing& drawing, const std::string& path, std::string& error,
              DxfEncoding encoding = DxfEncoding::Ascii);

}  // namespace qevhost
