// What the plug-in needs of the operating system itself: the host's executable path, the path
// separator and a file-existence test. The text conversions it uses are in utf.h.
#pragma once

#include "platform/system/utf.h"

#include <string>

namespace platform {

// Full path of the process's main executable; empty when it cannot be had. Off Windows at most
// 260 chars; on Windows whole, whatever its length.
std::wstring ExecutablePath();
// '\\' on Windows, '/' elsewhere.
wchar_t PathSeparator();
// The text of an environment variable; empty when it is not set.
std::wstring EnvironmentText(const wchar_t* name);
// True when a file (not a folder) exists at exactly this path.
bool FileExists(const std::wstring& path);

}  // namespace platform
