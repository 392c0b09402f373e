// Strict JSON reading with JSON paths in every complaint, and the streaming writer the host's files use.
#include "qevhost/json_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace qevhost {

namespace {

// Reads JSON strictly and writes it in a compact, readable layout. While parsing, StrictSax tracks
// the open containers, so that a fault can name its place, and hands values to hooks from which
// ValueBuilder assembles a document. A parsing fault is stored and stops the parser by returning
// false; the typed readers that run on finished values throw InputError through Refuse instead.
// For output, JsonFragment holds one value as one-line text plus a node table, and
// JsonStreamWriter joins fragments into a file. Both writers break lines by the same width rule.
constexpr std::size_t kMaxDepth = 64;

// One line per value as long as it fits in a screen line.
constexpr std::size_t kLineWidth = 110;

// Text leaves the writer in chunks of about this size.
constexpr std::size_t kChunk = 1 << 18;

}  // namespace

// Names are UTF-8 throughout, and going through u8path keeps Windows from reading them in its ANSI
// code page.
std::filesystem::path Utf8Path(const std::string& name) { return std::filesystem::u8path(name); }

std::string Utf8Text(const std::filesystem::path& path) { return path.u8string(); }

// ---- places and messages --------------------------------------------------------------------------

std::string FieldPath(const std::string& parent, const std::string& key) {
    // A field of the document itself has no leading dot: "holes", then "holes.row".
    return parent.empty() ? key : parent + "." + key;
}

std::string IndexPath(const std::string& parent, std::size_t index) {
    // Indices count from 0, so the third item of holes is "holes[2]".
    return parent + "[" + std::to_string(index) + "]";
}

std::string FormatInputError(const std::string& fileName, const InputError& error) {
    // A full message reads "a.json: holes[2].d: expected a number"; an empty path means the
    // document itself.
    return fileName + ": " + (error.path.empty() ? "the document" : error.path) + ": expected " +
           error.expected;
}

std::string Place::Path() const {
    // The text is built by walking up to the root, whose path is empty. Only a complaint needs it,
    // so the places passed along while reading build no strings.
    if (!parent_) return "";
    return key_ ? FieldPath(parent_->Path(), key_) : IndexPath(parent_->Path(), index_);
}

// Throws, so code after a call can rely on the condition that was tested.
void Refuse(const Place& place, const std::string& expected) { throw InputError{place.Path(), expected}; }

void Refuse(const std::string& path, const std::string& expected) { throw InputError{path, expected}; }

bool CheckReadableFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // Folders are tested first because on Linux opening one as a stream can succeed, with only the
    // read failing. An error of the test itself counts as no folder and leaves the verdict to the
    // open below.
    if (std::filesystem::is_directory(Utf8Path(path), ec)) {
        error = path + ": is a folder, not a file";
        return false;
    }
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened for reading";
        return false;
    }
    return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
    if (!CheckReadableFile(path, error)) return false;
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only bad() counts as a failure. An empty file merely sets the fail bit on the buffer and
    // gives an empty text.
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    text = buffer.str();
    return true;
}

// ---- strict reading -------------------------------------------------------------------------------

bool KeySet::Insert(const std::string& key) {
    // Keys live in one container at a time: few_ is emptied when many_ takes over, so one search
    // is enough.
    if (!many_.empty()) return many_.insert(key).second;
    if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
    if (few_.size() < kFew) {
        few_.push_back(key);
        return true;
    }
    // Small objects are searched linearly without hashing; the first new key beyond kFew moves all
    // of them into the hash set.
    many_.insert(few_.begin(), few_.end());
    few_.clear();
    return many_.insert(key).second;
}

void KeySet::Clear() {
    few_.clear();
    // A fresh set rather than clear(): clearing keeps the bucket array of the largest object
    // ever seen and walks it again for every later one.
    if (!many_.empty()) std::unordered_set<std::string>().swap(many_);
}

bool StrictSax::null() { return Scalar(Json(nullptr)); }
bool StrictSax::boolean(bool value) { return Scalar(Json(value)); }
bool StrictSax::number_integer(number_integer_t value) { return Scalar(Json(value)); }
bool StrictSax::number_unsigned(number_unsigned_t value) { return Scalar(Json(value)); }

// Receives the literal as written besides its value, so the length limit applies to the text in
// the file and the message can quote it.
bool StrictSax::number_float(number_float_t value, const string_t& text) {
    if (text.size() > longestText_)
        return Fail(NextPath(), "a number of at most " + std::to_string(longestText_) + " characters");
    if (!std::isfinite(value)) return Fail(NextPath(), "a finite number, not " + text);
    return Scalar(Json(value));
}

bool StrictSax::string(string_t& value) {
    if (value.size() > longestText_)
        return Fail(NextPath(), "a text of at most " + std::to_string(longestText_) + " bytes");
    // The text is moved out of the parser's own string, which the parser refills for its next
    // token.
    return Scalar(Json(std::move(value)));
}
bool StrictSax::binary(binary_t&) { return Fail(NextPath(), "JSON text, not binary data"); }
bool StrictSax::start_object(std::size_t) { return Open(false); }
bool StrictSax::start_array(std::size_t) { return Open(true); }

bool StrictSax::key(string_t& key) {
    // The complaint names the container, not the field, so that an over-long key does not end up
    // in the message.
    if (key.size() > longestText_)
        return Fail(ContainerPath(depth_), "keys of at most " + std::to_string(longestText_) + " bytes");
    // The parser reports keys only inside an object, so at least one frame is open here.
    Frame& top = frames_[depth_ - 1];
    if (!top.keys.Insert(key)) return Fail(FieldPath(ContainerPath(depth_), key), "each key only once");
    top.key = key;
    OnKey(key);
    return true;
}

bool StrictSax::end_object() {
    // The frame is left in frames_ for the next container at this depth. The depth drops before
    // the hook runs, so OnClose already sees the parent as the innermost container.
    --depth_;
    OnClose();
    return true;
}

bool StrictSax::end_array() { return end_object(); }

bool StrictSax::parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& ex) {
    // nlohmann refuses a literal beyond the double range itself (out_of_range.406); it is still a
    // number in the wrong place, so it gets a path like any other bad value.
    if (ex.id == 406) return Fail(NextPath(), "a finite number, not " + lastToken);
    // The message starts with a tag such as "[json.exception.parse_error.101] ", which is cut off;
    // a message without one is kept whole.
    std::string what = ex.what();
    std::size_t bracket = what.find("] ");
    syntaxError_ = bracket == std::string::npos ? what : what.substr(bracket + 2);
    textFaulted_ = true;
    return false;
}

std::string StrictSax::TextFault(const std::string& fileName) const {
    // Syntax errors carry the parser's own line and column, the other faults a JSON path. This has
    // a meaning only after a fault was recorded.
    return syntaxError_.empty() ? FormatInputError(fileName, error_) : fileName + ": not valid JSON: " + syntaxError_;
}

// The path of the container open at the given depth (1 is the document's own).
std::string StrictSax::ContainerPath(std::size_t depth) const {
    std::string path;
    for (std::size_t i = 1; i < depth; ++i) {
        const Frame& parent = frames_[i - 1];
        // The index is items - 1 because Open has already counted the child container in its
        // parent. In {"a": [1, { the array's count is 2, so the inner object is a[1].
        path = parent.array ? IndexPath(path, parent.items - 1) : FieldPath(path, parent.key);
    }
    return path;
}

std::string StrictSax::NextPath() const {
    if (depth_ == 0) return "";
    const Frame& top = frames_[depth_ - 1];
    std::string parent = ContainerPath(depth_);
    // Here the value is not yet counted, so items is its index: after two items of a top-level
    // array the next one is [2]. In an object the key has been stored already.
    return top.array ? IndexPath(parent, top.items) : FieldPath(parent, top.key);
}

void StrictSax::Begin() {
    // Only arrays count; in objects the key gives the position.
    if (depth_ > 0 && frames_[depth_ - 1].array) ++frames_[depth_ - 1].items;
}

bool StrictSax::Scalar(Json&& value) {
    // The hook runs before the count goes up, so NextPath still names this value while the hook
    // works.
    OnScalar(std::move(value));
    Begin();
    return true;
}

bool StrictSax::Open(bool array) {
    // The formats nest a few levels; a deeper document is not one of them.
    if (depth_ >= kMaxDepth) return Fail(NextPath(), "at most " + std::to_string(kMaxDepth) + " levels of nesting");
    OnOpen(array);
    Begin();
    // Frames are reused once made, so a long run of small objects does not allocate one for each.
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.array = array;
    frame.items = 0;
    frame.keys.Clear();
    return true;
}

bool StrictSax::Fail(std::string path, std::string expected) {
    // Returning false makes the parser stop, so the first fault is the one that gets reported.
    textFaulted_ = true;
    error_ = InputError{std::move(path), std::move(expected)};
    return false;
}

// The pointer returned stays good while the container is open: it is the last element of its
// parent, and the parent gets no further element until Close has popped it. Later siblings may
// move it, but by then nothing on stack_ points to it.
Json* ValueBuilder::Insert(Json&& value) {
    // With nothing open, the value is the document itself.
    if (stack_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
        top.get_ref<Json::array_t&>().push_back(std::move(value));
        return &top.get_ref<Json::array_t&>().back();
    }
    AppendMember(top, key_, std::move(value));
    return &top.get_ref<Json::object_t&>().back().second;
}

void AppendMember(Json& object, const std::string& key, Json&& value) {
    // An ordered_map is a vector underneath; appending to it directly skips its linear search.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(object.get_ref<Json::object_t&>());
    // No search is made for an equal key, so callers must rule out repeats first, as
    // StrictSax::key does for parsed text.
    members.emplace_back(key, std::move(value));
}

void ValueBuilder::Scalar(Json&& value) { Insert(std::move(value)); }

// Insert links the new container into its parent at once, so Close only has to pop the stack.
void ValueBuilder::Open(bool array) { stack_.push_back(Insert(array ? Json::array() : Json::object())); }

void ValueBuilder::Close() { stack_.pop_back(); }

namespace {

// The whole document as one value.
class DocumentSax : public StrictSax {
public:
    // The hooks below forward each event in parser order. Key has to reach the builder before the
    // member's value, which is stored under it.
    ValueBuilder builder;

private:
    void OnScalar(Json&& value) override { builder.Scalar(std::move(value)); }
    void OnOpen(bool array) override { builder.Open(array); }
    void OnKey(const std::string& key) override { builder.Key(key); }
    void OnClose() override { builder.Close(); }
};

}  // namespace

namespace {

std::string NulFault(const std::string& fileName, std::size_t line, std::size_t column) {
    // The wording follows the parser's own syntax errors, so that a NUL byte reads like any other
    // stray character.
    return fileName + ": not valid JSON: parse error at line " + std::to_string(line) + ", column " +
           std::to_string(column) + ": syntax error while parsing value - unexpected NUL byte; expected end of input";
}

// Lines and columns count from 1, as nlohmann counts them.
struct TextPlace {
    std::size_t line = 1, column = 1;
    void Pass(const char* begin, const char* end) {
        for (const char* c = begin; c != end; ++c) {
            if (*c == '\n') {
                ++line;
                column = 1;
            } else {
                // Columns count bytes, so a two-byte UTF-8 character moves the column on by two.
                ++column;
            }
        }
    }
};

}  // namespace

std::string NulAfterDocument(const std::string& fileName, const std::string& text) {
    const std::size_t at = text.find('\0');
    if (at == std::string::npos) return "";
    TextPlace place;
    place.Pass(text.data(), text.data() + at);
    return NulFault(fileName, place.line, place.column);
}

std::string NulAfterDocument(const std::string& fileName, std::istream& in) {
    // A parser that stopped at the real end has set eof; without it, the stop came from a NUL
    // byte.
    if (in.eof()) return "";
    const std::streamoff past = in.tellg();   // just past the NUL byte
    TextPlace place;
    in.clear();
    // A stream that cannot seek, such as a pipe, is still refused, with 0 for both line and
    // column.
    if (past <= 0 || !in.seekg(0)) return NulFault(fileName, 0, 0);
    char chunk[1 << 16];
    // Only the bytes before the NUL are counted: with the position at 4, three bytes are read
    // again.
    for (std::streamoff left = past - 1; left > 0 && in;) {
        in.read(chunk, static_cast<std::streamsize>(std::min<std::streamoff>(left, sizeof chunk)));
        place.Pass(chunk, chunk + in.gcount());
        left -= in.gcount();
        // Ends the loop when the stream yields nothing more, as left would then stay above zero.
        if (in.gcount() == 0) break;
    }
    return NulFault(fileName, place.line, place.column);
}

bool ParseJsonText(const std::string& text, const std::string& fileName, Json& value, std::string& error) {
    DocumentSax sax;
    bool ok = false;
    try {
        // The parser checks the whole text, so anything but white space after the document is a
        // fault.
        ok = Json::sax_parse(text, &sax);
    } catch (const std::exception& ex) {
        error = fileName + ": not valid JSON: " + ex.what();
        return false;
    }
    if (ok && !sax.TextFaulted()) {
        // On success this also empties error. The value is assigned only after this check, so a
        // failed call leaves the caller's value untouched.
        error = NulAfterDocument(fileName, text);
        if (!error.empty()) return false;
        value = std::move(sax.builder.Value());
        return true;
    }
    error = sax.TextFault(fileName);
    return false;
}

ObjectReader::ObjectReader(const Json& value, const Place& place) : value_(value), place_(place) {
    // Refusing other types here lets the methods below look up members without testing again.
    if (!value_.is_object()) Refuse(place_, "an object");
}

const Json& ObjectReader::Required(const char* key) {
    // Goes through Optional, so the key is noted as known. The complaint names the object, since
    // the field itself has no place in the document.
    const Json* found = Optional(key);
    if (!found) Refuse(place_, std::string("the field \"") + key + "\"");
    return *found;
}

const Json* ObjectReader::Optional(const char* key) {
    // The key is noted even when it is absent, so that Finish can list it among the known fields.
    known_.push_back(key);
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

// Unlike Optional, this does not note the key: a field that is only tested here is still refused
// by Finish.
bool ObjectReader::Has(const char* key) const { return value_.contains(key); }

// Call this after all fields have been asked for; any member not asked for by then is refused as
// unknown.
void ObjectReader::Finish() const {
    for (const auto& item : value_.items()) {
        bool asked = std::any_of(known_.begin(), known_.end(),
                                 [&](const char* key) { return item.key() == key; });
        if (!asked) {
            // The set sorts the names and folds a key that was asked for twice into one.
            std::set<std::string> sorted(known_.begin(), known_.end());
            std::string known;
            for (const std::string& key : sorted) known += (known.empty() ? "" : ", ") + key;
            Refuse(FieldPath(place_.Path(), item.key()),
                   "no such field here" + (known.empty() ? std::string() : " (known: " + known + ")"));
        }
    }
}

int ReadInt(const Json& value, const Place& place) {
    // A number written with a fraction or an exponent is refused even when it is whole, as in 3.0.
    if (!value.is_number_integer()) Refuse(place, "an integer");
    constexpr long long lo = std::numeric_limits<int>::min();
    constexpr long long hi = std::numeric_limits<int>::max();
    // Unsigned values are compared before any conversion: 18446744073709551615 read as a signed
    // number would become -1 and pass the range test below.
    if (value.is_number_unsigned()) {
        auto u = value.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(hi)) Refuse(place, "an integer of at most 2147483647");
        return static_cast<int>(u);
    }
    auto v = value.get<long long>();
    if (v < lo || v > hi) Refuse(place, "an integer from -2147483648 to 2147483647");
    return static_cast<int>(v);
}

int ReadPositiveInt(const Json& value, const Place& place) {
    int v = ReadInt(value, place);
    if (v <= 0) Refuse(place, "a positive integer");
    return v;
}

double ReadNumber(const Json& value, const Place& place) {
    // Integers are accepted as well and become doubles.
    if (!value.is_number()) Refuse(place, "a number");
    double v = value.get<double>();
    if (!std::isfinite(v)) Refuse(place, "a finite number");
    return v;
}

double ReadNonNegativeNumber(const Json& value, const Place& place) {
    double v = ReadNumber(value, place);
    if (v < 0) Refuse(place, "a number of at least 0");
    return v;
}

bool ReadBool(const Json& value, const Place& place) {
    if (!value.is_boolean()) Refuse(place, "true or false");
    return value.get<bool>();
}

std::string ReadString(const Json& value, const Place& place) {
    if (!value.is_string()) Refuse(place, "a string");
    return value.get<std::string>();
}

const Json& ReadArray(const Json& value, const Place& place) {
    if (!value.is_array()) Refuse(place, "an array");
    return value;
}

std::vector<int> ReadIntArray(const Json& value, const Place& place) {
    std::vector<int> out;
    // ReadArray refuses other types before size() is used, and the reservation spares regrowing
    // for long arrays.
    out.reserve(ReadArray(value, place).size());
    for (std::size_t i = 0; i < value.size(); ++i) out.push_back(ReadInt(value[i], place.Item(i)));
    return out;
}

qev::Point ReadPoint(const Json& value, const Place& place) {
    // Exactly two items: a third coordinate is refused, not dropped.
    if (!value.is_array() || value.size() != 2) Refuse(place, "a point [x, y]");
    return {ReadNumber(value[0], place.Item(0)), ReadNumber(value[1], place.Item(1))};
}

qev::Box ReadBox(const Json& value, const Place& place) {
    if (!value.is_array() || value.size() != 4) Refuse(place, "a box [x0, y0, x1, y1]");
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) v[i] = ReadNumber(value[i], place.Item(i));
    // The corners may come in either order, as [10, 5, 0, 8] becomes [0, 5, 10, 8].
    return NormalisedBox({v[0], v[1], v[2], v[3]});
}

qev::Box NormalisedBox(qev::Box box) {
    // Each axis is put in order by itself, so afterwards x0 <= x1 and y0 <= y1 hold whichever two
    // opposite corners were given.
    if (box.x0 > box.x1) std::swap(box.x0, box.x1);
    if (box.y0 > box.y1) std::swap(box.y0, box.y1);
    return box;
}

// ---- writing --------------------------------------------------------------------------------------

void AppendNumber(double value, std::string& out) {
    // The serializer's own shortest round-trip form, so that a file reads back bit for bit and
    // prints exactly as nlohmann::json prints the same number.
    char buffer[64];
    // The value must be finite, as the conversion has no form for infinity or NaN. It ends the
    // text with no NUL, so the length comes from the returned pointer.
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void AppendInteger(long long value, std::string& out) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void AppendString(const std::string& value, std::string& out) {
    // Plain ASCII is copied as it is, which skips the serializer. Bytes of a UTF-8 sequence fail
    // one of the two bounds whether char is signed or not, so they take the slow way.
    bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += value;
        out += '"';
        return;
    }
    // Texts come from the plug-in's wide strings; a stray invalid byte must not stop the write.
    out += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void TextBuffer::Grow(std::size_t n) {
    // Doubling keeps repeated appends cheap, while size_ + n covers a single large one. With 250
    // of 256 bytes used and 10 more wanted, 512 are taken. Pointers into the old block end here.
    const std::size_t capacity = std::max<std::size_t>({size_ + n, 2 * capacity_, 256});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

void JsonFragment::Clear() {
    nodes_.clear();
    text_.clear();
    open_.clear();
    // A key left without its value would otherwise attach itself to the first value of the next
    // use.
    pendingKeyLength_ = 0;
}

// Object members get their separator with their key; array items here.
std::size_t JsonFragment::BeginValue() {
    // A pending key means that Key has already written the comma. The offset returned lies behind
    // any separator, so a node's text begins with the value itself.
    if (pendingKeyLength_ == 0 && !open_.empty() && nodes_[open_.back()].children > 0) text_.Put(", ");
    return text_.size();
}

void JsonFragment::Add(Kind kind, std::size_t textBegin) {
    Node n{};
    n.kind = kind;
    n.key = pendingKey_;
    n.keyLength = pendingKeyLength_;
    n.text = static_cast<std::uint32_t>(textBegin);
    n.textLength = static_cast<std::uint32_t>(text_.size() - textBegin);
    // Nodes lie in document order, each container ahead of its contents, and end is the index just
    // past a node's subtree. For a scalar that is the next index; End raises it for containers. In
    // { "a": 1, "b": [2, 3] } the array is node 2 and its end is 5.
    n.end = static_cast<std::uint32_t>(nodes_.size() + 1);
    pendingKeyLength_ = 0;
    if (!open_.empty()) {
        Node& parent = nodes_[open_.back()];
        ++parent.children;
        // Set just for an array with an object directly in it; PrintNode then spreads that array
        // even if it would fit on one line.
        parent.holdsObjects = parent.holdsObjects || (parent.kind == Kind::Array && kind == Kind::Object);
    }
    // Comes last because growing nodes_ would leave the parent reference above dangling.
    nodes_.push_back(n);
}

JsonFragment& JsonFragment::BeginObject() {
    const std::size_t begin = BeginValue();
    text_.Put("{ ");
    // The node is added before it is opened, so it counts as a child of the container around it
    // and not of itself.
    Add(Kind::Object, begin);
    open_.push_back(static_cast<std::uint32_t>(nodes_.size() - 1));
    return *this;
}

JsonFragment& JsonFragment::BeginArray() {
    const std::size_t begin = BeginValue();
    text_.Put('[');
    Add(Kind::Array, begin);
    open_.push_back(static_cast<std::uint32_t>(nodes_.size() - 1));
    return *this;
}

JsonFragment& JsonFragment::End() {
    // Needs a container still open; each Begin call is matched by one End.
    Node& n = nodes_[open_.back()];
    if (n.kind == Kind::Object) {
        if (n.children == 0) text_.back() = '}';   // "{ " becomes "{}"
        else text_.Put(" }");
    } else {
        text_.Put(']');
    }
    n.end = static_cast<std::uint32_t>(nodes_.size());
    // Only now is the full length known, brackets included; the key is not part of it.
    n.textLength = static_cast<std::uint32_t>(text_.size() - n.text);
    open_.pop_back();
    return *this;
}

JsonFragment& JsonFragment::Key(const char* key) {
    // Valid only inside an open object. The separator goes in before the key's offset is taken, so
    // a member's text can be copied without the comma.
    if (nodes_[open_.back()].children > 0) text_.Put(", ");
    pendingKey_ = static_cast<std::uint32_t>(text_.size());
    text_.Put('"');
    // The key is copied without escaping, so it must hold no quote, backslash or control
    // character.
    text_.Put(key, std::strlen(key));
    text_.Put("\": ");
    pendingKeyLength_ = static_cast<std::uint32_t>(text_.size() - pendingKey_);
    return *this;
}

JsonFragment& JsonFragment::Number(double value) {
    // Must run before Room: it may write a separator, which would otherwise land in the space
    // handed out.
    std::size_t begin = BeginValue();
    // The serializer's own shortest round-trip form, as AppendNumber writes it.
    constexpr std::size_t kRoom = 64;
    char* first = text_.Room(kRoom);
    text_.Commit(static_cast<std::size_t>(nlohmann::detail::to_chars(first, first + kRoom, value) - first));
    Add(Kind::Scalar, begin);
    return *this;
}

JsonFragment& JsonFragment::Integer(long long value) {
    std::size_t begin = BeginValue();
    constexpr std::size_t kRoom = 24;
    char* first = text_.Room(kRoom);
    text_.Commit(static_cast<std::size_t>(std::to_chars(first, first + kRoom, value).ptr - first));
    Add(Kind::Scalar, begin);
    return *this;
}

JsonFragment& JsonFragment::Bool(bool value) {
    std::size_t begin = BeginValue();
    if (value) text_.Put("true");
    else text_.Put("false");
    Add(Kind::Scalar, begin);
    return *this;
}

JsonFragment& JsonFragment::String(const std::string& value) {
    std::size_t begin = BeginValue();
    scratch_.clear();
    // Escaping goes through a string kept between calls, so its memory is reused from one text to
    // the next.
    AppendString(value, scratch_);
    text_.Put(scratch_.data(), scratch_.size());
    Add(Kind::Scalar, begin);
    return *this;
}

void JsonFragment::PrintNode(std::uint32_t node, std::size_t indent, std::string& out) const {
    const Node& n = nodes_[node];
    // What is left of the 110 columns after the indent: 108 at indent 2, and 0 once the indent
    // alone fills the line.
    std::size_t room = kLineWidth > indent ? kLineWidth - indent : 0;
    if (n.kind == Kind::Scalar || n.children == 0 || (!n.holdsObjects && n.textLength <= room)) {
        AppendInlineNode(n, out);
        return;
    }
    const std::size_t pad = indent + 2;
    if (n.kind == Kind::Array) {
        out += "[\n";
        bool first = true;
        // The first child follows its parent directly, and Next steps over a child's whole subtree
        // to its sibling.
        for (std::uint32_t child = node + 1; child < n.end; child = Next(child)) {
            out += first ? "" : ",\n";
            first = false;
            out.append(pad, ' ');
            PrintNode(child, pad, out);
        }
        out += '\n';
        out.append(indent, ' ');
        out += ']';
        return;
    }
    // Short members share lines, so a record's plain fields read as one or two lines.
    out += "{\n";
    std::size_t lineBegin = 0, lineLength = 0;   // the members waiting to share a line, in text_
    bool first = true;
    auto chunk = [&] {
        out += first ? "" : ",\n";
        first = false;
        out.append(pad, ' ');
    };
    auto flush = [&] {
        if (lineLength == 0) return;
        // The line break goes in front of a chunk, after the comma of the one before, so no comma
        // is left behind the last.
        chunk();
        out.append(text_.data() + lineBegin, lineLength);
        lineLength = 0;
    };
    for (std::uint32_t child = node + 1; child < n.end; child = Next(child)) {
        const Node& c = nodes_[child];
        const std::size_t keyLength = c.keyLength;
        const std::size_t memberRoom = kLineWidth > pad + keyLength ? kLineWidth - pad - keyLength : 0;
        if (c.holdsObjects || c.textLength > memberRoom) {
            // Members that are waiting go out first, or they would appear after this one and
            // change the order.
            flush();
            chunk();
            AppendKey(c, out);
            PrintNode(child, pad, out);
            continue;
        }
        // Members that share a line are neighbours in the one-line text, ", " between them.
        const std::size_t memberLength = keyLength + c.textLength;
        // The 2 is the ", " between members: with pad 2, 60 characters waiting and a member of 50,
        // the line would reach 114, so it is written out first.
        if (lineLength != 0 && pad + lineLength + 2 + memberLength > kLineWidth) flush();
        if (lineLength == 0) {
            lineBegin = c.key;
            lineLength = memberLength;
        } else {
            // Measured from the first waiting key to the end of this member, which takes in the
            // separators between them.
            lineLength = c.key + memberLength - lineBegin;
        }
    }
    flush();
    out += '\n';
    out.append(indent, ' ');
    out += '}';
}

void JsonStreamWriter::StartChunk() {
    // Needs an open container. The first chunk follows the bracket's line break directly; later
    // ones first close the line before them with a comma.
    Level& level = Top();
    buffer_ += level.first ? "" : ",\n";
    level.first = false;
    buffer_.append(level.indent + 2, ' ');
}

void JsonStreamWriter::FlushLine() {
    Level& level = Top();
    // With no member waiting nothing is written, so callers may flush without asking.
    if (level.line.empty()) return;
    StartChunk();
    buffer_ += level.line;
    level.line.clear();
}

// Handles three positions: behind a key from MemberKey, as an item that needs a line of its own,
// and as the document at indent 0.
void JsonStreamWriter::Open(char bracket, bool array) {
    std::size_t indent = 0;
    if (keyPending_) {
        keyPending_ = false;   // the key and its chunk are written already
        indent = Top().indent + 2;
    } else if (depth_ > 0) {
        FlushLine();
        StartChunk();
        indent = Top().indent + 2;
    }
    buffer_ += bracket;
    buffer_ += '\n';
    // Levels are kept for the next container at the same depth, with their line's buffer.
    if (depth_ == levels_.size()) levels_.emplace_back();
    // The reference is taken after emplace_back, which may move the levels.
    Level& level = levels_[depth_++];
    level.indent = indent;
    level.array = array;
    level.first = true;
    level.line.clear();
}

void JsonStreamWriter::BeginObject() { Open('{', false); }
void JsonStreamWriter::BeginArray() { Open('[', true); }

void JsonStreamWriter::MemberKey(const char* key) {
    // Short members given earlier are written first, which keeps the order of the calls. The key
    // must be followed by BeginObject or BeginArray, which place their bracket right behind it.
    FlushLine();
    StartChunk();
    buffer_ += '"';
    buffer_ += key;
    buffer_ += "\": ";
    keyPending_ = true;
}

void JsonStreamWriter::End() {
    // Members waiting for their line belong inside the bracket, so they go out before it is
    // closed.
    FlushLine();
    Level& level = Top();
    buffer_ += '\n';
    buffer_.append(level.indent, ' ');
    buffer_ += level.array ? ']' : '}';
    --depth_;
    Drain(false);
}

// The same decisions as a fragment's own spread object makes for its members.
void JsonStreamWriter::Member(const char* key, const JsonFragment& value) {
    Level& level = Top();
    std::size_t pad = level.indent + 2;
    std::size_t keyLength = std::char_traits<char>::length(key) + 4;   // "key": 
    std::size_t memberRoom = kLineWidth > pad + keyLength ? kLineWidth - pad - keyLength : 0;
    // A value that needs several lines, or is too long beside its key, gets a chunk of its own;
    // the others wait in level.line for neighbours.
    if (value.HoldsObjects() || !value.FitsWithin(memberRoom)) {
        MemberKey(key);
        // The value is printed right here, so a later Open must not take this key for its own.
        keyPending_ = false;
        value.Print(level.indent + 2, buffer_);
        Drain(false);
        return;
    }
    const std::size_t memberLength = keyLength + value.InlineLength();
    if (!level.line.empty() && pad + level.line.size() + 2 + memberLength > kLineWidth) FlushLine();
    if (!level.line.empty()) level.line += ", ";
    level.line += '"';
    level.line += key;
    level.line += "\": ";
    value.AppendInline(level.line);
}

void JsonStreamWriter::Item(const JsonFragment& value) {
    // Items do not share lines: each starts a new one and is spread from there if it is too long.
    StartChunk();
    value.Print(Top().indent + 2, buffer_);
    Drain(false);
}

void JsonStreamWriter::Document(const JsonFragment& value) { value.Print(0, buffer_); }

bool JsonStreamWriter::Finish() {
    // Ends the file with a line break and then drains whatever is left, however little.
    buffer_ += '\n';
    Drain(true);
    if (!out_) return true;
    // Flushing here brings a write that fails late, as on a full disk, into the result.
    out_->flush();
    return static_cast<bool>(*out_);
}

void JsonStreamWriter::Drain(bool force) {
    // Without a stream, the text stays whole in buffer_. With one, it is held back until 262144
    // bytes have gathered, unless forced.
    if (!out_ || (!force && buffer_.size() < kChunk)) return;
    out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

}  // namespace qevhost
