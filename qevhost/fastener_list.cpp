// The fastener list: how many bolts of each size a session drew, counted by their annotations.
#include "qevhost/fastener_list.h"

#include <map>
#include <unordered_set>

namespace qevhost {

namespace {

// A text that a spreadsheet would take for a formula is kept as text by a leading apostrophe;
// quotes, commas and line breaks are quoted as CSV requires.
std::string CsvField(const std::string& text) {
    std::string value = text;
    if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos)
        value = "'" + value;
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::vector<FastenerCount> CountFasteners(const qev::Drawing& before, const qev::Drawing& after) {
    std::unordered_set<int> existing;
    for (const qev::Segment& s : before.segments) existing.insert(s.id);
    std::map<std::string, int> counts;
    for (const qev::Segment& s : after.segments) {
        if (s.kind != qev::SegmentKind::Annotation || existing.count(s.id) != 0) continue;
        for (const qev::Note& n : s.notes) ++counts[n.text];
    }
    std::vector<FastenerCount> list;
    for (const auto& [text, count] : counts) list.push_back({text, count});
    return list;
}

std::string FastenerCsv(const std::vector<FastenerCount>& list) {
    std::string out = "annotation,count\n";
    for (const FastenerCount& f : list) out += CsvField(f.annotation) + "," + std::to_string(f.count) + "\n";
    return out;
}

std::string ReadableFastenerList(const std::vector<FastenerCount>& list) {
    if (list.empty()) return "Fasteners: none drawn\n";
    std::string out = "Fasteners:\n";
    for (const FastenerCount& f : list) out += "  " + f.annotation + ", " + std::to_string(f.count) + "\n";
    return out;
}

}  // namespace qevhost
