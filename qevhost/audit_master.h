// qevhost audit-master [WORKBOOK]: loads a master workbook as the plug-in does and prints every
// finding of the master audit.
#pragma once

#include <CLI/CLI.hpp>

namespace qevhost {

// Registers the subcommand; it runs while the command line is parsed and ends the program
// (exit 0: no finding; 1: findings, or a workbook that could not be loaded).
void AddAuditMasterCommand(CLI::App& app);

}  // namespace qevhost
