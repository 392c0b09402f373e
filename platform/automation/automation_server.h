// Inside the automation library: the objects that can be created by programmatic identifier.
#pragma once

#include "platform/automation/dispatch.h"

#include <string>

namespace automation {

// Null, with a reason in error, when no object is registered under progId or it cannot start.
DispatchPtr CreateServerObject(const std::wstring& progId, std::wstring& error);

// Runs the workbook reader on path and returns what it printed; false with a reason when it
// could not be run to its end (its own verdict on the file is in the output).
bool RunWorkbookReader(const std::wstring& path, std::string& output, std::wstring& error);

// Called when an application object was released while visible and under the user's control.
void HandOverToUser(const std::wstring& workbookPath);

}  // namespace automation
