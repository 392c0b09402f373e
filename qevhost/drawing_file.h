// The drawing file (JSON "qev-drawing", version 1): read into and written from qev::Drawing.
#pragma once

#include "platform/qevlib/drawing.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace qevhost {

// Both directions stream: reading keeps no document of the whole file, writing no copy of its text.

// Parses a drawing. Omitted fields take their defaults; omitted ids are assigned above the
// largest one given. On malformed input returns false, leaves drawing untouched and sets error
// to one message naming fileName, the JSON path and what was expected there.
bool ParseDrawing(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                  std::string& error);
// The same with the strict reader alone: slower, and the one the messages come from. ParseDrawing
// reads a text with the quick reader first and falls back to this one when that refuses it.
bool ParseDrawingStrictly(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                          std::string& error);
bool ReadDrawingFile(const std::string& path, qev::Drawing& drawing, std::string& error);

// The file text; false (and error) for what the format cannot hold: a figure kind other than
// line, circle, arc and point, or a number that is not finite.
bool FormatDrawing(const qev::Drawing& drawing, std::string& text, std::string& error);
// The same text written to out as it is made; on false, out holds a part of it.
bool WriteDrawing(const qev::Drawing& drawing, std::ostream& out, std::string& error);
// Writes atomically: a temporary file in the same folder, flushed, then renamed.
bool WriteDrawingFile(const std::string& path, const qev::Drawing& drawing, std::string& error);

// A drawing handed over in parts, so that a large one need not exist whole (the host's live
// drawing): header holds everything but the segments, which walk gives one at a time, in order.
// The same text as the whole drawing gives.
struct DrawingParts {
    using SegmentVisit = std::function<void(const qev::Segment&)>;
    const qev::Drawing& header;
    std::size_t segmentCount = 0;
    std::function<void(const SegmentVisit&)> walk;
};
bool WriteDrawing(const DrawingParts& drawing, std::ostream& out, std::string& error);
bool WriteDrawingFile(const std::string& path, const DrawingParts& drawing, std::string& error);

}  // namespace qevhost
