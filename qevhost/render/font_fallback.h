// Which installed font draws each part of a text: the pictures' font where it has the characters,
// otherwise the first font fontconfig offers that has them (the drawing symbols ⌀ ⌴ ↧ ⌵, which no
// Hangul font carries).
#pragma once

#include <string>
#include <vector>

namespace qevhost {

struct TextRun {
    std::string utf8;
    std::string family;
};

// text (valid UTF-8) as runs of one family each, in order; a text the primary font draws whole is
// one run of it. A character no font has stays with the primary family.
std::vector<TextRun> SplitByFont(const std::string& text, const std::string& primaryFamily);

}  // namespace qevhost
