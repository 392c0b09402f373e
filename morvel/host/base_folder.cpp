// The base folder is derived from the executable path once and kept for the module's life.
#include "morvel/host/base_folder.h"

namespace morvel {

std::wstring HostBaseFolder;

std::wstring BaseFolderOf(const std::wstring& executablePath, wchar_t separator) {
    std::wstring folder = executablePath;
    for (int cut = 0; cut < 2; ++cut) {
        const std::size_t at = folder.rfind(separator);
        folder = at == std::wstring::npos ? std::wstring() : folder.substr(0, at);
    }
    return folder;
}

}  // namespace morvel
