// Shared fixture of the workflow suites: small drawings built in code, the host reset, the transcript.
#pragma once

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "morvel/workflow/workflow.h"
#include "platform/qevlib/drawing.h"
#include "platform/qevlib/host_control.h"
#include "tests/support/figures.h"
#include "tests/support/host_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace morvel::test {

using test_support::ArcFig;
using test_support::CircleFig;
using test_support::LineFig;
using test_support::PointFig;

using test_support::Step;

// Builds a drawing with ids handed out in order, so tests can name segments and elements.
struct DrawingBuilder {
    qev::Drawing drawing;
    int next = 1000;

    struct SegmentOptions {
        bool closed = true;
        int type = 0;
        std::vector<int> attributes;
        bool fixedProjection = false;
    };

    int Segment(int layer, const std::vector<FigureRecord>& figures, const SegmentOptions& options) {
        qev::Segment s;
        s.id = next++;
        s.layer = layer;
        s.closed = options.closed;
        s.type = options.type;
        s.attributes = options.attributes;
        s.fixedProjection = options.fixedProjection;
        for (const FigureRecord& f : figures) {
            qev::Element e;
            e.id = next++;
            e.figure = f;
            s.elements.push_back(e);
        }
        drawing.segments.push_back(s);
        return s.id;
    }
    int Segment(int layer, const std::vector<FigureRecord>& figures) {
        return Segment(layer, figures, SegmentOptions{});
    }

    // A closed outline of four lines, counter-clockwise from (x0, y0).
    int Plate(int layer, double x0, double y0, double x1, double y1) {
        return Segment(layer, {LineFig(x0, y0, x1, y0), LineFig(x1, y0, x1, y1), LineFig(x1, y1, x0, y1),
                               LineFig(x0, y1, x0, y0)});
    }

    int Hole(const std::vector<int>& segments, const std::vector<qev::HoleStepValue>& steps, int excluded = 0) {
        qev::Hole h;
        h.id = next++;
        h.excluded = excluded;
        h.segments = segments;
        h.steps = steps;
        drawing.holes.push_back(h);
        return h.id;
    }

    // A plan-view hole: one circle segment on layer 0 centred at (x, y).
    int HoleAt(double x, double y, const std::vector<qev::HoleStepValue>& steps, int* segment = nullptr) {
        const int s = Segment(0, {CircleFig(x, y, 4)}, SegmentOptions{false, 0, {}, false});
        if (segment != nullptr) *segment = s;
        return Hole({s}, steps);
    }

    int ElementOf(int segment, int k) const {      // k 0-based in chain order
        for (const qev::Segment& s : drawing.segments) {
            if (s.id == segment) return s.elements.at(static_cast<std::size_t>(k)).id;
        }
        return -1;
    }

    void Load() { qev::LoadDrawing(drawing); }
};

using test_support::MakeTempFolder;

class WorkflowTest : public test_support::HostTest {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        EXPECT_EQ(qev::UnreleasedHoleData(), 0) << "hole data read and not released";
        qev::SetTranscriptSink({});
    }

    // A fresh host and module tables, the transcript collected from here on.
    void ResetAll() {
        ResetHostAndTranscript();
        SectionSettings = SectionSettingsRecord{};
        HoleCount = 0;
        SideViewCount = 0;
        CurrentViewOrientation = Above;
    }
};

}  // namespace morvel::test
