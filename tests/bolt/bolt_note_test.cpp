// The bolt note: number texts, the size text from the settings, the host record, and the note
// as the host holds it.
#include "morvel/bolt/bolt_note.h"

#include "bolt_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace morvel {
namespace {

// The second argument is the fewest decimals shown, the third the place to round at. With 1 and 2,
// 1.25 keeps both decimals; with 1 and 1, 25 is filled up to "25.0".
TEST(FormatNumber, RoundsAtPlacesAndKeepsTheMinimumDecimals) {
    struct Row {
        const char* name;
        double value;
        int minDecimals, places;
        const wchar_t* text;
    };
    // 12.25, 8.5 and -2.5 are exact in binary, so they are true halves. Rounding to even would
    // give 12.2, 8 and -2; the expected 12.3, 9 and -3 pin rounding away from zero.
    const Row rows[] = {
        {"whole length gets one decimal", 25, 1, 1, L"25.0"},
        {"half rounds away from zero", 12.25, 1, 1, L"12.3"},
        {"whole diameter without decimals", 8, 0, 0, L"8"},
        {"trailing zeros of the integer part stay", 100, 0, 0, L"100"},
        {"rounds down below the half", 25.04, 1, 1, L"25.0"},
        {"rounds up above the half", 25.06, 1, 1, L"25.1"},
        {"half diameter rounds up", 8.5, 0, 0, L"9"},
        {"negative half rounds away from zero", -2.5, 0, 0, L"-3"},
        {"more decimals are kept when present", 1.25, 1, 2, L"1.25"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatNumber(row.value, row.minDecimals, row.places), row.text);
    }
}

TEST(FormatNumber, HugeValuesAreWrittenWholeWithoutOverflow) {
    const std::wstring text = FormatNumber(1e300, 1, 1);
    // 1e300 has 301 digits before the point, so with ".0" the text is 303 characters long. The
    // ASSERT also protects the substr below, which would throw on a text shorter than two
    // characters.
    ASSERT_GT(text.size(), 300u);
    EXPECT_EQ(text.substr(text.size() - 2), L".0");
    EXPECT_EQ(text.substr(0, 1), L"1");
}

// The texts are printf's digits: %.0f whole, and %f with six decimals once the zeros are put back.
TEST(FormatNumber, WritesTheDigitsPrintfWrites) {
    // Covers both zeros, halves, values with no exact binary form, 1e-7, which vanishes at six
    // places, and 4503599627370497 (2^52 + 1), from whose size on a double has no fraction. The
    // largest double, NaN and infinity of both signs are there because their texts need care of
    // their own.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 8, 25.05, 1.0 / 3, 2.0 / 3, 1e-7, 123456.789,
                             -98765.4321, 4503599627370497.0, 1e22, 1e300, -1e300, 1.7976931348623157e308,
                             std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double value : values) {
        SCOPED_TRACE(testing::Message() << value);
        // Large enough for the longest case, the negative of the largest double under %f: a sign,
        // 309 digits, the point, six decimals and the closing zero make 318.
        char printed[400];
        std::snprintf(printed, sizeof printed, "%.0f", value);
        // WholeNumberText follows %.0f also at halves, where the rounding is printf's own and not
        // the one FormatNumber uses: glibc prints 2.5 as "2", while FormatNumber turns -2.5 into
        // "-3".
        EXPECT_EQ(WholeNumberText(value), std::wstring(printed, printed + std::strlen(printed)));
        // FormatNumber rounds half away from zero before it writes, so the value is passed through
        // RoundDecimal before printf sees it. From 1e12 up, and for NaN and infinity, printf gets
        // the value unrounded.
        std::snprintf(printed, sizeof printed, "%f", std::isfinite(value) && std::fabs(value) < 1e12 ? RoundDecimal(value, 6) : value);
        EXPECT_EQ(FormatNumber(value, 6, 6), std::wstring(printed, printed + std::strlen(printed)));
    }
}

class BoltNoteTest : public BoltHostTest {};

// The order is first text, diameter, second text, length. The diameter is written with no decimals
// and the length with one, so 8.5 and 30 give "M9X30.0". Blanks inside a settings text are kept,
// and with both texts empty the two numbers run together as "825.0".
TEST_F(BoltNoteTest, TextJoinsTheSettingsTextsWithoutSeparators) {
    struct Row {
        const char* name;
        const wchar_t* first;
        const wchar_t* second;
        double M, E;
        const wchar_t* text;
    };
    const Row rows[] = {
        {"defaults", L"M", L"X", 8, 25, L"M8X25.0"},
        {"blank X blank", L"M", L" X ", 8, 25, L"M8 X 25.0"},
        {"empty texts", L"", L"", 8, 25, L"825.0"},
        {"length rounded at one decimal", L"M", L"X", 8, 25.04, L"M8X25.0"},
        {"length rounded up", L"M", L"X", 8, 25.06, L"M8X25.1"},
        {"diameter rounded to a whole number", L"M", L"X", 8.5, 30, L"M9X30.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only these two settings change from row to row; the next test's SetUp puts "M" and "X"
        // back.
        SectionSettings.mComment1Bolt = row.first;
        SectionSettings.mComment2Bolt = row.second;
        EXPECT_EQ(BoltNoteText(row.M, row.E), row.text);
    }
}

// Compares with EXPECT_EQ, not within a tolerance: 20, -12.5 and 270 are exact doubles and have to
// arrive unaltered. The angle is given in degrees here, unlike the radians that WriteBoltNote
// takes. The numbered fields are fixed values of the host's record, so a change in one of them is
// a change in what the host receives.
TEST_F(BoltNoteTest, RecordCarriesTheHostsFixedValues) {
    const wchar_t* text = L"M8X25.0";
    const QevAnnotation record = BoltNoteRecord(Point{20, -12.5}, text, 270.0);
    EXPECT_EQ(record.kind, 32);
    EXPECT_EQ(record.anchorX, 20.0);
    EXPECT_EQ(record.anchorY, -12.5);
    EXPECT_EQ(record.field24, 0);
    for (unsigned char b : record.field28) EXPECT_EQ(b, 0);
    EXPECT_EQ(record.text, text);
    EXPECT_EQ(record.angle, 270.0);
    EXPECT_EQ(record.field56, 0);
    EXPECT_EQ(record.field60, 5);
    EXPECT_EQ(record.field64, 0.0);
    EXPECT_EQ(record.field72, 3.0);
    for (unsigned char b : record.field80) EXPECT_EQ(b, 0);
    EXPECT_EQ(record.field96, 0);
    EXPECT_EQ(record.field100, 10);
}

// The anchor lies half the length from the start point along theta: from (20, 0) with length 25
// that is 12.5, giving (20, -12.5) downwards, (32.5, 0) to the right and (20, 12.5) upwards. Theta
// goes in as radians and the note holds degrees, so kDown comes back as 270.
TEST_F(BoltNoteTest, NoteLiesAtTheMiddleOfTheShankAlongTheBolt) {
    struct Row {
        const char* name;
        double theta;
        Point anchor;
        double angle;
    };
    const Row rows[] = {
        {"pointing down", kDown, {20, -12.5}, 270},
        {"pointing right", 0, {32.5, 0}, 0},
        {"pointing up", kUp, {20, 12.5}, 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs an empty drawing, or the count of one segment would fail from the second
        // row on. The layer is then created and made current again, because WriteBoltNote writes
        // to whichever layer is current.
        qev::ResetHost();
        QevLyrCreateLayer(88);
        QevLyrSetCurrentLayer(88);
        EXPECT_TRUE(WriteBoltNote(Point{20, 0}, row.theta, 8, 25));
        const qev::Drawing drawing = qev::SnapshotDrawing();
        ASSERT_EQ(drawing.segments.size(), 1u);
        const qev::Segment& segment = drawing.segments[0];
        EXPECT_EQ(segment.kind, qev::SegmentKind::Annotation);
        EXPECT_EQ(segment.layer, 88) << "the note goes to the current layer";
        ASSERT_EQ(segment.notes.size(), 1u);
        const qev::Note& note = segment.notes[0];
        EXPECT_EQ(note.text, "M8X25.0");
        EXPECT_NEAR(note.anchor.x, row.anchor.x, kTol);
        EXPECT_NEAR(note.anchor.y, row.anchor.y, kTol);
        EXPECT_NEAR(note.angle, row.angle, kTol);
        EXPECT_EQ(note.charSize[0], 3.0);
        EXPECT_EQ(note.charSize[1], 3.0);
        EXPECT_EQ(note.charSize[2], 0.0);
    }
}

}  // namespace
}  // namespace morvel
