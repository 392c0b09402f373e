// Colour swatches: statics that paint a colour of MainColorTable, by key or by their own id.
#pragma once

#include <string>

#include "morvel/settings/settings.h"
#include "platform/dialogs/framework.h"

namespace morvel {

// Paints the colour whose key it holds.
class StaticMainColor : public CStatic {
public:
    StaticMainColor() = default;
    ~StaticMainColor() override;
    void OnPaint(CDC& dc) override;

    std::wstring m_ColorName = L"MAINCOLOR01";
};

// Paints the colour that belongs to its control id in the colour picker.
class StaticBkColor : public CStatic {
public:
    StaticBkColor() = default;
    ~StaticBkColor() override;
    void OnPaint(CDC& dc) override;
};

// "MAINCOLOR01" for 1 .. "MAINCOLOR16" for 16.
std::wstring MainColorKey(int number);
// The picker swatch of a key ("MAINCOLOR01" .. "MAINCOLOR16"); any other key gives 17015.
int ColorSwatchId(const std::wstring& key);
// The key of a picker swatch id; empty for an id that is no swatch.
std::wstring ColorKeyOfSwatch(int id);
// The swatch colour of a key; a key that is none of the 16 paints as "MAINCOLOR01".
COLORREF SwatchColor(const std::wstring& key);

}  // namespace morvel
