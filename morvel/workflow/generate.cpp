// The section generation driver: per plate, each item's figure by its hole type family, the trimming
// passes and the centre line; and the loop over the picked holes.
#include "morvel/workflow/workflow.h"

#include "morvel/bolt/bolt.h"
#include "morvel/drafting/drafting.h"
#include "morvel/geometry/check.h"
#include "morvel/geometry/drawing_rules.h"
#include "morvel/joint/joint.h"
#include "morvel/joint/joint_report.h"
#include "morvel/note/note_run.h"
#include "morvel/section/section.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/settings/settings.h"
#include "morvel/trim/trim.h"

#include <algorithm>

namespace morvel {
namespace {

// The DB is filled only up to a list's room: a larger count would walk past the items.
int CheckedCount(const HoleItemList& list) {
    MORVEL_CHECK(list.count <= kHoleItemCapacity);
    return list.count;
}

// Makes the user's layer current again however the generation ends.
class CurrentLayerHold {
public:
    CurrentLayerHold() : layer_(QevLyrGetCurrentLayer()) {}
    ~CurrentLayerHold() { QevLyrSetCurrentLayer(layer_); }
    CurrentLayerHold(const CurrentLayerHold&) = delete;
    CurrentLayerHold& operator=(const CurrentLayerHold&) = delete;

private:
    int layer_;
};

// With the fastener choice on, each joint gets the fastener the joint model chose for it.
void PlaceHoleBolts(const GenerationSteps& steps, int holeRow, int n, HoleLayer* db) {
    if (ExtensionSettings.IsFastenerChoice) DrawFasteners(BuildJoints(holeRow, n, db));
    else steps.placeBolts(n, db);
}

}  // namespace

GenerationSteps DefaultGenerationSteps() {
    return GenerationSteps{DrawDrillSection, DrawTapSection, DrawPlainSection, TrimUpItem,
                           TrimDownItem, TrimThruItems, DrawCentreLine, PlaceBolts};
}

SectionFigure ChooseSectionFigure(int typeCode) { return HoleFamilyOf(typeCode).figure; }

bool DrawSectionFigure(const GenerationSteps& steps, HoleItem& item, SegmentIdList& created) {
    switch (ChooseSectionFigure(item.type)) {
    case SectionFigure::Drill: return steps.drawDrill(item, created);
    case SectionFigure::Tap: return steps.drawTap(item, created);
    case SectionFigure::Plain: break;
    }
    return steps.drawPlain(item, created);
}

bool GeneratePlate(const GenerationSteps& steps, HoleLayer& plate, CreatedSegmentTable& table) {
    QevLyrSetCurrentLayer(plate.layer);
    const bool trim = SectionSettings.IsSectionDraw;
    for (int j = 1; j <= CheckedCount(plate.up); ++j) {
        if (!DrawSectionFigure(steps, plate.up.items[j], table.records[j].up)) return false;
        if (trim) steps.trimUp(j, plate, table);
    }
    for (int j = 1; j <= CheckedCount(plate.down); ++j) {
        if (!DrawSectionFigure(steps, plate.down.items[j], table.records[j].down)) return false;
        if (trim) steps.trimDown(j, plate, table);
    }
    for (int j = 1; j <= CheckedCount(plate.thru); ++j) {
        if (!DrawSectionFigure(steps, plate.thru.items[j], table.records[j].thru)) return false;
    }
    // The centre line belongs to the merged section: without the section switch there is none.
    if (trim) {
        steps.trimThru(plate, table);
        if (SectionSettings.IsCenterLine) steps.centreLine(plate);
    }
    return true;
}

bool GenerateSections(int n, HoleLayer* db) { return GenerateSections(n, db, DefaultGenerationSteps()); }

bool GenerateSections(int n, HoleLayer* db, const GenerationSteps& steps) {
    for (int p = 1; p <= n; ++p) {
        CreatedSegmentTable table;      // one per plate, gone (with its lists) on every exit
        if (!GeneratePlate(steps, db[p], table)) return false;
    }
    return true;
}

bool GenerateSections(int n, HoleLayer* db, const GenerationSteps& steps, std::vector<CreatedSegmentTable>& tables) {
    tables.assign(static_cast<std::size_t>(n) + 1, CreatedSegmentTable{});
    for (int p = 1; p <= n; ++p) {
        if (!GeneratePlate(steps, db[p], tables[p])) return false;
    }
    return true;
}

namespace {

void DropDeletedSegments(std::vector<std::uint32_t>& ids) {
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [](std::uint32_t id) { return QevSgmGetLayer(static_cast<int>(id)) < 0; }),
              ids.end());
}

}  // namespace

void GenerateHoles(int n, HoleLayer* db) { GenerateHoles(n, db, DefaultGenerationSteps()); }

void GenerateHoles(int n, HoleLayer* db, const GenerationSteps& steps) {
    const CurrentLayerHold userLayer;
    // The check reads what was placed and draws nothing but its optional markers.
    const bool checkJoints = SectionSettings.IsBoltDraw && ExtensionSettings.IsJointCheck;
    // Both drafting extensions draw on the merged section and read the hole's joints.
    const bool assemble = SectionSettings.IsSectionDraw && SectionSettings.IsBoltDraw && ExtensionSettings.IsAssembledThread;
    const bool hatch = SectionSettings.IsSectionDraw && ExtensionSettings.IsHatch;
    std::vector<PlateCut> cuts = hatch ? StartPlateCuts(n, db) : std::vector<PlateCut>{};
    std::vector<CreatedSegmentTable> tables;
    JointCheckRun jointCheck;
    ClearDrawnSegments();
    // Notes and chart are drawn after the last hole: holes of one kind share one note.
    const bool noteHoles = HoleNotesWanted();
    HoleNoteRun notes;
    bool complete = true;
    for (int i = 1; i <= HoleCount && complete; ++i) {
        complete = FillHoleLayers(i, n, db);
        if (!complete) break;
        if (ExtensionSettings.IsReplaceEarlier) NoteReplaceBand(i, n, db);
        complete = GenerateSections(n, db, steps, tables);
        if (!complete) break;
        if (SectionSettings.IsBoltDraw) PlaceHoleBolts(steps, i, n, db);
        if (assemble || hatch) {
            const std::vector<Joint> joints = SectionSettings.IsBoltDraw ? BuildJoints(i, n, db) : std::vector<Joint>{};
            if (assemble) TrimEngagedThreads(joints, n, tables);
            if (hatch) GatherHoleCuts(n, db, joints, cuts);
        }
        if (checkJoints) CheckHoleJoints(i, n, db, jointCheck);
        if (noteHoles) notes.holes.push_back(NoteHole(i, n, db, CurrentNoteStyle()));
    }
    if (checkJoints) FinishJointCheck(jointCheck);
    // A run that stopped part-way leaves its plates unhatched rather than hatched over a hole.
    HatchSegmentList.clear();
    if (hatch && complete) {
        const ExtensionSettingsRecord& x = ExtensionSettings;
        HatchSegmentList = DrawHatching(cuts, x.mHatchAngle, x.mHatchSpacing, QevAttr{x.m_ColorHatch, x.mLTypeNameHatch, 0});
    }
    // After the hatching, so that a re-run finds its hatch lines among the earlier output too; a
    // line taken back then leaves the list, which holds only what the drawing holds.
    if (IsRerunAware() && SettleEarlierOutput().kept > 0) DropDeletedSegments(HatchSegmentList);
    if (noteHoles) FinishHoleNotes(notes);
}

}  // namespace morvel
