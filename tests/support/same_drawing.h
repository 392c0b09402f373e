// Two drawings alike in every value the host keeps, numbers bit for bit: for round trips of the
// drawing file and of the host's snapshot.
#pragma once

#include "platform/qevlib/drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace test_support {

// Compares two drawings value by value as test expectations, with doubles compared by their bytes,
// so 0.0 and -0.0 differ while a NaN equals a bit-identical NaN. ExpectSameDrawing walks from the
// layers and views down to segments, elements, notes, holes and hole steps, handing figures,
// attributes and boxes to the smaller helpers. Lists are matched by position, so the same items in
// another order count as a difference. A list's size is asserted before it is indexed, since a
// shorter second list would otherwise be read past its end.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The arguments are evaluated a second time for the message when the check fails, so pass plain
// values without side effects.
#define EXPECT_BITS(a, b) EXPECT_TRUE(test_support::SameBits((a), (b))) << (a) << " vs " << (b)

inline void ExpectSameFigure(const FigureRecord& a, const FigureRecord& b) {
    // The raw numbers mean different things for a line and an arc, so unequal kinds end this
    // helper; the caller still goes on to its next check.
    ASSERT_EQ(a.kind, b.kind);
    // All ten raw doubles count, also those a kind does not use: a line sets four, so stale values
    // in the others fail the comparison.
    for (int i = 0; i < 10; ++i) EXPECT_BITS(a.u.raw[i], b.u.raw[i]);
}

inline void ExpectSameAttr(const QevAttr& a, const QevAttr& b) {
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.lineType, b.lineType);
    EXPECT_EQ(a.third, b.third);
}

inline void ExpectSameBox(const std::optional<qev::Box>& a, const std::optional<qev::Box>& b) {
    ASSERT_EQ(a.has_value(), b.has_value());
    // Presence was asserted equal, so here both are absent; past this line both hold a value.
    if (!a) return;
    EXPECT_BITS(a->x0, b->x0);
    EXPECT_BITS(a->y0, b->y0);
    EXPECT_BITS(a->x1, b->x1);
    EXPECT_BITS(a->y1, b->y1);
}

inline void ExpectSameDrawing(const qev::Drawing& a, const qev::Drawing& b) {
    EXPECT_EQ(a.currentLayer, b.currentLayer);
    EXPECT_EQ(a.layerNames, b.layerNames);
    ExpectSameBox(a.views.plan, b.views.plan);
    ExpectSameBox(a.views.side, b.views.side);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const qev::Segment& s = a.segments[i];
        const qev::Segment& t = b.segments[i];
        // Names the segment in failures raised inside the helpers too, whose own lines cannot tell
        // which one was compared.
        SCOPED_TRACE("segment " + std::to_string(s.id));
        EXPECT_EQ(s.id, t.id);
        EXPECT_EQ(s.instance, t.instance);
        EXPECT_EQ(s.layer, t.layer);
        EXPECT_EQ(s.projection, t.projection);
        EXPECT_EQ(s.type, t.type);
        EXPECT_EQ(s.kind, t.kind);
        EXPECT_EQ(s.closed, t.closed);
        EXPECT_EQ(s.attributes, t.attributes);
        EXPECT_EQ(s.fixedProjection, t.fixedProjection);
        ASSERT_EQ(s.elements.size(), t.elements.size());
        for (std::size_t k = 0; k < s.elements.size(); ++k) {
            EXPECT_EQ(s.elements[k].id, t.elements[k].id);
            ExpectSameFigure(s.elements[k].figure, t.elements[k].figure);
            ExpectSameAttr(s.elements[k].attr, t.elements[k].attr);
        }
        ASSERT_EQ(s.notes.size(), t.notes.size());
        for (std::size_t k = 0; k < s.notes.size(); ++k) {
            EXPECT_EQ(s.notes[k].id, t.notes[k].id);
            EXPECT_EQ(s.notes[k].text, t.notes[k].text);
            EXPECT_BITS(s.notes[k].anchor.x, t.notes[k].anchor.x);
            EXPECT_BITS(s.notes[k].anchor.y, t.notes[k].anchor.y);
            EXPECT_BITS(s.notes[k].angle, t.notes[k].angle);
            for (int c = 0; c < 3; ++c) EXPECT_BITS(s.notes[k].charSize[c], t.notes[k].charSize[c]);
        }
    }
    ASSERT_EQ(a.holes.size(), b.holes.size());
    for (std::size_t i = 0; i < a.holes.size(); ++i) {
        const qev::Hole& h = a.holes[i];
        const qev::Hole& g = b.holes[i];
        EXPECT_EQ(h.id, g.id);
        EXPECT_EQ(h.excluded, g.excluded);
        EXPECT_EQ(h.segments, g.segments);
        ASSERT_EQ(h.steps.size(), g.steps.size());
        for (std::size_t k = 0; k < h.steps.size(); ++k) {
            const qev::HoleStepValue& s = h.steps[k];
            const qev::HoleStepValue& t = g.steps[k];
            EXPECT_EQ(s.type, t.type);
            EXPECT_EQ(s.layer, t.layer);
            EXPECT_BITS(s.diameter, t.diameter);
            EXPECT_EQ(s.through, t.through);
            EXPECT_BITS(s.depth, t.depth);
            EXPECT_BITS(s.chamfer1, t.chamfer1);
            EXPECT_BITS(s.chamfer2, t.chamfer2);
            EXPECT_EQ(s.entry, t.entry);
            ExpectSameAttr(s.attr1, t.attr1);
            ExpectSameAttr(s.attr2, t.attr2);
        }
    }
}

}  // namespace test_support
