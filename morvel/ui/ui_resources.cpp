// The module's dialog templates (from its resource script, Morvel.rc) and line-type pictures.
#include "morvel/ui/ui_resources.h"

#include <vector>

#include "morvel/ui/resource.h"

namespace morvel {
namespace {

constexpr int kPictureWidth = 62;
constexpr int kPictureHeight = 23;
// Counted from 0; both must stay below kPictureHeight, since LineTypePicture indexes the pixels
// with them unchecked.
constexpr int kLineRows[2] = {11, 12};

// Dark and lit runs from the left edge, starting dark.
std::vector<int> LineTypeRuns(int number) {
    // Runs alternate, so position alone decides dark or lit. Each pattern adds up to kPictureWidth
    // and has an odd number of runs, which leaves the right edge dark.
    std::vector<int> runs;
    switch (number) {
    case 2:
        runs = {2, 5};
        for (int i = 0; i < 10; ++i) runs.insert(runs.end(), {2, 3});
        runs.insert(runs.end(), {2, 1, 2});
        break;
    case 3:
        runs = {3};
        for (int i = 0; i < 4; ++i) runs.insert(runs.end(), {6, 3, 3, 3});
        // Four groups of 15 after the first 3 make 63, so the last dark run gives up one pixel to
        // fit 62.
        runs.back() = 2;
        break;
    case 4: runs = {3, 6, 2, 3, 2, 3, 2, 6, 2, 3, 2, 3, 2, 6, 2, 3, 2, 3, 2, 3, 2}; break;
    case 5:
        runs = {4};
        for (int i = 0; i < 5; ++i) runs.insert(runs.end(), {6, 4});
        runs.insert(runs.end(), {6, 2});
        break;
    case 6: runs = {4, 11, 3, 4, 3, 11, 3, 4, 3, 11, 5}; break;
    case 7: runs = {3, 11, 2, 3, 2, 3, 2, 11, 2, 3, 2, 3, 2, 11, 2}; break;
    case 8: runs = {3, 9, 7, 10, 7, 10, 7, 7, 2}; break;
    case 9: runs = {2, 26, 5, 6, 5, 16, 2}; break;
    case 10: runs = {2, 23, 4, 6, 4, 6, 4, 11, 2}; break;
    // Number 1, and any number outside 2 .. 10, gets the unbroken line.
    default: runs = {2, 58, 2}; break;
    }
    return runs;
}

#include "ui_templates.inc"

}  // namespace

BitmapResource LineTypePicture(int number) {
    BitmapResource b;
    b.width = kPictureWidth;
    b.height = kPictureHeight;
    b.pixels.assign(static_cast<std::size_t>(kPictureWidth * kPictureHeight), RGB(0, 0, 0));
    int x = 0;
    bool lit = false;
    for (const int run : LineTypeRuns(number)) {
        // x carries on from run to run; without its bound, a pattern that is too long would spill
        // into the next row.
        for (int i = 0; i < run && x < kPictureWidth; ++i, ++x) {
            if (!lit) continue;
            for (const int row : kLineRows)
                b.pixels[static_cast<std::size_t>(row * kPictureWidth + x)] = RGB(255, 255, 255);
        }
        lit = !lit;
    }
    return b;
}

void AddModuleResources() {
    for (const DialogTemplate& t : ResourceScriptDialogs()) AddDialogTemplate(t);
    // Relies on the ten ids being consecutive: n = 10 gives IDB_LINETYPE01 + 9.
    for (int n = 1; n <= 10; ++n) AddBitmapResource(static_cast<UINT>(IDB_LINETYPE01 + n - 1), LineTypePicture(n));
}

}  // namespace morvel
