// Windows backend of the registry subset: HKEY_CURRENT_USER text values over advapi32.
#include "platform/registry/registry.h"

#include "platform/system/system.h"

#include <windows.h>

#include <cstdio>

namespace platform {
namespace {

// What a UserKey holds on Windows: the open key and its path, for messages.
struct KeyHandle {
    // Owned by this handle and closed by UserKey::Reset; nothing else may close it once the handle
    // is stored in a UserKey.
    HKEY key = nullptr;
    std::wstring path;
};

// Written only by Fail. A later success or an Absent does not clear it, so it means something only
// right after a Failed.
std::string gLastError;

// Builds "error N: text" from a system error code, or just "error N" when the system has no text
// for it. Inserts are ignored because no arguments are passed for them.
std::string SystemMessage(LONG code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of &text. That memory must go back through
    // LocalFree, after the copy into message is made.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    // System texts usually end in a line break, which would split the one-line report; a final
    // full stop stays.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + ToUtf8(message));
}

// An empty path names the root itself, without a trailing backslash; "A\B" gives
// "HKEY_CURRENT_USER\A\B".
std::string KeyName(const std::wstring& path) {
    return "HKEY_CURRENT_USER" + (path.empty() ? std::string() : "\\" + ToUtf8(path));
}

std::string ValueName(const std::wstring& name) { return name.empty() ? "(default)" : "\"" + ToUtf8(name) + "\""; }

// Always returns Failed, so that a caller can report and return in one statement.
RegResult Fail(const std::string& message) {
    gLastError = message;
    std::fprintf(stderr, "qev registry: %s\n", message.c_str());
    return RegResult::Failed;
}

const KeyHandle* HandleOf(const UserKey& key) {
    const KeyHandle* handle = static_cast<const KeyHandle*>(key.Handle());
    if (handle == nullptr) Fail("the registry key is not open");
    return handle;
}

// The access differs: a created key can be read and written, an opened one only read. A key meant
// for WriteTextValue must therefore come from CreateUserKey.
RegResult OpenWith(const std::wstring& path, UserKey& key, bool create) {
    key.Reset();
    HKEY opened = nullptr;
    const LONG status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_READ | KEY_WRITE, nullptr, &opened, nullptr)
                               : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &opened);
    // A missing key is an ordinary answer when opening, so it is returned without a report; when
    // creating, the same code is a failure.
    if (status == ERROR_FILE_NOT_FOUND && !create) return RegResult::Absent;
    if (status != ERROR_SUCCESS)
        return Fail((create ? "cannot create " : "cannot open ") + KeyName(path) + ": " + SystemMessage(status));
    // Until the handle object exists nobody owns the open key, so it is closed here if the
    // allocation throws.
    try {
        key.Reset(new KeyHandle{opened, path});
    } catch (...) {
        RegCloseKey(opened);
        return Fail("registry: out of memory");
    }
    return RegResult::Found;
}

}  // namespace

UserKey::~UserKey() { Reset(); }

// Closes the system key before freeing the object that holds it. Unlike a plain delete, reading
// old->key needs the null check for a UserKey that was never opened.
void UserKey::Reset(void* handle) {
    KeyHandle* old = static_cast<KeyHandle*>(handle_);
    if (old != nullptr) {
        RegCloseKey(old->key);
        delete old;
    }
    handle_ = handle;
}

RegResult OpenUserKey(const std::wstring& path, UserKey& key) { return OpenWith(path, key, false); }

RegResult CreateUserKey(const std::wstring& path, UserKey& key) { return OpenWith(path, key, true); }

namespace {

// Changes text only when it returns Found; a missing value gives Absent without a report.
RegResult ReadValue(const KeyHandle& handle, const std::wstring& name, std::wstring& text) {
    // The size first, then the data; a value that grew in between is asked again.
    for (;;) {
        DWORD type = 0, bytes = 0;
        LONG status = RegQueryValueExW(handle.key, name.c_str(), nullptr, &type, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return RegResult::Absent;
        if (status != ERROR_SUCCESS)
            return Fail("cannot read " + ValueName(name) + " of " + KeyName(handle.path) + ": " + SystemMessage(status));
        // Rounded up to whole characters, plus one spare. Six bytes give 7 / 2 + 1 = 4 characters;
        // an odd size of 5 gives 3 + 1 = 4, so the last byte still fits. Zero bytes leave one
        // character, and the text becomes empty.
        std::wstring data((bytes + 1) / 2 + 1, L'\0');
        DWORD got = bytes;
        status = RegQueryValueExW(handle.key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA) continue;
        if (status == ERROR_FILE_NOT_FOUND) return RegResult::Absent;
        if (status != ERROR_SUCCESS)
            return Fail("cannot read " + ValueName(name) + " of " + KeyName(handle.path) + ": " + SystemMessage(status));
        // Stored data need not end in a NUL; the text is what comes before the first one.
        data.resize(got / 2);
        // "ab" stored with its terminator is 6 bytes, so data has 3 characters, the NUL is found
        // at 2 and the text is "ab". Stored without it, 4 bytes, no NUL is found and all of data
        // is taken.
        const std::size_t end = data.find(L'\0');
        text = end == std::wstring::npos ? data : data.substr(0, end);
        return RegResult::Found;
    }
}

RegResult WriteValue(const KeyHandle& handle, const std::wstring& name, const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);   // the terminator included
    // The system takes the length as a DWORD, so this must come before the cast below, which would
    // cut a larger size short. "abc" counts (3 + 1) * 2 = 8 bytes.
    if (bytes > MAXDWORD) return Fail("the text for " + ValueName(name) + " is too long");
    const LONG status = RegSetValueExW(handle.key, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(bytes));
    if (status != ERROR_SUCCESS)
        return Fail("cannot write " + ValueName(name) + " of " + KeyName(handle.path) + ": " + SystemMessage(status));
    return RegResult::Found;
}

// The key for reading and writing in one open, created when missing as its defaults would create
// it anyway. Where the user may not write, it is opened for reading, and createStatus says why;
// that is reported only when a value then needs creating.
RegResult OpenForDefaults(const std::wstring& path, UserKey& key, LONG& createStatus) {
    key.Reset();
    HKEY opened = nullptr;
    createStatus = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &opened, nullptr);
    // May still end in Found, Absent or Failed. After Absent key stays empty, and createStatus is
    // then sure to hold an error.
    if (createStatus != ERROR_SUCCESS) return OpenWith(path, key, false);
    try {
        key.Reset(new KeyHandle{opened, path});
    } catch (...) {
        RegCloseKey(opened);
        return Fail("registry: out of memory");
    }
    return RegResult::Found;
}

}  // namespace

RegResult ReadTextValue(const UserKey& key, const std::wstring& name, std::wstring& text) {
    const KeyHandle* handle = HandleOf(key);
    return handle == nullptr ? RegResult::Failed : ReadValue(*handle, name, text);
}

RegResult WriteTextValue(const UserKey& key, const std::wstring& name, const std::wstring& text) {
    const KeyHandle* handle = HandleOf(key);
    return handle == nullptr ? RegResult::Failed : WriteValue(*handle, name, text);
}

RegResult ReadTextValuesWithDefaults(const std::wstring& path, std::vector<TextValueRead>& values) {
    for (TextValueRead& v : values) {
        v.result = RegResult::Failed;
        v.text = v.defaultText;
    }
    UserKey key;
    LONG createStatus = ERROR_SUCCESS;
    const RegResult opened = OpenForDefaults(path, key, createStatus);
    // Absent goes on from here: it means that the key is missing and could not be created, and
    // each value below then counts as absent.
    if (opened == RegResult::Failed) return opened;
    const KeyHandle* handle = static_cast<const KeyHandle*>(key.Handle());
    bool absent = false;
    for (TextValueRead& v : values) {
        v.result = handle != nullptr ? ReadValue(*handle, v.name, v.text) : RegResult::Absent;
        if (v.result != RegResult::Found) v.text = v.defaultText;
        absent = absent || v.result == RegResult::Absent;
    }
    if (!absent) return RegResult::Found;
    // Also guards the loop below: handle is null only when creating the key failed, and that case
    // returns here before handle is used.
    if (createStatus != ERROR_SUCCESS) return Fail("cannot create " + KeyName(path) + ": " + SystemMessage(createStatus));
    // The registry has no batch: each default is its own write.
    RegResult result = RegResult::Found;
    // A failed write does not end the loop, so the remaining defaults are still stored, but the
    // call as a whole reports Failed. A value whose default was written keeps the result Absent.
    for (const TextValueRead& v : values) {
        if (v.result == RegResult::Absent && WriteValue(*handle, v.name, v.defaultText) != RegResult::Found)
            result = RegResult::Failed;
    }
    return result;
}

// The registry has no batch: each value is its own write.
RegResult WriteTextValues(const UserKey& key, const std::vector<TextValue>& values) {
    // Stops at the first failure and undoes nothing: if the second of three values fails, the
    // first stays stored and the third is not tried. An empty list gives Found without a look at
    // the key.
    for (const TextValue& v : values) {
        const RegResult r = WriteTextValue(key, v.name, v.text);
        if (r != RegResult::Found) return r;
    }
    return RegResult::Found;
}

std::string RegistryLastError() { return gLastError; }

}  // namespace platform
