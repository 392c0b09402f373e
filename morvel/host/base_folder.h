// The host installation's base folder: the parent of the folder holding the host's executable.
#pragma once

#include <string>

namespace morvel {

// Set once by Startup after the host accepted the registration; read by the master loader.
extern std::wstring HostBaseFolder;

// Cuts the executable path at its last separator twice: ".../base/bin/host" gives ".../base".
std::wstring BaseFolderOf(const std::wstring& executablePath, wchar_t separator);

}  // namespace morvel
