// The .reg text format as pure functions, no files: a parse never crashes; an unchanged document
// writes back its source line for line; a text value set reads back equal after a write and a
// parse, while every other value and every damaged line stays as it was.
#include "fuzzing/fuzz_check.h"
#include "fuzzing/fuzz_support.h"
#include "platform/registry/reg_text.h"
#include "platform/system/system.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform::regtext;

struct Value {
    std::string path, name;
    const Entry* entry = nullptr;
};

// Every (key, name) of the document's own values, each once, with the entry that counts.
std::vector<Value> Values(const Document& doc) {
    std::vector<Value> values;
    for (const Section& section : doc.sections) {
        if (!section.currentUser) continue;
        for (const Entry& entry : section.entries) {
            if (!entry.named) continue;
            bool seen = false;
            for (const Value& v : values) seen = seen || (SameName(v.path, section.path) && SameName(v.name, entry.name));
            if (!seen) values.push_back({section.path, entry.name, FindValue(doc, section.path, entry.name)});
        }
    }
    return values;
}

bool SameValue(const Entry* a, const Entry* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if ((a->damage < 0) != (b->damage < 0)) return false;
    if (a->damage >= 0) return true;   // damaged lines are compared on their own
    return a->kind == b->kind && (a->kind == ValueKind::Text ? a->text == b->text : a->bytes == b->bytes);
}

Document Reparse(const std::string& text, const char* what) {
    Document doc;
    ParseError error;
    fuzz::Check(ParseRegText(text, doc, error), std::string(what) + " does not parse again: " + error.what);
    return doc;
}

// The values of `before` read the same in `after`, all but the one set, when one was.
void CheckValuesKept(const Document& before, const Document& after, const Value* set) {
    for (const Value& v : Values(before)) {
        if (set && SameName(v.path, set->path) && SameName(v.name, set->name)) continue;
        fuzz::Check(SameValue(v.entry, FindValue(after, v.path, v.name)),
                    "value \"" + v.name + "\" of key \"" + v.path + "\" reads otherwise after a rewrite");
    }
    fuzz::Check(DamagedLines(after) == DamagedLines(before), "the damaged lines changed in a rewrite");
}

// A document nobody changed writes back its source: every line as it was, at most a line break
// for an unfinished last line and a blank line to end with. A text of blank lines alone is an
// empty registry, written as one.
void CheckUnchangedWrite(const std::string& input, const Document& doc, const std::string& written) {
    if (!doc.header) return;
    fuzz::Check(written.compare(0, input.size(), input) == 0, "an unchanged document does not write back its source");
    const std::string rest = written.substr(input.size());
    static const std::string kEndings[] = {"", "\n", "\r\n", "\n\n", "\n\r\n"};
    bool known = false;
    for (const std::string& ending : kEndings) known = known || rest == ending;
    fuzz::Check(known, "an unchanged document writes more than its source");
    CheckValuesKept(doc, Reparse(written, "an unchanged document written"), nullptr);
}

// Names reach the format from wide text, so they are always UTF-8; one the file spells otherwise
// is only ever read.
bool IsUtf8Name(const std::string& name) { return platform::ToUtf8(platform::FromUtf8(name)) == name; }

// What to set: the first value of the input when it has one (even a damaged one), else a new one.
std::pair<std::string, std::string> Target(const Document& doc) {
    for (const Section& section : doc.sections) {
        if (!section.currentUser) continue;
        for (const Entry& entry : section.entries)
            if (entry.named && IsValidValueName(entry.name) && IsUtf8Name(entry.name)) return {section.path, entry.name};
    }
    return {"Software\\Fuzz", "Fuzz value"};
}

std::string TextFor(const std::string& input) { return platform::ToUtf8(fuzz::ValueTextFor(input)); }

void CheckSetValue(const std::string& input, const Document& parsed) {
    const auto [path, name] = Target(parsed);
    if (!IsValidKeyPath(path) || !IsUtf8Name(path)) return;
    const std::string text = TextFor(input);
    Document doc = parsed;
    SetTextValue(doc, path, name, text);
    const Document back = Reparse(WriteRegText(doc), "a document with a value set");
    const Entry* entry = FindValue(back, path, name);
    fuzz::Check(entry != nullptr && entry->damage < 0, "a value set is not found after a write");
    fuzz::Check(TextOfValue(*entry) == platform::FromUtf8(text), "a value set reads back otherwise: \"" + name + "\"");
    const Value set{path, name, nullptr};
    CheckValuesKept(parsed, back, &set);
    fuzz::Check(WriteRegText(back) == WriteRegText(doc), "a document read back writes out differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Document doc;
    ParseError error;
    if (!ParseRegText(input, doc, error)) {
        fuzz::Check(!error.what.empty() && error.line >= 1, "a refused text without a message and line");
        return 0;
    }
    for (const Damage& damage : doc.damaged) fuzz::Check(!damage.what.empty(), "a damaged line without a message");
    CheckUnchangedWrite(input, doc, WriteRegText(doc));
    CheckSetValue(input, doc);
    return 0;
}
