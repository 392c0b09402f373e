// Values given on the host's command line: boxes such as 0,-50,80,-10 and program command lines.
#pragma once

#include "platform/qevlib/drawing.h"

#include <string>
#include <vector>

namespace qevhost {

// "x0,y0,x1,y1" with four finite numbers; the box comes back normalised.
bool ParseBoxOption(const std::string& text, qev::Box& box, std::string& error);

// Splits a command line into words and does nothing else: blanks separate words, '...' and
// "..." group, a backslash outside '...' takes the next character as it is. No variables, no
// wildcards, no shell: the words go to the program unchanged.
bool SplitCommandLine(const std::string& text, std::vector<std::string>& words, std::string& error);

}  // namespace qevhost
