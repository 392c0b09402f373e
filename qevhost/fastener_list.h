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
// "annotation,count" and one row per text, quoted where needed.
std::string FastenerCsv(const std::vector<FastenerCount>& list);
std::string ReadableFastenerList(const std::vector<FastenerCount>& list);

}  // namespace qevhost
