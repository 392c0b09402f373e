// The drawing file's quick reader: straight from RapidJSON's SAX events into qev::Drawing.
#pragma once

#include "platform/qevlib/drawing.h"

#include <istream>
#include <string>

namespace qevhost {

// Each accepts exactly the files the strict reader accepts and reads them into the same drawing;
// false, with drawing untouched and no reason given, for anything else. The strict reader then
// reads the file again to say what is wrong, so the messages have one source.
bool FastParseDrawing(const std::string& text, qev::Drawing& drawing);
bool FastReadDrawing(std::istream& in, qev::Drawing& drawing);

}  // namespace qevhost
