// The .reg export text format: parsing text into a document and writing a document as text.
#include "platform/registry/reg_text.h"

#include "platform/system/system.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace platform::regtext {
namespace {

// Compared with the whole cleaned line, so a CR or blanks around the header pass, but other case
// or spacing inside it makes the text no .reg file. WriteRegText puts the same line out for a
// document that had none.
const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kRoot[] = "HKEY_CURRENT_USER";
const char kBom[] = "\xEF\xBB\xBF";

// Registry names compare ignoring case; only ASCII letters fold, which covers every name in use.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The backslash test right after the ancestor's length keeps "Software\Foobar" from counting as a
// key under "Software\Foo". A path is not under itself, except that an empty ancestor accepts
// whatever it is given.
bool IsUnder(const std::string& path, const std::string& ancestor) {
    if (ancestor.empty()) return true;
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           SameName(path.substr(0, ancestor.size()), ancestor);
}

// Strips only spaces and tabs; a CR is left for Clean to remove first.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be negative and
// count as control characters.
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

// A source line as the parser reads it: without its CR and the blanks around it.
std::string Clean(const std::string& raw) {
    // Only one CR goes, the one that belongs to the line end.
    if (!raw.empty() && raw.back() == '\r') return Trim(raw.substr(0, raw.size() - 1));
    return Trim(raw);
}

// Lines without their '\n'; a CR before it stays, so that every kept line is written back as it was.
std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    // A final '\n' opens no extra line: "a\n\nb\n" gives "a", "" and "b", and an empty content
    // gives no lines. A last line without '\n' still counts, and gets one when it is written back.
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(const std::string& s, std::size_t& pos, std::string& out, std::string& what) {
    out.clear();
    // The loop starts by stepping over the opening quote. Running out of text means the closing
    // quote is missing, since a quoted text cannot continue on another line.
    for (++pos; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '"') { ++pos; return true; }
        if (c == '\\') {
            // Escape writes just these two pairs, so a backslash before another character, or as
            // the last one, is refused rather than guessed at. The increment below then takes the
            // escaped character literally, so an escaped quote does not end the text.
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
    // No bytes at all is valid data: "hex:" stands for an empty binary value.
    if (all.empty()) return true;
    std::size_t pos = 0;
    while (true) {
        while (pos < all.size() && (all[pos] == ' ' || all[pos] == '\t')) ++pos;
        // Also catches a comma with nothing after it: for "01," the loop comes back with pos at
        // the end and fails here. The bounds test comes first, so neither digit is read past the
        // end.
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
    // Everything that is not quoted counts as Binary, dword included, so later code has one byte
    // form to read.
    entry.kind = ValueKind::Binary;
    if (data.compare(0, 6, "dword:") == 0) {
        const std::string digits = data.substr(6);
        if (digits.size() != 8) {
            error.what = "a dword needs exactly 8 hexadecimal digits";
            return false;
        }
        // Exactly eight digits fill 32 bits, so the sum cannot overflow.
        std::uint32_t v = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) {
                error.what = "a dword needs exactly 8 hexadecimal digits";
                return false;
            }
            v = v * 16u + static_cast<std::uint32_t>(d);
        }
        // Stored low byte first, as hex data for a dword has it: "dword:0000000a" becomes 0a 00 00
        // 00.
        for (int k = 0; k < 4; ++k) entry.bytes.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
        return true;
    }
    std::size_t colon = std::string::npos;
    if (data.compare(0, 4, "hex:") == 0) {
        colon = 3;
    } else if (data.compare(0, 4, "hex(") == 0) {
        // For "hex(2):41,00" close is 5 and colon becomes 6, so the list starts at "41". "hex():"
        // fails the close > 4 test. The type number is not kept in the entry's fields; it survives
        // only in the source lines.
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
    // The lines are already trimmed, so a continuation backslash is the last character. "hex:01,\"
    // followed by "  02" joins to "01,02", and the loop then looks at the end of the joined text
    // again, so a value may run over many lines.
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        const bool atEnd = index + 1 >= lines.size();
        // Looks at the next line before index moves. When the value breaks off, index still names
        // the line with the backslash, and the caller goes on with the next line as one of its
        // own.
        if (atEnd || StartsOwnLine(Trim(lines[index + 1]))) {
            error.what = atEnd ? "continued value data ends with the file"
                               : "continued value data breaks off before the next line";
            error.line = static_cast<int>(index) + 1;
            return false;
        }
        ++index;
        list += Trim(lines[index]);
    }
    // The bytes are parsed only after all lines are joined, because a comma may stand on one line
    // and the byte after it on the next.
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
    // '@' leaves entry.name empty, which is how the default value is known everywhere. A quoted
    // empty name gives the same entry.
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
    // This is tested after named is set, so a stored deletion is kept as a damaged value of that
    // name and still hides earlier ones.
    if (data == "-") {
        error.what = "value deletions (=-) do not belong in a stored registry";
        return false;
    }
    return ParseData(lines, index, data, entry, error);
}

bool ParseKeyLine(const std::string& line, Section& section, std::string& what) {
    // The caller has seen '[' as the first character. A lone "[" fails here, so the line has at
    // least two characters when the brackets are cut off below.
    if (line.back() != ']') {
        what = "a key line must end with ']'";
        return false;
    }
    const std::string inner = line.substr(1, line.size() - 2);
    if (inner.empty() || inner[0] == '-') {
        what = inner.empty() ? "empty key name" : "key deletions ([-...]) do not belong in a stored registry";
        return false;
    }
    const std::size_t slash = inner.find('\\');
    const std::string root = inner.substr(0, slash);
    // "[HKEY_CURRENT_USER\Software\X]" gives the path "Software\X", and the bare root gives "". A
    // key under another root is no fault: it parses with currentUser false, so lookups pass it by
    // while its lines are still written back.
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

// The inverse of the unescaping in ParseQuoted; the two must know the same escapes, or written
// values would not read back.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Only the name's backslashes and quotes are escaped. Names have no hex form to fall back on, so
// one with a line break would split the line; IsValidValueName is the test for that.
std::string NameText(const Entry& entry) { return entry.name.empty() ? "@" : "\"" + Escape(entry.name) + "\""; }

// Low byte first, the order DecodeUtf16 reads.
void AppendUtf16(std::vector<unsigned char>& out, std::uint32_t unit) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
}

// Text with line breaks or other control characters cannot stand between quotes; it is stored as
// hex(1):, the same REG_SZ data in UTF-16, so nothing of it is lost.
std::string ValueLine(const Entry& entry) {
    if (!HasControl(entry.text)) return NameText(entry) + "=\"" + Escape(entry.text) + "\"";
    std::vector<unsigned char> bytes;
    // The text "a", line feed, "b" becomes hex(1):61,00,0a,00,62,00,00,00, where the last two
    // bytes are the terminating NUL added below. Read back it is a Binary entry, and TextOfValue
    // decodes it to the same text.
    for (char16_t unit : Utf16FromUtf8(entry.text)) AppendUtf16(bytes, unit);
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

// UTF-16LE data up to its first NUL; an odd last byte is dropped.
std::wstring DecodeUtf16(const std::vector<unsigned char>& bytes) {
    std::u16string units;
    // The bound i + 1 is what drops an odd last byte without reading past the end.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        units += u;
    }
    return FromUtf8(Utf8FromUtf16(units));
}



// Keeps raw[first..last] as they were, where they stand, and records why they did not parse.
void KeepDamaged(Document& doc, const std::vector<std::string>& raw, std::size_t first, std::size_t last,
                 const ParseError& fault, Entry entry) {
    Damage damage;
    damage.line = fault.line;
    damage.what = fault.what;
    damage.lines.assign(raw.begin() + static_cast<std::ptrdiff_t>(first),
                        raw.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // The index is taken before the push below, so it is the position this damage is about to get.
    entry.damage = static_cast<int>(doc.damaged.size());
    entry.lines = damage.lines;
    doc.damaged.push_back(damage);
    // Before the first key there is no section to hold an entry, so only the lines are kept. Under
    // a key the whole entry goes in, with the name ParseValue may have set, so FindValue can still
    // meet it.
    if (doc.sections.empty()) {
        doc.head.insert(doc.head.end(), entry.lines.begin(), entry.lines.end());
    } else {
        doc.sections.back().entries.push_back(entry);
    }
}

// A blank line, a lone CR line or a comment: kept as it is, where it is.
void KeepLine(Document& doc, const std::string& raw) {
    if (doc.sections.empty()) {
        doc.head.push_back(raw);
        return;
    }
    // Unnamed and undamaged with one line: FindValue skips such an entry, and IsBlank tells a
    // blank line from a comment by its text.
    Entry kept;
    kept.lines.push_back(raw);
    doc.sections.back().entries.push_back(kept);
}

void ParseKey(Document& doc, const std::string& raw, const std::string& line, ParseError fault) {
    Section section;
    // Tested before parsing, so no section ever gets a path that is not UTF-8.
    if (!IsUtf8(line)) {
        fault.what = "the key line is not UTF-8 text";
    } else if (ParseKeyLine(line, section, fault.what)) {
        section.keyLine = raw;
        doc.sections.push_back(section);
        return;
    }
    // A damaged key line opens a section that no path matches, so the values under it are never
    // taken for values of the key above it.
    Section hidden;
    // A fresh section is used, not the one above, because ParseKeyLine sets currentUser before it
    // checks the path and may leave it true on failure.
    hidden.keyLine = raw;
    Damage damage;
    damage.line = fault.line;
    damage.what = fault.what;
    damage.keyLine = true;
    damage.lines.push_back(raw);
    doc.damaged.push_back(damage);
    doc.sections.push_back(hidden);
}

// i ends on the value's last line.
void ParseValueLines(Document& doc, const std::vector<std::string>& raw, const std::vector<std::string>& clean,
                     std::size_t& i) {
    // Remembered because ParseValue moves i over continuation lines, and both the kept lines and
    // the UTF-8 check need the whole range from first to i.
    const std::size_t first = i;
    ParseError fault{static_cast<int>(i) + 1, ""};
    Entry entry;
    bool ok = ParseValue(clean, i, clean[i], entry, fault);
    for (std::size_t k = first; ok && k <= i; ++k)
        if (!IsUtf8(raw[k])) {
            fault = {static_cast<int>(k) + 1, "the value is not UTF-8 text"};
            ok = false;
        }
    // Checked after parsing, so that the continuation lines of such a value are kept along with it
    // and not reported one by one.
    if (ok && doc.sections.empty()) {
        fault.what = "a value before the first key";
        ok = false;
    }
    if (!ok) {
        KeepDamaged(doc, raw, first, i, fault, entry);
        return;
    }
    entry.lines.assign(raw.begin() + static_cast<std::ptrdiff_t>(first),
                       raw.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    doc.sections.back().entries.push_back(entry);
}

bool IsBlank(const Entry& entry) {
    return !entry.named && entry.damage < 0 && entry.lines.size() == 1 && Clean(entry.lines[0]).empty();
}

Section* FindLastSection(Document& doc, const std::string& path) {
    // A key may have several sections in one file. FindValue lets the last match win, so a new
    // value has to go into the last of them. The pointer holds only until a section is added.
    Section* found = nullptr;
    for (Section& s : doc.sections)
        if (s.currentUser && SameName(s.path, path)) found = &s;
    return found;
}

Section& AddSection(Document& doc, const std::string& path) {
    Section s;
    s.currentUser = true;
    s.path = path;
    // Growing the vector may move the sections, so references and pointers taken before this call
    // no longer hold. The empty keyLine marks the section as new for WriteRegText.
    doc.sections.push_back(s);
    return doc.sections.back();
}

std::string NewKeyLine(const Section& section) {
    return "[" + std::string(kRoot) + (section.path.empty() ? "" : "\\" + section.path) + "]";
}

// Appends lines to a text while remembering whether the last one was blank.
struct TextOut {
    std::string text;
    const char* eol = "\n";
    bool lastBlank = false;
    void Kept(const std::string& raw) {
        // A kept line still carries its own CR if it had one, so only '\n' is added; using eol
        // here would double the CR in a CR LF file.
        text += raw + "\n";
        lastBlank = Clean(raw).empty();
    }
    void Written(const std::string& line) {
        text += line + eol;
        lastBlank = line.empty();
    }
};

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Checks the text as a whole first, then walks the lines once and hands each to KeepLine,
// ParseKey, ParseValueLines or KeepDamaged by its first character. Later lines belong to the
// section opened last. On failure doc has already been reset and may be partly filled, so it must
// not be used.
bool ParseRegText(const std::string& text, Document& doc, ParseError& error) {
    doc = Document{};
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        error = {1, "the file is UTF-16, not UTF-8"};
        return false;
    }
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const auto breaks = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
        error = {static_cast<int>(breaks) + 1, "the file holds NUL bytes (binary or UTF-16 data)"};
        return false;
    }
    doc.bom = text.compare(0, 3, kBom) == 0;
    const std::vector<std::string> raw = SplitLines(doc.bom ? text.substr(3) : text);
    doc.crlf = !raw.empty() && !raw[0].empty() && raw[0].back() == '\r';
    // Runs parallel to raw, index for index: decisions are made on the cleaned line, while the raw
    // one is what the document keeps.
    std::vector<std::string> clean;
    clean.reserve(raw.size());
    for (const std::string& line : raw) clean.push_back(Clean(line));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& line = clean[i];
        const ParseError fault{static_cast<int>(i) + 1, ""};
        // Before the header only blank lines pass; a comment there reaches the header test and
        // fails the text. A text of nothing but blank lines ends as an empty registry with header
        // false.
        if (line.empty() || (doc.header && line[0] == ';')) {
            KeepLine(doc, raw[i]);
        } else if (!doc.header) {
            if (line != kHeader) {
                error = {fault.line, std::string("the first line is not \"") + kHeader + "\""};
                return false;
            }
            doc.header = true;
            doc.head.push_back(raw[i]);
        } else if (line[0] == '[') {
            ParseKey(doc, raw[i], line, fault);
        } else if (line[0] == '"' || line[0] == '@') {
            // Moves i to the value's last line, so the loop's own increment goes on after any
            // continuation lines.
            ParseValueLines(doc, raw, clean, i);
        } else {
            ParseError unknown = fault;
            unknown.what = "unrecognised line (expected [key], \"name\"=data, @=data or ; comment)";
            KeepDamaged(doc, raw, i, i, unknown, Entry{});
        }
    }
    return true;
}

std::string WriteRegText(const Document& doc) {
    TextOut out;
    out.eol = doc.crlf ? "\r\n" : "\n";
    if (doc.bom) out.text = kBom;
    // Without a header the head can hold only blank lines, and these are dropped in favour of a
    // new header line.
    if (doc.header) {
        for (const std::string& line : doc.head) out.Kept(line);
    } else {
        out.Written(kHeader);
    }
    for (const Section& section : doc.sections) {
        // An empty keyLine means AddSection made this key, so its line and the blank line before
        // it are made up here.
        if (section.keyLine.empty()) {
            if (!out.lastBlank) out.Written("");
            out.Written(NewKeyLine(section));
        } else {
            out.Kept(section.keyLine);
        }
        for (const Entry& entry : section.entries) {
            // Empty lines mark a value that is new or was changed by SetTextValue; exactly one of
            // these two statements writes something.
            if (entry.lines.empty()) out.Written(ValueLine(entry));
            for (const std::string& line : entry.lines) out.Kept(line);
        }
    }
    // Adds nothing when the text already ends blank, so writing the same file again and again does
    // not make it grow.
    if (!out.lastBlank) out.Written("");
    return out.text;
}

bool KeyExists(const Document& doc, const std::string& path) {
    if (path.empty()) return true;
    // A section for "A\B" alone makes "A" exist too, although no line names it. AddKey relies on
    // this and adds no section for such a parent.
    for (const Section& s : doc.sections)
        if (s.currentUser && (SameName(s.path, path) || IsUnder(s.path, path))) return true;
    return false;
}

const Entry* FindValue(const Document& doc, const std::string& path, const std::string& name) {
    const Entry* found = nullptr;
    for (const Section& s : doc.sections) {
        if (!s.currentUser || !SameName(s.path, path)) continue;
        // Runs to the end without stopping at a match, since a later value overrides an earlier
        // one, also across repeated sections of the key. The result points into doc and holds only
        // until entries or sections are added.
        for (const Entry& e : s.entries)
            if (e.named && SameName(e.name, name)) found = &e;
    }
    return found;
}

bool AddKey(Document& doc, const std::string& path) {
    if (KeyExists(doc, path)) return false;
    AddSection(doc, path);
    return true;
}

bool SetTextValue(Document& doc, const std::string& path, const std::string& name, const std::string& text) {
    // The cast only removes the const that FindValue added; doc itself is not const here.
    Entry* entry = const_cast<Entry*>(FindValue(doc, path, name));
    if (entry && entry->damage < 0) {
        // Only a Text entry can be already so. A Binary one is replaced even when it decodes to
        // the same text.
        if (entry->kind == ValueKind::Text && entry->text == text) return false;
        entry->kind = ValueKind::Text;
        entry->text = text;
        entry->bytes.clear();
        // Clearing the source lines makes WriteRegText write the value anew; without it the old
        // line would be written and the change lost.
        entry->lines.clear();
        return true;
    }
    // Reached when there is no such value or the last one is damaged. The damaged entry is left
    // alone, and the new one lands behind it because only blank lines are stepped over below.
    Section* section = FindLastSection(doc, path);
    if (!section) section = &AddSection(doc, path);
    Entry added;
    added.named = true;
    added.name = name;
    added.text = text;
    // After the key's last line but before the blank lines that part it from the next key.
    auto at = section->entries.end();
    while (at != section->entries.begin() && IsBlank(*(at - 1))) --at;
    // With the entries value, blank, blank the new one goes to position 1. A comment or a damaged
    // line ends the walk back, so the value stays behind it.
    section->entries.insert(at, added);
    return true;
}

std::wstring TextOfValue(const Entry& entry) {
    // A dword of 0x41 holds 41 00 00 00 and so reads as "A": the second unit is the NUL that ends
    // it.
    return entry.kind == ValueKind::Text ? FromUtf8(entry.text) : DecodeUtf16(entry.bytes);
}

bool IsValidKeyPath(const std::string& path) {
    // Key lines are written without escaping, so a character that would end or split the line has
    // to be refused beforehand. The empty path passes, as it names the root.
    bool ok = !HasControl(path) && path.find(']') == std::string::npos;
    if (!path.empty())
        ok = ok && path.front() != '\\' && path.back() != '\\' && path.find("\\\\") == std::string::npos;
    return ok;
}

bool IsValidValueName(const std::string& name) { return !HasControl(name); }

std::vector<std::vector<std::string>> DamagedLines(const Document& doc) {
    std::vector<std::vector<std::string>> lines;
    // Only the lines are taken, without their numbers, so damage that merely moved down because a
    // value was added above it still compares equal.
    for (const Damage& damage : doc.damaged) lines.push_back(damage.lines);
    return lines;
}

}  // namespace platform::regtext
