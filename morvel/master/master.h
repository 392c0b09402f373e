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

constexpr int kTapCapacity = 81;
constexpr int kBoltCapacity = 401;
extern TapMasterRow TapMaster[kTapCapacity + 1];     // rows 1 .. TapRowCount
extern BoltMasterRow BoltMaster[kBoltCapacity + 1];  // rows 1 .. BoltRowCount
extern int TapRowCount;
extern int BoltRowCount;

// baseFolder + "\qev_ap\Morvel.xls", with the platform's separator.
std::wstring MasterWorkbookPath(const std::wstring& baseFolder);

// How LoadMaster reads the workbook. blockRead: each sheet's block with one range call instead
// of two calls a cell (same tables, counts and messages); audit: the loaded tables checked
// against the standards afterwards, the findings shown on the host's error line.
struct MasterLoadOptions {
    bool blockRead = true;
    bool audit = false;
};

bool LoadMaster(const MasterLoadOptions& options = {});
// The same load from a workbook at path (qevhost's audit of any workbook).
bool LoadMasterFrom(const std::wstring& path, const MasterLoadOptions& options);
// Opens the workbook for the user at sheet L"BOLT" or L"TAP"; closes the dialog as Cancel would.
void OpenMasterSheet(CDialog& dialog, const std::wstring& sheetName);

}  // namespace morvel
