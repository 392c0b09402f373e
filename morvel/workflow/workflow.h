// The command workflow: the two picks the host drives through callbacks, the hole and side-view
// tables they build, the HoleLayer DB of each hole and the section generation driver.
#pragma once

#include "morvel/geometry/drawing_rules.h"
#include "morvel/geometry/geometry.h"
#include "morvel/host/qevlib.h"
#include "morvel/master/master.h"
#include "morvel/tables/tables.h"

#include <cstddef>

namespace morvel {

// ---- data types ----

// Room for a hole's header: HoleData at the front of a zeroed buffer far larger than its 96
// bytes. The host's header is only described up to the steps pointer; a host whose header is
// longer writes into the rest of this room, never past the caller's stack.
class HoleDataRoom {
public:
    HoleDataRoom();
    HoleDataRoom(const HoleDataRoom&) = delete;
    HoleDataRoom& operator=(const HoleDataRoom&) = delete;
    HoleData* data() { return data_; }

private:
    static constexpr std::size_t kBytes = 1024;
    alignas(HoleData) unsigned char bytes_[kBytes];
    HoleData* data_;
};

// The operations generation calls. Defaults are the real ones; tests put recorders in their place
// to see the driver's order, switches and failure path without depending on the figures.
struct GenerationSteps {
    bool (*drawDrill)(HoleItem&, SegmentIdList&);
    bool (*drawTap)(HoleItem&, SegmentIdList&);
    bool (*drawPlain)(HoleItem&, SegmentIdList&);
    bool (*trimUp)(int, HoleLayer&, CreatedSegmentTable&);
    bool (*trimDown)(int, HoleLayer&, CreatedSegmentTable&);
    bool (*trimThru)(HoleLayer&, CreatedSegmentTable&);
    void (*centreLine)(const HoleLayer&);
    void (*placeBolts)(int, HoleLayer*);
};
GenerationSteps DefaultGenerationSteps();

// Host-facing values of the picks.
constexpr int kEventMask = 32;
constexpr int kHolePickObject[4] = {16, 2, 0, 0};
constexpr int kSideViewPickObject[4] = {2, 193, 0, 0};
constexpr int kEventPickDone = 0;
constexpr int kEventConfirm = 7;
constexpr int kResultFinished = 0;
constexpr int kResultGoOn = 2;
constexpr int kResultNotHandled = 3;

// A Boolean-like host answer (`QevFigIsClosed`, `QevSgmHasAttribute`) is true when positive: the
// host promises only that it is true or not, and -1 (or any negative) is a failure, never a yes.
inline bool HostSaysTrue(int answer) { return answer > 0; }

// ---- command and picks (host callbacks) ----

int OnCommandStart();
int OnCommandEnd();                 // the second registered callback; keeps nothing
int OnIdle();                       // the third registered callback; does nothing
int PromptHoles();
int OnHolesPicked(int event, void* s1, void* s2, void* s3);
int PromptSideView();
int OnSideViewPicked(int event, void* s1, void* s2, void* s3);
int AcceptHoleElement(int elementId, int instance);       // non-zero accepts
int AcceptSideViewElement(int elementId, int instance);   // instance unused
// Runs the settings dialog; after OK saves and reloads the settings, or reloads the masters.
void OpenSettingsDialog();
// How the command start and "Master Reload" load the masters: block reads and the audit as the
// extension settings have them.
MasterLoadOptions GetMasterLoadOptions();

// ---- chains and figures ----

bool IsChainClosed(int segment);
bool GetElementFigure(int instance, int elementId, FigureRecord& figure);
int MatchFigure(const FigureRecord* figures, int count, const FigureRecord& own);

// ---- hole table ----

bool BuildHoleTable(void* s1, void* s2, void* s3);
bool ReadHoleCentre(int holeId, double& x, double& y);

// ---- side-view table and orientation ----

// Fills the side-view table and the box of the whole side view. truncated: the pick held more
// outlines than the table has room for; the rows stop at its capacity.
bool BuildSideViewTable(void* s1, void* s2, void* s3, Box& sideViewBox, bool& truncated);
void GrowBox(const FigureRef& ref, Box& box);
void OrientAndSort(const Box& sideViewBox);

// ---- HoleLayer DB (db[1 .. n]; db[0] stays empty) ----

void ShowHoleLayerOverflow();
int LoadHoleLayers(HoleLayer* db);                          // record count, -1 after its message
bool FillHoleLayers(int holeIndex, int n, HoleLayer* db);

// ---- generation ----

// Which section figure draws an item: its hole type family's (HoleFamilyOf).
SectionFigure ChooseSectionFigure(int typeCode);
// Draws the item with the figure its family names; false when the figure failed.
bool DrawSectionFigure(const GenerationSteps& steps, HoleItem& item, SegmentIdList& created);
// One plate: its layer made current, each item's figure drawn into table, the trimming passes
// and the centre line under their switches. False when a figure failed.
bool GeneratePlate(const GenerationSteps& steps, HoleLayer& plate, CreatedSegmentTable& table);
bool GenerateSections(int n, HoleLayer* db);
bool GenerateSections(int n, HoleLayer* db, const GenerationSteps& steps);
// The same, keeping each plate's created segments (tables[1 .. n]) for the steps after the bolts.
bool GenerateSections(int n, HoleLayer* db, const GenerationSteps& steps, std::vector<CreatedSegmentTable>& tables);
// Every hole of the hole table in turn; the user's current layer is current again afterwards.
void GenerateHoles(int n, HoleLayer* db);
void GenerateHoles(int n, HoleLayer* db, const GenerationSteps& steps);

// ---- re-runs over earlier output ----

struct RerunCounts {
    int kept = 0;           // drawn again as they stood: the new ones taken back
    int replaced = 0;       // earlier output moved to mLayerOldOutput, or deleted
};

// Whether either re-run switch is on.
bool IsRerunAware();
// The side-view pick's filter notes the segment of every element it is offered: the drawing as
// it was before this command drew anything, as far as the pick reaches.
void ClearSideViewSegments();
void NoteSideViewCandidate(int elementId);
// The picked hole's axis band: across the axis the widest step with its chamfer or the widest
// bolt head of its tap sizes, along it the crossed plates extended by the centre line's overrun
// and the longest such bolt.
void NoteReplaceBand(int holeIndex, int n, const HoleLayer* db);
// After the last hole: with IsNeverTwiceSame each drawn segment that the side view held as the
// same figure (IsSameFigure) is taken back and the earlier one kept; with IsReplaceEarlier every
// other earlier line-and-arc segment on an output layer lying wholly in a band is moved to
// mLayerOldOutput (or deleted with IsReplaceDelete). Each count goes to the message line.
RerunCounts SettleEarlierOutput();

}  // namespace morvel
