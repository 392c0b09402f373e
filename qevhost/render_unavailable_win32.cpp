// Pictures and DXF on Windows: cairo and dxflib have no Windows build here, so both refuse.
#include "qevhost/render/dxf_writer.h"
#include "qevhost/render/picture.h"

namespace qevhost {

bool WritePicture(const qev::Drawing&, const PictureOptions& options, std::string& error) {
    error = options.path + ": pictures are drawn only by the Linux build of qevhost";
    return false;
}

bool WriteDxf(const qev::Drawing&, const std::string& path, std::string& error, DxfEncoding) {
    error = path + ": DXF is written only by the Linux build of qevhost";
    return false;
}

}  // namespace qevhost
