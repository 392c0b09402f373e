// HKEY_CURRENT_USER text values as the plug-in sees them: the small subset of the registry it uses.
#pragma once

#include <string>
#include <vector>

#if defined(_WIN32)
// Linked statically into the plug-in on Windows: nothing to export or import.
#  define QEV_REGISTRY_API
#else
#  define QEV_REGISTRY_API __attribute__((visibility("default")))
#endif

namespace platform {

// Found also stands for "done" after a successful create or write.
enum class RegResult { Found, Absent, Failed };

// An open key under HKEY_CURRENT_USER; closed by its destructor. Move-only.
class QEV_REGISTRY_API UserKey {
public:
    UserKey() = default;
    ~UserKey();
    UserKey(UserKey&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    UserKey& operator=(UserKey&& other) noexcept {
        if (this != &other) {
            Reset(other.handle_);
            other.handle_ = nullptr;
        }
        return *this;
    }
    UserKey(const UserKey&) = delete;
    UserKey& operator=(const UserKey&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }
    void Reset(void* handle = nullptr);

private:
    void* handle_ = nullptr;
};

// Key paths are relative to HKEY_CURRENT_USER, components separated by '\', compared ignoring
// case; the empty path is HKEY_CURRENT_USER itself.

// Opens an existing key for reading: Absent when it does not exist.
QEV_REGISTRY_API RegResult OpenUserKey(const std::wstring& path, UserKey& key);
// Opens a key for writing, creating it and its parents when needed.
QEV_REGISTRY_API RegResult CreateUserKey(const std::wstring& path, UserKey& key);
// Reads a value whole, whatever its length. Text values come back as stored; other types as
// their data read as a NUL-terminated UTF-16 string, as a raw query of the data would give.
// The empty name is the key's default value.
QEV_REGISTRY_API RegResult ReadTextValue(const UserKey& key, const std::wstring& name, std::wstring& text);
// Sets a text value (REG_SZ), replacing any value of that name and type.
QEV_REGISTRY_API RegResult WriteTextValue(const UserKey& key, const std::wstring& name, const std::wstring& text);
// One value of a batch write.
struct TextValue {
    std::wstring name;
    std::wstring text;
};
// Sets several text values of one key as one save: off Windows under one lock and one rename, so
// the file holds all of them or none; on Windows each is its own write, as the registry is.
QEV_REGISTRY_API RegResult WriteTextValues(const UserKey& key, const std::vector<TextValue>& values);
// One value of a key read with the text it is created with when it does not exist.
struct TextValueRead {
    std::wstring name;
    std::wstring defaultText;
    // Out: Found, text as stored. Absent, there was none: text is the default, created (or, when
    // creating failed, used for now). Failed, it cannot be read (its line damaged, a store that
    // cannot be read): text is the default for now, and nothing is written over it.
    RegResult result = RegResult::Failed;
    std::wstring text;
};
// Reads every value of the list from one key with the key opened once, then creates the values
// that do not exist (and the key, when needed) with their defaults in one save. A value another
// process created meanwhile is taken as it stands. Found when every value was read or created;
// Failed when the store could not be read or the defaults not written (each value still comes
// back with a text). This is how a settings key is loaded: one open per load, whatever the count.
QEV_REGISTRY_API RegResult ReadTextValuesWithDefaults(const std::wstring& path, std::vector<TextValueRead>& values);
// Message of the last Failed result in this process (UTF-8), or of the damaged lines met by a later
// call that still succeeded (one a line); empty when there was none.
QEV_REGISTRY_API std::string RegistryLastError();

}  // namespace platform
