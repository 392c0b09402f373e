// The command's module-wide tables: hole table, side-view table, HoleLayer DB, and the per-plate
// record of the segments each item's figure created. Plain fixed-capacity arrays with counts,
// numbered from 1 (index 0 stays empty).
#pragma once

#include "morvel/geometry/geometry.h"
#include "morvel/host/qevlib.h"

#include <cstdint>
#include <vector>

namespace morvel {

// ---- hole table ----
struct HoleEntry {
    int holeId = -1;
    double x = 0, y = 0;            // centre in the plan view
};
constexpr int kHoleCapacity = 500;
extern HoleEntry HoleTable[kHoleCapacity + 1];
extern int HoleCount;

// ---- side-view table ----
struct SideViewPlate {
    FigureRef ref{0, -1};           // segment id after the projection change
    int layer = 0;
    Box box;                        // empty until the pick measures it
};
constexpr int kSideViewCapacity = 100;
extern SideViewPlate SideViewTable[kSideViewCapacity + 1];
extern int SideViewCount;

enum ViewOrientation { Below = 1, Right = 2, Above = 3, Left = 4 };
extern int CurrentViewOrientation;

// ---- HoleLayer DB ----
struct HoleItem {
    int type = 0;
    int layer = 0;
    double diameter = 0;
    unsigned char through = 0;
    double depth = 0;
    double chamfer1 = 0;            // at P1's face
    double chamfer2 = 0;            // at P2's face
    int entry = 0;                  // blind: 0 enters at P1
    QevPoint P1{0, 0};              // axis point on the face towards the plan view
    QevPoint P2{0, 0};              // axis point on the opposite face
    QevPoint axisStart{0, 0};       // written by the section figure
    QevPoint axisEnd{0, 0};
    double pitch = 0;               // written by the tapped section figure
    QevAttr native1{0, 0, 0};
    QevAttr native2{0, 0, 0};
};

constexpr int kHoleItemCapacity = 20;
struct HoleItemList {
    int count = 0;
    HoleItem items[kHoleItemCapacity + 1];   // 1 .. count
};

struct HoleLayer {
    int layer = 0;
    Box box{0, 0, 0, 0};            // the side-view plate's
    HoleItemList up;                // HoleUp: blind, entering at P1, by depth
    HoleItemList down;              // HoleDown: blind, entering at P2, by depth
    HoleItemList thru;              // HoleThru: host order
    unsigned char crossed = 0;
};

constexpr int kHoleLayerCapacity = 20;
extern HoleLayer HoleLayerDB[kHoleLayerCapacity + 1];

// ---- created segments, one table per plate ----
// The ids of the segments an item's figure created, in drawing order, and which of them are drill
// points: the figure says so as it draws one, a kept part of one stays one, and the trimming cuts
// no other segment's point.
struct SegmentIdList : std::vector<std::uint32_t> {
    using std::vector<std::uint32_t>::vector;
    std::vector<std::uint32_t> drillPoints;
};
struct CreatedSegments {
    SegmentIdList up, down, thru;
};
constexpr int kCreatedSegmentRecords = 21;     // records 0 .. 20
struct CreatedSegmentTable {
    CreatedSegments records[kCreatedSegmentRecords];
};

// ---- hatch lines ----
// The segments the last run's hatching drew, one per hatch line, in drawing order.
extern std::vector<std::uint32_t> HatchSegmentList;

}  // namespace morvel
