// A side view below the plan for the joint tests: plates of a HoleLayer DB and the steps of one
// hole at x = 20, each item between its plate's top (P1) and bottom (P2).
#pragma once

#include "morvel/tables/tables.h"

namespace morvel {

constexpr double kStackX = 20;

inline void SetPlate(HoleLayer* db, int k, double minY, double maxY) {
    db[k].layer = k;
    db[k].box.minX = 0;
    db[k].box.maxX = 120;
    db[k].box.minY = minY;
    db[k].box.maxY = maxY;
    db[k].crossed = 1;
}

// An item of type, diameter D and depth; its tapped section's pitch 1.25 and axis downwards.
inline void AddStep(HoleLayer* db, int k, HoleItemList& list, int type, double D, double depth, bool through) {
    HoleItem& item = list.items[++list.count];
    item.type = type;
    item.layer = k;
    item.diameter = D;
    item.depth = depth;
    item.through = through ? 1 : 0;
    item.P1 = {kStackX, db[k].box.maxY};
    item.P2 = {kStackX, db[k].box.minY};
    item.pitch = 1.25;
    item.axisStart = item.P1;
    item.axisEnd = {kStackX, item.P1.y - depth - 6};
}

}  // namespace morvel
