// Strict JSON reading with JSON paths in every complaint, and the streaming writer the host's files use.
#pragma once

#include "platform/qevlib/drawing.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace qevhost {

using Json = nlohmann::ordered_json;

// The host's file names are UTF-8 texts. These turn them into paths and back; the plain string
// conversions of a path go through the ANSI code page on Windows and lose what it cannot hold.
std::filesystem::path Utf8Path(const std::string& name);
std::string Utf8Text(const std::filesystem::path& path);

// Thrown only inside the readers and turned into one message before it leaves them.
struct InputError {
    std::string path;       // like segments[2].elements[0].line.start[1]; empty for the document
    std::string expected;   // what should have been there
};

std::string FieldPath(const std::string& parent, const std::string& key);
std::string IndexPath(const std::string& parent, std::size_t index);
// "plates.json: segments[2].id: expected ..."
std::string FormatInputError(const std::string& fileName, const InputError& error);

// Where a value sits in a document. Spelt out (segments[2].elements[0].line) only when a complaint
// needs it, so reading a valid file builds no path strings. A place points at its parent: keep
// the parent alive (a named local or an ObjectReader) for as long as the place is used.
class Place {
public:
    Place() = default;   // the document itself
    Place Field(const char* key) const { return Place(this, key, 0); }
    Place Item(std::size_t index) const { return Place(this, nullptr, index); }
    std::string Path() const;

private:
    Place(const Place* parent, const char* key, std::size_t index) : parent_(parent), key_(key), index_(index) {}
    const Place* parent_ = nullptr;
    const char* key_ = nullptr;   // a field of the parent; null for an item of an array parent
    std::size_t index_ = 0;
};

[[noreturn]] void Refuse(const Place& place, const std::string& expected);
[[noreturn]] void Refuse(const std::string& path, const std::string& expected);

// Opens a file for reading; false with a message naming it when it is a folder or cannot be opened.
bool CheckReadableFile(const std::string& path, std::string& error);
// Reads a whole file; false with a message naming it when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

// The keys of one open object, so that a key given twice is found in constant time.
class KeySet {
public:
    bool Insert(const std::string& key);   // false when the key is there already
    void Clear();

private:
    static constexpr std::size_t kFew = 8;   // below this a scan is cheaper than hashing
    std::vector<std::string> few_;
    std::unordered_set<std::string> many_;
};

// The checks every reader of the host's files makes, as a SAX handler: a key given twice (the
// first value would silently vanish), number literals such as 1e999 that only fit as infinity,
// nesting far beyond the formats, and syntax errors. These faults of the text come first: a
// reader reports one of them before anything it found wrong with the values. Subclasses get the
// events that passed through the On* hooks.
class StrictSax : public nlohmann::json_sax<Json> {
public:
    // A format may also cap the length of its strings, keys and number literals, in bytes.
    explicit StrictSax(std::size_t longestText = SIZE_MAX) : longestText_(longestText) {}

    bool null() final;
    bool boolean(bool value) final;
    bool number_integer(number_integer_t value) final;
    bool number_unsigned(number_unsigned_t value) final;
    bool number_float(number_float_t value, const string_t& text) final;
    bool string(string_t& value) final;
    bool binary(binary_t&) final;
    bool start_object(std::size_t) final;
    bool key(string_t& key) final;
    bool end_object() final;
    bool start_array(std::size_t) final;
    bool end_array() final;
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& ex) final;

    bool TextFaulted() const { return textFaulted_; }
    // The message for a fault of the text, naming fileName.
    std::string TextFault(const std::string& fileName) const;

protected:
    // A scalar, the start of an object or array, a key of the innermost object, the end of the
    // innermost container. At OnScalar and OnOpen, Depth() counts the containers around the value.
    virtual void OnScalar(Json&& value) = 0;
    virtual void OnOpen(bool array) = 0;
    virtual void OnKey(const std::string& key) = 0;
    virtual void OnClose() = 0;
    std::size_t Depth() const { return depth_; }

private:
    struct Frame {
        bool array = false;
        std::size_t items = 0;   // values begun so far in an array
        std::string key;         // the latest key of an object
        KeySet keys;
    };
    std::vector<Frame> frames_;   // kept between objects so that their buffers are reused
    std::size_t longestText_;
    std::size_t depth_ = 0;
    bool textFaulted_ = false;
    InputError error_;
    std::string syntaxError_;

    std::string ContainerPath(std::size_t depth) const;
    std::string NextPath() const;
    void Begin();   // a value begins in the innermost container
    bool Scalar(Json&& value);
    bool Open(bool array);
    bool Fail(std::string path, std::string expected);
};

// Builds one value from the events of a StrictSax. Keys arrive checked for repeats already, so
// members are appended without a search.
class ValueBuilder {
public:
    void Scalar(Json&& value);
    void Open(bool array);
    void Key(const std::string& key) { key_ = key; }
    void Close();
    bool Building() const { return !stack_.empty(); }
    Json& Value() { return root_; }

private:
    Json root_;
    std::vector<Json*> stack_;
    std::string key_;
    Json* Insert(Json&& value);
};

// Appends a member to an object, for a key known to be new there (checked by a StrictSax).
void AppendMember(Json& object, const std::string& key, Json&& value);

// nlohmann takes a NUL byte for the end of the text, so a document it read whole may have bytes
// after it that nobody reads. The message for the first NUL byte of a text so read (naming its
// line and column as a syntax error would), or empty when it has none; the stream form is for a
// stream nlohmann read, which ended at its end or at such a byte.
std::string NulAfterDocument(const std::string& fileName, const std::string& text);
std::string NulAfterDocument(const std::string& fileName, std::istream& in);

// Parses JSON text into a document, refusing what StrictSax refuses. For files that are small
// by nature (sessions); the drawing file streams instead.
bool ParseJsonText(const std::string& text, const std::string& fileName, Json& value, std::string& error);
// Parses text and hands the document to read(doc), which throws InputError on a bad field; any
// fault becomes one message naming the file.
template <typename Read>
bool ReadJsonDocument(const std::string& text, const std::string& fileName, std::string& error,
                      const Read& read) {
    Json doc;
    if (!ParseJsonText(text, fileName, doc, error)) return false;
    try {
        read(doc);
        return true;
    } catch (const InputError& e) {
        error = FormatInputError(fileName, e);
    } catch (const std::exception& e) {
        error = fileName + ": cannot be read: " + e.what();
    }
    return false;
}

// An object whose fields are asked for one by one; Finish refuses the fields nobody asked for,
// so a misspelt optional field is reported instead of silently taking its default.
class ObjectReader {
public:
    ObjectReader(const Json& value, const Place& place);
    const Json& Required(const char* key);
    const Json* Optional(const char* key);
    bool Has(const char* key) const;
    Place PathOf(const char* key) const { return place_.Field(key); }
    const Place& Path() const { return place_; }
    void Finish() const;

private:
    const Json& value_;
    Place place_;
    std::vector<const char*> known_;   // every key asked for, present or not
};

int ReadInt(const Json& value, const Place& place);
int ReadPositiveInt(const Json& value, const Place& place);
double ReadNumber(const Json& value, const Place& place);
double ReadNonNegativeNumber(const Json& value, const Place& place);
bool ReadBool(const Json& value, const Place& place);
std::string ReadString(const Json& value, const Place& place);
const Json& ReadArray(const Json& value, const Place& place);
std::vector<int> ReadIntArray(const Json& value, const Place& place);
qev::Point ReadPoint(const Json& value, const Place& place);   // [x, y]
qev::Box ReadBox(const Json& value, const Place& place);       // [x0, y0, x1, y1], normalised
qev::Box NormalisedBox(qev::Box box);

// ---- writing ------------------------------------------------------------------------------------
// The host's files print short arrays and objects on one line and longer ones spread out, one
// item a line for lists of objects; short members of a spread object share lines up to the
// screen width. Numbers print as nlohmann writes them, which reads back bit for bit.

// The JSON text of scalars, appended to out.
void AppendNumber(double value, std::string& out);   // finite values only
void AppendInteger(long long value, std::string& out);
void AppendString(const std::string& value, std::string& out);

// A growing text for many small pieces: an append is a copy, without std::string's general
// checks; the buffer is kept across clears.
class TextBuffer {
public:
    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    void clear() { size_ = 0; }
    char& back() { return data_[size_ - 1]; }
    // Room for n more bytes at the end; Commit says how many of them were written.
    char* Room(std::size_t n) {
        if (size_ + n > capacity_) Grow(n);
        return data_.get() + size_;
    }
    void Commit(std::size_t n) { size_ += n; }
    void Put(const char* text, std::size_t n) {
        std::memcpy(Room(n), text, n);
        size_ += n;
    }
    void Put(char c) {
        *Room(1) = c;
        ++size_;
    }
    template <std::size_t N>
    void Put(const char (&literal)[N]) { Put(literal, N - 1); }

private:
    void Grow(std::size_t n);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// One small value (a record of a file) built in place and laid out as a whole, so that no file
// ever exists as one tree. Cleared and refilled per record; its buffers are kept. Its text is
// built as the one-line form in the one pass that adds the values, so every container knows its
// one-line length when it ends, and a part that fits on a line is copied out as it stands.
class JsonFragment {
public:
    void Clear();
    JsonFragment& BeginObject();
    JsonFragment& BeginArray();
    JsonFragment& End();
    JsonFragment& Key(const char* key);   // plain keys only (letters, digits, _)
    JsonFragment& Number(double value);   // finite values only
    JsonFragment& Integer(long long value);
    JsonFragment& Bool(bool value);
    JsonFragment& String(const std::string& value);

    // Appends the laid-out text at the given indent (the first line is not indented).
    void Print(std::size_t indent, std::string& out) const { PrintNode(0, indent, out); }
    void AppendInline(std::string& out) const { AppendInlineNode(nodes_[0], out); }
    // The one-line form's length, and whether it is a list of objects.
    std::size_t InlineLength() const { return nodes_[0].textLength; }
    bool FitsWithin(std::size_t limit) const { return InlineLength() <= limit; }
    bool HoldsObjects() const { return nodes_[0].holdsObjects; }

private:
    enum class Kind : std::uint8_t { Scalar, Object, Array };
    struct Node {
        Kind kind;
        bool holdsObjects = false;                // an array with an object among its items
        std::uint32_t key = 0, keyLength = 0;     // the quoted key in text_, for object members
        std::uint32_t text = 0, textLength = 0;   // the one-line form in text_, just after the key
        std::uint32_t end = 0;                    // index past the node's last descendant
        std::uint32_t children = 0;
    };
    std::vector<Node> nodes_;
    TextBuffer text_;
    std::string scratch_;   // a string's text on its way to text_
    std::vector<std::uint32_t> open_;
    std::uint32_t pendingKey_ = 0, pendingKeyLength_ = 0;

    std::size_t BeginValue();   // the separator before an item of an array; where the value starts
    void Add(Kind kind, std::size_t textBegin);
    std::uint32_t Next(std::uint32_t node) const { return nodes_[node].end; }
    void PrintNode(std::uint32_t node, std::size_t indent, std::string& out) const;
    // A member's key and one-line value, which lie side by side in text_.
    void AppendKey(const Node& n, std::string& out) const { out.append(text_.data() + n.key, n.keyLength); }
    void AppendInlineNode(const Node& n, std::string& out) const { out.append(text_.data() + n.text, n.textLength); }
};

// Writes a document whose outer levels are too large for one line (the file, its lists, their
// records) straight to a stream, with records given as fragments. Text goes out in large
// chunks; Finish ends the document.
class JsonStreamWriter {
public:
    explicit JsonStreamWriter(std::ostream& out) : out_(&out), buffer_(own_) {}
    explicit JsonStreamWriter(std::string& text) : buffer_(text) {}   // appends to text instead
    JsonStreamWriter(const JsonStreamWriter&) = delete;
    JsonStreamWriter& operator=(const JsonStreamWriter&) = delete;

    // Containers the caller knows to be spread (too long for a line or a non-empty list of objects).
    void BeginObject();                       // the document, an item, or (after MemberKey) a member
    void BeginArray();
    void MemberKey(const char* key);          // the key of a spread member that follows
    void End();
    // A member of the innermost object or an item of the innermost array, laid out by its size.
    void Member(const char* key, const JsonFragment& value);
    void Item(const JsonFragment& value);
    // The whole document as one fragment, for documents that may fit on a line.
    void Document(const JsonFragment& value);
    bool Finish();   // false when the stream failed

private:
    struct Level {
        std::size_t indent = 0;
        bool array = false;
        bool first = true;
        std::string line;   // short members waiting to share a line
    };
    std::ostream* out_ = nullptr;
    std::string own_;
    std::string& buffer_;   // own_ on its way to out_, or the caller's text
    std::vector<Level> levels_;
    std::size_t depth_ = 0;   // levels in use
    bool keyPending_ = false;

    Level& Top() { return levels_[depth_ - 1]; }
    void StartChunk();   // the separator and indent of the next member or item
    void FlushLine();
    void Open(char bracket, bool array);
    void Drain(bool force);
};

}  // namespace qevhost
