// The fastener list: how many bolts of each size a session drew, counted by their annotations.
#pragma once

#include "platform/qevlib/drawing.h"

#include <string>
#include <vector>

namespace qevhost {

struct FastenerCount {
    std::string annotation;     // the bolt note's text, such as "M8X25.0"
    int count = 0;
};

// Every note of every annotation segment in after whose id is not in before, counted by text
// and sorted by text.
std::vector<FastenerCount> CountFasteners(const qev::Drawing& before, const qev::Drawing& after);
// "annotation,count" and one row per text, quoted where needed: UTF-8, for scripts.
std::string FastenerCsv(const std::vector<FastenerCount>& list);
// The same table as an XML spreadsheet (SpreadsheetML 2003), which spreadsheet programs open with
// Korean intact and texts kept as texts, where their default import guesses a CSV's encoding.
std::string FastenerSpreadsheetXml(const std::vector<FastenerCount>& list);
// The form the file name asks for: the XML spreadsheet for a name ending in ".xml" (any case),
// the CSV otherwise.
std::string FastenerListForFile(const std::vector<FastenerCount>& list, const std::string& path);
std::string ReadableFastenerList(const std::vector<FastenerCount>& list);

}  // namespace qevhost
