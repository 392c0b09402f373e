// The outlines a plate's hatch leaves out: each step's void as its section figure draws it, and
// the placed bolts.
#include "morvel/drafting/drafting.h"

#include "morvel/geometry/drawing_rules.h"
#include "morvel/section/section.h"

#include <algorithm>
#include <cmath>

namespace morvel {
namespace {

// A void reaches this far past an open face, so that the plate's edge there is cut cleanly.
double FaceOverreach(double diameter) { return std::max(1.0, diameter); }

// The void's outline in the frame's (s, t): one side from the entry face inwards, mirrored.
struct HalfProfile {
    std::vector<Point> points;   // x: s >= 0, y: t, from the entry face to the far end
    double tipT = 0;             // t of a point on the axis closing a blind void (0: none)
    bool closesOnAxis = false;
};

Outline FromFrame(const SectionFrame& frame, const HalfProfile& half) {
    Outline outline;
    outline.reserve(half.points.size() * 2 + 1);
    for (const Point& p : half.points) outline.push_back(FramePoint(frame, p.x, p.y));
    if (half.closesOnAxis) outline.push_back(FramePoint(frame, 0, half.tipT));
    for (auto it = half.points.rbegin(); it != half.points.rend(); ++it)
        outline.push_back(FramePoint(frame, -it->x, it->y));
    return outline;
}

bool EntersAtP1(const HoleItem& item) { return item.entry == 0; }

// Opening at t = 0 with a chamfer c down to the wall at radius R, then wall radius w.
void AddEntry(HalfProfile& half, double R, double w, double c, double reach) {
    half.points.push_back(Point{R + c, -reach});
    if (c != 0) {
        half.points.push_back(Point{R + c, 0});
        half.points.push_back(Point{R, c});
        if (w != R) half.points.push_back(Point{w, c});
    } else {
        half.points.push_back(Point{w, 0});
    }
}

// A tapped step is hollow only inside its core (the thread's crest): the thread is material.
double WallRadius(const HoleItem& item) {
    const bool tapped = HoleFamilyOf(item.type).figure == SectionFigure::Tap;
    return tapped ? item.diameter * 0.5 - item.pitch * 0.5 : item.diameter * 0.5;
}

Outline ThroughVoid(const HoleItem& item) {
    const SectionFrame frame = MakeSectionFrame(item.P1, item.P2);
    const double R = item.diameter * 0.5;
    const double w = WallRadius(item);
    const double L = QevAriLen2Pnts(&item.P1, &item.P2);
    const double reach = FaceOverreach(item.diameter);
    HalfProfile half;
    AddEntry(half, R, w, item.chamfer1, reach);
    const double c2 = item.chamfer2;
    if (c2 != 0) {
        if (w != R) half.points.push_back(Point{w, L - c2});
        half.points.push_back(Point{R, L - c2});
        half.points.push_back(Point{R + c2, L});
        half.points.push_back(Point{R + c2, L + reach});
    } else {
        half.points.push_back(Point{w, L});
        half.points.push_back(Point{w, L + reach});
    }
    return FromFrame(frame, half);
}

Outline BlindVoid(const HoleItem& item) {
    const SectionFrame frame = EntersAtP1(item) ? MakeSectionFrame(item.P1, item.P2) : MakeSectionFrame(item.P2, item.P1);
    const double D = item.diameter;
    const double R = D * 0.5;
    const double c = EntersAtP1(item) ? item.chamfer1 : item.chamfer2;
    const double flank = std::tan(Radians(kDrillFlankAngleDeg));
    HalfProfile half;
    switch (HoleFamilyOf(item.type).figure) {
    case SectionFigure::Drill:
        AddEntry(half, R, R, c, FaceOverreach(D));
        half.points.push_back(Point{R, item.depth});
        half.closesOnAxis = true;
        half.tipT = item.depth + flank * R;
        break;
    case SectionFigure::Tap: {
        const double p = item.pitch;
        const double r = WallRadius(item);
        const double runOut = p / (std::tan(Radians(kThreadRunOutAngleDeg)) * 2);
        const double drilled = item.depth + runOut + TapDrillOverrun(D);
        AddEntry(half, R, r, c, FaceOverreach(D));
        half.points.push_back(Point{r, drilled});
        half.closesOnAxis = true;
        half.tipT = drilled + flank * ((D - p) * 0.5);
        break;
    }
    case SectionFigure::Plain:
        AddEntry(half, R, R, c, FaceOverreach(D));
        half.points.push_back(Point{R, item.depth});
        break;
    }
    return FromFrame(frame, half);
}

void GatherList(const HoleItemList& list, PlateCut& plate) {
    const int count = std::min(list.count, kHoleItemCapacity);
    for (int j = 1; j <= count; ++j) plate.cuts.push_back(StepVoid(list.items[j]));
}

bool Overlaps(const Outline& a, const Box& box) {
    Box b;
    for (const Point& p : a) GrowBox(b, p);
    return b.minX <= box.maxX && box.minX <= b.maxX && b.minY <= box.maxY && box.minY <= b.maxY;
}

}  // namespace

Outline StepVoid(const HoleItem& item) { return item.through != 0 ? ThroughVoid(item) : BlindVoid(item); }

Outline BoltOutline(const Joint& joint) {
    const SectionFrame frame = MakeSectionFrame(joint.O, StepAlong(joint.O, joint.theta, 1.0));
    const JointBolt& b = joint.bolt;
    const HalfProfile half{{Point{b.headWidth * 0.5, -b.headHeight}, Point{b.headWidth * 0.5, 0},
                            Point{b.d * 0.5, 0}, Point{b.d * 0.5, b.length}},
                           0, false};
    return FromFrame(frame, half);
}

Outline BoxOutline(const Box& box) {
    return Outline{Point{box.minX, box.minY}, Point{box.maxX, box.minY}, Point{box.maxX, box.maxY},
                   Point{box.minX, box.maxY}};
}

std::vector<PlateCut> StartPlateCuts(int n, const HoleLayer* db) {
    const int count = std::min(n, kHoleLayerCapacity);
    std::vector<PlateCut> plates(static_cast<std::size_t>(count) + 1);
    for (int p = 1; p <= count; ++p) {
        plates[p].layer = db[p].layer;
        // A box the pick never measured is the host's empty box, inside out: no outline to hatch.
        const Box& box = db[p].box;
        if (box.minX < box.maxX && box.minY < box.maxY) plates[p].outline = BoxOutline(box);
    }
    return plates;
}

void GatherHoleCuts(int n, const HoleLayer* db, const std::vector<Joint>& joints, std::vector<PlateCut>& plates) {
    const int count = std::min({n, kHoleLayerCapacity, static_cast<int>(plates.size()) - 1});
    for (int p = 1; p <= count; ++p) {
        GatherList(db[p].up, plates[p]);
        GatherList(db[p].down, plates[p]);
        GatherList(db[p].thru, plates[p]);
    }
    for (const Joint& joint : joints) {
        if (!joint.placed || joint.bolt.row == 0) continue;
        const Outline bolt = BoltOutline(joint);
        for (int p = 1; p <= count; ++p)
            if (Overlaps(bolt, db[p].box)) plates[p].cuts.push_back(bolt);
    }
}

}  // namespace morvel
