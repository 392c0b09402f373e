// Bolts: placement of hexagon bolts into the tapped steps of the current hole.
#pragma once

#include "morvel/workflow/tables.h"

namespace morvel {

// n: number of HoleLayer records; db: the records, db[1 .. n] (db[0] stays empty).
void PlaceBolts(int n, HoleLayer* db);

}  // namespace morvel
