// Writing a file so that readers see either the old content or the whole new one (Windows).
#include "qevhost/atomic_file.h"

#include "platform/system/system.h"

#include <windows.h>

namespace qevhost {

namespace {

// Puts content under path by writing a temporary file beside it, flushing and closing that, then
// renaming it over the target. Nothing touches the target before the rename, so a failure up to
// then leaves the old content in place. The error code of the failed step is carried to the end,
// where Why turns it into the caller's message.
std::string Why(DWORD code) { return "error " + std::to_string(code); }

bool WriteAll(HANDLE file, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        // WriteFile takes a 32-bit count, so content goes in pieces of at most 1 GiB: 2.5 GiB
        // needs three calls when each is written whole.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    const std::wstring target = platform::FromUtf8(path);
    const std::size_t cut = target.find_last_of(L"\\/");
    const std::wstring name = cut == std::wstring::npos ? target : target.substr(cut + 1);
    if (name.empty() || (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
                         (GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        error = path + ": is a folder, not a file name";
        return false;
    }
    const std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : target.substr(0, cut + 1);
    // A name of our own in the same folder (CREATE_NEW never opens another's), so the rename
    // stays on one volume.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    // Only a name that is already taken earns another try, with the number after the process id
    // one higher.
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder + L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount() + attempt) + L".tmp";
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot be written (" + Why(GetLastError()) + ")";
        return false;
    }
    bool ok = WriteAll(file, content) && FlushFileBuffers(file);
    // Read before CloseHandle and DeleteFileW, which can overwrite the thread's last error.
    DWORD saved = ok ? 0 : GetLastError();
    // The file was opened without sharing, so it must be closed before the rename. A failed close
    // counts only if nothing failed earlier, which keeps the first cause.
    if (!CloseHandle(file) && ok) {
        ok = false;
        saved = GetLastError();
    }
    if (ok && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        saved = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        error = path + ": cannot be written (" + Why(saved) + ")";
    }
    return ok;
}

}  // namespace qevhost
