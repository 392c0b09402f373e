// HKEY_CURRENT_USER off Windows: one UTF-8 file in the .reg export format, rewritten atomically.
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "platform/system/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace platform {
namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kRoot[] = "HKEY_CURRENT_USER";

struct KeyHandle {
    std::string path;  // below HKEY_CURRENT_USER, UTF-8, "" for the root
};

enum class ValueKind { Text, Binary };

// One line group of a key section: a value (possibly over continuation lines), a comment, or
// lines that did not parse, kept as they are.
struct Entry {
    bool comment = false;
    int damage = -1;                   // index in Document::damaged when the lines did not parse
    bool named = false;                // name holds the value's name (damaged data keeps its name)
    std::string name;                  // unescaped; "" is the default value (@)
    ValueKind kind = ValueKind::Text;
    std::string text;                  // Text: unescaped UTF-8
    std::vector<unsigned char> bytes;  // Binary: dword:, hex:, hex(n): data
    std::vector<std::string> lines;    // source lines, written back verbatim while unchanged
};

struct Section {
    std::string keyLine;  // verbatim "[...]" line, or a damaged key line
    bool currentUser = false;
    std::string path;     // below the root when currentUser
    std::vector<Entry> entries;
};

// Lines that did not parse; they stay in the document verbatim and are written back unchanged.
struct Damage {
    int line = 0;  // 1-based line of the fault
    std::string what;
    bool keyLine = false;  // a damaged key line hides the values under it
    std::vector<std::string> lines;
};

struct Document {
    std::vector<std::string> leading;  // comment (or damaged) lines between the header and the first key
    std::vector<Section> sections;
    std::vector<Damage> damaged;
    bool crlf = false;
};

struct ParseError {
    int line = 0;
    std::string what;
};

std::mutex gMutex;
std::string gFile;
std::string gLastError;
std::set<std::string> gPrinted;  // messages already on stderr for the file in use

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

// Each message goes to stderr once; RegistryLastError gives them all, one a line.
void Report(const std::vector<std::string>& messages) {
    gLastError.clear();
    for (const std::string& message : messages) {
        if (!gLastError.empty()) gLastError += '\n';
        gLastError += message;
        if (gPrinted.insert(message).second) std::fprintf(stderr, "qev registry: %s\n", message.c_str());
    }
}

void Fail(const std::string& message) { Report({message}); }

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

// A line that opens something else ends any continuation: the value that breaks off there is
// damaged, and that next line still parses on its own.
bool StartsOwnLine(const std::string& trimmed) {
    return trimmed.empty() || trimmed[0] == '"' || trimmed[0] == '@' || trimmed[0] == '[' || trimmed[0] == ';';
}

// Parses the data after '='; binary data may continue over lines ending in '\'. index ends on the
// value's last line; error.line moves there when the fault is on a continuation line.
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
        const bool atEnd = index + 1 >= lines.size();
        if (atEnd || StartsOwnLine(Trim(lines[index + 1]))) {
            error.what = atEnd ? "continued value data ends with the file"
                               : "continued value data breaks off before the next line";
            error.line = static_cast<int>(index) + 1;
            return false;
        }
        ++index;
        list += Trim(lines[index]);
    }
    if (!ParseHexBytes(list, entry.bytes, error.what)) {
        error.line = static_cast<int>(index) + 1;
        return false;
    }
    return true;
}

// entry.named is set once the name and its '=' are read, so that damaged data still hides the
// earlier values of that name.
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
    entry.named = true;
    ++pos;
    const std::string data = Trim(line.substr(pos));
    if (data == "-") {
        error.what = "value deletions (=-) do not belong in a stored registry";
        return false;
    }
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

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                            : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (n == 0) return false;
        std::uint32_t c = n == 1 ? b : b & (0x7Fu >> n);
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3Fu);
        }
        if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

// Keeps lines[first..last] as they were, where they stand, and records why they did not parse.
void KeepDamaged(Document& doc, const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                 const ParseError& fault, Entry entry) {
    Damage damage;
    damage.line = fault.line;
    damage.what = fault.what;
    damage.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(first),
                        lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    entry.comment = false;
    entry.damage = static_cast<int>(doc.damaged.size());
    entry.lines = damage.lines;
    doc.damaged.push_back(damage);
    if (doc.sections.empty()) {
        doc.leading.insert(doc.leading.end(), entry.lines.begin(), entry.lines.end());
    } else {
        doc.sections.back().entries.push_back(entry);
    }
}

// Fails only for a file that is not a .reg file at all, since no line of it can be trusted; a
// line that does not parse is kept in place, listed in doc.damaged, and the rest still counts.
bool Parse(const std::string& raw, Document& doc, ParseError& error) {
    if (raw.size() >= 2 && ((raw[0] == '\xFF' && raw[1] == '\xFE') || (raw[0] == '\xFE' && raw[1] == '\xFF'))) {
        error = {1, "the file is UTF-16, not UTF-8"};
        return false;
    }
    const std::size_t nul = raw.find('\0');
    if (nul != std::string::npos) {
        const auto breaks = std::count(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
        error = {static_cast<int>(breaks) + 1, "the file holds NUL bytes (binary or UTF-16 data)"};
        return false;
    }
    const std::string content = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw;
    const std::vector<std::string> lines = SplitLines(content, doc.crlf);
    bool header = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty()) continue;
        const std::size_t first = i;
        ParseError fault{static_cast<int>(i) + 1, ""};
        if (!header) {
            if (line != kHeader) {
                error = {fault.line, std::string("the first line is not \"") + kHeader + "\""};
                return false;
            }
            header = true;
        } else if (line[0] == ';') {
            Entry comment;
            comment.comment = true;
            comment.lines.push_back(lines[i]);
            if (doc.sections.empty()) doc.leading.push_back(lines[i]);
            else doc.sections.back().entries.push_back(comment);
        } else if (line[0] == '[') {
            Section section;
            if (!IsUtf8(line)) {
                fault.what = "the key line is not UTF-8 text";
            } else if (ParseKeyLine(line, section, fault.what)) {
                doc.sections.push_back(section);
                continue;
            }
            // A damaged key line opens a section that no path matches, so the values under it are
            // never taken for values of the key above it.
            Section hidden;
            hidden.keyLine = lines[i];
            Damage damage;
            damage.line = fault.line;
            damage.what = fault.what;
            damage.keyLine = true;
            damage.lines.push_back(lines[i]);
            doc.damaged.push_back(damage);
            doc.sections.push_back(hidden);
        } else if (line[0] == '"' || line[0] == '@') {
            Entry entry;
            bool ok = ParseValue(lines, i, line, entry, fault);
            for (std::size_t k = first; ok && k <= i; ++k)
                if (!IsUtf8(lines[k])) {
                    fault = {static_cast<int>(k) + 1, "the value is not UTF-8 text"};
                    ok = false;
                }
            if (ok && doc.sections.empty()) {
                fault.what = "a value before the first key";
                ok = false;
            }
            if (!ok) {
                KeepDamaged(doc, lines, first, i, fault, entry);
                continue;
            }
            entry.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(first),
                               lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            doc.sections.back().entries.push_back(entry);
        } else {
            fault.what = "unrecognised line (expected [key], \"name\"=data, @=data or ; comment)";
            KeepDamaged(doc, lines, i, i, fault, Entry{});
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

// 0 when the whole file was read, else the errno that stopped it.
int ReadBytes(const std::string& path, std::string& content) {
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return 0;
}

RegResult ReadWhole(const std::string& path, std::string& content) {
    const int error = ReadBytes(path, content);
    if (error == 0) return RegResult::Found;
    if (error == ENOENT) return RegResult::Absent;
    Fail(path + ": cannot read: " + std::strerror(error));
    return RegResult::Failed;
}

std::string DamageMessage(const std::string& path, const Damage& damage) {
    return path + ": line " + std::to_string(damage.line) + ": " + damage.what +
           (damage.keyLine ? "; the key line is kept as it is, and it and its values are ignored until it is fixed"
                           : "; the line is kept as it is and ignored until it is fixed");
}

std::vector<std::string> DamageReport(const std::string& path, const Document& doc) {
    std::vector<std::string> report;
    for (const Damage& damage : doc.damaged) report.push_back(DamageMessage(path, damage));
    return report;
}

// Loads the document into doc and the file's bytes into raw; a missing file is an empty
// registry. Damaged lines are reported and kept; only a file that is not a .reg file fails.
RegResult Load(const std::string& path, Document& doc, std::string& raw) {
    if (path.empty()) {
        Fail("no registry file: neither XDG_CONFIG_HOME nor a home folder is known");
        return RegResult::Failed;
    }
    if (ReadWhole(path, raw) == RegResult::Failed) return RegResult::Failed;
    ParseError error;
    if (!Parse(raw, doc, error)) {
        Fail(path + ": line " + std::to_string(error.line) + ": " + error.what +
             "; this is not a .reg file, so it is left as it is: reads fail, and writes are refused since "
             "rewriting it would destroy what it holds");
        return RegResult::Failed;
    }
    if (doc.damaged.empty()) gPrinted.clear();  // a later damage is news again
    else Report(DamageReport(path, doc));
    return RegResult::Found;
}

RegResult Load(const std::string& path, Document& doc) {
    std::string raw;
    return Load(path, doc, raw);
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
// The new file takes the permissions of modeFrom when that exists; why says what failed.
bool ReplaceFile(const std::string& path, const std::string& data, const std::string& modeFrom, std::string& why) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        why = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (stat(modeFrom.c_str(), &st) == 0) (void)fchmod(fd, st.st_mode & 07777);
    const bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !ok || rename(temp.c_str(), path.c_str()) != 0) {
        why = std::string("cannot write: ") + std::strerror(ok ? errno : saved);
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

std::vector<std::vector<std::string>> DamagedLines(const Document& doc) {
    std::vector<std::vector<std::string>> lines;
    for (const Damage& damage : doc.damaged) lines.push_back(damage.lines);
    return lines;
}

// The damaged lines survive every rewrite, but the rest of the file may have been misread around
// them, so a copy of the file as it was goes beside it first. One copy serves while the same
// lines stay damaged (across processes too): an existing FILE.damaged-N with these damaged lines,
// else the next free N. copy names it; false (reported) when none could be kept.
bool KeepDamagedCopy(const std::string& path, const std::string& raw, const Document& doc, std::string& copy) {
    const auto damaged = DamagedLines(doc);
    for (int n = 1;; ++n) {
        copy = path + ".damaged-" + std::to_string(n);
        struct stat st {};
        if (lstat(copy.c_str(), &st) == 0) {
            std::string old;
            Document oldDoc;
            ParseError ignored;
            if (S_ISREG(st.st_mode) && ReadBytes(copy, old) == 0 && Parse(old, oldDoc, ignored) &&
                DamagedLines(oldDoc) == damaged)
                return true;
            continue;
        }
        const int missing = errno;
        std::string why = std::strerror(missing);
        if (missing == ENOENT && ReplaceFile(copy, raw, path, why)) return true;
        Fail(path + ": it has damaged lines and no copy of it could be kept in " + copy + " (" + why +
             "); it is left as it is and the write is refused");
        return false;
    }
}

// raw is the file as it was read, for the copy a damaged file gets first.
RegResult Rewrite(const std::string& path, const std::string& raw, const Document& doc) {
    std::string copy;
    if (!doc.damaged.empty() && !KeepDamagedCopy(path, raw, doc, copy)) return RegResult::Failed;
    std::string why;
    if (!ReplaceFile(path, Serialize(doc), path, why)) {
        Fail(path + ": " + why);
        return RegResult::Failed;
    }
    if (!copy.empty()) {
        std::vector<std::string> report = DamageReport(path, doc);
        report.push_back(path + ": a copy of the file as it was before its first rewrite is kept in " + copy +
                         "; the damaged lines stay in the file as they were");
        Report(report);
    }
    return RegResult::Found;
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
        std::string raw;
        result = Load(path, doc, raw);
        if (result == RegResult::Found && change(doc)) result = Rewrite(path, raw, doc);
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

// The last occurrence wins, as when a .reg file is imported; it may be a damaged one.
const Entry* FindValue(const Document& doc, const std::string& path, const std::string& name) {
    const Entry* found = nullptr;
    for (const Section& s : doc.sections) {
        if (!s.currentUser || !SameName(s.path, path)) continue;
        for (const Entry& e : s.entries)
            if (e.named && SameName(e.name, name)) found = &e;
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
        const std::string path = CurrentFile();
        const RegResult loaded = Load(path, doc);
        if (loaded != RegResult::Found) return loaded;
        const Entry* entry = FindValue(doc, handle->path, ToUtf8(name));
        if (!entry) return RegResult::Absent;
        if (entry->damage >= 0) {
            Fail(DamageMessage(path, doc.damaged[static_cast<std::size_t>(entry->damage)]));
            return RegResult::Failed;
        }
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
            if (entry && entry->damage < 0) {
                if (entry->kind == ValueKind::Text && entry->text == utf8Text) return false;
                entry->kind = ValueKind::Text;
                entry->text = utf8Text;
                entry->bytes.clear();
                entry->lines.clear();
                return true;
            }
            // A damaged line of that name stays; the new value goes after it, so it is the one that counts.
            Section* section = FindLastSection(doc, handle->path);
            if (!section) section = &AddSection(doc, handle->path);
            Entry added;
            added.named = true;
            added.name = utf8Name;
            added.text = utf8Text;
            section->entries.push_back(added);
            return true;
        });
    });
}

RegResult WriteTextValues(const UserKey& key, const std::vector<TextValue>& values) {
    for (const TextValue& v : values) {
        const RegResult r = WriteTextValue(key, v.name, v.text);
        if (r != RegResult::Found) return r;
    }
    return RegResult::Found;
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
    gPrinted.clear();
}

std::string RegistryFilePath() {
    std::lock_guard<std::mutex> guard(gMutex);
    return CurrentFile();
}

}  // namespace platform
