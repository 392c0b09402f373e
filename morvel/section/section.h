// Section figures of one hole step inside one side-view plate, and the plate's centre line.
#pragma once

#include "morvel/geometry/geometry.h"
#include "morvel/host/qevlib.h"
#include "morvel/tables/tables.h"

namespace morvel {

// ---- data types ----

// An item's local frame: E the entry point, F the far point, theta the direction E -> F.
// A point (s, t) lies |s| to the left (s > 0) or right (s < 0) of the axis, t into the material.
struct SectionFrame {
    Point E{0, 0};
    Point F{0, 0};
    double theta = 0;
    Direction along;    // theta
    Direction left;     // theta + π/2
    Direction right;    // theta - π/2
};

// ---- free functions ----

SectionFrame MakeSectionFrame(const Point& entry, const Point& far);

// (s, t) of the frame: E stepped sideways by |s|, then by t along theta.
Point FramePoint(const SectionFrame& frame, double s, double t);

// Row of TapMaster (1 .. TapRowCount) whose nominal diameter equals diameter exactly; the first
// such row wins; 0 when there is none.
int FindTapRow(double diameter);

// SectionFigure::Drill (drawing_rules.h): bore walls, chamfers, and for blind items the drill point.
bool DrawDrillSection(HoleItem& item, SegmentIdList& created);

// SectionFigure::Tap: thread and tap-drill lines with the pitch from the tap master. False, after
// the message box, when the master has no row for the item's diameter; the item is then unchanged.
bool DrawTapSection(HoleItem& item, SegmentIdList& created);

// SectionFigure::Plain: walls and chamfers with a flat bottom.
bool DrawPlainSection(HoleItem& item, SegmentIdList& created);

// The plate's centre line over its drawn items, extended by mCLineThruLen at both ends.
void DrawCentreLine(const HoleLayer& plate);

}  // namespace morvel
