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
// Message of the last Failed result in this process (UTF-8), or of the damaged lines met by a later
// call that still succeeded (one a line); empty when there was none.
QEV_REGISTRY_API std::string RegistryLastError();

}  // namespace platform
