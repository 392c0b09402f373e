// Drafting conventions beyond the original section, each behind its extension switch: the cut
// plates hatched, and assembled threads drawn as the bolt's (the hole's thread lines give way
// along the engaged length).
#pragma once

#include <cstdint>
#include <vector>

#include "morvel/geometry/geometry.h"
#include "morvel/host/qevlib.h"
#include "morvel/joint/joint.h"
#include "morvel/tables/tables.h"

namespace morvel {

// ---- data types ----

// A closed outline in the side view, its last point joined to its first.
using Outline = std::vector<Point>;

// What one plate's hatch must leave out, gathered over every hole of a run: the voids of its
// steps (a tapped step's to its core diameter, the crest of the internal thread) and the bolts.
struct PlateCut {
    int layer = 0;
    Outline outline;
    std::vector<Outline> cuts;
};

// Lines at angleDeg through the points whose distance from the origin across the lines is a
// multiple of spacing, so that every plate's lines continue one pattern.
struct HatchPattern {
    double angleDeg = 45;
    double spacing = 2.5;
};

struct HatchLine {
    Point start{0, 0};
    Point end{0, 0};
};

// ---- free functions ----

// The void a step's section encloses, reaching a little past the faces it opens to.
Outline StepVoid(const HoleItem& item);
// A placed bolt's head and shank, from the joint's bolt columns.
Outline BoltOutline(const Joint& joint);
Outline BoxOutline(const Box& box);

// Plate p's pattern in a stack: adjacent plates mirror the angle so that their boundary shows.
HatchPattern PatternOfPlate(int p, double angleDeg, double spacing);

// The hatch lines of the plate's material (outline less every cut), one per piece, in the order
// of the pattern's lines and along each.
std::vector<HatchLine> HatchLines(const PlateCut& plate, const HatchPattern& pattern);

// One PlateCut per HoleLayer record, 1 .. n (index 0 stays empty), with its layer and box.
std::vector<PlateCut> StartPlateCuts(int n, const HoleLayer* db);
// Adds the voids of the current hole's steps and its placed bolts to the plates they lie in.
void GatherHoleCuts(int n, const HoleLayer* db, const std::vector<Joint>& joints, std::vector<PlateCut>& plates);

// Draws each plate's hatch lines on its layer, one segment per line; the ids in drawing order.
std::vector<std::uint32_t> DrawHatching(const std::vector<PlateCut>& plates, double angleDeg, double spacing,
                                        const QevAttr& attr);

// Cuts the tapped step's nominal-diameter lines out of the engaged length of each placed bolt,
// by the host's division and deletion; tables[p] is plate p's created segments for this hole.
void TrimEngagedThreads(const std::vector<Joint>& joints, int n, std::vector<CreatedSegmentTable>& tables);

}  // namespace morvel
