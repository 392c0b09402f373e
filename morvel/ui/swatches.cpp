// Colour swatches and the key <-> swatch id mapping of the colour picker.
#include "morvel/ui/swatches.h"

#include "morvel/settings/settings.h"
#include "morvel/ui/resource.h"

namespace morvel {
namespace {

// Ties each colour key to a swatch control and to a colour, and paints two kinds of static control
// with the result. Both lookups build their keys with MainColorKey from the position in
// kSwatchIds, so that table must stay in key order. One control paints the key its owner stores in
// it, the other derives its key from its own control id.
constexpr int kSwatchCount = 16;
const int kSwatchIds[kSwatchCount] = {
    IDC_MAINCOLOR01, IDC_MAINCOLOR02, IDC_MAINCOLOR03, IDC_MAINCOLOR04, IDC_MAINCOLOR05, IDC_MAINCOLOR06,
    IDC_MAINCOLOR07, IDC_MAINCOLOR08, IDC_MAINCOLOR09, IDC_MAINCOLOR10, IDC_MAINCOLOR11, IDC_MAINCOLOR12,
    IDC_MAINCOLOR13, IDC_MAINCOLOR14, IDC_MAINCOLOR15, IDC_MAINCOLOR16,
};

void PaintKey(const CStatic& control, const std::wstring& key, CDC& dc) {
    CRect client;
    control.GetClientRect(&client);
    dc.FillSolidRect(client, SwatchColor(key));
}

}  // namespace

// Only the last two digits are used: 7 gives "MAINCOLOR07" and 16 gives "MAINCOLOR16".
std::wstring MainColorKey(int number) {
    std::wstring key = L"MAINCOLOR";
    key += static_cast<wchar_t>(L'0' + number / 10 % 10);
    key += static_cast<wchar_t>(L'0' + number % 10);
    return key;
}

int ColorSwatchId(const std::wstring& key) {
    for (int i = 0; i < kSwatchCount; ++i)
        if (SameKeyText(key, MainColorKey(i + 1))) return kSwatchIds[i];
    return IDC_MAINCOLOR01;
}

std::wstring ColorKeyOfSwatch(int id) {
    for (int i = 0; i < kSwatchCount; ++i)
        if (kSwatchIds[i] == id) return MainColorKey(i + 1);
    return std::wstring();
}

COLORREF SwatchColor(const std::wstring& key) {
    MainColorTable table;
    FillMainColorTable(table);
    int row = FindColorIndex(table, key);
    // Row 0 counts as not found, so an unknown key is painted in the colour of "MAINCOLOR01".
    if (row == 0) row = FindColorIndex(table, L"MAINCOLOR01");
    const MainColorEntry& e = table.rows[row];
    return RGB(e.red, e.green, e.blue);
}

StaticMainColor::~StaticMainColor() = default;
void StaticMainColor::OnPaint(CDC& dc) { PaintKey(*this, m_ColorName, dc); }

StaticBkColor::~StaticBkColor() = default;
void StaticBkColor::OnPaint(CDC& dc) { PaintKey(*this, ColorKeyOfSwatch(GetDlgCtrlID()), dc); }

}  // namespace morvel
