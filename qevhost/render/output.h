// What the picture and DXF writers share: refusing geometry they cannot draw, and the extent.
#pragma once

#include "platform/qevlib/drawing.h"

#include <optional>
#include <string>

namespace qevhost {

// False, with a message naming the segment and element, for a coordinate or size that is not a
// finite number, a negative radius or character size, or a figure kind other than line, circle,
// arc and point.
bool CheckDrawable(const qev::Drawing& drawing, std::string& error);

// A note's text height in drawing units: the character size's height, else its width. Pictures
// and DXF both take it as the cap height (of "H"), as CAD readers do.
double NoteHeight(const qev::Note& note);

// The estimated width of a note's text in drawing units, at width factor 1 (Latin characters
// narrow, Hangul and CJK wide), as the extent and the DXF text's start point take it.
double NoteWidth(const qev::Note& note);

// The box that holds everything drawn: figures exactly (arcs by their extreme points), notes by an
// estimate of their text box centred on the anchor; nullopt for a drawing with nothing in it.
// Expects a drawing that CheckDrawable accepts.
std::optional<qev::Box> DrawingExtent(const qev::Drawing& drawing);

}  // namespace qevhost
