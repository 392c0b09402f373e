// Bolts: hexagon bolts drawn from the bolt master and placed into the tapped steps of a hole.
#pragma once

#include "morvel/geometry/geometry.h"
#include "morvel/host/qevlib.h"
#include "morvel/master/master.h"
#include "morvel/tables/tables.h"

#include <functional>
#include <vector>

namespace morvel {

// ---- data types ----

// Draws one bolt with its head at O, its shank along theta, nominal diameter M, length at most
// Lmax. PlaceBoltsWith takes it as a parameter so that a search can be watched without drawing.
using BoltDrawer = std::function<bool(const Point& O, double theta, double M, double Lmax)>;

enum class HoleItemListKind { Up, Down, Thru };

// Where an item stands in the HoleLayer DB: db[plate].up/down/thru.items[item]; plate 0 for none.
struct HoleItemRef {
    int plate = 0;
    HoleItemListKind list = HoleItemListKind::Up;
    int item = 0;
};

// One bolt the search places: the tapped item it screws into, the plain item its head rests on,
// and what DrawBolt is given for it.
struct BoltPlacement {
    HoleItemRef tap;
    HoleItemRef seat;
    Point O{0, 0};
    double theta = 0;
    double diameter = 0;
    double maxLength = 0;
};

// Why a tapped item's search placed no bolt: no plain item to rest a head on before the hole
// ends, or a tapped item (or the lack of a through step) in the way.
enum class NoBoltReason { None, NoSeat, Blocked };

// One tapped item's search: the bolts it placed, or why there was none.
struct BoltSearchResult {
    HoleItemRef tap;
    std::vector<BoltPlacement> bolts;
    NoBoltReason reason = NoBoltReason::None;
};
using BoltPlacer = std::function<void(const BoltPlacement&)>;

// ---- free functions ----

// The mirror image of P in the infinite line through axis; P itself when the host finds no foot
// (a degenerate axis).
Point MirrorPoint(const QevLine& axis, const Point& P);

// Row of BoltMaster (1 .. BoltRowCount) with column A equal to M and the largest length E not
// above Lmax (within kBoltLengthTolerance), the last of equal lengths; 0 when none fits.
int FindBoltRow(double M, double Lmax);

// The bolt outline, hexagon head, thread and centre line on layer mLayerBolt, then its note.
// False, after the message box and with nothing drawn and the layer unchanged, when no master
// row fits.
bool DrawBolt(const Point& O, double theta, double M, double Lmax);
// DrawBolt's drawing of BoltMaster row (1 .. BoltRowCount), and its note.
void DrawBoltRow(const Point& O, double theta, int row);
// The message for a bolt of diameter M that no master row fits.
void ReportMissingBolt(double M);
// A socket head cap screw in section on layer mLayerBolt, with the hexagon bolt's segment
// protocol and attributes (its head with BoltHead's): head with its socket, shank, thread with
// root lines threadInset inside d, 45-degree end chamfer, centre line; then its note.
void DrawSocketHeadScrew(const Point& O, double theta, const ShcsMasterRow& row, double threadInset);
// A washer in section around the bolt of frame (O, theta), from t = from to from + h; and a nut
// from t = from to from + m, in section on a flat like the hexagon head.
void DrawWasher(const Point& O, double theta, double from, const WasherMasterRow& row);
void DrawNut(const Point& O, double theta, double from, const NutMasterRow& row);

// n: number of HoleLayer records; db: the records, db[1 .. n] (db[0] stays empty). Every tapped
// list of every plate gets its bolt search; n is cut at the DB's capacity.
void PlaceBolts(int n, HoleLayer* db);
// The same search with draw in place of DrawBolt.
void PlaceBoltsWith(int n, HoleLayer* db, const BoltDrawer& draw);
// The same search, each bolt handed to place (which may draw nothing), with every tapped item's
// outcome.
std::vector<BoltSearchResult> SearchBolts(int n, const HoleLayer* db, const BoltPlacer& place);

}  // namespace morvel
