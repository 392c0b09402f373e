// The colour and line-type pickers, the swatches, and the line-type pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvel/ui/pickers.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/swatches.h"
#include "morvel/ui/ui_resources.h"
#include "ui_fixture.h"

namespace {

using morvel::QevStColorDlg;
using morvel::QevStLTypeDlg;

// Covers key lookup for the swatches, the painting of a single swatch, the generated line-type
// bitmaps and the two modal pickers. The picker tests set names or queue actions first, run
// DoModal, and then read the names, control rectangles and recorded paint operations from the
// closed dialog. Expected frames are control rectangles grown by 3 on each side, and they are
// compared with the outlines filtered out of a fresh paint. The order of those outlines matters,
// because the old frame has to be covered before the new one is drawn.
CRect Framed(const CDialog& dialog, int id) {
    CRect r = dialog.GetDlgItemRect(id);
    r.InflateRect(3);
    return r;
}

// The outlines painted over the swatches, in order.
std::vector<CDC::Op> Outlines(CDialog& dialog) {
    // A new context for each call means the result holds the operations of this one paint and
    // nothing from earlier ones.
    CDC dc;
    dialog.PaintWindow(dc);
    std::vector<CDC::Op> outlines;
    for (const CDC::Op& op : dc.Ops())
        if (op.kind == CDC::Op::Outline) outlines.push_back(op);
    return outlines;
}

// Comparing the edges one by one makes a failure name the edge that moved.
void ExpectOutline(const CDC::Op& op, const CRect& rect, COLORREF color) {
    EXPECT_EQ(op.rect.left, rect.left);
    EXPECT_EQ(op.rect.top, rect.top);
    EXPECT_EQ(op.rect.right, rect.right);
    EXPECT_EQ(op.rect.bottom, rect.bottom);
    EXPECT_EQ(op.color, color);
    EXPECT_EQ(op.penWidth, 2);
}

using PickerTest = DialogTest;

// Every key goes through both lookups, so a key of one family also tests the fallback of the
// other: LINETYPE05 gives 17081 as a line type but falls back to the first colour control, 17015.
// Numbers out of range (MAINCOLOR17), the empty key and a number without its leading zero
// (LINETYPE1) fall back to the first control as well.
TEST(SwatchIds, KeysMapToTheirControlsIgnoringCase) {
    struct Row {
        const wchar_t* key;
        int color, lineType;
    };
    const Row rows[] = {
        {L"MAINCOLOR01", 17015, 17016}, {L"maincolor09", 17039, 17016}, {L"MainColor16", 17046, 17016},
        {L"MAINCOLOR17", 17015, 17016}, {L"", 17015, 17016},            {L"LINETYPE05", 17015, 17081},
        {L"linetype10", 17015, 17086},  {L"LINETYPE1", 17015, 17016},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::ToUtf8(row.key));
        EXPECT_EQ(morvel::ColorSwatchId(row.key), row.color);
        EXPECT_EQ(morvel::LineTypeSwatchId(row.key), row.lineType);
    }
    // The braces turn the resource constant into an unsigned value, so both sides compare with the
    // same signedness. LINETYPE11 is past the last picture and falls back to the first bitmap.
    EXPECT_EQ(morvel::LineTypeBitmapId(L"linetype07"), unsigned{IDB_LINETYPE07});
    EXPECT_EQ(morvel::LineTypeBitmapId(L"LINETYPE11"), unsigned{IDB_LINETYPE01});
}

// Paints a swatch without any dialog around it: the key is set on the member, and OnPaint must
// then record exactly one operation. Unknown and empty keys give white, unlike the id lookups,
// which fall back to the first control.
TEST(Swatches, PaintTheirKeysColourOrWhite) {
    struct Row {
        const wchar_t* key;
        COLORREF color;
    };
    const Row rows[] = {{L"maincolor06", RGB(255, 0, 0)}, {L"MAINCOLOR03", RGB(60, 255, 80)},
                        {L"MAINCOLOR17", RGB(255, 255, 255)}, {L"", RGB(255, 255, 255)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::ToUtf8(row.key));
        morvel::StaticMainColor swatch;
        swatch.m_ColorName = row.key;
        CDC dc;
        swatch.OnPaint(dc);
        ASSERT_EQ(dc.Ops().size(), 1u);
        EXPECT_EQ(dc.Ops()[0].color, row.color);
    }
}

TEST(LineTypePictures, LineLiesInRowsElevenAndTwelveWithDarkMargins) {
    // Lit pixels per row, summed from the runs of each pattern.
    const int lit[10] = {58, 36, 36, 39, 36, 41, 45, 36, 48, 46};
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const BitmapResource b = morvel::LineTypePicture(n);
        ASSERT_EQ(b.width, 62);
        ASSERT_EQ(b.height, 23);
        // Pixels are stored row by row, so the highest index used below is 22 * 62 + 61 = 1425;
        // stopping here on a wrong size keeps the loops inside the vector.
        ASSERT_EQ(b.pixels.size(), 62u * 23u);
        for (int row = 0; row < 23; ++row) {
            int count = 0;
            for (int x = 0; x < 62; ++x) {
                const COLORREF p = b.pixels[static_cast<std::size_t>(row * 62 + x)];
                EXPECT_TRUE(p == RGB(0, 0, 0) || p == RGB(255, 255, 255));
                if (p != RGB(0, 0, 0)) ++count;
            }
            // The conditional applies to the whole row test: rows 11 and 12 must each hold the
            // pattern's count, and the other 21 rows must be black.
            EXPECT_EQ(count, row == 11 || row == 12 ? lit[n - 1] : 0) << "row " << row;
        }
        EXPECT_EQ(b.pixels[11 * 62 + 0], RGB(0, 0, 0));
        EXPECT_EQ(b.pixels[11 * 62 + 61], RGB(0, 0, 0));
    }
    // Pattern 1 has 58 lit pixels, exactly the number of columns from 2 to 59, so lit ends at both
    // columns fit an unbroken line with dark margins.
    const BitmapResource solid = morvel::LineTypePicture(1);
    EXPECT_EQ(solid.pixels[12 * 62 + 2], RGB(255, 255, 255));
    EXPECT_EQ(solid.pixels[12 * 62 + 59], RGB(255, 255, 255));
}

// Presets both names as if a selection had already moved from 01 to 09. One paint must then cover
// the frame at the previous swatch in the background colour and draw the red frame at the current
// one.
TEST_F(PickerTest, ColourPickerFramesTheCurrentColourAndCoversTheFirst) {
    QevStColorDlg picker;
    picker.m_SelName = L"MAINCOLOR09";
    picker.m_PrevName = L"MAINCOLOR01";
    // With no actions queued the modal run ends with IDCANCEL, yet the dialog can still be painted
    // and asked for its rectangles.
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    const std::vector<CDC::Op> outlines = Outlines(picker);
    ASSERT_EQ(outlines.size(), 2u);
    ExpectOutline(outlines[0], Framed(picker, IDC_MAINCOLOR01), CDC().GetBkColor());
    ExpectOutline(outlines[1], Framed(picker, IDC_MAINCOLOR09), RGB(255, 0, 0));
    // The first swatch of the second row sits under the first of the first row.
    EXPECT_EQ(picker.GetDlgItemRect(IDC_MAINCOLOR09).left, picker.GetDlgItemRect(IDC_MAINCOLOR01).left);
    // Y grows downwards, so a top greater than the other's bottom means the rows do not overlap.
    EXPECT_GT(picker.GetDlgItemRect(IDC_MAINCOLOR09).top, picker.GetDlgItemRect(IDC_MAINCOLOR01).bottom);
}

// With no names preset the picker frames MAINCOLOR01. The previous name is empty, so there is no
// old frame to cover and a single outline is expected.
TEST_F(PickerTest, ColourPickerSwatchesPaintTheirOwnColours) {
    QevStColorDlg picker;
    picker.DoModal();
    CDC dc;
    picker.PaintWindow(dc);
    std::vector<COLORREF> fills;
    for (const CDC::Op& op : dc.Ops())
        if (op.kind == CDC::Op::Fill) fills.push_back(op.color);
    ASSERT_EQ(fills.size(), 16u);
    EXPECT_EQ(fills[0], RGB(255, 255, 255));
    // Fills come in swatch order counted from zero, so index 5 is MAINCOLOR06, the same red that
    // the single-swatch test expects.
    EXPECT_EQ(fills[5], RGB(255, 0, 0));
    EXPECT_EQ(fills[15], RGB(128, 128, 0));
    const std::vector<CDC::Op> outlines = Outlines(picker);
    ASSERT_EQ(outlines.size(), 1u);
    ExpectOutline(outlines[0], Framed(picker, IDC_MAINCOLOR01), RGB(255, 0, 0));
}

TEST_F(PickerTest, ColourPickerSelectionByClickKeyAndDoubleClick) {
    struct Row {
        const char* name;
        std::vector<DialogAction> actions;
        INT_PTR result;
        // The Escape row shows that cancelling does not restore the earlier selection: the name
        // stays MAINCOLOR02, so a caller has to look at the DoModal result before using it.
        const wchar_t* selected;
        const wchar_t* previous;
        // One repaint request per real change of selection. Clicking 04 and then 12 moves from the
        // default 01 to 04 and on to 12, which gives 2 and leaves 04 as the previous name;
        // clicking the swatch already framed gives 0.
        unsigned invalidations;
    };
    const std::vector<Row> rows = {
        {"clicking the framed swatch changes and repaints nothing", {Click(IDC_MAINCOLOR01), Click(IDOK)}, IDOK,
         L"MAINCOLOR01", L"", 0},
        {"a click moves the frame", {Click(IDC_MAINCOLOR04), Click(IDC_MAINCOLOR12), Click(IDOK)}, IDOK,
         L"MAINCOLOR12", L"MAINCOLOR04", 2},
        {"a double click selects and closes with OK", {DoubleClick(IDC_MAINCOLOR07)}, IDOK, L"MAINCOLOR07",
         L"MAINCOLOR01", 1},
        {"a double click on the framed swatch closes with OK", {DoubleClick(IDC_MAINCOLOR01)}, IDOK,
         L"MAINCOLOR01", L"", 0},
        {"Space closes with OK", {Click(IDC_MAINCOLOR02), Key("space")}, IDOK, L"MAINCOLOR02", L"MAINCOLOR01", 1},
        {"Enter closes with OK", {Key("enter")}, IDOK, L"MAINCOLOR01", L"", 0},
        {"Escape closes with Cancel", {Click(IDC_MAINCOLOR02), Key("escape")}, IDCANCEL, L"MAINCOLOR02",
         L"MAINCOLOR01", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The actions must be queued before DoModal, which consumes them while it runs.
        QueueDialogActions(row.actions);
        QevStColorDlg picker;
        EXPECT_EQ(picker.DoModal(), row.result);
        EXPECT_EQ(picker.m_SelName, row.selected);
        EXPECT_EQ(picker.m_PrevName, row.previous);
        EXPECT_EQ(picker.InvalidationCount(), row.invalidations);
        // An empty queue shows that the dialog did not close before the last action, and keeps
        // leftovers from reaching the next row.
        EXPECT_EQ(PendingDialogActions(), 0u);
    }
}

TEST_F(PickerTest, LineTypePickerShowsItsPicturesAndFramesTheCurrentOne) {
    QevStLTypeDlg picker;
    picker.m_SelName = L"LINETYPE05";
    picker.m_PrevName = L"LINETYPE01";
    picker.DoModal();
    for (int i = 0; i < 10; ++i) {
        // Pads to two digits, since the lookup needs them: i = 8 gives LINETYPE09 and i = 9 gives
        // LINETYPE10. The expected bitmap ids run on consecutively from IDB_LINETYPE01.
        const std::wstring key = std::wstring(L"LINETYPE") + (i < 9 ? L"0" : L"") + std::to_wstring(i + 1);
        EXPECT_EQ(picker.GetDlgItemBitmap(morvel::LineTypeSwatchId(key)), static_cast<UINT>(IDB_LINETYPE01 + i));
    }
    // A picture control takes the size of its 62 by 23 bitmap, border included.
    EXPECT_EQ(picker.GetDlgItemRect(IDC_LINETYPE05).Width(), 64);
    EXPECT_EQ(picker.GetDlgItemRect(IDC_LINETYPE05).Height(), 25);
    const std::vector<CDC::Op> outlines = Outlines(picker);
    ASSERT_EQ(outlines.size(), 2u);
    ExpectOutline(outlines[0], Framed(picker, IDC_LINETYPE01), CDC().GetBkColor());
    ExpectOutline(outlines[1], Framed(picker, IDC_LINETYPE05), RGB(255, 0, 0));
}

// The previous name ends as LINETYPE03, not the initial type, which shows that the double click
// goes through the same selection change as a click before it closes the dialog.
TEST_F(PickerTest, LineTypePickerDoubleClickClosesWithThatType) {
    QueueDialogActions({Click(IDC_LINETYPE03), DoubleClick(IDC_LINETYPE09)});
    QevStLTypeDlg picker;
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(picker.m_SelName, L"LINETYPE09");
    EXPECT_EQ(picker.m_PrevName, L"LINETYPE03");
}

}  // namespace
