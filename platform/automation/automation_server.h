// Inside the automation library: the objects that can be created by programmatic identifier.
#pragma once

#include "platform/automation/dispatch.h"

#include <memory>
#include <string>

namespace automation {

// Null, with a reason in error, when no object is registered under progId or it cannot start.
DispatchPtr CreateServerObject(const std::wstring& progId, std::wstring& error);

// A running workbook reader (qev_xls_reader) on one workbook, asked one request at a time.
// Destroying it ends the reader.
class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;
    // Sends one framed request and waits for the payload of its answer. False with a reason when
    // the reader stopped, took too long or answered past the size cap; every later call fails too.
    virtual bool Ask(const std::string& request, std::string& answer, std::wstring& error) = 0;
};

// Starts the reader on path and receives the payload of its opening answer (its own verdict on
// the file is in there); null with a reason when that answer did not come whole (a reader that
// ended before it died on the file: "the workbook is damaged (its reader stopped)").
std::unique_ptr<WorkbookReader> StartWorkbookReader(const std::wstring& path, std::string& opening,
                                                    std::wstring& error);

// The reader program to run; empty gives the one installed beside the library. Tests only.
void SetWorkbookReaderProgram(const std::string& path);

// Called when an application object was released while visible and under the user's control.
void HandOverToUser(const std::wstring& workbookPath);

}  // namespace automation
