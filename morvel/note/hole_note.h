// Hole notes: what a hole is, in the words a shop reads, from the hole's steps in the HoleLayer DB.
#pragma once

#include <string>
#include <vector>

#include "morvel/tables/tables.h"

namespace morvel {

// ---- data types ----

// Symbols: the drawing symbols for diameter, depth and counterbore; Words: Korean drafting words.
enum class NoteStyle { Symbols, Words };

// One step of a hole as its note reads it, in machining order.
struct NoteStep {
    HoleItem item;
    bool farFace = false;       // machined from the face away from the plan view
};

// ---- free functions ----

// The hole's steps in the order a machinist works: plate by plate from the plan view outwards,
// in each plate the steps from the near face by depth, the through steps, then those from the far
// face by depth. Reads db[1 .. n] after the sections were drawn (a tapped step carries its pitch).
std::vector<NoteStep> NoteSteps(int n, const HoleLayer* db);

// The note's lines for those steps; a tapped blind step with a known pitch adds its tap drill.
std::vector<std::wstring> HoleNoteLines(const std::vector<NoteStep>& steps, NoteStyle style);

// The lines with a count of holes in front of the first one ("4×"); count 1 leaves them as they are.
std::vector<std::wstring> CountedNoteLines(const std::vector<std::wstring>& lines, int count);

}  // namespace morvel
