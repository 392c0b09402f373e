// The fastener list as an XML spreadsheet: its form, and a sample that LibreOffice reads back.
#include "platform/system/atomic_file.h"
#include "qevhost/fastener_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(FastenerSheet, TheFileNameChoosesTheForm) {
    // The expected texts come from the two writers themselves, so a row checks only which form was
    // chosen. Testing both equalities shows that the text is exactly one of the two and not some
    // third form.
    const std::vector<qevhost::FastenerCount> list = {{"M8X25.0", 3}};
    struct Row {
        const char* name;
        const char* path;
        bool xml;
    };
    // The folder row rules out a search for ".xml" anywhere in the path. The bare ".xml" row rules
    // out std::filesystem's extension(), which is empty for a name that only starts with a dot.
    const Row rows[] = {{"csv", "out/bom.csv", false},     {"xml", "out/bom.xml", true},
                        {"upper-case XML", "BOM.XML", true}, {"no extension", "bom", false},
                        {"xml in a folder name only", "a.xml/bom.csv", false}, {"just .xml", ".xml", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = qevhost::FastenerListForFile(list, row.path);
        EXPECT_EQ(text == qevhost::FastenerSpreadsheetXml(list), row.xml);
        EXPECT_EQ(text == qevhost::FastenerCsv(list), !row.xml);
    }
}

TEST(FastenerSheet, ColumnsAreAsWideAsTheLongestText) {
    const std::string xml = qevhost::FastenerSpreadsheetXml({{"볼트 M8X25.0 육각", 1}, {"M8X25.0", 2}});
    // 볼트 M8X25.0 육각: 4 wide characters and 9 narrow ones, 17 columns, 2 more for the margin.
    EXPECT_EQ(qevhost::AnnotationColumnWidth({{"볼트 M8X25.0 육각", 1}}), 19);
    // 133 is 19 columns at 7 each. The shorter second annotation needs 9 columns and must not
    // narrow the result.
    EXPECT_NE(xml.find("<Column ss:Width=\"133\"/>"), std::string::npos) << xml;
    // The header "annotation" has 10 letters, and the margin of 2 makes 12, so an empty list still
    // gets a readable column.
    EXPECT_EQ(qevhost::AnnotationColumnWidth({}), 12) << "the header's width";
}

TEST(FastenerSheet, TextsStayTextAndTheXmlStaysWellFormed) {
    struct Row {
        const char* name;
        std::string annotation;
        std::string data;   // the cell's character data
    };
    // XML 1.0 cannot hold the character 0x01 even as a reference, so it is replaced, not escaped.
    // Two stray bytes give two question marks, while the three bytes of an encoded surrogate give
    // one.
    const Row rows[] = {
        {"plain", "M8X25.0", "M8X25.0"},
        {"markup characters", "<M8> & \"X\"", "&lt;M8&gt; &amp; &quot;X&quot;"},
        {"formula stays a string cell", "=SUM(1,2)", "=SUM(1,2)"},
        {"korean", "볼트 M8", "볼트 M8"},
        {"control character", std::string("M8\x01X"), "M8?X"},
        {"invalid UTF-8", std::string("M8\xff\xfe"), "M8??"},
        {"surrogate encoded in UTF-8", std::string("\xed\xa0\x80"), "?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string xml = qevhost::FastenerSpreadsheetXml({{row.annotation, 2}});
        // The searched text runs from the annotation cell into the count cell, so it also proves
        // that the two are neighbours in this order. The closing "<" keeps a count of 20 from
        // passing as 2.
        EXPECT_NE(xml.find("<Data ss:Type=\"String\">" + row.data + "</Data></Cell><Cell><Data ss:Type=\"Number\">2<"),
                  std::string::npos)
            << xml;
    }
    std::string empty = qevhost::FastenerSpreadsheetXml({});
    // The closing tag and its newline are 12 characters, so the workbook must end right there even
    // without rows.
    EXPECT_EQ(empty.rfind("</Workbook>\n"), empty.size() - 12);
}

// Written here, read back through LibreOffice Calc by check_fastener_sheet.py (test
// render_fastener_sheet_check): the cells it shows must be these.
TEST(FastenerSheetSample, Written) {
    const std::vector<qevhost::FastenerCount> list = {
        {"M10X40.0", 1}, {"M8X25.0", 3}, {"볼트 M8X25.0", 2}, {"=SUM(1,2)", 1}, {"<a> & \"b\", c", 4}};
    std::filesystem::create_directories(RENDER_DXF_DIR);
    std::string base = std::string(RENDER_DXF_DIR) + "/fasteners";
    std::string error;
    ASSERT_TRUE(platform::WriteFileAtomically(base + ".xml", qevhost::FastenerListForFile(list, base + ".xml"), error))
        << error;
    std::string workbook;
    ASSERT_TRUE(qevhost::FastenerListBytes(list, base + ".xlsx", workbook, error)) << error;
    // With a start position of 0, rfind tests the prefix alone and does not search the rest of the
    // workbook.
    ASSERT_EQ(workbook.rfind("PK", 0), 0u) << "not a zip container";
    ASSERT_TRUE(platform::WriteFileAtomically(base + ".xlsx", workbook, error)) << error;
    // The cells expected, one row per line, tab between them (no cell holds a tab).
    std::string cells = "annotation\tcount\n";
    for (const qevhost::FastenerCount& f : list) cells += f.annotation + "\t" + std::to_string(f.count) + "\n";
    ASSERT_TRUE(platform::WriteFileAtomically(base + ".cells.tsv", cells, error)) << error;
}

}  // namespace
