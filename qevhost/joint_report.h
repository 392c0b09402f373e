// The joint check's report for --check: the plug-in writes it as JSON into a scratch file named by
// an environment variable; qevhost copies it to the file asked for, as JSON or CSV.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qevhost {

constexpr const char* kJointReportVariable = "QEV_JOINT_REPORT";

// A scratch folder of its own under the system's temporary folder and the report file's path in
// it, for the variable; false with a message.
bool MakeJointReportScratch(std::string& scratchFile, std::string& error);
void RemoveJointReportScratch(const std::string& scratchFile);
// The JSON text as CSV: one line per finding, one per joint without findings, one per hole
// without joints. False with a message when the text is not a report.
bool JointReportCsv(const std::string& json, std::string& csv, std::string& error);
// Writes the report the plug-in left in scratchFile to target (CSV for a name ending in .csv),
// then removes the scratch folder.
bool WriteJointReport(const std::string& scratchFile, const std::string& target, std::string& error);

// The nuts and washers the report's joints hold, counted by designation ("ISO 4032 M10"), for the
// fastener list; none for a missing or unreadable report.
std::vector<std::pair<std::string, int>> PartsInJointReport(const std::string& scratchFile);

}  // namespace qevhost
