// The master audit: the loaded TAP and BOLT tables, and the fastener sheets when they were read,
// checked against the public standards
// (fastener_standards.h), each finding naming its sheet, row and column.
#pragma once

#include "morvel/master/master.h"

#include <string>
#include <vector>

namespace morvel {

struct AuditFinding {
    std::wstring cell;     // "BOLT!I14"
    std::wstring text;     // "BOLT!I14: M10 폭 17 - ISO 4017은 16"
};

// Tap rows 1 .. tapCount and bolt rows 1 .. boltCount of tables numbered from 1, in sheet order.
std::vector<AuditFinding> AuditTables(const TapMasterRow* taps, int tapCount, const BoltMasterRow* bolts,
                                      int boltCount);
// The fastener sheets' tables (SHCS, NUT, WASHER), numbered from 1; a count of 0 is a sheet not read.
struct FastenerTables {
    const ShcsMasterRow* shcs;
    int shcsCount;
    const NutMasterRow* nuts;
    int nutCount;
    const WasherMasterRow* washers;
    int washerCount;
};
std::vector<AuditFinding> AuditFastenerTables(const FastenerTables& tables);

// The module's tables as the last load left them; the fastener tables only when that load read them.
std::vector<AuditFinding> AuditMaster(bool fastenerSheets = false);

// One line for the host's error line: the count and the first findings.
std::wstring AuditSummary(const std::vector<AuditFinding>& findings);
// Puts the summary on the host's error line; a clean master shows nothing.
void ShowAuditFindings(const std::vector<AuditFinding>& findings);

}  // namespace morvel
