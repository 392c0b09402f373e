// Host-side control of the automation stand-in: what happens when the spreadsheet application
// is handed over to the user, and whether it can be started at all. The plug-in never calls it.
#pragma once

#include <string>
#include <vector>

namespace qev {

// The program started (detached, no shell) with the workbook path appended as its last argument
// when the application is handed over. Empty: the transcript says where the workbook is.
void SetHandOverProgram(const std::vector<std::string>& argv);

// False makes creating "Excel.Application" fail, as on a machine without the application.
void SetAutomationServerAvailable(bool available);

}  // namespace qev
