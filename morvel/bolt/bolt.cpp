// Bolt placement: which tapped steps of a hole get a bolt, where its head rests, how long it may be.
#include "morvel/bolt/bolt.h"

#include "morvel/geometry/check.h"
#include "morvel/geometry/drawing_rules.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace morvel {

namespace {

using ItemList = HoleItemListKind;

// One tapped item that gets a bolt search.
struct BoltCandidate {
    int plate = 0;
    int item = 0;
    ItemList list = ItemList::Up;
    double diameter = 0;
    double theta = 0;
};

// The hole and the tap that one search works on; result collects its bolts.
struct BoltSearch {
    const HoleLayer* db;
    int n;
    int plate;
    const HoleItem* tap;
    double diameter;
    const BoltPlacer* place;
    BoltSearchResult* result;
};

void Place(const BoltSearch& search, const HoleItemRef& seat, const Point& O, double theta, double maxLength) {
    const BoltPlacement placement{search.result->tap, seat, O, theta, search.diameter, maxLength};
    search.result->bolts.push_back(placement);
    (*search.place)(placement);
}

// Which way a walk runs: towards the plan view (lower plate numbers) or away from it.
struct WalkSide {
    bool towardsPlan;
    double theta;       // direction of the bolts drawn on this walk
    Point tapFace;      // the tap's face on this side
};

// What one plate of a walk offered.
struct PlateVisit {
    bool bolted = false;
    bool tappedMet = false;
    int passed = 0;     // HoleThru items with the through flag before the first tapped one
};

BoltRole RoleOf(const HoleItem& item) { return HoleFamilyOf(item.type).boltRole; }
bool IsTapped(const HoleItem& item) { return RoleOf(item) == BoltRole::Thread; }
bool IsDrilled(const HoleItem& item) { return RoleOf(item) == BoltRole::PassThrough; }
bool IsPlain(const HoleItem& item) { return RoleOf(item) == BoltRole::HeadSeat; }

// The DB is filled only up to a list's room, so a larger count is a fault, not data.
int ItemCount(const HoleItemList& list) {
    MORVEL_CHECK(0 <= list.count && list.count <= kHoleItemCapacity);
    return list.count;
}

const HoleItemList& ListOf(const HoleLayer& plate, ItemList which) {
    if (which == ItemList::Up) return plate.up;
    if (which == ItemList::Down) return plate.down;
    return plate.thru;
}

// The side of a plate's box that faces the walk's direction: a plate level with the last plate
// taken lies beside it, not in front of it. An unknown orientation counts as Above, the side-view
// step's fall-through.
double LevelCoordinate(const Box& box, bool towardsPlan) {
    switch (CurrentViewOrientation) {
        case Below: return towardsPlan ? box.maxY : box.minY;
        case Right: return towardsPlan ? box.minX : box.maxX;
        case Left: return towardsPlan ? box.maxX : box.minX;
        default: return towardsPlan ? box.maxY : box.minY;
    }
}

double Distance(const Point& a, const Point& b) { return QevAriLen2Pnts(&a, &b); }

// The tapped item of smallest diameter in one list; ties keep the first. 0 when there is none.
int SmallestTap(const HoleItemList& list) {
    int best = 0;
    double smallest = 1000000;
    for (int j = 1; j <= ItemCount(list); ++j) {
        const HoleItem& item = list.items[j];
        if (IsTapped(item) && item.diameter < smallest) {
            best = j;
            smallest = item.diameter;
        }
    }
    return best;
}

double TapDirection(const HoleItem& tap) {
    return Coincide(tap.axisStart, tap.axisEnd) ? 0 : DirectionAngle(tap.axisStart, tap.axisEnd);
}

// At most three per plate, so the list holds them all: no tapped list goes without its search.
std::vector<BoltCandidate> CollectCandidates(const HoleLayer* db, int n) {
    std::vector<BoltCandidate> candidates;
    for (int p = 1; p <= n; ++p) {
        for (ItemList which : {ItemList::Up, ItemList::Down, ItemList::Thru}) {
            const HoleItemList& list = ListOf(db[p], which);
            const int j = SmallestTap(list);
            if (j == 0) continue;
            const HoleItem& tap = list.items[j];
            candidates.push_back(BoltCandidate{p, j, which, tap.diameter, TapDirection(tap)});
        }
    }
    return candidates;
}

// The list a bolt from this side enters first (its items start at the face the walk comes
// through), the face it starts at, and the list and face that look towards the tap.
const HoleItemList& EntryList(const HoleLayer& plate, const WalkSide& side) {
    return side.towardsPlan ? plate.up : plate.down;
}
const HoleItemList& FacingList(const HoleLayer& plate, const WalkSide& side) {
    return side.towardsPlan ? plate.down : plate.up;
}
const Point& EntryFace(const HoleItem& item, const WalkSide& side) {
    return side.towardsPlan ? item.P1 : item.P2;
}
const Point& FacingFace(const HoleItem& item, const WalkSide& side) {
    return side.towardsPlan ? item.P2 : item.P1;
}

// The tap's own plate: the deepest plain item of the entry list takes the head.
bool BoltInTapPlate(const BoltSearch& search, const WalkSide& side) {
    const HoleItemList& list = EntryList(search.db[search.plate], side);
    const ItemList which = side.towardsPlan ? ItemList::Up : ItemList::Down;
    for (int j = ItemCount(list); j >= 1; --j) {
        const HoleItem& q = list.items[j];
        if (!IsPlain(q)) continue;
        const Point head = StepAlong(EntryFace(q, side), side.theta, q.depth);
        Place(search, HoleItemRef{search.plate, which, j}, head, side.theta, BoltEngagement(search.diameter));
        return true;
    }
    return false;
}

// Entry list from its deepest item up: every plain item takes a head, a tapped one ends the list.
void VisitEntryList(const BoltSearch& search, const WalkSide& side, int plate, PlateVisit& visit) {
    const HoleItemList& list = EntryList(search.db[plate], side);
    const ItemList which = side.towardsPlan ? ItemList::Up : ItemList::Down;
    const double D = search.diameter;
    for (int j = ItemCount(list); j >= 1; --j) {
        const HoleItem& q = list.items[j];
        if (IsTapped(q)) {
            visit.tappedMet = true;
            return;
        }
        if (IsDrilled(q)) continue;
        const Point& face = EntryFace(q, side);
        const Point head = StepAlong(face, side.theta, q.depth);
        Place(search, HoleItemRef{plate, which, j}, head, side.theta,
              BoltEngagement(D) + Distance(side.tapFace, face) - q.depth);
        visit.bolted = true;
    }
}

// Facing list from its first item: the head rests on the item's face towards the tap.
void VisitFacingList(const BoltSearch& search, const WalkSide& side, int plate, PlateVisit& visit) {
    const HoleItemList& list = FacingList(search.db[plate], side);
    const ItemList which = side.towardsPlan ? ItemList::Down : ItemList::Up;
    const double D = search.diameter;
    for (int j = 1; j <= ItemCount(list); ++j) {
        const HoleItem& q = list.items[j];
        if (IsTapped(q)) {
            visit.tappedMet = true;
            return;
        }
        if (IsDrilled(q)) continue;
        const Point& face = FacingFace(q, side);
        const double length =
            Coincide(face, side.tapFace) ? BoltEngagement(D) : BoltEngagement(D) + Distance(face, side.tapFace);
        Place(search, HoleItemRef{plate, which, j}, face, side.theta, length);
        visit.bolted = true;
    }
}

void CountThroughItems(const HoleItemList& list, PlateVisit& visit) {
    for (int j = 1; j <= ItemCount(list); ++j) {
        const HoleItem& q = list.items[j];
        if (IsTapped(q)) {
            visit.tappedMet = true;
            return;
        }
        if (q.through != 0) ++visit.passed;
    }
}

PlateVisit VisitPlate(const BoltSearch& search, const WalkSide& side, int plate) {
    PlateVisit visit;
    VisitEntryList(search, side, plate, visit);
    if (visit.bolted) return visit;
    VisitFacingList(search, side, plate, visit);
    if (visit.bolted) return visit;
    CountThroughItems(search.db[plate].thru, visit);
    return visit;
}

// Plates from the tap's neighbour outwards. A plate the hole does not cross, or one level with
// the last plate taken (side by side with it), is skipped. The walk ends at the first plate that
// gives a bolt or that the hole does not pass through. passed/tappedMet add up over the walk.
PlateVisit WalkPlates(const BoltSearch& search, const WalkSide& side) {
    PlateVisit total;
    const int step = side.towardsPlan ? -1 : 1;
    Box reference = search.db[search.plate].box;
    for (int k = search.plate + step; k >= 1 && k <= search.n; k += step) {
        const HoleLayer& plate = search.db[k];
        if (plate.crossed == 0) continue;
        if (LevelCoordinate(plate.box, side.towardsPlan) == LevelCoordinate(reference, side.towardsPlan))
            continue;
        reference = plate.box;
        const PlateVisit visit = VisitPlate(search, side, k);
        total.tappedMet = total.tappedMet || visit.tappedMet;
        total.passed += visit.passed;
        if (visit.bolted) {
            total.bolted = true;
            return total;
        }
        if (visit.passed == 0) return total;
    }
    return total;
}

// A walk that ended without a bolt met a tapped item in the way, or ran out of plates or steps.
NoBoltReason ReasonOf(const PlateVisit& walk) {
    if (walk.bolted) return NoBoltReason::None;
    return walk.tappedMet ? NoBoltReason::Blocked : NoBoltReason::NoSeat;
}

NoBoltReason SearchUpTap(const BoltSearch& search, double theta) {
    const WalkSide side{true, theta, search.tap->P1};
    if (BoltInTapPlate(search, side)) return NoBoltReason::None;
    return ReasonOf(WalkPlates(search, side));
}

NoBoltReason SearchDownTap(const BoltSearch& search, double theta) {
    const WalkSide side{false, theta, search.tap->P2};
    if (BoltInTapPlate(search, side)) return NoBoltReason::None;
    return ReasonOf(WalkPlates(search, side));
}

// A tapped through hole takes its bolt from the plan view's side first, then from the other
// side, unless a tap met behind kClearancesBeforeATakenTap or more through clearances shows the
// way is taken.
NoBoltReason SearchThruTap(const BoltSearch& search, double theta) {
    const PlateVisit towards = WalkPlates(search, WalkSide{true, theta, search.tap->P1});
    if (towards.bolted) return NoBoltReason::None;
    if (towards.tappedMet && towards.passed >= kClearancesBeforeATakenTap) return NoBoltReason::Blocked;
    const PlateVisit away = WalkPlates(search, WalkSide{false, theta + Pi(), search.tap->P2});
    if (away.bolted) return NoBoltReason::None;
    return towards.tappedMet || away.tappedMet ? NoBoltReason::Blocked : NoBoltReason::NoSeat;
}

}  // namespace

std::vector<BoltSearchResult> SearchBolts(int n, const HoleLayer* db, const BoltPlacer& place) {
    std::vector<BoltSearchResult> results;
    if (db == nullptr || !place) return results;
    // The DB has room for kHoleLayerCapacity records; a larger n would read past it.
    n = std::clamp(n, 0, kHoleLayerCapacity);
    for (const BoltCandidate& c : CollectCandidates(db, n)) {
        const HoleItem& tap = ListOf(db[c.plate], c.list).items[c.item];
        BoltSearchResult result;
        result.tap = HoleItemRef{c.plate, c.list, c.item};
        const BoltSearch search{db, n, c.plate, &tap, c.diameter, &place, &result};
        if (c.list == ItemList::Up) result.reason = SearchUpTap(search, c.theta);
        else if (c.list == ItemList::Down) result.reason = SearchDownTap(search, c.theta);
        else result.reason = SearchThruTap(search, c.theta);
        results.push_back(std::move(result));
    }
    return results;
}

void PlaceBoltsWith(int n, HoleLayer* db, const BoltDrawer& draw) {
    if (!draw) return;
    SearchBolts(n, db, [&draw](const BoltPlacement& p) { draw(p.O, p.theta, p.diameter, p.maxLength); });
}

void PlaceBolts(int n, HoleLayer* db) { PlaceBoltsWith(n, db, DrawBolt); }

}  // namespace morvel
