// How host colour and line-type codes look outside the host: RGB, DXF colour index, dash pattern.
#pragma once

#include <string>
#include <vector>

namespace qevhost {

struct Rgb { int red = 255, green = 255, blue = 255; };

// One host line type as a DXF line type: dash lengths in pattern units, positive drawn, negative
// gaps; empty for a solid line.
struct LineTypeStyle {
    int code = 0;
    std::string dxfName;
    std::string description;
    std::vector<double> pattern;
};

// The RGB the host's colour code shows; white for a code outside the palette.
Rgb HostColourRgb(int code);
// The DXF colour index (1..255) nearest to rgb; ties go to the lower index.
int NearestAci(const Rgb& rgb);
// The ten host line types in code order 0..9.
const std::vector<LineTypeStyle>& HostLineTypes();
// The style of a host line-type code; the solid line for an unknown code.
const LineTypeStyle& HostLineType(int code);

}  // namespace qevhost
