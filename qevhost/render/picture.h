// Pictures of a drawing (SVG or PNG) as a CAD screen shows it: dark background, host colours.
#pragma once

#include "platform/qevlib/drawing.h"

#include <optional>
#include <string>

namespace qevhost {

struct PictureOptions {
    std::string path;
    bool png = false;                // else SVG
    std::optional<qev::Box> view;    // the window to show; the drawing's extent when absent
};

// Where the picture looks and how large it is: window (drawing units, margin included) maps onto
// width x height pixels, y up, at scale pixels per drawing unit.
struct PictureFrame {
    qev::Box window;
    int width = 0;
    int height = 0;
    double scale = 1;
};

// The longer side of every picture, in pixels (points for SVG).
constexpr int kPictureLongSide = 1200;

// The frame for the drawing's extent, or for view when given: the box widened by a margin of
// 5% of its longer side on every side, the longer side kPictureLongSide pixels.
PictureFrame FramePicture(const qev::Drawing& drawing, const std::optional<qev::Box>& view);

// Writes the picture atomically. False, with error naming the file or the faulty element, when
// the drawing holds something that cannot be drawn or the file cannot be written.
bool WritePicture(const qev::Drawing& drawing, const PictureOptions& options, std::string& error);

}  // namespace qevhost
