// HKEY_CURRENT_USER off Windows: one UTF-8 file in the .reg export format, rewritten atomically.
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "platform/system/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {
namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kRoot[] = "HKEY_CURRENT_USER";

struct KeyHandle {
    std::string path;  // below HKEY_CURRENT_USER, UTF-8, "" for the root
};

enum class ValueKind { Text, Binary };

// One line group of a key section: a value (possibly over continuation lines) or a comment.
struct Entry {
    bool comment = false;
    std::string name;                  // unescaped; "" is the default value (@)
    ValueKind kind = ValueKind::Text;
    std::string text;                  // Text: unescaped UTF-8
    std::vector<unsigned char> bytes;  // Binary: dword:, hex:, hex(n): data
    std::vector<std::string> lines;    // source lines, written back verbatim while unchanged
};

struct Section {
    std::string keyLine;  // verbatim "[...]" line
    bool currentUser = false;
    std::string path;     // below the root when currentUser
    std::vector<Entry> entries;
};

struct Document {
    std::vector<std::string> leading;  // comment lines between the header and the first key
    std::vector<Section> sections;
    bool crlf = false;
};

struct ParseError {
    int line = 0;
    std::string what;
};

std::mutex gMutex;
std::string gFile;
std::string gLastError;
std::string gLastPrinted;

// Registry names compare ignoring case; only ASCII letters fold, which covers every name in use.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsUnder(const std::string& path, const std::string& ancestor) {
    if (ancestor.empty()) return true;
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           SameName(path.substr(0, ancestor.size()), ancestor);
}

void Fail(const std::string& message) {
    gLastError = message;
    if (message != gLastPrinted) {
        std::fprintf(stderr, "qev registry: %s\n", message.c_str());
        gLastPrinted = message;
    }
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool HasControl(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- file path ----

std::string DefaultFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
            base = pw->pw_dir;
        } else {
            return {};
        }
        base += "/.config";
    }
    return base + "/qev/HKCU.reg";
}

std::string CurrentFile() {
    if (gFile.empty()) gFile = DefaultFile();
    return gFile;
}

// ---- parsing ----

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(const std::string& s, std::size_t& pos, std::string& out, std::string& what) {
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '"') { ++pos; return true; }
        if (c == '\\') {
            if (pos + 1 >= s.size() || (s[pos + 1] != '\\' && s[pos + 1] != '"')) {
                what = "unknown escape in a quoted text (only \\\\ and \\\" are allowed)";
                return false;
            }
            out += s[++pos];
        } else {
            out += c;
        }
    }
    what = "missing closing quote";
    return false;
}

bool ParseHexBytes(const std::string& list, std::vector<unsigned char>& bytes, std::string& what) {
    bytes.clear();
    const std::string all = Trim(list);
    if (all.empty()) return true;
    std::size_t pos = 0;
    while (true) {
        while (pos < all.size() && (all[pos] == ' ' || all[pos] == '\t')) ++pos;
        if (pos + 1 >= all.size() || HexDigit(all[pos]) < 0 || HexDigit(all[pos + 1]) < 0) {
            what = "expected two hexadecimal digits per byte";
            return false;
        }
        bytes.push_back(static_cast<unsigned char>(HexDigit(all[pos]) * 16 + HexDigit(all[pos + 1])));
        pos += 2;
        while (pos < all.size() && (all[pos] == ' ' || all[pos] == '\t')) ++pos;
        if (pos == all.size()) return true;
        if (all[pos] != ',') {
            what = "expected ',' between bytes";
            return false;
        }
        ++pos;
    }
}

// Parses the data after '='; binary data may continue over lines ending in '\'.
bool ParseData(const std::vector<std::string>& lines, std::size_t& index, const std::string& data,
               Entry& entry, ParseError& error) {
    if (!data.empty() && data[0] == '"') {
        std::size_t pos = 0;
        if (!ParseQuoted(data, pos, entry.text, error.what)) return false;
        if (pos != data.size()) {
            error.what = "unexpected text after the closing quote";
            return false;
        }
        entry.kind = ValueKind::Text;
        return true;
    }
    entry.kind = ValueKind::Binary;
    if (data.compare(0, 6, "dword:") == 0) {
        const std::string digits = data.substr(6);
        if (digits.size() != 8) {
            error.what = "a dword needs exactly 8 hexadecimal digits";
            return false;
        }
        std::uint32_t v = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) {
                error.what = "a dword needs exactly 8 hexadecimal digits";
                return false;
            }
            v = v * 16u + static_cast<std::uint32_t>(d);
        }
        for (int k = 0; k < 4; ++k) entry.bytes.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
        return true;
    }
    std::size_t colon = std::string::npos;
    if (data.compare(0, 4, "hex:") == 0) {
        colon = 3;
    } else if (data.compare(0, 4, "hex(") == 0) {
        std::size_t close = data.find("):", 4);
        bool digits = close != std::string::npos && close > 4;
        for (std::size_t k = 4; digits && k < close; ++k) digits = HexDigit(data[k]) >= 0;
        if (digits) colon = close + 1;
    }
    if (colon == std::string::npos) {
        error.what = "unrecognised value data (expected \"text\", dword:, hex: or hex(n):)";
        return false;
    }
    std::string list = data.substr(colon + 1);
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        if (index + 1 >= lines.size()) {
            error.what = "continued value data ends with the file";
            return false;
        }
        ++index;
        entry.lines.push_back(lines[index]);
        list += Trim(lines[index]);
    }
    if (!ParseHexBytes(list, entry.bytes, error.what)) {
        error.line = static_cast<int>(index) + 1;
        return false;
    }
    return true;
}

bool ParseValue(const std::vector<std::string>& lines, std::size_t& index, const std::string& line,
                Entry& entry, ParseError& error) {
    std::size_t pos = 0;
    if (line[0] == '@') {
        pos = 1;
    } else if (!ParseQuoted(line, pos, entry.name, error.what)) {
        return false;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
        error.what = "expected '=' after the value name";
        return false;
    }
    ++pos;
    const std::string data = Trim(line.substr(pos));
    if (data == "-") {
        error.what = "value deletions (=-) do not belong in a stored registry";
        return false;
    }
    entry.lines.push_back(lines[index]);
    return ParseData(lines, index, data, entry, error);
}

bool ParseKeyLine(const std::string& line, Section& section, std::string& what) {
    if (line.back() != ']') {
        what = "a key line must end with ']'";
        return false;
    }
    const std::string inner = line.substr(1, line.size() - 2);
    if (inner.empty() || inner[0] == '-') {
        what = inner.empty() ? "empty key name" : "key deletions ([-...]) do not belong in a stored registry";
        return false;
    }
    section.keyLine = line;
    const std::size_t slash = inner.find('\\');
    const std::string root = inner.substr(0, slash);
    section.currentUser = SameName(root, kRoot);
    if (section.currentUser && slash != std::string::npos) {
        section.path = inner.substr(slash + 1);
        if (section.path.empty() || section.path.front() == '\\' || section.path.back() == '\\' ||
            section.path.find("\\\\") != std::string::npos) {
            what = "empty key name inside the key path";
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitLines(const std::string& content, bool& crlf) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    crlf = false;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (lines.empty()) crlf = true;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool Parse(const std::string& raw, Document& doc, ParseError& error) {
    if (raw.size() >= 2 && ((raw[0] == '\xFF' && raw[1] == '\xFE') || (raw[0] == '\xFE' && raw[1] == '\xFF'))) {
        error = {1, "the file is UTF-16; it must be saved as UTF-8"};
        return false;
    }
    const std::string content = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw;
    const std::vector<std::string> lines = SplitLines(content, doc.crlf);
    bool header = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        error.line = static_cast<int>(i) + 1;
        if (line.empty()) continue;
        if (!header) {
            if (line != kHeader) {
                error.what = std::string("expected the first line \"") + kHeader + "\"";
                return false;
            }
            header = true;
            continue;
        }
        if (line[0] == ';') {
            Entry comment;
            comment.comment = true;
            comment.lines.push_back(lines[i]);
            if (doc.sections.empty()) doc.leading.push_back(lines[i]);
            else doc.sections.back().entries.push_back(comment);
        } else if (line[0] == '[') {
            Section section;
            if (!ParseKeyLine(line, section, error.what)) return false;
            doc.sections.push_back(section);
        } else if (line[0] == '"' || line[0] == '@') {
            if (doc.sections.empty()) {
                error.what = "a value before the first key";
                return false;
            }
            Entry entry;
            if (!ParseValue(lines, i, line, entry, error)) return false;
            doc.sections.back().entries.push_back(entry);
        } else {
            error.what = "unrecognised line (expected [key], \"name\"=data, @=data or ; comment)";
            return false;
        }
    }
    return true;
}

// ---- writing ----

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string NameText(const Entry& entry) { return entry.name.empty() ? "@" : "\"" + Escape(entry.name) + "\""; }

void AppendUtf16(std::vector<unsigned char>& out, std::uint32_t unit) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
}

// Text with line breaks or other control characters cannot stand between quotes; it is stored as
// hex(1):, the same REG_SZ data in UTF-16, so nothing of it is lost.
std::string ValueLine(const Entry& entry) {
    if (!HasControl(entry.text)) return NameText(entry) + "=\"" + Escape(entry.text) + "\"";
    std::vector<unsigned char> bytes;
    for (wchar_t w : FromUtf8(entry.text)) {
        std::uint32_t c = static_cast<std::uint32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            AppendUtf16(bytes, 0xD800 + (c >> 10));
            AppendUtf16(bytes, 0xDC00 + (c & 0x3FF));
        } else {
            AppendUtf16(bytes, c);
        }
    }
    AppendUtf16(bytes, 0);
    std::string line = NameText(entry) + "=hex(1):";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) line += ',';
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 0xF];
    }
    return line;
}

std::string Serialize(const Document& doc) {
    const char* eol = doc.crlf ? "\r\n" : "\n";
    std::string out = std::string(kHeader) + eol + eol;
    for (const std::string& line : doc.leading) out += line + eol;
    if (!doc.leading.empty()) out += eol;
    for (const Section& section : doc.sections) {
        out += section.keyLine + eol;
        for (const Entry& entry : section.entries) {
            if (entry.lines.empty()) out += ValueLine(entry) + eol;
            for (const std::string& line : entry.lines) out += line + eol;
        }
        out += eol;
    }
    return out;
}

// ---- file access ----

RegResult ReadWhole(const std::string& path, std::string& content) {
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return RegResult::Absent;
        Fail(path + ": cannot open: " + std::strerror(errno));
        return RegResult::Failed;
    }
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail(path + ": cannot read: " + std::strerror(errno));
            close(fd);
            return RegResult::Failed;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return RegResult::Found;
}

// Loads the document; a missing file is an empty registry. A damaged one fails with its line.
RegResult Load(const std::string& path, Document& doc) {
    if (path.empty()) {
        Fail("no registry file: neither XDG_CONFIG_HOME nor a home folder is known");
        return RegResult::Failed;
    }
    std::string content;
    const RegResult read = ReadWhole(path, content);
    if (read == RegResult::Failed) return read;
    ParseError error;
    if (!Parse(content, doc, error)) {
        Fail(path + ": line " + std::to_string(error.line) + ": " + error.what +
             "; the file is left as it is (reads fail, writes are refused) until that line is fixed");
        return RegResult::Failed;
    }
    gLastPrinted.clear();
    return RegResult::Found;
}

bool MakeFolders(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = file.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!MakeFolders(folder)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary file beside the target, flushed, then renamed over it: readers see old or new, whole.
bool ReplaceFile(const std::string& path, const std::string& data) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        Fail(path + ": cannot create a temporary file: " + std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) (void)fchmod(fd, st.st_mode & 07777);
    const bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !ok || rename(temp.c_str(), path.c_str()) != 0) {
        Fail(path + ": cannot write: " + std::strerror(ok ? errno : saved));
        unlink(temp.c_str());
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

// Read-modify-write under an exclusive lock on FILE.lock, so concurrent writers never lose a value.
// change returns false when the document needs no rewrite.
RegResult Transact(const std::function<bool(Document&)>& change) {
    const std::string path = CurrentFile();
    if (path.empty()) {
        Fail("no registry file: neither XDG_CONFIG_HOME nor a home folder is known");
        return RegResult::Failed;
    }
    if (!MakeFolders(path)) {
        Fail(path + ": cannot create its folder: " + std::strerror(errno));
        return RegResult::Failed;
    }
    const std::string lockPath = path + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        Fail(lockPath + ": cannot open the lock file: " + std::strerror(errno));
        return RegResult::Failed;
    }
    int locked;
    while ((locked = flock(lock, LOCK_EX)) != 0 && errno == EINTR) {
    }
    RegResult result = RegResult::Failed;
    if (locked != 0) {
        Fail(lockPath + ": cannot lock: " + std::strerror(errno));
    } else {
        Document doc;
        result = Load(path, doc);
        if (result == RegResult::Absent) result = RegResult::Found;
        if (result == RegResult::Found && change(doc) && !ReplaceFile(path, Serialize(doc)))
            result = RegResult::Failed;
    }
    close(lock);  // releases the lock
    return result;
}

// ---- keys and values ----

bool KeyExists(const Document& doc, const std::string& path) {
    if (path.empty()) return true;
    for (const Section& s : doc.sections)
        if (s.currentUser && (SameName(s.path, path) || IsUnder(s.path, path))) return true;
    return false;
}

// The last occurrence wins, as when a .reg file is imported.
const Entry* FindValue(const Document& doc, const std::string& path, const std::string& name) {
    const Entry* found = nullptr;
    for (const Section& s : doc.sections) {
        if (!s.currentUser || !SameName(s.path, path)) continue;
        for (const Entry& e : s.entries)
            if (!e.comment && SameName(e.name, name)) found = &e;
    }
    return found;
}

Section* FindLastSection(Document& doc, const std::string& path) {
    Section* found = nullptr;
    for (Section& s : doc.sections)
        if (s.currentUser && SameName(s.path, path)) found = &s;
    return found;
}

Section& AddSection(Document& doc, const std::string& path) {
    Section s;
    s.currentUser = true;
    s.path = path;
    s.keyLine = "[" + std::string(kRoot) + (path.empty() ? "" : "\\" + path) + "]";
    doc.sections.push_back(s);
    return doc.sections.back();
}

bool NormalizePath(const std::wstring& wide, std::string& path) {
    path = ToUtf8(wide);
    bool ok = !HasControl(path) && path.find(']') == std::string::npos;
    if (!path.empty())
        ok = ok && path.front() != '\\' && path.back() != '\\' && path.find("\\\\") == std::string::npos;
    if (!ok) Fail("invalid key path \"" + path + "\": empty key names and control characters are not allowed");
    return ok;
}

const KeyHandle* HandleOf(const UserKey& key) {
    const KeyHandle* handle = static_cast<const KeyHandle*>(key.Handle());
    if (!handle) Fail("the registry key is not open");
    return handle;
}

// UTF-16LE data up to its first NUL; an odd last byte is dropped.
std::wstring DecodeUtf16(const std::vector<unsigned char>& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        units += u;
    }
    std::wstring out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (sizeof(wchar_t) == 4 && c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

template <typename F>
RegResult Guarded(F body) {
    std::lock_guard<std::mutex> guard(gMutex);
    try {
        return body();
    } catch (...) {
        gLastError = "registry: out of memory";
        return RegResult::Failed;
    }
}

}  // namespace

UserKey::~UserKey() { Reset(); }

UserKey::UserKey(UserKey&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

UserKey& UserKey::operator=(UserKey&& other) noexcept {
    if (this != &other) {
        Reset(other.handle_);
        other.handle_ = nullptr;
    }
    return *this;
}

void UserKey::Reset(void* handle) {
    delete static_cast<KeyHandle*>(handle_);
    handle_ = handle;
}

RegResult OpenUserKey(const std::wstring& path, UserKey& key) {
    return Guarded([&] {
        key.Reset();
        std::string normal;
        if (!NormalizePath(path, normal)) return RegResult::Failed;
        Document doc;
        const RegResult loaded = Load(CurrentFile(), doc);
        if (loaded != RegResult::Found) return loaded;
        if (!KeyExists(doc, normal)) return RegResult::Absent;
        key.Reset(new KeyHandle{normal});
        return RegResult::Found;
    });
}

RegResult CreateUserKey(const std::wstring& path, UserKey& key) {
    return Guarded([&] {
        key.Reset();
        std::string normal;
        if (!NormalizePath(path, normal)) return RegResult::Failed;
        const RegResult result = Transact([&](Document& doc) {
            if (KeyExists(doc, normal)) return false;
            AddSection(doc, normal);
            return true;
        });
        if (result == RegResult::Found) key.Reset(new KeyHandle{normal});
        return result;
    });
}

RegResult ReadTextValue(const UserKey& key, const std::wstring& name, std::wstring& text) {
    return Guarded([&] {
        const KeyHandle* handle = HandleOf(key);
        if (!handle) return RegResult::Failed;
        Document doc;
        const RegResult loaded = Load(CurrentFile(), doc);
        if (loaded != RegResult::Found) return loaded;
        const Entry* entry = FindValue(doc, handle->path, ToUtf8(name));
        if (!entry) return RegResult::Absent;
        text = entry->kind == ValueKind::Text ? FromUtf8(entry->text) : DecodeUtf16(entry->bytes);
        return RegResult::Found;
    });
}

RegResult WriteTextValue(const UserKey& key, const std::wstring& name, const std::wstring& text) {
    return Guarded([&] {
        const KeyHandle* handle = HandleOf(key);
        if (!handle) return RegResult::Failed;
        const std::string utf8Name = ToUtf8(name);
        if (HasControl(utf8Name)) {
            Fail("invalid value name \"" + utf8Name + "\": control characters cannot be stored");
            return RegResult::Failed;
        }
        const std::string utf8Text = ToUtf8(text);
        return Transact([&](Document& doc) {
            Entry* entry = const_cast<Entry*>(FindValue(doc, handle->path, utf8Name));
            if (entry) {
                if (entry->kind == ValueKind::Text && entry->text == utf8Text) return false;
                entry->kind = ValueKind::Text;
                entry->text = utf8Text;
                entry->bytes.clear();
                entry->lines.clear();
                return true;
            }
            Section* section = FindLastSection(doc, handle->path);
            if (!section) section = &AddSection(doc, handle->path);
            Entry added;
            added.name = utf8Name;
            added.text = utf8Text;
            section->entries.push_back(added);
            return true;
        });
    });
}

std::string RegistryLastError() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gLastError;
}

void UseRegistryFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(gMutex);
    gFile = path;
    if (!gFile.empty() && gFile[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size())) gFile = std::string(cwd.data()) + "/" + gFile;
    }
    gLastPrinted.clear();
}

std::string RegistryFilePath() {
    std::lock_guard<std::mutex> guard(gMutex);
    return CurrentFile();
}

}  // namespace platform
