// The audit-master subcommand: the master loader and audit of the plug-in's own sources, linked
// into qevhost, on a workbook named on the command line.
#include "qevhost/audit_master.h"

#include "morvel/host/base_folder.h"
#include "morvel/master/audit.h"
#include "morvel/master/master.h"
#include "platform/automation/handover.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace qevhost {
namespace {

// The fastener sheets that were read, each with its row count: "176 SHCS rows, ".
std::string FastenerRows() {
    std::string text;
    const std::pair<const char*, int> sheets[] = {
        {"SHCS", morvel::ShcsRowCount}, {"NUT", morvel::NutRowCount}, {"WASHER", morvel::WasherRowCount}};
    for (const auto& sheet : sheets)
        if (sheet.second > 0) text += std::to_string(sheet.second) + " " + sheet.first + " rows, ";
    return text;
}

void AuditWorkbook(const std::string& workbook) {
    const std::wstring path =
        workbook.empty()
            ? morvel::MasterWorkbookPath(morvel::BaseFolderOf(platform::ExecutablePath(), platform::PathSeparator()))
            : platform::FromUtf8(workbook);
    // The loader's messages are the reasons a workbook did not load; a workbook left to the user
    // for repair is only named, never opened in a viewer.
    qev::SetHandOverProgram({});
    qev::SetTranscriptSink([](const qev::TranscriptEvent& e) {
        if (e.kind == "messageBox" || e.kind == "frameworkMessageBox" || e.kind == "notice")
            std::cerr << "qevhost: " << e.text << "\n";
    });
    morvel::MasterLoadOptions options;
    options.fasteners = true;    // a missing fastener sheet is only named, and not audited
    const bool loaded = morvel::LoadMasterFrom(path, options);
    qev::SetTranscriptSink({});
    if (!loaded) throw CLI::RuntimeError(1);
    const std::vector<morvel::AuditFinding> findings = morvel::AuditMaster(true);
    for (const morvel::AuditFinding& finding : findings) std::cout << platform::ToUtf8(finding.text) << "\n";
    std::cout << platform::ToUtf8(path) << ": " << morvel::TapRowCount << " TAP rows, " << morvel::BoltRowCount
              << " BOLT rows, " << FastenerRows() << findings.size() << (findings.size() == 1 ? " finding" : " findings") << "\n";
    if (!findings.empty()) throw CLI::RuntimeError(1);
    throw CLI::Success();
}

}  // namespace

void AddAuditMasterCommand(CLI::App& app) {
    CLI::App* audit = app.add_subcommand(
        "audit-master", "Check a master workbook's TAP and BOLT sheets against ISO 261, ISO 4014/4017 and ISO 888, and its "
        "SHCS, NUT and WASHER sheets against ISO 4762, ISO 4032 and ISO 7089");
    auto workbook = std::make_shared<std::string>();
    audit->add_option("WORKBOOK", *workbook, "The workbook (default: the one the plug-in reads, <base>/qev_ap/Morvel.xls)");
    audit->callback([workbook] { AuditWorkbook(*workbook); });
}

}  // namespace qevhost
