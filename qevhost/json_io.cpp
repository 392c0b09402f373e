// Strict JSON reading with JSON paths in every complaint, and the compact writer the host's files use.
#include "qevhost/json_io.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace qevhost {

namespace {

constexpr std::size_t kMaxDepth = 64;

// Builds the document like nlohmann's own DOM parser, but refuses what that one lets through:
// a key given twice (the first value would silently vanish) and number literals such as 1e999
// that only fit as infinity.
class StrictBuilder : public nlohmann::json_sax<Json> {
public:
    Json root;
    bool failed = false;
    InputError error;
    std::string syntaxError;

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
    bool number_float(number_float_t value, const string_t& text) override {
        if (!std::isfinite(value)) return Fail(NextPath(), "a finite number, not " + text);
        return Put(Json(value));
    }
    bool string(string_t& value) override { return Put(Json(value)); }
    bool binary(binary_t&) override { return Fail(NextPath(), "JSON text, not binary data"); }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& key) override {
        Json& top = *stack_.back().value;
        if (top.contains(key)) return Fail(FieldPath(PathOf(stack_.size()), key), "each key only once");
        pendingKey_ = key;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string& lastToken,
                     const nlohmann::detail::exception& ex) override {
        // nlohmann refuses a literal beyond the double range itself (out_of_range.406); it is
        // still a number in the wrong place, so it gets a path like any other bad value.
        if (ex.id == 406) return Fail(NextPath(), "a finite number, not " + lastToken);
        std::string what = ex.what();
        std::size_t bracket = what.find("] ");
        syntaxError = bracket == std::string::npos ? what : what.substr(bracket + 2);
        failed = true;
        return false;
    }

private:
    struct Frame {
        Json* value;
        std::string key;    // its key in the parent object; unused under an array
    };
    std::vector<Frame> stack_;
    std::string pendingKey_;

    // Built only when something is wrong, so deep documents cost no memory for paths.
    std::string PathOf(std::size_t depth) const {
        std::string path;
        for (std::size_t i = 1; i < depth; ++i) {
            const Json& parent = *stack_[i - 1].value;
            path = parent.is_array() ? IndexPath(path, parent.size() - 1) : FieldPath(path, stack_[i].key);
        }
        return path;
    }
    std::string NextPath() const {
        if (stack_.empty()) return "";
        const Json& top = *stack_.back().value;
        std::string parent = PathOf(stack_.size());
        return top.is_array() ? IndexPath(parent, top.size()) : FieldPath(parent, pendingKey_);
    }
    Json* Insert(Json&& value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& top = *stack_.back().value;
        if (top.is_array()) {
            top.push_back(std::move(value));
            return &top.back();
        }
        Json& slot = top[pendingKey_];
        slot = std::move(value);
        return &slot;
    }
    bool Put(Json&& value) {
        Insert(std::move(value));
        return true;
    }
    bool Open(Json&& container) {
        // The formats nest a few levels; a deeper document is not one of them.
        if (stack_.size() >= kMaxDepth)
            return Fail(NextPath(), "at most " + std::to_string(kMaxDepth) + " levels of nesting");
        std::string key = !stack_.empty() && stack_.back().value->is_object() ? pendingKey_ : "";
        Json* slot = Insert(std::move(container));
        stack_.push_back({slot, std::move(key)});
        return true;
    }
    bool Close() {
        stack_.pop_back();
        return true;
    }
    bool Fail(std::string path, std::string expected) {
        failed = true;
        error = InputError{std::move(path), std::move(expected)};
        return false;
    }
};

[[noreturn]] void Refuse(const std::string& path, const std::string& expected) {
    throw InputError{path, expected};
}

// Keys of the host's files are plain words; anything else goes through the JSON escaper.
std::string QuotedKey(const std::string& key) {
    bool plain = std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return plain ? "\"" + key + "\"" : Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends the one-line form of value; gives up (false) once out grows past limit, so that asking
// whether a large document fits on a line costs no more than the line.
bool AppendInline(const Json& value, std::size_t limit, std::string& out) {
    if (value.is_array()) {
        out += "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out += ", ";
            if (!AppendInline(value[i], limit, out)) return false;
        }
        out += "]";
    } else if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return out.size() <= limit;
        }
        out += "{ ";
        bool first = true;
        for (const auto& item : value.items()) {
            out += (first ? "" : ", ") + QuotedKey(item.key()) + ": ";
            first = false;
            if (!AppendInline(item.value(), limit, out)) return false;
        }
        out += " }";
    } else {
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return out.size() <= limit;
}

// The one-line form when it has at most limit characters.
bool InlineWithin(const Json& value, std::size_t limit, std::string& flat) {
    flat.clear();
    return AppendInline(value, limit, flat);
}

// One line per value as long as it fits in a screen line; lists of objects always one item a line.
constexpr std::size_t kLineWidth = 110;

bool HoldsObjects(const Json& value) {
    return value.is_array() && std::any_of(value.begin(), value.end(), [](const Json& v) { return v.is_object(); });
}

void Print(const Json& value, std::size_t indent, std::string& out) {
    std::string flat;
    std::size_t room = kLineWidth > indent ? kLineWidth - indent : 0;
    if (!value.is_structured() || value.empty() || (!HoldsObjects(value) && InlineWithin(value, room, flat))) {
        if (flat.empty()) AppendInline(value, std::string::npos, flat);
        out += flat;
        return;
    }
    std::string pad(indent + 2, ' ');
    if (value.is_array()) {
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += (i ? ",\n" : "") + pad;
            Print(value[i], indent + 2, out);
        }
        out += "\n" + std::string(indent, ' ') + "]";
        return;
    }
    // Short members share lines, so a record's plain fields read as one or two lines.
    out += "{\n";
    std::string line;
    auto flush = [&] {
        if (!line.empty()) out += pad + line + ",\n";
        line.clear();
    };
    for (const auto& item : value.items()) {
        std::string key = QuotedKey(item.key()) + ": ";
        std::string member;
        std::size_t memberRoom = kLineWidth > pad.size() + key.size() ? kLineWidth - pad.size() - key.size() : 0;
        if (HoldsObjects(item.value()) || !InlineWithin(item.value(), memberRoom, member)) {
            flush();
            out += pad + key;
            Print(item.value(), indent + 2, out);
            out += ",\n";
        } else {
            member = key + member;
            if (!line.empty() && pad.size() + line.size() + 2 + member.size() > kLineWidth) flush();
            line += (line.empty() ? "" : ", ") + member;
        }
    }
    flush();
    out.erase(out.size() - 2);   // the last ",\n"
    out += "\n" + std::string(indent, ' ') + "}";
}

}  // namespace

std::string FieldPath(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

std::string IndexPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

std::string FormatInputError(const std::string& fileName, const InputError& error) {
    return fileName + ": " + (error.path.empty() ? "the document" : error.path) + ": expected " +
           error.expected;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened for reading";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    text = buffer.str();
    return true;
}

bool ParseJsonText(const std::string& text, const std::string& fileName, Json& value,
                   std::string& error) {
    StrictBuilder builder;
    bool ok = false;
    try {
        ok = Json::sax_parse(text, &builder);
    } catch (const std::exception& ex) {
        error = fileName + ": not valid JSON: " + ex.what();
        return false;
    }
    if (ok && !builder.failed) {
        value = std::move(builder.root);
        return true;
    }
    error = builder.syntaxError.empty()
                ? FormatInputError(fileName, builder.error)
                : fileName + ": not valid JSON: " + builder.syntaxError;
    return false;
}

ObjectReader::ObjectReader(const Json& value, std::string path)
    : value_(value), path_(std::move(path)) {
    if (!value_.is_object()) Refuse(path_, "an object");
}

const Json& ObjectReader::Required(const char* key) {
    const Json* found = Optional(key);
    if (!found) Refuse(path_, std::string("the field \"") + key + "\"");
    return *found;
}

const Json* ObjectReader::Optional(const char* key) {
    known_.push_back(key);
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

bool ObjectReader::Has(const char* key) const { return value_.contains(key); }

void ObjectReader::Finish() const {
    for (const auto& item : value_.items()) {
        bool asked = std::any_of(known_.begin(), known_.end(),
                                 [&](const char* key) { return item.key() == key; });
        if (!asked) {
            std::set<std::string> sorted(known_.begin(), known_.end());
            std::string known;
            for (const std::string& key : sorted) known += (known.empty() ? "" : ", ") + key;
            Refuse(FieldPath(path_, item.key()),
                   "no such field here" + (known.empty() ? std::string() : " (known: " + known + ")"));
        }
    }
}

int ReadInt(const Json& value, const std::string& path) {
    if (!value.is_number_integer()) Refuse(path, "an integer");
    constexpr long long lo = std::numeric_limits<int>::min();
    constexpr long long hi = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        auto u = value.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(hi)) Refuse(path, "an integer of at most 2147483647");
        return static_cast<int>(u);
    }
    auto v = value.get<long long>();
    if (v < lo || v > hi) Refuse(path, "an integer from -2147483648 to 2147483647");
    return static_cast<int>(v);
}

int ReadPositiveInt(const Json& value, const std::string& path) {
    int v = ReadInt(value, path);
    if (v <= 0) Refuse(path, "a positive integer");
    return v;
}

double ReadNumber(const Json& value, const std::string& path) {
    if (!value.is_number()) Refuse(path, "a number");
    double v = value.get<double>();
    if (!std::isfinite(v)) Refuse(path, "a finite number");
    return v;
}

double ReadPositiveNumber(const Json& value, const std::string& path) {
    double v = ReadNumber(value, path);
    if (!(v > 0)) Refuse(path, "a positive number");
    return v;
}

bool ReadBool(const Json& value, const std::string& path) {
    if (!value.is_boolean()) Refuse(path, "true or false");
    return value.get<bool>();
}

std::string ReadString(const Json& value, const std::string& path) {
    if (!value.is_string()) Refuse(path, "a string");
    return value.get<std::string>();
}

const Json& ReadArray(const Json& value, const std::string& path) {
    if (!value.is_array()) Refuse(path, "an array");
    return value;
}

std::vector<int> ReadIntArray(const Json& value, const std::string& path) {
    std::vector<int> out;
    for (std::size_t i = 0; i < ReadArray(value, path).size(); ++i)
        out.push_back(ReadInt(value[i], IndexPath(path, i)));
    return out;
}

qev::Point ReadPoint(const Json& value, const std::string& path) {
    if (!value.is_array() || value.size() != 2) Refuse(path, "a point [x, y]");
    return {ReadNumber(value[0], IndexPath(path, 0)), ReadNumber(value[1], IndexPath(path, 1))};
}

qev::Box ReadBox(const Json& value, const std::string& path) {
    if (!value.is_array() || value.size() != 4) Refuse(path, "a box [x0, y0, x1, y1]");
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) v[i] = ReadNumber(value[i], IndexPath(path, i));
    return NormalisedBox({v[0], v[1], v[2], v[3]});
}

qev::Box NormalisedBox(qev::Box box) {
    if (box.x0 > box.x1) std::swap(box.x0, box.x1);
    if (box.y0 > box.y1) std::swap(box.y0, box.y1);
    return box;
}

std::string FormatJson(const Json& value) {
    std::string out;
    Print(value, 0, out);
    return out + "\n";
}

}  // namespace qevhost
