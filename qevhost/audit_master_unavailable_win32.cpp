// audit-master on Windows: the master loader lives inside Morvel.dll there, so qevhost.exe refuses.
#include "qevhost/audit_master.h"

#include <iostream>

namespace qevhost {

void AddAuditMasterCommand(CLI::App& app) {
    CLI::App* audit = app.add_subcommand("audit-master", "Check a master workbook (only the Linux build of qevhost)");
    audit->allow_extras();
    audit->callback([] {
        std::cerr << "qevhost: audit-master runs only in the Linux build of qevhost\n";
        throw CLI::RuntimeError(1);
    });
}

}  // namespace qevhost
