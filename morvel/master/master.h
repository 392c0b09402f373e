// Master data: the tap and bolt tables read from the master workbook, and their loader.
#pragma once

#include <string>

class CDialog;

namespace morvel {

struct TapMasterRow {
    double diameter = 0;    // A: nominal diameter (8 for M8)
    double pitch = 0;       // B
};
struct BoltMasterRow {
    double col[9] = {};     // A .. I: A nominal diameter, E nominal length (see the bolt drawing)
};

// One stocked length of a hexagon socket head cap screw (ISO 4762), sheet "SHCS": d, head
// diameter dk, head height k, socket width across flats s, socket depth t, length l, and b, the
// thread length of that length (l for a screw threaded to the head).
struct ShcsMasterRow {
    double d = 0, dk = 0, k = 0, s = 0, t = 0, l = 0, b = 0;
};

// A hexagon nut (ISO 4032), sheet "NUT": d, height m, width across flats s and across corners e.
struct NutMasterRow {
    double d = 0, m = 0, s = 0, e = 0;
};
// A plain washer (ISO 7089), sheet "WASHER": d, inside diameter d1, outside d2, thickness h.
struct WasherMasterRow {
    double d = 0, d1 = 0, d2 = 0, h = 0;
};

constexpr int kTapCapacity = 81;
constexpr int kBoltCapacity = 401;
extern TapMasterRow TapMaster[kTapCapacity + 1];     // rows 1 .. TapRowCount
extern BoltMasterRow BoltMaster[kBoltCapacity + 1];  // rows 1 .. BoltRowCount
extern int TapRowCount;
extern int BoltRowCount;

// Read only when the fastener choice is on; 0 rows switch the socket head cap screws off.
constexpr int kShcsCapacity = 401;
extern ShcsMasterRow ShcsMaster[kShcsCapacity + 1];  // rows 1 .. ShcsRowCount
extern int ShcsRowCount;
constexpr int kNutCapacity = 81;
constexpr int kWasherCapacity = 81;
extern NutMasterRow NutMaster[kNutCapacity + 1];              // rows 1 .. NutRowCount
extern int NutRowCount;
extern WasherMasterRow WasherMaster[kWasherCapacity + 1];     // rows 1 .. WasherRowCount
extern int WasherRowCount;
// Whether the last load read the fastener sheets (or found them missing), so that turning the
// fastener choice on later loads them once.
extern bool FastenerSheetsRead;

// baseFolder + "\qev_ap\Morvel.xls", with the platform's separator.
std::wstring MasterWorkbookPath(const std::wstring& baseFolder);

// How LoadMaster reads the workbook. blockRead: each sheet's block with one range call instead
// of two calls a cell (same tables, counts and messages); audit: the loaded tables checked
// against the standards afterwards, the findings shown on the host's error line.
// fasteners: the optional fastener sheets as well ("SHCS", "NUT", "WASHER"); a missing one leaves its table
// empty, after a message naming it, and the load goes on.
struct MasterLoadOptions {
    bool blockRead = true;
    bool audit = false;
    bool fasteners = false;
};

bool LoadMaster(const MasterLoadOptions& options = {});
// The same load from a workbook at path (qevhost's audit of any workbook).
bool LoadMasterFrom(const std::wstring& path, const MasterLoadOptions& options);
// Opens the workbook for the user at sheet L"BOLT" or L"TAP"; closes the dialog as Cancel would.
void OpenMasterSheet(CDialog& dialog, const std::wstring& sheetName);

}  // namespace morvel
