// Section figures and centre line. Every point is formed in one fixed order of operations, because
// the trimming passes compare angles and coordinates derived from them bit for bit.
#include "morvel/section/section.h"

#include "morvel/geometry/check.h"
#include "morvel/geometry/drawing_rules.h"
#include "morvel/geometry/number_text.h"
#include "morvel/master/master.h"
#include "morvel/settings/settings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace morvel {

namespace {

// p stepped by |s| to the left of the frame's axis (s > 0) or to its right (s < 0).
Point StepSideways(const Point& p, const SectionFrame& frame, double s) {
    if (s > 0) return StepAlong(p, frame.left, std::fabs(s));
    if (s < 0) return StepAlong(p, frame.right, std::fabs(s));
    return p;
}

// p stepped by k further out on the left (side > 0) or the right wall's side.
Point StepOutward(const Point& p, const SectionFrame& frame, int side, double k) {
    return StepAlong(p, side > 0 ? frame.left : frame.right, k);
}

template <int N>
void Draw(const Point (&points)[N], const QevAttr& attr, SegmentIdList& created) {
    DrawChain(points, N, attr, created);
}

// A drill point's two flanks, recorded as the drill point the trimming may cut.
void DrawDrillPoint(const Point (&points)[3], const QevAttr& attr, SegmentIdList& created) {
    DrawChain(points, 3, attr, created);
    created.drillPoints.push_back(created.back());
}

QevAttr SectionAttr(const HoleItem& item) {
    if (SectionSettings.IsNativeColorType) return item.native1;
    return QevAttr{SectionSettings.m_ColorSection, SectionSettings.mLTypeNameSection, 0};
}

QevAttr TapAttr(const HoleItem& item) {
    if (SectionSettings.IsNativeColorType) return item.native1;
    return QevAttr{SectionSettings.m_ColorTap, SectionSettings.mLTypeNameTap, 0};
}

QevAttr LowerTapAttr(const HoleItem& item) {
    if (SectionSettings.IsNativeColorType) return item.native2;
    return QevAttr{SectionSettings.m_ColorTapDown, SectionSettings.mLTypeNameTapDown, 0};
}

// The points of a through item at its left (side > 0) or right wall. The points at the far face
// are formed from P2 so that they lie exactly on that face. The side is explicit so that even a
// zero radius keeps the two walls' chamfers apart.
struct ThroughWall {
    Point outer1, face1, chamfer1;      // (s ± c1, 0), (s, 0), (s, c1)
    Point chamfer2, face2, outer2;      // (s, L - c2), (s, L), (s ± c2, L)
};

// back: the direction P2 -> P1, along which the far face's chamfer runs.
ThroughWall MakeThroughWall(const HoleItem& item, const SectionFrame& frame, const Direction& back,
                            double radius, int side) {
    const double c1 = item.chamfer1;
    const double c2 = item.chamfer2;
    const double s = side > 0 ? radius : -radius;
    const double outward1 = side > 0 ? radius + c1 : -radius - c1;
    ThroughWall wall{};
    wall.face1 = FramePoint(frame, s, 0);
    wall.outer1 = FramePoint(frame, outward1, 0);
    wall.chamfer1 = FramePoint(frame, s, c1);
    wall.face2 = StepSideways(item.P2, frame, s);
    wall.chamfer2 = StepAlong(wall.face2, back, c2);
    wall.outer2 = StepOutward(wall.face2, frame, side, c2);
    return wall;
}

// The wall chain from P1's face to P2's face, with the chamfers the item has.
int ThroughWallChain(const HoleItem& item, const ThroughWall& wall, Point (&chain)[4]) {
    int n = 0;
    if (item.chamfer1 != 0) {
        chain[n++] = wall.outer1;
        chain[n++] = wall.chamfer1;
    } else {
        chain[n++] = wall.face1;
    }
    if (item.chamfer2 != 0) {
        chain[n++] = wall.chamfer2;
        chain[n++] = wall.outer2;
    } else {
        chain[n++] = wall.face2;
    }
    return n;
}

// Walls at radius, then the chamfer edges (at P2 before at P1), the edges with edgeAttr.
void DrawThroughWalls(const HoleItem& item, const SectionFrame& frame, double radius,
                      const QevAttr& wallAttr, const QevAttr& edgeAttr, SegmentIdList& created) {
    const Direction back = DirectionOf(DirectionAngle(item.P2, item.P1));
    const ThroughWall left = MakeThroughWall(item, frame, back, radius, 1);
    const ThroughWall right = MakeThroughWall(item, frame, back, radius, -1);
    Point chain[4];
    DrawChain(chain, ThroughWallChain(item, left, chain), wallAttr, created);
    DrawChain(chain, ThroughWallChain(item, right, chain), wallAttr, created);
    if (item.chamfer2 != 0) Draw({right.chamfer2, left.chamfer2}, edgeAttr, created);
    if (item.chamfer1 != 0) Draw({right.chamfer1, left.chamfer1}, edgeAttr, created);
}

// Blind items: the frame from the entry side; only the entry face's chamfer counts.
bool EntersAtP1(const HoleItem& item) { return item.entry == 0; }

SectionFrame BlindFrame(const HoleItem& item) {
    return EntersAtP1(item) ? MakeSectionFrame(item.P1, item.P2) : MakeSectionFrame(item.P2, item.P1);
}

double EntryChamfer(const HoleItem& item) {
    return EntersAtP1(item) ? item.chamfer1 : item.chamfer2;
}

// The points shared by the drilled and the plain blind bore.
struct BlindBore {
    Point face[2];      // (R, 0), (-R, 0)
    Point bottom[2];    // (R, d), (-R, d)
    Point outer[2];     // (R + c, 0), (-R - c, 0)
    Point chamfer[2];   // (R, c), (-R, c)
};

BlindBore MakeBlindBore(const SectionFrame& frame, double R, double d, double c) {
    BlindBore bore{};
    bore.face[0] = FramePoint(frame, R, 0);
    bore.face[1] = FramePoint(frame, -R, 0);
    bore.bottom[0] = FramePoint(frame, R, d);
    bore.bottom[1] = FramePoint(frame, -R, d);
    if (c != 0) {
        bore.outer[0] = FramePoint(frame, R + c, 0);
        bore.outer[1] = FramePoint(frame, -R - c, 0);
        bore.chamfer[0] = FramePoint(frame, R, c);
        bore.chamfer[1] = FramePoint(frame, -R, c);
    }
    return bore;
}

// The chamfered bore chain and its chamfer edge; the chain starts on the entry side's left wall
// for entry at P1 and on its right wall for entry at P2.
void DrawChamferedBlindBore(const HoleItem& item, const BlindBore& b, const QevAttr& attr,
                            SegmentIdList& created) {
    if (EntersAtP1(item)) {
        Draw({b.outer[0], b.chamfer[0], b.bottom[0], b.bottom[1], b.chamfer[1], b.outer[1]}, attr,
             created);
    } else {
        Draw({b.outer[1], b.chamfer[1], b.bottom[1], b.bottom[0], b.chamfer[0], b.outer[0]}, attr,
             created);
    }
    Draw({b.chamfer[0], b.chamfer[1]}, attr, created);
}

void ShowTapNotFound(double diameter) {
    const std::wstring text =
        L"Morvel.xls파일에서 M" + WholeNumberText(diameter) + L" Tap의 마스터 정보를 찾을 수 없습니다.";
    QevDlgMessageBox(text.c_str());
}

void DrawTapThrough(HoleItem& item, const QevAttr& tap, const QevAttr& lower, double R, double r,
                    SegmentIdList& created) {
    const SectionFrame frame = MakeSectionFrame(item.P1, item.P2);
    const Point core0Left = FramePoint(frame, r, 0);
    const Point core0Right = FramePoint(frame, -r, 0);
    const Point coreLLeft = StepSideways(item.P2, frame, r);
    const Point coreLRight = StepSideways(item.P2, frame, -r);
    if (SectionSettings.IsSectionDraw) {
        DrawThroughWalls(item, frame, R, tap, lower, created);
        Draw({core0Left, coreLLeft}, lower, created);
        Draw({core0Right, coreLRight}, lower, created);
    }
    item.axisStart = item.P1;
    item.axisEnd = item.P2;
}

void DrawTapBlind(HoleItem& item, const QevAttr& tap, const QevAttr& lower, double p,
                  SegmentIdList& created) {
    const double D = item.diameter;
    const double d = item.depth;
    const double R = D * 0.5;
    const double r = D * 0.5 - p * 0.5;
    const double e = p / (std::tan(Radians(kThreadRunOutAngleDeg)) * 2);
    const double hr = std::tan(Radians(kDrillFlankAngleDeg)) * ((D - p) * 0.5);
    const SectionFrame frame = BlindFrame(item);
    const double c = EntryChamfer(item);

    const BlindBore thread = MakeBlindBore(frame, R, d, c);
    Point runOut[2];        // (r, d + e), (-r, d + e)
    Point coreFace[2];      // (r, 0), (-r, 0)
    Point coreBottom[2];    // (r, dd), (-r, dd), reached in two steps along the axis
    const double sides[2] = {r, -r};
    for (int i = 0; i < 2; ++i) {
        coreFace[i] = FramePoint(frame, sides[i], 0);
        runOut[i] = FramePoint(frame, sides[i], e + d);
        coreBottom[i] = StepAlong(runOut[i], frame.along, TapDrillOverrun(D));
    }
    const Point tip = StepAlong(frame.E, frame.along, hr + ((e + d) + TapDrillOverrun(D)));

    if (SectionSettings.IsSectionDraw) {
        if (c != 0) {
            Draw({thread.outer[0], thread.chamfer[0], thread.bottom[0], runOut[0]}, tap, created);
            Draw({thread.outer[1], thread.chamfer[1], thread.bottom[1], runOut[1]}, tap, created);
            Draw({thread.bottom[0], thread.bottom[1]}, lower, created);
            Draw({thread.chamfer[0], thread.chamfer[1]}, lower, created);
        } else {
            Draw({thread.face[0], thread.bottom[0], runOut[0]}, tap, created);
            Draw({thread.face[1], thread.bottom[1], runOut[1]}, tap, created);
            Draw({thread.bottom[0], thread.bottom[1]}, lower, created);
        }
        Draw({coreFace[0], coreBottom[0], coreBottom[1], coreFace[1]}, lower, created);
        DrawDrillPoint({coreBottom[0], tip, coreBottom[1]}, lower, created);
    }
    item.axisStart = frame.E;
    item.axisEnd = tip;
}

// The item whose written axis is longest; the lower number wins a tie.
const HoleItem* LongestAxisItem(const HoleItemList& list) {
    MORVEL_CHECK(list.count <= kHoleItemCapacity);
    const int count = list.count;
    if (count < 1) return nullptr;
    const HoleItem* best = &list.items[1];
    double bestLength = QevAriLen2Pnts(&best->axisStart, &best->axisEnd);
    for (int j = 2; j <= count; ++j) {
        const HoleItem& item = list.items[j];
        const double length = QevAriLen2Pnts(&item.axisStart, &item.axisEnd);
        if (length > bestLength) {
            best = &item;
            bestLength = length;
        }
    }
    return best;
}

bool ChooseCentreLineEnds(const HoleLayer& plate, Point& s, Point& e) {
    if (plate.thru.count >= 1) {
        s = plate.thru.items[1].P1;
        e = plate.thru.items[1].P2;
        return true;
    }
    if (plate.up.count >= 1 && plate.down.count >= 1) {
        s = plate.up.items[1].P1;
        e = plate.down.items[1].P2;
        return true;
    }
    const HoleItem* item = LongestAxisItem(plate.up);
    if (item == nullptr) item = LongestAxisItem(plate.down);
    if (item == nullptr) return false;
    s = item->axisStart;
    e = item->axisEnd;
    return true;
}

// A plain wall on each side from face to face; the axis runs from P1 to P2.
void DrawThroughBore(HoleItem& item, double R, const QevAttr& attr, SegmentIdList& created) {
    const SectionFrame frame = MakeSectionFrame(item.P1, item.P2);
    if (SectionSettings.IsSectionDraw) DrawThroughWalls(item, frame, R, attr, attr, created);
    item.axisStart = item.P1;
    item.axisEnd = item.P2;
}

}  // namespace

SectionFrame MakeSectionFrame(const Point& entry, const Point& far) {
    const double theta = DirectionAngle(entry, far);
    return SectionFrame{entry, far, theta, DirectionOf(theta), DirectionOf(theta + HalfPi()),
                        DirectionOf(theta - HalfPi())};
}

Point FramePoint(const SectionFrame& frame, double s, double t) {
    return StepAlong(StepSideways(frame.E, frame, s), frame.along, t);
}

int FindTapRow(double diameter) {
    // A row count beyond the table's capacity is never read past its end.
    const int rows = std::min(TapRowCount, kTapCapacity);
    for (int k = 1; k <= rows; ++k) {
        if (TapMaster[k].diameter == diameter) return k;
    }
    return 0;
}

bool DrawDrillSection(HoleItem& item, SegmentIdList& created) {
    const QevAttr attr = SectionAttr(item);
    const double R = item.diameter * 0.5;
    if (item.through != 0) {
        DrawThroughBore(item, R, attr, created);
        return true;
    }
    const double d = item.depth;
    const double h = std::tan(Radians(kDrillFlankAngleDeg)) * item.diameter * 0.5;
    const SectionFrame frame = BlindFrame(item);
    const double c = EntryChamfer(item);
    const BlindBore bore = MakeBlindBore(frame, R, d, c);
    const Point tip = StepAlong(StepAlong(frame.E, frame.along, d), frame.along, h);
    if (SectionSettings.IsSectionDraw) {
        if (c != 0) {
            DrawChamferedBlindBore(item, bore, attr, created);
        } else {
            Draw({bore.face[1], bore.bottom[1], bore.bottom[0], bore.face[0]}, attr, created);
        }
        DrawDrillPoint({bore.bottom[1], tip, bore.bottom[0]}, attr, created);
    }
    item.axisStart = frame.E;
    item.axisEnd = tip;
    return true;
}

bool DrawTapSection(HoleItem& item, SegmentIdList& created) {
    const int row = FindTapRow(item.diameter);
    if (row == 0) {
        ShowTapNotFound(item.diameter);
        return false;
    }
    const double p = TapMaster[row].pitch;
    item.pitch = p;
    const QevAttr tap = TapAttr(item);
    const QevAttr lower = LowerTapAttr(item);
    if (item.through != 0) {
        const double D = item.diameter;
        DrawTapThrough(item, tap, lower, D * 0.5, D * 0.5 - p * 0.5, created);
    } else {
        DrawTapBlind(item, tap, lower, p, created);
    }
    return true;
}

bool DrawPlainSection(HoleItem& item, SegmentIdList& created) {
    const QevAttr attr = SectionAttr(item);
    const double R = item.diameter * 0.5;
    if (item.through != 0) {
        DrawThroughBore(item, R, attr, created);
        return true;
    }
    const double d = item.depth;
    const SectionFrame frame = BlindFrame(item);
    const double c = EntryChamfer(item);
    const BlindBore bore = MakeBlindBore(frame, R, d, c);
    const Point bottomCentre = StepAlong(frame.E, frame.along, d);
    if (SectionSettings.IsSectionDraw) {
        if (c != 0) {
            DrawChamferedBlindBore(item, bore, attr, created);
        } else {
            Draw({bore.face[0], bore.bottom[0], bore.bottom[1], bore.face[1]}, attr, created);
        }
    }
    item.axisStart = frame.E;
    item.axisEnd = bottomCentre;
    return true;
}

void DrawCentreLine(const HoleLayer& plate) {
    Point s{0, 0};
    Point e{0, 0};
    if (!ChooseCentreLineEnds(plate, s, e)) return;
    const double k = SectionSettings.mCLineThruLen;
    const Point from = StepAlong(s, DirectionAngle(e, s), k);
    const Point to = StepAlong(e, DirectionAngle(s, e), k);
    const QevAttr attr{SectionSettings.m_ColorCenterLine, SectionSettings.mLTypeNameCenterLine, 0};
    const int segment = QevSgmCreateSegment(QEV_SGM_FIGURE, 0);
    NoteDrawnSegment(segment);
    const FigureRecord line = LineRecord(from, to);
    const int element = QevFigCreateFigure(segment, &line);
    QevFigSetLineType(element, &attr);
}

}  // namespace morvel
