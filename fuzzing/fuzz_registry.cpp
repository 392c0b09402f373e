// The .reg file behind HKEY_CURRENT_USER, through the registry's public calls on a temporary
// file holding the input: reads never crash; a value written reads back equal and leaves every
// other value as it read before; a rewrite keeps every line of the file that it did not change
// (damaged ones included), leaves no temporary file, and at most one copy of a damaged file,
// holding the file as it was.
#include "fuzzing/fuzz_check.h"
#include "fuzzing/fuzz_support.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "platform/system/system.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::RegResult;

constexpr std::size_t kMaxProbedKeys = 6;
constexpr std::size_t kMaxProbedNames = 8;
const char* const kFileName = "HKCU.reg";

// ---- the scratch folder, one per process ----

const fs::path& Folder() { return fuzz::ScratchFolder("registry"); }

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    fuzz::Check(static_cast<bool>(out), "cannot write the scratch registry file");
}

// ---- what to probe: key paths and value names as the input spells them, found naively ----

std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct Probes {
    std::vector<std::wstring> keys;
    std::vector<std::wstring> names;
};

void AddOnce(std::vector<std::wstring>& list, const std::wstring& item, std::size_t cap) {
    if (list.size() >= cap) return;
    for (const std::wstring& known : list) {
        if (known == item) return;
    }
    list.push_back(item);
}

std::wstring QuotedName(const std::string& line) {
    std::string name;
    for (std::size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        name += line[i];
    }
    return platform::FromUtf8(name);
}

Probes FindProbes(const std::string& input) {
    static const std::string kRoot = "[HKEY_CURRENT_USER";
    Probes p;
    for (const std::string& raw : Lines(input)) {
        const std::string line = Trim(raw);
        if (line.compare(0, kRoot.size(), kRoot) == 0) {
            const std::size_t close = line.find(']');
            std::string path = line.substr(kRoot.size(), close == std::string::npos ? std::string::npos : close - kRoot.size());
            if (!path.empty() && path[0] == '\\') path.erase(0, 1);
            AddOnce(p.keys, platform::FromUtf8(path), kMaxProbedKeys);
        } else if (!line.empty() && line[0] == '"') {
            AddOnce(p.names, QuotedName(line), kMaxProbedNames);
        } else if (!line.empty() && line[0] == '@') {
            AddOnce(p.names, L"", kMaxProbedNames);
        }
    }
    AddOnce(p.keys, L"SOFTWARE\\Fuzz", kMaxProbedKeys + 1);
    return p;
}

// ---- reads ----

struct Read {
    RegResult result = RegResult::Absent;
    std::wstring text;
    bool operator==(const Read& o) const { return result == o.result && (result != RegResult::Found || text == o.text); }
};

std::wstring Fold(std::wstring s) {
    for (wchar_t& c : s) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return s;
}

using ReadMap = std::map<std::pair<std::wstring, std::wstring>, Read>;   // (key, name), folded

Read ReadValue(const std::wstring& keyPath, const std::wstring& name) {
    Read r;
    platform::UserKey key;
    r.result = platform::OpenUserKey(keyPath, key);
    if (r.result == RegResult::Found) r.result = platform::ReadTextValue(key, name, r.text);
    return r;
}

ReadMap ReadAll(const Probes& p) {
    ReadMap reads;
    for (const std::wstring& key : p.keys) {
        for (const std::wstring& name : p.names) reads[{Fold(key), Fold(name)}] = ReadValue(key, name);
    }
    return reads;
}

std::string Describe(const std::wstring& key, const std::wstring& name) {
    return "value \"" + platform::ToUtf8(name) + "\" of key \"" + platform::ToUtf8(key) + "\"";
}

// ---- the properties of a rewrite ----

bool IsBlank(const std::string& line) { return Trim(line).empty(); }

// The lines after the header, blank ones aside (the writer spaces sections its own way), must
// all stand in the new file in the same order: nothing dropped, moved or changed.
void CheckLinesKept(const std::string& before, const std::string& after) {
    const std::vector<std::string> old = Lines(before.compare(0, 3, "\xEF\xBB\xBF") == 0 ? before.substr(3) : before);
    const std::vector<std::string> now = Lines(after);
    std::size_t i = 0;
    while (i < old.size() && IsBlank(old[i])) ++i;
    ++i;   // the header, written in its own spelling
    std::size_t j = 0;
    for (; i < old.size(); ++i) {
        if (IsBlank(old[i])) continue;
        while (j < now.size() && now[j] != old[i]) ++j;
        fuzz::Check(j < now.size(), "line " + std::to_string(i + 1) + " of the file was lost by a rewrite: " + old[i]);
        ++j;
    }
}

bool IsDamagedCopy(const std::string& name) {
    const std::string prefix = std::string(kFileName) + ".damaged-";
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// Only the file, its lock and one copy of the file as it was may be left in the folder.
void CheckFolder(const std::string& original) {
    int copies = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name == kFileName || name == std::string(kFileName) + ".lock") continue;
        fuzz::Check(IsDamagedCopy(name), "a file left beside the registry: " + name);
        fuzz::Check(fuzz::ReadWholeFile(entry.path()) == original, name + " does not hold the file as it was");
        ++copies;
    }
    fuzz::Check(copies <= 1, "more than one copy of the damaged file: " + std::to_string(copies));
}

// Every value probed reads as before, except the ones just written.
void CheckOthersUnchanged(const Probes& p, const ReadMap& before, const std::wstring& key,
                          const std::vector<std::wstring>& written) {
    const ReadMap after = ReadAll(p);
    for (const auto& [where, read] : before) {
        if (where.first == Fold(key)) {
            bool isWritten = false;
            for (const std::wstring& name : written) isWritten = isWritten || where.second == Fold(name);
            if (isWritten) continue;
        }
        fuzz::Check(after.at(where) == read, Describe(where.first, where.second) + " changed by a write of another value");
    }
}


bool NameInInput(const std::string& input, const std::string& name) {
    std::string folded = input;
    for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded.find(name) != std::string::npos;
}

// A value of a name the file does not hold: no line of the file may change.
void WriteNewValue(const std::string& input, const Probes& p, const ReadMap& before, const fs::path& file) {
    const std::wstring key = p.keys.front();
    const std::wstring name = L"FUZZ WRITTEN VALUE";
    const std::wstring text = fuzz::ValueTextFor(input);
    platform::UserKey handle;
    if (platform::CreateUserKey(key, handle) != RegResult::Found) return;
    if (platform::WriteTextValue(handle, name, text) != RegResult::Found) return;
    fuzz::Check(ReadValue(key, name) == Read{RegResult::Found, text}, "a written " + Describe(key, name) + " reads back otherwise");
    if (!NameInInput(input, "FUZZ WRITTEN VALUE")) CheckLinesKept(input, fuzz::ReadWholeFile(file));
    CheckOthersUnchanged(p, before, key, {name});
    CheckFolder(input);
}

// A batch over a name the file holds (even a damaged one) and one more.
void OverwriteValue(const std::string& input, const Probes& p, const ReadMap& before) {
    for (const auto& [where, read] : before) {
        if (read.result == RegResult::Absent) continue;
        std::wstring key, name;
        for (const std::wstring& k : p.keys) if (Fold(k) == where.first) key = k;
        for (const std::wstring& n : p.names) if (Fold(n) == where.second) name = n;
        platform::UserKey handle;
        if (platform::OpenUserKey(key, handle) != RegResult::Found) return;
        const std::vector<platform::TextValue> values = {{name, fuzz::ValueTextFor(input + "x")}, {L"Fuzz batch", L"second"}};
        if (platform::WriteTextValues(handle, values) != RegResult::Found) return;
        for (const platform::TextValue& v : values)
            fuzz::Check(ReadValue(key, v.name) == Read{RegResult::Found, v.text}, "a rewritten " + Describe(key, v.name) + " reads back otherwise");
        CheckOthersUnchanged(p, before, key, {name, L"Fuzz batch"});
        CheckFolder(input);
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::EmptyFolder(Folder());
    const fs::path file = Folder() / kFileName;
    WriteFile(file, input);
    platform::UseRegistryFile(file.string());
    const Probes probes = FindProbes(input);
    const ReadMap before = ReadAll(probes);
    fuzz::Check(fuzz::ReadWholeFile(file) == input, "a read changed the file");
    WriteNewValue(input, probes, before, file);
    // The batch goes on from what the first write left, as a second save in one run would.
    OverwriteValue(input, probes, ReadAll(probes));
    return 0;
}
