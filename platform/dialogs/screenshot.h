// A PNG picture of an open dialog: its controls as they stand and what the program painted.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/framework.h"

struct ScreenshotControl {
    ControlKind kind = ControlKind::Label;
    std::wstring text;
    bool checked = false;
    bool enabled = true;
    const BitmapResource* bitmap = nullptr;
    CRect rect;                                  // client pixels
};

struct ScreenshotContent {
    std::wstring caption;
    int width = 0, height = 0;                   // client pixels
    std::vector<ScreenshotControl> controls;
    std::vector<CDC::Op> painted;                // replayed over the controls
};

// Writes through a temporary file; on failure says why in error and leaves no file behind.
bool WriteScreenshot(const ScreenshotContent& content, const std::string& file, std::string& error);
