// HKEY_CURRENT_USER off Windows: the registry interface over the .reg text format and its locked file store.
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

#include "platform/registry/reg_store_posix.h"
#include "platform/registry/reg_text.h"
#include "platform/system/system.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

using regtext::Document;
using regtext::Entry;

// Only the path is kept, not a parsed document, so each read or write looks the key up again in
// the file's content at that moment.
struct KeyHandle {
    std::string path;  // below HKEY_CURRENT_USER, UTF-8, "" for the root
};

// One registry per process: the file in use and the last report are shared by all threads.
std::mutex gMutex;
// Changed and read only while gMutex is held.
unsigned long gKeyOpens = 0;

// Call with gMutex held, since a refusal goes into the shared last report. path receives the UTF-8
// form even when the check fails, so callers must return on false and not use it.
bool NormalizePath(const std::wstring& wide, std::string& path) {
    path = ToUtf8(wide);
    const bool ok = regtext::IsValidKeyPath(path);
    if (!ok) regstore::Fail("invalid key path \"" + path + "\": empty key names and control characters are not allowed");
    return ok;
}

bool CheckValueName(const std::string& name) {
    if (regtext::IsValidValueName(name)) return true;
    regstore::Fail("invalid value name \"" + name + "\": control characters cannot be stored");
    return false;
}

// Gives null, with the failure already reported, for a key that was never opened or whose last
// open failed; callers then just return Failed. Needs gMutex held because of that report.
const KeyHandle* HandleOf(const UserKey& key) {
    const KeyHandle* handle = static_cast<const KeyHandle*>(key.Handle());
    if (!handle) regstore::Fail("the registry key is not open");
    return handle;
}

// Runs a whole registry operation under gMutex and turns an exception into a reported Failed. The
// mutex is not recursive, so body must not call a public function of the registry that locks it
// again, such as ReadTextValue or RegistryLastError.
template <typename F>
RegResult Guarded(F body) {
    std::lock_guard<std::mutex> guard(gMutex);
    try {
        return body();
    } catch (...) {
        regstore::Fail("registry: out of memory");
        return RegResult::Failed;
    }
}

// The values of one key in UTF-8, checked before anything is written.
bool Utf8Values(const std::vector<TextValue>& values, std::vector<std::pair<std::string, std::string>>& out) {
    // Stops at the first bad name and leaves out partly filled, so the caller must drop it on
    // false.
    for (const TextValue& v : values) {
        out.emplace_back(ToUtf8(v.name), ToUtf8(v.text));
        if (!CheckValueName(out.back().first)) return false;
    }
    return true;
}

}  // namespace

UserKey::~UserKey() { Reset(); }

// Takes ownership of handle after freeing the old one; deleting a null handle_ does nothing. The
// handle already held must not be passed in, as it would be kept after being freed.
void UserKey::Reset(void* handle) {
    delete static_cast<KeyHandle*>(handle_);
    handle_ = handle;
}

RegResult OpenUserKey(const std::wstring& path, UserKey& key) {
    return Guarded([&] {
        ++gKeyOpens;
        // The old key is let go before anything can fail, so after any result but Found the key is
        // closed and never still points at the earlier path.
        key.Reset();
        std::string normal;
        if (!NormalizePath(path, normal)) return RegResult::Failed;
        const Document* doc = nullptr;
        const RegResult loaded = regstore::Load(doc);
        if (loaded != RegResult::Found) return loaded;
        if (!regtext::KeyExists(*doc, normal)) return RegResult::Absent;
        key.Reset(new KeyHandle{normal});
        return RegResult::Found;
    });
}

RegResult CreateUserKey(const std::wstring& path, UserKey& key) {
    return Guarded([&] {
        ++gKeyOpens;
        key.Reset();
        std::string normal;
        if (!NormalizePath(path, normal)) return RegResult::Failed;
        // The handle is made only once the change has succeeded, so a key whose creation failed
        // stays closed.
        const RegResult result = regstore::Change([&](Document& doc) { return regtext::AddKey(doc, normal); });
        if (result == RegResult::Found) key.Reset(new KeyHandle{normal});
        return result;
    });
}

namespace {

// One value as the document holds it: Found with its text, Absent, or Failed for a damaged line.
RegResult ValueOf(const Document& doc, const std::string& path, const std::string& name, std::wstring& text) {
    // text is set only for Found. ReadTextValuesWithDefaults relies on this: the default it put
    // there beforehand survives Absent and Failed.
    const Entry* entry = regtext::FindValue(doc, path, name);
    if (!entry) return RegResult::Absent;
    // A damage of 0 or more is an index into doc.damaged, so 0 already means a damaged line and
    // only a negative number a sound one.
    if (entry->damage >= 0) {
        // The load reported every damaged line; this read fails for its own.
        regstore::Fail(regstore::DamageMessage(doc.damaged[static_cast<std::size_t>(entry->damage)]));
        return RegResult::Failed;
    }
    text = regtext::TextOfValue(*entry);
    return RegResult::Found;
}

// The defaults of the values still absent, in one change; a value that turned up meanwhile (or
// whose line is damaged now) is left as it stands.
RegResult CreateAbsentValues(const std::string& path, std::vector<TextValueRead>& values) {
    // Converted once, before the change starts; names[i] belongs to values[i], so the two must
    // keep the same order.
    std::vector<std::string> names;
    for (const TextValueRead& v : values) names.push_back(ToUtf8(v.name));
    return regstore::Change([&](Document& doc) {
        bool changed = regtext::AddKey(doc, path);
        for (std::size_t i = 0; i < values.size(); ++i) {
            TextValueRead& v = values[i];
            if (v.result != RegResult::Absent) continue;
            std::wstring now;
            // Looked up again in the document handed to the change, as another process may have
            // stored the value since the first read. If "A" was absent then and holds "5" now, the
            // caller gets Found and "5", and the default is not written.
            const RegResult there = ValueOf(doc, path, names[i], now);
            if (there == RegResult::Absent) {
                // SetTextValue stands before the || on purpose: with changed first, a true from
                // AddKey would skip the call and the default would not be stored. The result stays
                // Absent, which tells the caller that the text is the default.
                changed = regtext::SetTextValue(doc, path, names[i], ToUtf8(v.defaultText)) || changed;
            } else {
                v.result = there;
                if (there == RegResult::Found) v.text = now;
            }
        }
        return changed;
    });
}

}  // namespace

RegResult ReadTextValuesWithDefaults(const std::wstring& path, std::vector<TextValueRead>& values) {
    return Guarded([&] {
        ++gKeyOpens;
        // Set before the first possible return, so that a caller who ignores the result still has
        // a usable text in every value.
        for (TextValueRead& v : values) {
            v.result = RegResult::Failed;
            v.text = v.defaultText;
        }
        std::string normal;
        if (!NormalizePath(path, normal)) return RegResult::Failed;
        // All names are checked before the file is loaded, so one bad name fails the whole call
        // and no default is created.
        for (const TextValueRead& v : values)
            if (!CheckValueName(ToUtf8(v.name))) return RegResult::Failed;
        const Document* doc = nullptr;
        const RegResult loaded = regstore::Load(doc);
        if (loaded != RegResult::Found) return loaded;
        bool absent = false;
        for (TextValueRead& v : values) {
            v.result = ValueOf(*doc, normal, ToUtf8(v.name), v.text);
            absent = absent || v.result == RegResult::Absent;
        }
        // With no value absent, or an empty list, nothing is written and the key is not created.
        return absent ? CreateAbsentValues(normal, values) : RegResult::Found;
    });
}

unsigned long RegistryKeyOpens() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gKeyOpens;
}

RegResult ReadTextValue(const UserKey& key, const std::wstring& name, std::wstring& text) {
    return Guarded([&] {
        const KeyHandle* handle = HandleOf(key);
        if (!handle) return RegResult::Failed;
        const Document* doc = nullptr;
        const RegResult loaded = regstore::Load(doc);
        if (loaded != RegResult::Found) return loaded;
        return ValueOf(*doc, handle->path, ToUtf8(name), text);
    });
}

RegResult WriteTextValue(const UserKey& key, const std::wstring& name, const std::wstring& text) {
    // Takes no lock of its own; WriteTextValues does, and locking gMutex twice in one thread would
    // hang.
    return WriteTextValues(key, {TextValue{name, text}});
}

RegResult WriteTextValues(const UserKey& key, const std::vector<TextValue>& values) {
    return Guarded([&] {
        const KeyHandle* handle = HandleOf(key);
        if (!handle) return RegResult::Failed;
        std::vector<std::pair<std::string, std::string>> utf8;
        if (!Utf8Values(values, utf8)) return RegResult::Failed;
        // All values go into one change in the order given. As in CreateAbsentValues, the call
        // precedes || so that each value is set even after changed is true.
        return regstore::Change([&](Document& doc) {
            bool changed = false;
            for (const auto& [name, text] : utf8) changed = regtext::SetTextValue(doc, handle->path, name, text) || changed;
            return changed;
        });
    });
}

std::string RegistryLastError() {
    std::lock_guard<std::mutex> guard(gMutex);
    return regstore::LastError();
}

void UseRegistryFile(const std::string& path) {
    // The lock keeps the file from being switched in the middle of another thread's operation.
    // Keys opened earlier hold only a path, so they refer to that path in the new file from then
    // on.
    std::lock_guard<std::mutex> guard(gMutex);
    regstore::UseFile(path);
}

std::string RegistryFilePath() {
    std::lock_guard<std::mutex> guard(gMutex);
    return regstore::FilePath();
}

std::string RegistryFileRole(const std::string& path) {
    std::lock_guard<std::mutex> guard(gMutex);
    return regstore::RoleOf(path);
}

}  // namespace platform
