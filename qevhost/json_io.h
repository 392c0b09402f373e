// Strict JSON reading with JSON paths in every complaint, and the compact writer the host's files use.
#pragma once

#include "platform/qevlib/drawing.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace qevhost {

using Json = nlohmann::ordered_json;

// Thrown only inside the readers and turned into one message before it leaves them.
struct InputError {
    std::string path;       // like segments[2].elements[0].line.start[1]; empty for the document
    std::string expected;   // what should have been there
};

std::string FieldPath(const std::string& parent, const std::string& key);
std::string IndexPath(const std::string& parent, std::size_t index);
// "plates.json: segments[2].id: expected ..."
std::string FormatInputError(const std::string& fileName, const InputError& error);

// Reads a whole file; false with a message naming it when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);
// Parses JSON, refusing syntax errors, duplicate keys and numbers too large to be finite.
bool ParseJsonText(const std::string& text, const std::string& fileName, Json& value,
                   std::string& error);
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
    ObjectReader(const Json& value, std::string path);
    const Json& Required(const char* key);
    const Json* Optional(const char* key);
    bool Has(const char* key) const;
    std::string PathOf(const char* key) const { return FieldPath(path_, key); }
    const std::string& Path() const { return path_; }
    void Finish() const;

private:
    const Json& value_;
    std::string path_;
    std::vector<const char*> known_;   // every key asked for, present or not
};

int ReadInt(const Json& value, const std::string& path);
int ReadPositiveInt(const Json& value, const std::string& path);
double ReadNumber(const Json& value, const std::string& path);
double ReadPositiveNumber(const Json& value, const std::string& path);
bool ReadBool(const Json& value, const std::string& path);
std::string ReadString(const Json& value, const std::string& path);
const Json& ReadArray(const Json& value, const std::string& path);
std::vector<int> ReadIntArray(const Json& value, const std::string& path);
qev::Point ReadPoint(const Json& value, const std::string& path);   // [x, y]
qev::Box ReadBox(const Json& value, const std::string& path);       // [x0, y0, x1, y1], normalised
qev::Box NormalisedBox(qev::Box box);

// Short arrays and objects on one line, longer ones spread out; numbers as nlohmann writes them,
// which reads back bit for bit.
std::string FormatJson(const Json& value);

}  // namespace qevhost
