// The socket head cap screw in section: head, socket, shank and thread in the bolt's frame, on
// the bolt layer, in all four directions a side view gives.
#include "morvel/bolt/bolt.h"
#include "morvel/bolt/bolt_note.h"

#include "bolt_fixture.h"

namespace morvel {
namespace {

// ISO 4762 M8: dk 13, k 8, s 6, t 4; 20 long, threaded to the head (b = l). Inset of P 1.25.
const ShcsMasterRow kM8x20{8, 13, 8, 6, 4, 20, 20};
const double kInset = 1.226869 * 1.25;

Point World(const Point& O, double theta, double s, double t) {
    return Point{O.x - s * std::sin(theta) + t * std::cos(theta), O.y + s * std::cos(theta) + t * std::sin(theta)};
}

std::vector<Point> PointsOf(const qev::Segment& segment) {
    std::vector<Point> points;
    for (const qev::Element& e : segment.elements) {
        if (points.empty()) points.push_back(e.figure.u.line.start);
        points.push_back(e.figure.u.line.end);
    }
    return points;
}

class DrawSocketScrewTest : public BoltHostTest {};

TEST_F(DrawSocketScrewTest, HeadSocketShankAndThreadInEveryDirection) {
    const ShcsMasterRow& z = kM8x20;
    const double r = z.d / 2 - kInset / 2;
    for (double theta : {kDown, 0.0, kUp, kPi}) {
        SCOPED_TRACE("theta " + std::to_string(theta));
        qev::ResetHost();
        const Point O{20, -28.6};
        DrawSocketHeadScrew(O, theta, z, kInset);
        const qev::Drawing drawing = qev::SnapshotDrawing();
        // Head, shank, end chamfer line, centre line, two root lines, and the note.
        ASSERT_EQ(drawing.segments.size(), 7u);
        const std::vector<std::vector<Point>> expected = {
            {{6.5, 0}, {6.5, -8}, {3, -8}, {3, -4}, {-3, -4}, {-3, -8}, {-6.5, -8}, {-6.5, 0}, {6.5, 0}},
            {{4, 0}, {4, 20 - kInset / 2}, {r, 20}, {-r, 20}, {-4, 20 - kInset / 2}, {-4, 0}, {4, 0}},
            {{4, 20 - kInset / 2}, {-4, 20 - kInset / 2}},
            {{0, -8 - 2}, {0, 20 + 2}},
            {{r, 0}, {r, 20}},
            {{-r, 0}, {-r, 20}},
        };
        const int headAttr[] = {31, 11, 11, 41, 21, 21};
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i + 1));
            const qev::Segment& segment = drawing.segments[i];
            EXPECT_EQ(segment.layer, 88);
            const std::vector<Point> points = PointsOf(segment);
            ASSERT_EQ(points.size(), expected[i].size());
            for (size_t k = 0; k < points.size(); ++k)
                ExpectPoint(points[k], World(O, theta, expected[i][k].x, expected[i][k].y));
            for (const qev::Element& e : segment.elements) EXPECT_EQ(e.attr.colour, headAttr[i]);
        }
        EXPECT_EQ(drawing.segments[6].kind, qev::SegmentKind::Annotation);
    }
}

TEST(DesignationNote, TheStandardsDesignationForm) {
    EXPECT_EQ(DesignationText(L"4762", 8, 20), L"ISO 4762 M8\u00D720");
    EXPECT_EQ(DesignationText(L"4017", 10, 40), L"ISO 4017 M10\u00D740");
    EXPECT_EQ(DesignationText(L"4762", 2.5, 12.5), L"ISO 4762 M2.5\u00D712.5");
}

}  // namespace
}  // namespace morvel
