// One hexagon bolt in the side view: outline, hexagon head on a flat, thread, centre line, note.
#include "morvel/bolt/bolt.h"

#include "morvel/bolt/bolt_note.h"
#include "morvel/geometry/drawing_rules.h"
#include "morvel/geometry/number_text.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/settings/settings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace morvel {

namespace {

// The columns of a BoltMasterRow, by the letters of the sheet.
struct BoltSize {
    double A, B, C, D, E, F, G, H, I;
};

BoltSize SizeOfRow(const BoltMasterRow& row) {
    const double* c = row.col;
    return BoltSize{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]};
}

// The mirror image of P in the infinite line through axis, across being the direction at right
// angles to it that MirrorPoint steps along.
Point MirrorAcross(const QevLine& axis, const Direction& across, const Point& P) {
    const QevLine normal{P, Point{P.x + across.cos, P.y + across.sin}};
    Point foot{0, 0};
    if (QevAriItsLinLin(QEV_ITS_INFINITE_LINES, &axis, &normal, &foot) != 1) return P;
    return Point{P.x + 2 * (foot.x - P.x), P.y + 2 * (foot.y - P.y)};
}

Direction AcrossAxis(const QevLine& axis) {
    return DirectionOf(DirectionAngle(axis.start, axis.end) + Pi() * 0.5);
}

// The bolt's frame: O under the head, the shank along theta, the axis line O -> O + E·a.
struct BoltFrame {
    BoltFrame(const Point& origin, double angle, double length)
        : O(origin), along(DirectionOf(angle)), left(DirectionOf(angle + Pi() * 0.5)),
          axis{origin, StepAlong(origin, along, length)}, across(AcrossAxis(axis)) {}

    Point O;
    Direction along;    // theta
    Direction left;     // theta + π/2
    QevLine axis;
    Direction across;   // the axis line's direction + π/2, for mirror images
};

// (s, t) of the frame for s >= 0: O stepped by s to the left of the shank, then by t along it.
Point LocalPoint(const BoltFrame& frame, double s, double t) {
    return StepAlong(StepAlong(frame.O, frame.left, s), frame.along, t);
}

Point Mirror(const BoltFrame& frame, const Point& p) { return MirrorAcross(frame.axis, frame.across, p); }

Point Midpoint(const Point& a, const Point& b) { return Point{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

void DrawBoltChain(std::initializer_list<Point> points, const QevAttr& attr, bool closed) {
    DrawChain(points.begin(), static_cast<int>(points.size()), attr, closed);
}

struct BoltAttrs {
    QevAttr bolt, down, head, centre;
};

BoltAttrs AttrsFromSettings() {
    const SectionSettingsRecord& s = SectionSettings;
    return BoltAttrs{QevAttr{s.m_ColorBolt, s.mLTypeNameBolt, 0},
                     QevAttr{s.m_ColorBoltDown, s.mLTypeNameBoltDown, 0},
                     QevAttr{s.m_ColorBoltHead, s.mLTypeNameBoltHead, 0},
                     QevAttr{s.m_ColorCenterLine, s.mLTypeNameCenterLine, 0}};
}

// Outline with head, the head's chamfer line, the line under the head, the chamfer line at the end.
void DrawOutline(const BoltFrame& f, const BoltSize& z, const QevAttr& attr) {
    const Point a0 = LocalPoint(f, z.A / 2, 0);
    const Point c0 = LocalPoint(f, z.C / 2, 0);
    const Point cg = LocalPoint(f, z.C / 2, -z.D + z.G);
    const Point cd = LocalPoint(f, z.C / 2 - z.G, -z.D);
    const Point ae = LocalPoint(f, z.A / 2, z.E - z.B / 2);
    const Point re = LocalPoint(f, z.A / 2 - z.B / 2, z.E);
    const Point a0m = Mirror(f, a0), c0m = Mirror(f, c0), cgm = Mirror(f, cg), cdm = Mirror(f, cd);
    const Point aem = Mirror(f, ae), rem = Mirror(f, re);
    DrawBoltChain({a0, c0, cg, cd, cdm, cgm, c0m, a0m, aem, rem, re, ae, a0}, attr, true);
    DrawBoltChain({cg, cgm}, attr, false);
    DrawBoltChain({a0, a0m}, attr, false);
    DrawBoltChain({ae, aem}, attr, false);
}

// The hexagon seen on a flat: its outline, the top edge of the faces, the two inner edges.
void DrawHexagonView(const BoltFrame& f, const BoltSize& z, const QevAttr& attr) {
    const double tan30 = std::tan(Radians(kHexagonHalfFaceAngleDeg));
    const double h = z.I * tan30;
    const Point hd = LocalPoint(f, h, -z.D);
    const Point hh = LocalPoint(f, h, -z.D + z.H);
    const Point hdm = Mirror(f, hd), hhm = Mirror(f, hh);
    const Point apex = StepAlong(Midpoint(hh, hhm), f.along, h * tan30);
    const Point baseCentre = Midpoint(hd, hdm);
    const Point topCentre = Midpoint(hh, hhm);
    DrawBoltChain({hd, hh, apex, hhm, hdm}, attr, true);
    DrawBoltChain({hh, hhm}, attr, false);
    DrawBoltChain({Midpoint(hd, baseCentre), Midpoint(hh, topCentre)}, attr, false);
    DrawBoltChain({Midpoint(hdm, baseCentre), Midpoint(hhm, topCentre)}, attr, false);
}

void DrawBoltCentreLine(const BoltFrame& f, const BoltSize& z, const QevAttr& attr) {
    const double c = SectionSettings.mCLineThruLen;
    const double h = z.I * std::tan(Radians(kHexagonHalfFaceAngleDeg));
    const Point hd = LocalPoint(f, h, -z.D);
    const Point re = LocalPoint(f, z.A / 2 - z.B / 2, z.E);
    const Point headEnd = StepAlong(Midpoint(hd, Mirror(f, hd)), f.along, -c);
    const Point shankEnd = StepAlong(Midpoint(re, Mirror(f, re)), f.along, c);
    DrawBoltChain({headEnd, shankEnd}, attr, false);
}

// The thread: where it ends and its root lines, or root lines over the whole shank.
void DrawThread(const BoltFrame& f, const BoltSize& z, const BoltAttrs& attrs) {
    const Point re = LocalPoint(f, z.A / 2 - z.B / 2, z.E);
    const Point rem = Mirror(f, re);
    if (z.E != z.F) {
        const Point tf = LocalPoint(f, z.A / 2, z.E - z.F);
        const Point tb = LocalPoint(f, z.A / 2, z.E - z.F - z.B / 2);
        const Point rf = LocalPoint(f, z.A / 2 - z.B / 2, z.E - z.F);
        DrawBoltChain({tf, Mirror(f, tf)}, attrs.bolt, false);
        DrawBoltChain({tb, rf, re}, attrs.down, true);
        DrawBoltChain({Mirror(f, tb), Mirror(f, rf), rem}, attrs.down, true);
    } else {
        const Point r0 = LocalPoint(f, z.A / 2 - z.B / 2, 0);
        DrawBoltChain({r0, re}, attrs.down, false);
        DrawBoltChain({Mirror(f, r0), rem}, attrs.down, false);
    }
}

// The designation note style belongs to the fastener choice; without it every note keeps its form.
bool NotesNameTheStandard() { return ExtensionSettings.IsFastenerChoice && ExtensionSettings.IsFastenerDesignation; }

// The cylindrical head in section with its hexagon socket, cut across the socket's flats.
void DrawSocketHead(const BoltFrame& f, const ShcsMasterRow& z, const QevAttr& attr) {
    const Point h0 = LocalPoint(f, z.dk / 2, 0);
    const Point hk = LocalPoint(f, z.dk / 2, -z.k);
    const Point sk = LocalPoint(f, z.s / 2, -z.k);
    const Point st = LocalPoint(f, z.s / 2, -z.k + z.t);
    DrawBoltChain({h0, hk, sk, st, Mirror(f, st), Mirror(f, sk), Mirror(f, hk), Mirror(f, h0), h0}, attr, true);
}

// The shank from under the head to its 45-degree end chamfer, and the chamfer's line across.
void DrawShank(const BoltFrame& f, const BoltSize& z, const QevAttr& attr) {
    const Point a0 = LocalPoint(f, z.A / 2, 0);
    const Point ae = LocalPoint(f, z.A / 2, z.E - z.B / 2);
    const Point re = LocalPoint(f, z.A / 2 - z.B / 2, z.E);
    DrawBoltChain({a0, ae, re, Mirror(f, re), Mirror(f, ae), Mirror(f, a0), a0}, attr, true);
    DrawBoltChain({ae, Mirror(f, ae)}, attr, false);
}

void DrawScrewCentreLine(const BoltFrame& f, const ShcsMasterRow& z, const QevAttr& attr) {
    const double c = SectionSettings.mCLineThruLen;
    const Point top = LocalPoint(f, z.dk / 2, -z.k);
    const Point end = LocalPoint(f, z.d / 2, z.l);
    DrawBoltChain({StepAlong(Midpoint(top, Mirror(f, top)), f.along, -c), StepAlong(Midpoint(end, Mirror(f, end)), f.along, c)},
                  attr, false);
}

}  // namespace

void ReportMissingBolt(double M) {
    const std::wstring text =
        L"Morvel.xls파일에서 M" + WholeNumberText(M) + L" 볼트의 마스터 정보를 찾을 수 없습니다.";
    QevDlgMessageBox(text.c_str());
}

Point MirrorPoint(const QevLine& axis, const Point& P) { return MirrorAcross(axis, AcrossAxis(axis), P); }

int FindBoltRow(double M, double Lmax) {
    // A count beyond the table's capacity is never read past its end.
    const int rows = std::min(BoltRowCount, kBoltCapacity);
    // The best length starts at -1, and a best length still -1 means no fit; ">=" makes the
    // last of equal lengths win.
    int best = 0;
    double bestLength = -1;
    for (int k = 1; k <= rows; ++k) {
        const BoltMasterRow& row = BoltMaster[k];
        if (row.col[0] == M && FitsLengthLimit(row.col[4], Lmax) && row.col[4] >= bestLength) {
            best = k;
            bestLength = row.col[4];
        }
    }
    return bestLength == -1 ? 0 : best;
}

bool DrawBolt(const Point& O, double theta, double M, double Lmax) {
    const int row = FindBoltRow(M, Lmax);
    if (row == 0) {
        ReportMissingBolt(M);
        return false;
    }
    DrawBoltRow(O, theta, row);
    return true;
}

void DrawBoltRow(const Point& O, double theta, int row) {
    const BoltSize size = SizeOfRow(BoltMaster[row]);
    const double M = size.A;
    QevLyrCreateLayer(SectionSettings.mLayerBolt);
    QevLyrSetCurrentLayer(SectionSettings.mLayerBolt);
    const BoltFrame frame(O, theta, size.E);
    const BoltAttrs attrs = AttrsFromSettings();
    DrawOutline(frame, size, attrs.bolt);
    DrawHexagonView(frame, size, attrs.head);
    DrawBoltCentreLine(frame, size, attrs.centre);
    DrawThread(frame, size, attrs);
    if (!SectionSettings.IsBoltCommentDraw) return;
    // Threaded to the head, ISO 4017; with a plain shank, ISO 4014.
    if (NotesNameTheStandard()) WriteNoteText(O, theta, size.E, DesignationText(size.E == size.F ? L"4017" : L"4014", M, size.E));
    else WriteBoltNote(O, theta, M, size.E);
}

void DrawSocketHeadScrew(const Point& O, double theta, const ShcsMasterRow& row, double threadInset) {
    QevLyrCreateLayer(SectionSettings.mLayerBolt);
    QevLyrSetCurrentLayer(SectionSettings.mLayerBolt);
    const BoltFrame frame(O, theta, row.l);
    const BoltAttrs attrs = AttrsFromSettings();
    // The shank and thread as the hexagon bolt's: d, the inset, the length and the thread length.
    BoltSize shank{};
    shank.A = row.d;
    shank.B = threadInset;
    shank.E = row.l;
    shank.F = row.b;
    DrawSocketHead(frame, row, attrs.head);
    DrawShank(frame, shank, attrs.bolt);
    DrawScrewCentreLine(frame, row, attrs.centre);
    DrawThread(frame, shank, attrs);
    if (!SectionSettings.IsBoltCommentDraw) return;
    if (NotesNameTheStandard()) WriteNoteText(O, theta, row.l, DesignationText(L"4762", row.d, row.l));
    else WriteBoltNote(O, theta, row.d, row.l);
}


void DrawWasher(const Point& O, double theta, double from, const WasherMasterRow& row) {
    QevLyrCreateLayer(SectionSettings.mLayerBolt);
    QevLyrSetCurrentLayer(SectionSettings.mLayerBolt);
    const BoltFrame f(O, theta, from + row.h);
    const QevAttr attr = AttrsFromSettings().bolt;
    const Point i0 = LocalPoint(f, row.d1 / 2, from), i1 = LocalPoint(f, row.d1 / 2, from + row.h);
    const Point o0 = LocalPoint(f, row.d2 / 2, from), o1 = LocalPoint(f, row.d2 / 2, from + row.h);
    DrawBoltChain({i0, o0, o1, i1, i0}, attr, true);
    DrawBoltChain({Mirror(f, i0), Mirror(f, o0), Mirror(f, o1), Mirror(f, i1), Mirror(f, i0)}, attr, true);
}

// The nut's outline across its corners, and the two edges of the face towards the viewer.
void DrawNut(const Point& O, double theta, double from, const NutMasterRow& row) {
    QevLyrCreateLayer(SectionSettings.mLayerBolt);
    QevLyrSetCurrentLayer(SectionSettings.mLayerBolt);
    const BoltFrame f(O, theta, from + row.m);
    const BoltAttrs attrs = AttrsFromSettings();
    const Point c0 = LocalPoint(f, row.e / 2, from), c1 = LocalPoint(f, row.e / 2, from + row.m);
    DrawBoltChain({c0, c1, Mirror(f, c1), Mirror(f, c0), c0}, attrs.bolt, true);
    const Point e0 = LocalPoint(f, row.e / 4, from), e1 = LocalPoint(f, row.e / 4, from + row.m);
    DrawBoltChain({e0, e1}, attrs.head, false);
    DrawBoltChain({Mirror(f, e0), Mirror(f, e1)}, attrs.head, false);
}

}  // namespace morvel
