// Where the portable dialog framework's events go inside the Windows plug-in: to the user, as
// real message boxes, since there is no host transcript to write to.
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"

#include <windows.h>

namespace qev {

void EmitTranscript(const TranscriptEvent& event) {
    // Owned by the host's active window, so that the box is modal to it as the framework's is.
    const HWND owner = GetActiveWindow();
    if (event.kind == "frameworkMessageBox") {
        MessageBoxW(owner, platform::FromUtf8(event.text).c_str(), L"Morvel", MB_OK | MB_ICONINFORMATION);
    } else if (event.kind == "dialogOpened") {
        // The dialog then closes as by its close button: nothing it would change is changed.
        const std::wstring text = L"The dialog \"" + platform::FromUtf8(event.text) +
                                  L"\" is not available in this Windows build yet; it was closed without changes.";
        MessageBoxW(owner, text.c_str(), L"Morvel", MB_OK | MB_ICONWARNING);
    }
}

}  // namespace qev
