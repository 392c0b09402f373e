// The fastener list: how many bolts of each size the result drawing holds, counted by their
// annotations.
#pragma once

#include "platform/qevlib/drawing.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qevhost {

struct FastenerCount {
    std::string annotation;     // the bolt note's text, such as "M8X25.0"
    int count = 0;
};

// Every note of every annotation segment in the drawing whose layer is not left out (the hole
// notes' and chart's), counted by text and in FastenerOrder: a re-run that keeps the earlier bolts
// lists them as the drawing shows them, once.
std::vector<FastenerCount> CountFasteners(const qev::Drawing& drawing, const std::set<int>& leftOutLayers = {});
// The same count fed one segment at a time, so that the drawing need not exist whole.
class FastenerCounter {
public:
    explicit FastenerCounter(std::set<int> leftOutLayers = {}) : leftOut_(std::move(leftOutLayers)) {}
    void Add(const qev::Segment& segment);
    std::vector<FastenerCount> List() const;

private:
    std::set<int> leftOut_;
    std::map<std::string, int> counts_;
};
// True when a goes before b: by the size and then the length of their first "M<size>X<length>"
// as numbers (M8X25.0 before M8X30.0 before M10X20.0), texts without one after those with one;
// then by text (byte order).
bool FastenerOrder(const std::string& a, const std::string& b);
// "annotation,count" and one row per text, quoted where needed: UTF-8, for scripts.
std::string FastenerCsv(const std::vector<FastenerCount>& list);
// The same table as an XML spreadsheet (SpreadsheetML 2003), which spreadsheet programs open with
// Korean intact and texts kept as texts, where their default import guesses a CSV's encoding.
std::string FastenerSpreadsheetXml(const std::vector<FastenerCount>& list);
// The form the file name asks for: the XML spreadsheet for a name ending in ".xml" (any case),
// the CSV otherwise.
std::string FastenerListForFile(const std::vector<FastenerCount>& list, const std::string& path);
// The same as a real .xlsx workbook (libxlsxwriter), with the columns' widths set; false with a
// message where it cannot be made (the Windows build has no libxlsxwriter).
bool FastenerWorkbook(const std::vector<FastenerCount>& list, std::string& bytes, std::string& error);
// The file's bytes in the form its name asks for: a name ending in ".xlsx" (any case) gets the
// workbook, any other FastenerListForFile.
bool FastenerListBytes(const std::vector<FastenerCount>& list, const std::string& name, std::string& bytes,
                       std::string& error);
// A text as a spreadsheet cell can hold it: bytes that are not UTF-8 and control characters but
// the tab, which the file formats cannot hold, as '?'.
std::string CellText(const std::string& text);
// Column widths for the list, in characters of the spreadsheet's default font: the longest text
// (a Hangul or CJK character counting two) and the header, with room for a margin.
double AnnotationColumnWidth(const std::vector<FastenerCount>& list);
inline constexpr double kCountColumnWidth = 8;
// Where --bom's help says which forms exist in this build.
extern const char kFastenerForms[];
std::string ReadableFastenerList(const std::vector<FastenerCount>& list);

}  // namespace qevhost
