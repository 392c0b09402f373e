// The module's dialog templates and line-type pictures, as its resource script describes them.
#include "morvel/ui/ui_resources.h"

#include <vector>

#include "morvel/ui/resource.h"

namespace morvel {
namespace {

constexpr int kPictureWidth = 62;
constexpr int kPictureHeight = 23;
constexpr int kLineRows[2] = {11, 12};

// Dark and lit runs from the left edge, starting dark.
std::vector<int> LineTypeRuns(int number) {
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
    default: runs = {2, 58, 2}; break;
    }
    return runs;
}

ControlTemplate Control(int id, ControlKind kind, const wchar_t* caption, int x, int y, int cx, int cy) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.caption = caption;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// One drawing item's row: label, colour-and-type label, swatch, line-type field.
void AddItemRow(std::vector<ControlTemplate>& controls, int labelId, ControlKind labelKind, const wchar_t* label,
                int typeLabelId, int swatchId, int lineTypeId, int y) {
    controls.push_back(Control(labelId, labelKind, label, 16, y + 4, 70, 10));
    controls.push_back(Control(typeLabelId, ControlKind::Label, L"선색ㆍ선종", 96, y + 4, 50, 10));
    controls.push_back(Control(swatchId, ControlKind::NotifyStatic, L"", 150, y, 20, 18));
    controls.push_back(Control(lineTypeId, ControlKind::BitmapStatic, L"", 180, y + 2, 16, 14));
}

DialogTemplate SettingsTemplate() {
    using K = ControlKind;
    DialogTemplate t;
    t.id = IDD_MORVEL_DIALOG;
    t.caption = L"Morvel";
    t.cx = 267;
    t.cy = 380;
    std::vector<ControlTemplate>& c = t.controls;
    c.push_back(Control(IDC_STATIC, K::GroupBox, L"단면", 7, 5, 253, 158));
    c.push_back(Control(IDC_IS_SECTION_DRAW, K::AutoCheckBox, L"단면 작성", 16, 18, 90, 10));
    c.push_back(Control(IDC_IS_NATIVE_COLOR_TYPE, K::AutoCheckBox, L"구멍의 선색ㆍ선종 그대로 작성", 28, 32, 180, 10));
    AddItemRow(c, IDC_SECTION_LABEL, K::Label, L"단면도형 :", IDC_SECTION_TYPE_LABEL, IDC_SECTION_COLOR, IDC_SECTION_LTYPE, 46);
    AddItemRow(c, IDC_TAP_LABEL, K::Label, L"탭 :", IDC_TAP_TYPE_LABEL, IDC_TAP_COLOR, IDC_TAP_LTYPE, 68);
    AddItemRow(c, IDC_TAP_DOWN_LABEL, K::Label, L"탭(下) :", IDC_TAP_DOWN_TYPE_LABEL, IDC_TAP_DOWN_COLOR,
               IDC_TAP_DOWN_LTYPE, 90);
    AddItemRow(c, IDC_IS_CENTER_LINE, K::AutoCheckBox, L"중심선 :", IDC_CENTER_LINE_TYPE_LABEL, IDC_CENTER_LINE_COLOR,
               IDC_CENTER_LINE_LTYPE, 112);
    c.push_back(Control(IDC_TAP_MASTER_OPEN, K::PushButton, L"Tap Master Open", 16, 140, 80, 14));
    c.push_back(Control(IDC_CLINE_THRU_LEN_LABEL, K::Label, L"초과길이", 150, 142, 40, 10));
    c.push_back(Control(IDC_CLINE_THRU_LEN, K::Edit, L"", 196, 140, 50, 14));

    c.push_back(Control(IDC_STATIC, K::GroupBox, L"육각볼트", 7, 168, 253, 178));
    c.push_back(Control(IDC_IS_BOLT_DRAW, K::AutoCheckBox, L"육각볼트 작성", 16, 182, 90, 10));
    c.push_back(Control(IDC_LAYER_BOLT_LABEL, K::Label, L"작성레이어", 150, 183, 44, 10));
    c.push_back(Control(IDC_LAYER_BOLT, K::Edit, L"", 196, 180, 50, 14));
    AddItemRow(c, IDC_BOLT_LABEL, K::Label, L"육각볼트 :", IDC_BOLT_TYPE_LABEL, IDC_BOLT_COLOR, IDC_BOLT_LTYPE, 198);
    AddItemRow(c, IDC_BOLT_DOWN_LABEL, K::Label, L"육각볼트(下) :", IDC_BOLT_DOWN_TYPE_LABEL, IDC_BOLT_DOWN_COLOR,
               IDC_BOLT_DOWN_LTYPE, 220);
    AddItemRow(c, IDC_BOLT_HEAD_LABEL, K::Label, L"육각머리 :", IDC_BOLT_HEAD_TYPE_LABEL, IDC_BOLT_HEAD_COLOR,
               IDC_BOLT_HEAD_LTYPE, 242);
    c.push_back(Control(IDC_IS_BOLT_COMMENT_DRAW, K::AutoCheckBox, L"주기작성 :", 16, 268, 80, 10));
    c.push_back(Control(IDC_COMMENT1_BOLT, K::Edit, L"", 28, 282, 30, 14));
    c.push_back(Control(IDC_PI_LABEL, K::Label, L"PI", 62, 285, 12, 10));
    c.push_back(Control(IDC_COMMENT2_BOLT, K::Edit, L"", 76, 282, 30, 14));
    c.push_back(Control(IDC_DEPTH_LABEL, K::Label, L"Depth      (ex)M8 X 25.0", 110, 285, 140, 10));
    c.push_back(Control(IDC_MASTER_OPEN, K::PushButton, L"Master Open", 16, 310, 62, 14));
    c.push_back(Control(IDC_MASTER_RELOAD, K::PushButton, L"Master Reload", 82, 310, 62, 14));
    c.push_back(Control(IDC_STATIC, K::Label, L"(Master 수정시 Reload 필수)", 150, 313, 105, 10));

    c.push_back(Control(IDOK, K::DefPushButton, L"확인", 78, 356, 50, 14));
    c.push_back(Control(IDCANCEL, K::PushButton, L"취소", 139, 356, 50, 14));
    return t;
}

DialogTemplate ColorPickerTemplate() {
    DialogTemplate t;
    t.id = IDD_COLOR_DIALOG;
    t.caption = L"Color Property";
    t.cx = 212;
    t.cy = 88;
    const int columns[8] = {12, 36, 60, 83, 107, 131, 155, 179};
    const int rows[2] = {11, 33};
    const int ids[16] = {IDC_MAINCOLOR01, IDC_MAINCOLOR02, IDC_MAINCOLOR03, IDC_MAINCOLOR04, IDC_MAINCOLOR05,
                         IDC_MAINCOLOR06, IDC_MAINCOLOR07, IDC_MAINCOLOR08, IDC_MAINCOLOR09, IDC_MAINCOLOR10,
                         IDC_MAINCOLOR11, IDC_MAINCOLOR12, IDC_MAINCOLOR13, IDC_MAINCOLOR14, IDC_MAINCOLOR15,
                         IDC_MAINCOLOR16};
    for (int i = 0; i < 16; ++i)
        t.controls.push_back(Control(ids[i], ControlKind::NotifyStatic, L"", columns[i % 8], rows[i / 8], 20, 18));
    t.controls.push_back(Control(IDOK, ControlKind::DefPushButton, L"OK", 57, 62, 50, 14));
    t.controls.push_back(Control(IDCANCEL, ControlKind::PushButton, L"CANCEL", 108, 62, 50, 14));
    return t;
}

DialogTemplate LineTypePickerTemplate() {
    DialogTemplate t;
    t.id = IDD_LTYPE_DIALOG;
    t.caption = L"Line Type Property";
    t.cx = 212;
    t.cy = 99;
    struct Place {
        int id, x, y;
    };
    const Place places[10] = {
        {IDC_LINETYPE01, 12, 11},  {IDC_LINETYPE02, 60, 11},  {IDC_LINETYPE03, 107, 11}, {IDC_LINETYPE04, 155, 11},
        {IDC_LINETYPE05, 60, 30},  {IDC_LINETYPE06, 107, 30}, {IDC_LINETYPE07, 155, 30}, {IDC_LINETYPE08, 60, 49},
        {IDC_LINETYPE09, 107, 49}, {IDC_LINETYPE10, 155, 49},
    };
    for (const Place& p : places) t.controls.push_back(Control(p.id, ControlKind::BitmapStatic, L"", p.x, p.y, 16, 14));
    t.controls.push_back(Control(IDOK, ControlKind::DefPushButton, L"OK", 57, 71, 50, 14));
    t.controls.push_back(Control(IDCANCEL, ControlKind::PushButton, L"CANCEL", 108, 71, 50, 14));
    return t;
}

}  // namespace

BitmapResource LineTypePicture(int number) {
    BitmapResource b;
    b.width = kPictureWidth;
    b.height = kPictureHeight;
    b.pixels.assign(static_cast<std::size_t>(kPictureWidth * kPictureHeight), RGB(0, 0, 0));
    int x = 0;
    bool lit = false;
    for (const int run : LineTypeRuns(number)) {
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
    AddDialogTemplate(SettingsTemplate());
    AddDialogTemplate(ColorPickerTemplate());
    AddDialogTemplate(LineTypePickerTemplate());
    for (int n = 1; n <= 10; ++n) AddBitmapResource(static_cast<UINT>(IDB_LINETYPE01 + n - 1), LineTypePicture(n));
}

}  // namespace morvel
