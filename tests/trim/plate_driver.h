// The trimming suites draw through the generation driver itself, so that they see the order,
// the figure choice and the drill points it gives the passes. No centre line is drawn.
#pragma once

#include "morvel/trim/trim.h"
#include "morvel/workflow/workflow.h"

namespace test_support {

// Set when a blind pass reported a failed division (the driver itself goes on).
inline bool& DivisionFailed() {
    static bool failed = false;
    return failed;
}

inline morvel::GenerationSteps PlateSteps() {
    morvel::GenerationSteps steps = morvel::DefaultGenerationSteps();
    steps.trimUp = [](int j, morvel::HoleLayer& plate, morvel::CreatedSegmentTable& table) {
        if (!morvel::TrimUpItem(j, plate, table)) DivisionFailed() = true;
        return true;
    };
    steps.trimDown = [](int j, morvel::HoleLayer& plate, morvel::CreatedSegmentTable& table) {
        if (!morvel::TrimDownItem(j, plate, table)) DivisionFailed() = true;
        return true;
    };
    steps.centreLine = [](const morvel::HoleLayer&) {};
    return steps;
}

// One item's figure, as the driver chooses it.
inline void DrawItem(morvel::HoleItem& item, morvel::SegmentIdList& created) {
    morvel::DrawSectionFigure(PlateSteps(), item, created);
}

// The driver over one plate: each blind item drawn and merged, then the through items and the
// final pass. False when a blind pass reported a failed division.
inline bool DrawAndTrim(morvel::HoleLayer& plate, morvel::CreatedSegmentTable& table) {
    DivisionFailed() = false;
    morvel::GeneratePlate(PlateSteps(), plate, table);
    return !DivisionFailed();
}

// The driver's drawing of every item with no trimming pass.
inline void DrawAll(morvel::HoleLayer& plate, morvel::CreatedSegmentTable& table) {
    morvel::GenerationSteps steps = PlateSteps();
    steps.trimUp = [](int, morvel::HoleLayer&, morvel::CreatedSegmentTable&) { return true; };
    steps.trimDown = steps.trimUp;
    steps.trimThru = [](morvel::HoleLayer&, morvel::CreatedSegmentTable&) { return true; };
    morvel::GeneratePlate(steps, plate, table);
}

}  // namespace test_support
