// Writing a file so that readers see either the old content or the whole new one (Windows).
#include "platform/system/atomic_file.h"

#include "platform/system/system.h"

#include <windows.h>

#include <algorithm>
#include <sstream>

namespace platform {

namespace {

std::string Why(DWORD code) { return "error " + std::to_string(code); }

bool WriteAll(HANDLE file, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    return WriteFileAtomically(path, content, AtomicWriteOptions{}, error);
}

// Permissions are the folder's inherited ACL on Windows; the options' modes have no meaning there.
bool WriteFileAtomically(const std::string& path, const std::string& content, const AtomicWriteOptions&,
                         std::string& error) {
    std::string why;
    if (IsWriteProtected(path, why)) {
        error = path + ": " + why;
        return false;
    }
    const std::wstring target = FromUtf8(path);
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
    DWORD saved = ok ? 0 : GetLastError();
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

// The content is gathered first: Windows builds write only small files (results, transcripts).
bool WriteFileAtomically(const std::string& path, const ContentWriter& write, std::string& error) {
    std::ostringstream out;
    if (!write(out, error)) return false;
    return WriteFileAtomically(path, out.str(), error);
}

std::string ResolvePath(const std::string& path) {
    const std::wstring wide = FromUtf8(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size) return path;
    full.resize(n);
    return ToUtf8(full);
}

bool IsWriteProtected(const std::string& path, std::string& why) {
    const DWORD attributes = GetFileAttributesW(FromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    why = "the file is read-only";
    return true;
}

// Writers here delete their temporary file on every failure path, and nothing on Windows keeps
// state in files that a killed writer could leave half-made.
void RemoveStaleTemporaries(const std::string&) {}

}  // namespace platform
