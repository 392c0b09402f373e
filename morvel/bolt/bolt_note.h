// Bolt annotation: the size text (such as M8X25.0) along the shank, and the number texts in it.
#pragma once

#include "morvel/geometry/geometry.h"
#include "morvel/geometry/number_text.h"
#include "morvel/host/qevlib.h"

#include <string>

namespace morvel {

// mComment1Bolt, M without decimals, mComment2Bolt, E with at least one decimal.
std::wstring BoltNoteText(double M, double E);

// The host's annotation record for text at anchor, angle in degrees; text must outlive its use.
QevAnnotation BoltNoteRecord(const Point& anchor, const wchar_t* text, double angleDegrees);

// Writes the note at the middle of the shank (O stepped by E/2 along theta), along theta, with
// character size 3.0, into the current layer. Returns true; the host's answers are not looked at.
bool WriteBoltNote(const Point& O, double theta, double M, double E);
// The same note with text of its own.
bool WriteNoteText(const Point& O, double theta, double E, const std::wstring& text);

// A fastener's designation after its standard: "ISO 4762 M8×20".
std::wstring DesignationText(const wchar_t* standard, double d, double length);

}  // namespace morvel
