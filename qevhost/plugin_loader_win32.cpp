// Loading the plug-in DLL from the host executable's own folder and calling its Startup.
#include "qevhost/plugin_loader.h"

#include "platform/system/system.h"

#include <windows.h>

namespace qevhost {

// Does the folder lookup and plug-in start through the Win32 API. Paths are UTF-8 in the interface
// and in messages, and are converted to wide strings for the system calls. Each failed step in
// LoadPlugin returns at once with error filled in and loaded still false; LoadError supplies the
// system's reason when the load itself fails.
const char kPluginFile[] = "Morvel.dll";
const char kHostTag[] = "qevhost";

namespace {

std::string LoadError(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer, hence the pointer passed by address and the LocalFree
    // below. Inserts are ignored because no arguments are given for placeholders such as %1.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    // System messages usually end in a line break, which would split the error line. With no text
    // left, code 126 gives just "error 126".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + platform::ToUtf8(message));
}

}  // namespace

std::string ExecutableFolder() {
    const std::wstring exe = platform::ExecutablePath();
    // The separator is dropped here and put back by LoadPlugin: C:\host.exe gives "C:", which
    // becomes C:\Morvel.dll.
    const std::size_t cut = exe.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::string() : platform::ToUtf8(exe.substr(0, cut));
}

PluginLoad LoadPlugin(const std::string& folder, const std::string& fileName, void* fourth) {
    PluginLoad result;
    if (folder.empty()) {
        result.error = "the folder of the host executable is unknown, so " + fileName + " cannot be found";
        return result;
    }
    const std::string shown = folder + "\\" + fileName;
    const std::wstring path = platform::FromUtf8(shown);
    if (!platform::FileExists(path)) {
        result.error = "plug-in " + shown + " not found";
        return result;
    }
    // A full path, and the DLL's own folder for what it imports: no search of PATH or the
    // current folder, so no other Morvel.dll can be picked up.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        result.error = "plug-in " + shown + " cannot be loaded: " + LoadError(GetLastError());
        return result;
    }
    FARPROC symbol = GetProcAddress(library, "Startup");
    if (symbol == nullptr) {
        result.error = "plug-in " + shown + " has no exported function Startup";
        FreeLibrary(library);
        return result;
    }
    auto startup = reinterpret_cast<StartupFunc>(reinterpret_cast<void*>(symbol));
    result.startupResult = startup(nullptr, nullptr, nullptr, fourth);
    result.loaded = true;
    return result;
}

}  // namespace qevhost
