// Values given on the host's command line: boxes such as 0,-50,80,-10 and program command lines.
#include "qevhost/cli_values.h"

#include "qevhost/json_io.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qevhost {

// Parses two kinds of option text: four comma-separated numbers into a box, and a command line
// into words by shell-like quoting. Both functions return false with a message that quotes the
// offending text where there is any; box is assigned only on success, while words is cleared first
// and may be partly filled on failure.
bool ParseBoxOption(const std::string& text, qev::Box& box, std::string& error) {
    double v[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t comma = text.find(',', start);
        bool last = i == 3;
        // Wrong counts fail both ways: "1,2,3" has no comma after its third number, "1,2,3,4,5"
        // still has one after its fourth.
        if (last != (comma == std::string::npos)) {
            error = "\"" + text + "\": expected four numbers x0,y0,x1,y1";
            return false;
        }
        std::string part = text.substr(start, last ? std::string::npos : comma - start);
        char* end = nullptr;
        errno = 0;
        v[i] = std::strtod(part.c_str(), &end);
        // The empty test is needed because strtod stops at once on "" and *end is then '\0';
        // isfinite catches a literal "inf", which sets no ERANGE.
        if (part.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v[i])) {
            error = "\"" + text + "\": \"" + part + "\" is not a finite number (expected x0,y0,x1,y1)";
            return false;
        }
        start = comma + 1;
    }
    box = NormalisedBox({v[0], v[1], v[2], v[3]});
    return true;
}

bool SplitCommandLine(const std::string& text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Tested first so that a backslash inside single quotes stays an ordinary character.
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
        } else if (c == '\\' && quote != '\'') {
            // The next character is taken as it is, also inside double quotes: \n gives n, not a
            // line break.
            if (++i == text.size()) {
                error = "\"" + text + "\" ends in a lone backslash";
                return false;
            }
            word += text[i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
            else word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // inWord, not the word's length, decides, so a "" b yields three words, the middle one
            // empty.
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) {
        error = "\"" + text + "\" has an unclosed " + std::string(1, quote) + " quote";
        return false;
    }
    if (inWord) words.push_back(word);
    if (words.empty()) {
        error = "the program's command line is empty";
        return false;
    }
    return true;
}

}  // namespace qevhost
