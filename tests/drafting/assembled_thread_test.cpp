// Assembled threads on the host stand-in: after the trim no line of the tapped step lies on its
// nominal diameter inside the engaged interval, and every other line stands as the figure drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "morvel/drafting/drafting.h"
#include "morvel/section/section.h"
#include "tests/support/host_fixture.h"
#include "tests/support/section_settings.h"

namespace morvel {
namespace {

struct Line {
    Point a, b;
};

// Follows each id through the host to its instance and elements, so the result shows what is drawn
// now. Ids without an instance and figures that are not lines are left out.
std::vector<Line> LinesOf(const SegmentIdList& list) {
    std::vector<Line> lines;
    for (const std::uint32_t id : list) {
        const int segment = static_cast<int>(id);
        const int* instance = QevSgmGetInstance(segment);
        if (instance == nullptr) continue;
        for (int e = QevSgmGetHeadElementId(segment); e >= 0; e = QevElmGetNextElementId(e)) {
            const FigureRef ref{*instance, e};
            FigureRecord r{};
            if (QevFigGetFigure(&ref, &r) < 0 || !IsLineKind(r.kind)) continue;
            lines.push_back(Line{r.u.line.start, r.u.line.end});
        }
    }
    return lines;
}

// The hole's axis runs down x = 0 from the entry face at y = 0: s = |x|, t = -y.
bool OnNominal(const Line& l, double R) {
    // The first test accepts either side of the axis, the second demands a line parallel to it, so
    // a cross line that merely starts at the nominal radius does not count.
    return std::fabs(std::fabs(l.a.x) - R) < 1e-9 && std::fabs(l.b.x - l.a.x) < 1e-9;
}

// The t intervals the lines on side x = side cover, merged.
std::vector<std::pair<double, double>> Cover(const std::vector<Line>& lines, double side) {
    // The side is signed, so left and right are measured apart. Lines may run either way, hence
    // min and max on the negated y.
    std::vector<std::pair<double, double>> spans;
    for (const Line& l : lines) {
        if (std::fabs(l.a.x - side) > 1e-9 || std::fabs(l.b.x - side) > 1e-9) continue;
        spans.push_back({std::min(-l.a.y, -l.b.y), std::max(-l.a.y, -l.b.y)});
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& s : spans) {
        // Spans that touch become one, so it does not matter into how many pieces a line is split:
        // [0, 4] and [4, 10] give [0, 10]. The max keeps a span lying inside the previous one from
        // shortening it.
        if (!merged.empty() && s.first <= merged.back().second + 1e-9) merged.back().second = std::max(merged.back().second, s.second);
        else merged.push_back(s);
    }
    return merged;
}

// A span list less [from, to].
std::vector<std::pair<double, double>> Without(const std::vector<std::pair<double, double>>& spans, double from, double to) {
    // A span that reaches past both ends leaves two pieces, one inside the cut leaves none: [0,
    // 10] less [0, 8] gives [8, 10], less [6, 10] gives [0, 6].
    std::vector<std::pair<double, double>> out;
    for (const auto& [a, b] : spans) {
        if (a < from - 1e-9) out.push_back({a, std::min(b, from)});
        if (b > to + 1e-9) out.push_back({std::max(a, to), b});
    }
    return out;
}

// Either end may come first, since direction makes no difference to the drawn line.
bool SameLine(const Line& x, const Line& y) {
    auto same = [](const Point& p, const Point& q) { return std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9; };
    return (same(x.a, y.a) && same(x.b, y.b)) || (same(x.a, y.b) && same(x.b, y.a));
}

struct Case {
    const char* name;
    bool through;
    double chamfer;
    double tFace;        // the bolt's t at the tap's entry face
    // The thread covers the last threadLength of the bolt: 10 and 4 put it from 6 to 10.
    double length, threadLength;
};

// An M8 tapped step 10 deep from y = 0 down into a plate 15 thick.
HoleItem M8Tap(bool through, double chamfer) {
    HoleItem item;
    item.type = 401;
    item.diameter = 8;
    item.depth = 10;
    item.through = through ? 1 : 0;
    item.chamfer1 = chamfer;
    // Only a through step gets a chamfer at its far end; a blind one ends inside the plate.
    item.chamfer2 = through ? chamfer : 0;
    item.P1 = {0, 0};
    item.P2 = {0, -15};
    return item;
}

class AssembledThreadTest : public test_support::HostTest {
protected:
    void SetUp() override {
        // The base class goes first; the colours and the one tap row, for the diameter 8 used
        // throughout, are set after it.
        HostTest::SetUp();
        test_support::UseSectionColours();
        test_support::SetTapRows({{8, 1.25}});
    }
};

TEST_F(AssembledThreadTest, NominalLinesGiveWayAlongTheEngagementOnly) {
    const Case cases[] = {
        {"blind, the end inside the thread", false, 0, 0, 8, 8},
        {"blind with a chamfer", false, 0.5, 0, 6, 6},
        {"blind, the bolt through a plate above", false, 0, 12, 20, 20},
        {"blind, the thread starting below the face", false, 0, 0, 10, 4},
        {"through, the end inside", true, 0, 0, 9, 9},
        {"through, the end beyond the far face", true, 1, 0, 25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one host, so the segments of the previous case have to go first.
        ResetHostAndTranscript();
        HoleItem item = M8Tap(c.through, c.chamfer);
        // Tables and records are indexed from 1, so plate 1 needs a vector of two. The list is
        // held by reference and shows what the trim does to it.
        std::vector<CreatedSegmentTable> tables(2);
        SegmentIdList& list = tables[1].records[1].up;
        ASSERT_TRUE(DrawTapSection(item, list));
        const std::vector<Line> before = LinesOf(list);

        Joint joint;
        joint.placed = true;
        joint.tap.step.ref = HoleItemRef{1, HoleItemListKind::Up, 1};
        joint.tap.nominal = 8;
        joint.tap.tFace = c.tFace;
        joint.tap.fullThreadDepth = c.through ? 15 : 10;
        // The bolt starts tFace above the entry face at y = 0 and points straight down, so its own
        // t at that face is tFace.
        joint.O = {0, c.tFace};
        joint.theta = -std::acos(-1.0) / 2;
        joint.bolt = JointBolt{1, 8, c.length, 13, 5.3, c.threadLength};
        TrimEngagedThreads({joint}, 1, tables);
        const std::vector<Line> after = LinesOf(list);

        // Engaged: the bolt's thread [L - b, L] against the full thread, in the tap's own t.
        const double from = std::max(c.length - c.threadLength, c.tFace) - c.tFace;
        // With the plate above, tFace 12 and length 20 engage from 0 to 8. A thread of 4 on a
        // length of 10 engages from 6 to 10, and a bolt of 25 in the through step is held to the
        // full thread, 15.
        const double to = std::min(c.length - c.tFace, joint.tap.fullThreadDepth);
        for (const double side : {4.0, -4.0}) {
            const auto expected = Without(Cover(before, side), from, to);
            const auto got = Cover(after, side);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                EXPECT_NEAR(got[k].first, expected[k].first, 1e-6);
                EXPECT_NEAR(got[k].second, expected[k].second, 1e-6);
            }
        }
        for (const Line& l : before) {
            if (OnNominal(l, 4)) continue;
            EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const Line& m) { return SameLine(l, m); }))
                << "a line off the nominal diameter changed: " << l.a.x << "," << l.a.y << " " << l.b.x << "," << l.b.y;
        }
        // The loop above shows that no other line was lost; equal counts show that none was added.
        EXPECT_EQ(after.size() - std::count_if(after.begin(), after.end(), [](const Line& l) { return OnNominal(l, 4); }),
                  before.size() - std::count_if(before.begin(), before.end(), [](const Line& l) { return OnNominal(l, 4); }));
        // Every id left in the list is a segment that exists.
        for (const std::uint32_t id : list) EXPECT_NE(QevSgmGetInstance(static_cast<int>(id)), nullptr);
    }
}

// Three joints go into one call and each must leave the drawing alone: one without a placed bolt,
// one whose bolt of 16 ends before the tap at 20, and one that names plate 5, for which there is
// no table.
TEST_F(AssembledThreadTest, NoBoltOrNoEngagementLeavesTheLines) {
    HoleItem item = M8Tap(false, 0);
    std::vector<CreatedSegmentTable> tables(2);
    SegmentIdList& list = tables[1].records[1].up;
    ASSERT_TRUE(DrawTapSection(item, list));
    const std::vector<Line> before = LinesOf(list);
    Joint unplaced;
    unplaced.tap.step.ref = HoleItemRef{1, HoleItemListKind::Up, 1};
    // Copied from the unplaced joint to keep its reference to the drawn step, so the lines could
    // be trimmed if the bolt reached them.
    Joint tooShort = unplaced;
    tooShort.placed = true;
    tooShort.tap.nominal = 8;
    tooShort.tap.tFace = 20;   // the bolt ends before the tap
    tooShort.tap.fullThreadDepth = 10;
    tooShort.theta = -std::acos(-1.0) / 2;
    tooShort.bolt = JointBolt{1, 8, 16, 13, 5.3, 16};
    Joint outsideTables = tooShort;
    outsideTables.tap.step.ref.plate = 5;
    TrimEngagedThreads({unplaced, tooShort, outsideTables}, 1, tables);
    const std::vector<Line> after = LinesOf(list);
    ASSERT_EQ(after.size(), before.size());
    // Compared index by index, so the order of the lines must stay the same too.
    for (std::size_t k = 0; k < after.size(); ++k) EXPECT_TRUE(SameLine(after[k], before[k]));
}

}  // namespace
}  // namespace morvel
