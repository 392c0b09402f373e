// Trimming where the geometry has a tie: one corner met through two elements, and a step line
// that only touches a segment at its own ends.
#include "morvel/trim/trim.h"

#include "morvel/section/section.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"
#include "tests/support/host_fixture.h"
#include "tests/support/section_settings.h"
#include "tests/trim/plate_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace morvel {
namespace {

constexpr double kTol = 1e-6;
constexpr int kPlain = 301;
constexpr int kDrill = 101;
constexpr int kTap = 401;

using Chain = std::vector<Point>;

// One plate from y = 0 (P1, towards the plan view above) down to y = -20, hole axis at x = 40.
const Point kP1{40, 0};
const Point kP2{40, -20};

HoleItem Item(int type, double D) {
    HoleItem item;
    item.type = type;
    item.diameter = D;
    item.P1 = kP1;
    item.P2 = kP2;
    return item;
}

HoleItem Blind(int type, double D, double depth, bool fromP1) {
    HoleItem item = Item(type, D);
    item.depth = depth;
    item.entry = fromP1 ? 0 : 1;
    return item;
}

HoleItem Through(int type, double D) {
    HoleItem item = Item(type, D);
    item.through = 1;
    return item;
}

void Add(HoleItemList& list, const HoleItem& item) { list.items[++list.count] = item; }

using test_support::DrawAndTrim;
using test_support::DrawItem;

Chain ChainOf(const qev::Segment& segment) {
    Chain chain;
    for (const qev::Element& e : segment.elements) {
        if (e.figure.kind != QEV_FIG_LINE) continue;
        if (chain.empty()) chain.push_back(e.figure.u.line.start);
        chain.push_back(e.figure.u.line.end);
    }
    return chain;
}

bool SameChain(const Chain& a, const Chain& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].x - b[i].x) > kTol || std::fabs(a[i].y - b[i].y) > kTol) return false;
    }
    return true;
}

std::string Describe(const qev::Drawing& drawing) {
    std::ostringstream out;
    out.precision(9);
    for (const qev::Segment& s : drawing.segments) {
        out << "  " << s.id << ":";
        for (const Point& p : ChainOf(s)) out << " (" << p.x << ", " << p.y << ")";
        out << "\n";
    }
    return out.str();
}

// The chain drawn as one segment, in either direction.
void ExpectChainDrawn(const qev::Drawing& drawing, const Chain& want) {
    const Chain reversed(want.rbegin(), want.rend());
    bool found = false;
    for (const qev::Segment& s : drawing.segments) {
        const Chain chain = ChainOf(s);
        found = found || SameChain(chain, want) || SameChain(chain, reversed);
    }
    EXPECT_TRUE(found) << "drawn:\n" << Describe(drawing);
}

void ExpectNoZeroLengthLine(const qev::Drawing& drawing) {
    for (const qev::Segment& s : drawing.segments) {
        for (const qev::Element& e : s.elements) {
            if (e.figure.kind != QEV_FIG_LINE) continue;
            const double length = std::hypot(e.figure.u.line.end.x - e.figure.u.line.start.x,
                                              e.figure.u.line.end.y - e.figure.u.line.start.y);
            EXPECT_GT(length, kTol) << "element " << e.id << " of segment " << s.id << "\n"
                                    << Describe(drawing);
        }
    }
}

// Every listed id is a live segment and every drawn segment is listed once.
void ExpectListsMatchDrawing(const CreatedSegmentTable& table, const qev::Drawing& drawing) {
    std::multiset<int> listed;
    for (const CreatedSegments& record : table.records) {
        for (const SegmentIdList* list : {&record.up, &record.down, &record.thru}) {
            for (std::uint32_t id : *list) listed.insert(static_cast<int>(id));
        }
    }
    std::multiset<int> drawn;
    for (const qev::Segment& s : drawing.segments) drawn.insert(s.id);
    EXPECT_EQ(listed, drawn);
}

class TieTest : public test_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        test_support::UseSectionColours();
        test_support::SetTapRows({{6, 1.0}, {8, 1.25}});
    }
};

// The M6 tap drill is 5 mm: a 5 mm drilled step runs along its core walls, so the core bore's
// corner is also where the tap drill's point starts. The corner is one point, met twice; the
// tie keeps the first crossing, and the point stays as drawn.
TEST_F(TieTest, DrillPointAtACornerMetTwiceStays) {
    const double tipRise = 2.5 * std::tan(4 * std::atan(1.0) * 31 / 180);
    const double coreFromFace = 10 + 1.0 / (std::tan(4 * std::atan(1.0) / 6) * 2) + 3;   // 13.866
    // The tap drill's point, 13.866 from the entry face, its tip 1.502 farther in.
    const double farBottom = -20 + coreFromFace, nearBottom = -coreFromFace;
    const Chain fromFarFace{{37.5, farBottom}, {40, farBottom + tipRise}, {42.5, farBottom}};
    const Chain fromNearFace{{37.5, nearBottom}, {40, nearBottom - tipRise}, {42.5, nearBottom}};
    struct Case {
        const char* name;
        std::function<void(HoleLayer&)> build;
        Chain point;
    };
    const std::vector<Case> cases = {
        {"from the far face",
         [](HoleLayer& p) {
             Add(p.down, Blind(kTap, 6, 10, false));
             Add(p.down, Blind(kDrill, 5, 15, false));
         },
         fromFarFace},
        {"from the near face",
         [](HoleLayer& p) {
             Add(p.up, Blind(kTap, 6, 10, true));
             Add(p.up, Blind(kDrill, 5, 15, true));
         },
         fromNearFace},
        {"a through tap drill under a tapped step from the far face",
         [](HoleLayer& p) {
             Add(p.down, Blind(kTap, 6, 10, false));
             Add(p.thru, Through(kDrill, 5));
         },
         fromFarFace},
        {"a through tap drill under a tapped step from the near face",
         [](HoleLayer& p) {
             Add(p.up, Blind(kTap, 6, 10, true));
             Add(p.thru, Through(kDrill, 5));
         },
         fromNearFace},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ResetHostAndTranscript();
        HoleLayer plate;
        row.build(plate);
        CreatedSegmentTable table;
        EXPECT_TRUE(DrawAndTrim(plate, table));
        const qev::Drawing drawing = qev::SnapshotDrawing();
        ExpectChainDrawn(drawing, row.point);
        ExpectNoZeroLengthLine(drawing);
        ExpectListsMatchDrawing(table, drawing);
        EXPECT_TRUE(MessageBoxes().empty());
    }
}

// An M8 tapped step as deep as the counterbore above it: its thread-end line lies on the
// counterbore's bottom, so the step line meets it only at its own two ends. The first division
// is refused there; that is no division, and the line stays as drawn, without a message.
TEST_F(TieTest, ThreadEndOnACounterboreBottomStaysWithoutMessage) {
    for (bool fromP1 : {true, false}) {
        SCOPED_TRACE(fromP1 ? "from the near face" : "from the far face");
        ResetHostAndTranscript();
        HoleLayer plate;
        HoleItemList& list = fromP1 ? plate.up : plate.down;
        Add(list, Blind(kPlain, 14, 8, fromP1));
        Add(list, Blind(kTap, 8, 8, fromP1));
        CreatedSegmentTable table;
        SegmentIdList& previous = fromP1 ? table.records[1].up : table.records[1].down;
        SegmentIdList& current = fromP1 ? table.records[2].up : table.records[2].down;
        DrawItem(list.items[1], previous);
        DrawItem(list.items[2], current);

        // The thread-end line: the one-line segment across the bore at depth 8.
        const double y = fromP1 ? -8 : -12;
        const Chain threadEnd{{44, y}, {36, y}};
        int threadEndId = -1;
        for (const qev::Segment& s : qev::SnapshotDrawing().segments) {
            const Chain chain = ChainOf(s);
            if (SameChain(chain, threadEnd) || SameChain(chain, Chain(threadEnd.rbegin(), threadEnd.rend())))
                threadEndId = s.id;
        }
        ASSERT_NE(threadEndId, -1) << Describe(qev::SnapshotDrawing());
        const std::vector<qev::Segment> before = qev::SnapshotDrawing().segments;
        Chain drawnBefore;
        for (const qev::Segment& s : before)
            if (s.id == threadEndId) drawnBefore = ChainOf(s);

        EXPECT_TRUE(fromP1 ? TrimUpItem(2, plate, table) : TrimDownItem(2, plate, table));
        EXPECT_TRUE(MessageBoxes().empty());
        const qev::Drawing after = qev::SnapshotDrawing();
        bool stays = false;
        for (const qev::Segment& s : after.segments)
            if (s.id == threadEndId) stays = SameChain(ChainOf(s), drawnBefore);
        EXPECT_TRUE(stays) << "segment " << threadEndId << " was divided or moved:\n" << Describe(after);
        EXPECT_NE(std::find(current.begin(), current.end(), static_cast<std::uint32_t>(threadEndId)),
                  current.end());
        ExpectListsMatchDrawing(table, after);
    }
}

}  // namespace
}  // namespace morvel
