// The fastener list: how many bolts of each size a session drew, counted by their annotations.
#include "qevhost/fastener_list.h"

#include "platform/system/utf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

namespace qevhost {

namespace {

// A text that a spreadsheet would take for a formula is kept as text by a leading apostrophe;
// quotes, commas and line breaks are quoted as CSV requires.
std::string CsvField(const std::string& text) {
    // The apostrophe goes on before the test for quoting, so it ends up inside the quotes: =A,"b"
    // becomes '=A,"b" and then "'=A,""b""".
    std::string value = text;
    if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos)
        value = "'" + value;
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Text as XML character data: markup characters as entities, after CellText.
std::string XmlText(const std::string& text) {
    // One pass over the characters, so the ampersand of an entity just added is never escaped
    // again.
    std::string out;
    for (char c : CellText(text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Only the path's end is lowered, so the suffix must be given in lower case. "LIST.XML" matches
// ".xml".
bool EndsWith(const std::string& path, const std::string& suffix) {
    if (path.size() < suffix.size()) return false;
    std::string end = path.substr(path.size() - suffix.size());
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == suffix;
}

struct BoltSize {
    double size = 0;
    double length = 0;
};

// The first "M<number>X<number>" of a bolt note, such as M8X25.0 in "볼트 M8X25.0".
std::optional<BoltSize> SizeOf(const std::string& text) {
    // An M that doesn't start a size is passed over and the search goes on from the next one. In
    // "BM M8X25.0" the first M is followed by a space, which from_chars doesn't skip; the second
    // gives 8 and 25.
    for (std::size_t at = text.find('M'); at != std::string::npos; at = text.find('M', at + 1)) {
        BoltSize found;
        const char* end = text.data() + text.size();
        const auto size = std::from_chars(text.data() + at + 1, end, found.size);
        // The test against end comes before reading the character, since the number may be the
        // last thing in the text.
        if (size.ec != std::errc() || size.ptr == end || *size.ptr != 'X') continue;
        const auto length = std::from_chars(size.ptr + 1, end, found.length);
        // Whatever follows the length is ignored.
        if (length.ec == std::errc()) return found;
    }
    return std::nullopt;
}

// Display width in characters: from U+0800 on (Hangul, CJK among them) a character counts two.
double DisplayWidth(const std::string& text) {
    // "볼트 M8" counts 2 + 2 + 1 + 1 + 1 = 7.
    double width = 0;
    for (const char32_t code : platform::CodePoints(text)) width += code >= 0x800 ? 2 : 1;
    return width;
}

std::string PointsText(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", points);
    return text;
}

}  // namespace

std::string CellText(const std::string& text) {
    // The encoding is repaired first. The byte-by-byte replacement can't split a character after
    // that, because the bytes of a multi-byte UTF-8 character are all 0x80 or above. Line breaks
    // become '?' too.
    std::string out = platform::ValidUtf8(text, "?");
    std::replace_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }, '?');
    return out;
}

std::vector<FastenerCount> CountFasteners(const qev::Drawing& drawing, const std::set<int>& leftOutLayers) {
    FastenerCounter counter(leftOutLayers);
    for (const qev::Segment& s : drawing.segments) counter.Add(s);
    return counter.List();
}

void FastenerCounter::Add(const qev::Segment& s) {
    if (s.kind != qev::SegmentKind::Annotation || leftOut_.count(s.layer) != 0) return;
    // A new text starts at 0 and becomes 1. Texts are compared byte for byte, so "M8X25" and
    // "M8X25.0" are counted apart.
    for (const qev::Note& n : s.notes) ++counts_[n.text];
}

std::vector<FastenerCount> FastenerCounter::List() const {
    // Builds a fresh list and leaves the counts alone, so more segments can be added afterwards.
    std::vector<FastenerCount> list;
    for (const auto& [text, count] : counts_) list.push_back({text, count});
    std::stable_sort(list.begin(), list.end(),
                     [](const FastenerCount& a, const FastenerCount& b) { return FastenerOrder(a.annotation, b.annotation); });
    return list;
}



bool FastenerOrder(const std::string& a, const std::string& b) {
    const std::optional<BoltSize> x = SizeOf(a), y = SizeOf(b);
    // Exactly one of the two has a size here, and that one goes first.
    if (x.has_value() != y.has_value()) return x.has_value();
    if (x && y) {
        if (x->size != y->size) return x->size < y->size;
        if (x->length != y->length) return x->length < y->length;
    }
    // Reached when neither has a size or both numbers agree: "M8X25" and "M8X25.0" are equal as
    // sizes, and the shorter text goes first.
    return a < b;
}

double AnnotationColumnWidth(const std::vector<FastenerCount>& list) {
    // The header sets the minimum: 10 characters plus the margin of 2 gives 12, even for an empty
    // list.
    double widest = DisplayWidth("annotation");
    for (const FastenerCount& f : list) widest = std::max(widest, DisplayWidth(f.annotation));
    return widest + 2;
}

std::string FastenerCsv(const std::vector<FastenerCount>& list) {
    std::string out = "annotation,count\n";
    // The text goes out without CellText, so a line break in it is kept inside the quotes.
    for (const FastenerCount& f : list) out += CsvField(f.annotation) + "," + std::to_string(f.count) + "\n";
    return out;
}

std::string FastenerSpreadsheetXml(const std::vector<FastenerCount>& list) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        " <Worksheet ss:Name=\"Fasteners\">\n"
        "  <Table>\n";
    // Widths in points: about 7 to a character of the default 10-point font.
    constexpr double kPointsPerCharacter = 7;
    // With the minimum width of 12 characters this is 84 points; the count column is 8 * 7 = 56.
    out += "   <Column ss:Width=\"" + PointsText(AnnotationColumnWidth(list) * kPointsPerCharacter) + "\"/>\n";
    out += "   <Column ss:Width=\"" + PointsText(kCountColumnWidth * kPointsPerCharacter) + "\"/>\n";
    out +=
        "   <Row><Cell><Data ss:Type=\"String\">annotation</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">count</Data></Cell></Row>\n";
    // The String type keeps a text such as "=A1" from being read as a formula, so no apostrophe is
    // added as in the CSV.
    for (const FastenerCount& f : list)
        out += "   <Row><Cell><Data ss:Type=\"String\">" + XmlText(f.annotation) +
               "</Data></Cell><Cell><Data ss:Type=\"Number\">" + std::to_string(f.count) + "</Data></Cell></Row>\n";
    out += "  </Table>\n </Worksheet>\n</Workbook>\n";
    return out;
}

std::string FastenerListForFile(const std::vector<FastenerCount>& list, const std::string& path) {
    return EndsWith(path, ".xml") ? FastenerSpreadsheetXml(list) : FastenerCsv(list);
}

bool FastenerListBytes(const std::vector<FastenerCount>& list, const std::string& name, std::string& bytes,
                       std::string& error) {
    // Only the workbook can fail; the other forms always return true and leave error untouched.
    if (EndsWith(name, ".xlsx")) return FastenerWorkbook(list, bytes, error);
    bytes = FastenerListForFile(list, name);
    return true;
}

std::string ReadableFastenerList(const std::vector<FastenerCount>& list) {
    if (list.empty()) return "Fasteners: none drawn\n";
    std::string out = "Fasteners:\n";
    for (const FastenerCount& f : list) out += "  " + f.annotation + ", " + std::to_string(f.count) + "\n";
    return out;
}

}  // namespace qevhost
