// Trimming passes that merge the separately drawn figures of one hole's steps inside one plate.
#pragma once

#include "morvel/geometry/geometry.h"
#include "morvel/host/qevlib.h"
#include "morvel/tables/tables.h"

namespace morvel {

// ---- data types ----

// Which crossing of a wall wins while the bottom of a wider step is searched, by its distance from
// the reference point; a tie keeps the crossing found first.
enum class StepRule { NearestToReference, FarthestFromReference };

// How many crossings with the step line a segment may have to be divided; a segment with more
// (or a failed intersection) stays as drawn.
enum class StepCrossings { UpToTwo, AtMostOne };

// ---- the passes ----

// Merges HoleUp item j's figure with item j-1's, right after item j was drawn. False only when a
// segment crossing the step line twice could not be divided (after the message box).
bool TrimUpItem(int j, HoleLayer& plate, CreatedSegmentTable& table);
// The same for HoleDown item j, entering from the opposite face.
bool TrimDownItem(int j, HoleLayer& plate, CreatedSegmentTable& table);
// Final pass: one HoleThru bore survives and is cut back to the bottoms of the wider blind steps;
// blind steps not wider than the bore are deleted. Always true.
bool TrimThruItems(HoleLayer& plate, CreatedSegmentTable& table);

// ---- steps shared by the passes ----

// Crossings of the wall lines w1 and w2 with the segments of list, in list order: each improves
// k1 (w1) or k2 (w2) by rule. Returns the list index of the last improvement, -1 when none.
int FindStepBottom(int w1, int w2, const SegmentIdList& list, const Point& reference, StepRule rule,
                   Point& k1, Point& k2);

// When list[g] is one of the list's drill points, still of two lines, it is replaced in place by
// a segment whose tip between k1 and k2 is cut off by a straight edge (no drill point any more).
void CutDrillPoint(SegmentIdList& list, int g, const Point& k1, const Point& k2);

// Trims the segments of list against the step line: the parts whose probe lies between k1 and
// anchor along the axis p1 -> p2 survive as fresh copies appended to list, the others go.
// False only when a two-point division failed (after the message box).
bool SplitAtStep(int step, SegmentIdList& list, const Point& anchor, const Point& k1,
                 const Point& p1, const Point& p2, StepCrossings crossings);

// A new segment holding the figures of segment as one chain; -1 when nothing could be copied.
int CopyChain(int segment);

// Builds figures[0 .. count-1] into the empty segment as one chain in the direction of their
// connections; figures that do not connect leave it empty. Always true.
bool RebuildChain(int segment, const FigureRecord* figures, int count);

// Gives every element of segment attr, stopping at the first element the host refuses.
void ApplyAttributes(int segment, const QevAttr& attr);

}  // namespace morvel
