// Windows: libxlsxwriter has no Windows build here, so an .xlsx fastener list is refused.
#include "qevhost/fastener_list.h"

namespace qevhost {

const char kFastenerForms[] = "Fastener list: CSV; a name ending in .xml: an XML spreadsheet (.xlsx: Linux build only)";

bool FastenerWorkbook(const std::vector<FastenerCount>&, std::string&, std::string& error) {
    error = "an .xlsx fastener list needs libxlsxwriter, which the Windows build has not: name a .xml or .csv file";
    return false;
}

}  // namespace qevhost
