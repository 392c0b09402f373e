// The .reg export text of HKEY_CURRENT_USER as a document: parsed from text and written back, no files.
//
// Every source line that is not a parsed value (the header, blank lines, lone CR lines, comments,
// key lines, damaged lines) is kept byte for byte where it stood, so that a rewrite never moves
// damage next to other damage; a value line is written anew only once its value changed.
#pragma once

#include <string>
#include <vector>

namespace platform::regtext {

enum class ValueKind { Text, Binary };

// A value (possibly over continuation lines), or source lines kept as they are: a blank line, a
// comment, or lines that did not parse.
struct Entry {
    int damage = -1;                   // index in Document::damaged when the lines did not parse
    bool named = false;                // a value of that name (damaged data keeps its name)
    std::string name;                  // unescaped UTF-8; "" is the default value (@)
    ValueKind kind = ValueKind::Text;
    std::string text;                  // Text: unescaped UTF-8
    std::vector<unsigned char> bytes;  // Binary: dword:, hex:, hex(n): data
    std::vector<std::string> lines;    // source lines without '\n'; empty once the value changed
};

struct Section {
    std::string keyLine;  // the source line, or the line a new key is written with
    bool currentUser = false;
    std::string path;     // below HKEY_CURRENT_USER when currentUser, UTF-8, "" for the root
    std::vector<Entry> entries;
};

// Lines that did not parse; they stay in the document verbatim.
struct Damage {
    int line = 0;  // 1-based line of the fault
    std::string what;
    bool keyLine = false;  // a damaged key line hides the values under it
    std::vector<std::string> lines;
};

struct Document {
    bool header = false;             // the source had its header line (an empty text has none)
    bool bom = false;                // the source opened with a UTF-8 byte order mark
    bool crlf = false;               // new lines end in CR LF, as the first source line did
    std::vector<std::string> head;   // source lines up to the first key line, the header included
    std::vector<Section> sections;
    std::vector<Damage> damaged;
};

// Why a text is not a .reg file at all.
struct ParseError {
    int line = 0;
    std::string what;
};

// Fails only for a text that is not a .reg file at all (no header, UTF-16, NUL bytes), since no
// line of it can be trusted; a line that does not parse is kept in place, listed in doc.damaged,
// and the rest still counts. The empty text is an empty registry.
bool ParseRegText(const std::string& text, Document& doc, ParseError& error);
// The document as .reg text: kept lines as they were; a new key gets a blank line before it and
// the text ends with one, as an export has them.
std::string WriteRegText(const Document& doc);

// Names compare ignoring (ASCII) case.
bool SameName(const std::string& a, const std::string& b);
// True for the root, a key of the document, or an ancestor of one.
bool KeyExists(const Document& doc, const std::string& path);
// The last value of that name under that key, as on import; it may be a damaged one.
const Entry* FindValue(const Document& doc, const std::string& path, const std::string& name);
// Adds the key at the end unless it exists; false when it existed.
bool AddKey(Document& doc, const std::string& path);
// Sets a text value, keeping the spelling of a name already stored; a damaged line of that name
// stays and the new value goes after it, so that it is the one that counts. False when the value
// was already so.
bool SetTextValue(Document& doc, const std::string& path, const std::string& name, const std::string& text);
// A value read as text: text values as stored, others as their data read as NUL-terminated UTF-16.
std::wstring TextOfValue(const Entry& entry);

// A key path is valid when it has no empty name and no control character or ']'.
bool IsValidKeyPath(const std::string& path);
// A value name is valid when it has no control character.
bool IsValidValueName(const std::string& name);

// The damaged lines of a document, for telling whether two texts are damaged alike.
std::vector<std::vector<std::string>> DamagedLines(const Document& doc);

}  // namespace platform::regtext
