// The fastener list: the bolt notes the result drawing holds, counted by text, as CSV.
#include "qevhost/fastener_list.h"

#include <gtest/gtest.h>

namespace {

qev::Segment Annotation(int id, std::vector<std::string> texts) {
    qev::Segment s;
    s.id = id;
    s.kind = qev::SegmentKind::Annotation;
    int noteId = id * 10;
    for (std::string& t : texts) {
        qev::Note n;
        n.id = ++noteId;
        n.text = std::move(t);
        s.notes.push_back(n);
    }
    return s;
}

TEST(FastenerList, CountsEveryNoteOfTheDrawingsAnnotationSegments) {
    qev::Drawing after;
    after.segments.push_back(Annotation(5, {"M8X25.0"}));   // an earlier run's bolt counts too
    qev::Segment figure;
    figure.id = 6;
    after.segments.push_back(figure);
    after.segments.push_back(Annotation(7, {"M8X25.0", "M10X40.0"}));
    after.segments.push_back(Annotation(8, {"M8X25.0"}));

    std::vector<qevhost::FastenerCount> list = qevhost::CountFasteners(after);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].annotation, "M8X25.0");   // by size as a number: M8 before M10
    EXPECT_EQ(list[0].count, 3);
    EXPECT_EQ(list[1].annotation, "M10X40.0");
    EXPECT_EQ(list[1].count, 1);
    EXPECT_EQ(qevhost::FastenerCsv(list), "annotation,count\nM8X25.0,3\nM10X40.0,1\n");
    EXPECT_EQ(qevhost::ReadableFastenerList(list), "Fasteners:\n  M8X25.0, 3\n  M10X40.0, 1\n");
}

TEST(FastenerList, SortedBySizeThenLengthAsNumbers) {
    qev::Drawing after;
    after.segments.push_back(Annotation(1, {"M10X20.0", "M8X30.0", "볼트 M8X25.0", "M8X25.0", "note", "M12X8.5",
                                            "M8X100.0", "M1.6X4.0", "MXL", "M8X25.0"}));
    std::vector<std::string> order;
    for (const qevhost::FastenerCount& f : qevhost::CountFasteners(after)) order.push_back(f.annotation);
    // Equal sizes and lengths go by text; texts without a size last.
    const std::vector<std::string> expected = {"M1.6X4.0", "M8X25.0", "볼트 M8X25.0", "M8X30.0", "M8X100.0",
                                               "M10X20.0", "M12X8.5", "MXL", "note"};
    EXPECT_EQ(order, expected);
}

TEST(FastenerList, NoBoltsGiveTheHeaderAlone) {
    qev::Drawing d;
    std::vector<qevhost::FastenerCount> list = qevhost::CountFasteners(d);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(qevhost::FastenerCsv(list), "annotation,count\n");
}

// Annotation texts come from user settings: they must stay one CSV field and never become a
// spreadsheet formula.
TEST(FastenerList, CsvKeepsOddTextsAsOneHarmlessField) {
    struct Row { const char* name; std::string text; std::string field; };
    const Row rows[] = {
        {"comma", "M8X25.0, hex", "\"M8X25.0, hex\""},
        {"quote", "M8 \"A\"", "\"M8 \"\"A\"\"\""},
        {"line break", "M8\nX25", "\"M8\nX25\""},
        {"formula", "=HYPERLINK(1)", "'=HYPERLINK(1)"},
        {"formula with comma", "=SUM(1,2)", "\"'=SUM(1,2)\""},
        {"korean", "볼트 M8", "볼트 M8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qevhost::FastenerCsv({{row.text, 2}}), "annotation,count\n" + row.field + ",2\n");
    }
}

}  // namespace
