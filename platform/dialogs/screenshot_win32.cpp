// Dialog pictures on Windows: not made until the real Win32 dialogs exist (cairo has no Windows build here).
#include "platform/dialogs/screenshot.h"

bool WriteScreenshot(const ScreenshotContent&, const std::string& file, std::string& error) {
    error = file + ": dialog screenshots are not available in the Windows build yet";
    return false;
}
