// The .reg text format on strings: what a rewrite keeps where it stood, and what reads back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/reg_text.h"

namespace {

namespace regtext = platform::regtext;

const std::string kHead = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n";

// For texts that must be accepted. Damaged lines do not make the parse fail, they are recorded in
// the document, so tests of damage use this helper too. A failed parse is noted without ending the
// test.
regtext::Document Parsed(const std::string& text) {
    regtext::Document doc;
    regtext::ParseError error;
    EXPECT_TRUE(regtext::ParseRegText(text, doc, error)) << error.what;
    return doc;
}

// Splits at LF and leaves a CR as part of its line, so a lone CR line stays distinct from a blank
// one. "a\n\nb" gives "a", "" and "b"; an LF at the very end adds no empty line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its LF; start then moves past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every line of original, blank ones included, is a line of text, byte for byte and in its order.
testing::AssertionResult KeepsLinesInOrder(const std::string& original, const std::string& text) {
    // One forward walk through both lists. Lines that a rewrite added are stepped over, so a, b is
    // kept by a, w, b but not by b, a.
    const std::vector<std::string> kept = LinesOf(original), lines = LinesOf(text);
    std::size_t at = 0;
    for (const std::string& line : kept) {
        while (at < lines.size() && lines[at] != line) ++at;
        if (at == lines.size()) return testing::AssertionFailure() << "lost or moved: \"" << line << "\"\n" << text;
        // Stepping past the match makes each line count once: two blank lines in a row need two
        // blank lines in the result.
        ++at;
    }
    return testing::AssertionSuccess();
}

// What a rewrite gives after one value was set.
std::string AfterSetting(const std::string& text, const std::string& name, const std::string& value) {
    // The path is given without HKEY_CURRENT_USER, although the key line in the text carries it.
    regtext::Document doc = Parsed(text);
    EXPECT_TRUE(regtext::SetTextValue(doc, "SOFTWARE\\T", name, value));
    return regtext::WriteRegText(doc);
}

TEST(RegText, AnUnchangedDocumentWritesBackByteForByte) {
    struct Row {
        const char* name;
        std::string text;
    };
    // Each row holds something a writer that rebuilt the text from keys and values would lose:
    // line ends, the byte order mark, stray blanks, comments or lines that do not parse.
    const Row rows[] = {
        {"an export", kHead + "\"a\"=\"1\"\n\"b\"=dword:00000002\n\n[HKEY_CURRENT_USER\\SOFTWARE\\U]\n@=\"x\"\n\n"},
        {"CR LF", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"1\"\r\n\r\n"},
        {"a byte order mark", "\xEF\xBB\xBF" + kHead + "\"a\"=\"1\"\n\n"},
        {"blank lines everywhere", "\n\nWindows Registry Editor Version 5.00\n\n\n; note\n\n" + kHead.substr(38) +
                                       "\n\"a\"=\"1\"\n\n\n\"b\"=\"2\"\n\n\n"},
        {"lone CR lines", kHead + "\"a\"=\"1\"\n\r\n\"b\"=\"2\"\n\r\n\n"},
        {"blanks around lines", "Windows Registry Editor Version 5.00  \n\n  [HKEY_CURRENT_USER\\X]\t\n  \"a\" = \"1\"  \n\n"},
        {"damaged lines", kHead + "stray\n\"a\"=hex:41,\\\n\n  00\n\"b\"=\"open\n\n"},
        {"mixed line ends", kHead + "\"a\"=\"1\"\r\n\"b\"=\"2\"\n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(regtext::WriteRegText(Parsed(row.text)), row.text);
    }
}

// A blank or lone CR line between two damaged lines is what keeps them apart: dropped, the
// continuation would glue onto the next line and read as a value nobody wrote.
TEST(RegText, ARewriteKeepsDamageApartWhereItStood) {
    struct Row {
        const char* name;
        std::string text;
    };
    // In the first three rows the continuation "  00" is cut off from its value by an empty or
    // lone CR line. In the last one an unclosed key line follows that gap.
    const Row rows[] = {
        {"blank line", kHead + "\"a\"=hex:41,\\\n\n  00\n"},
        {"lone CR line", kHead + "\"a\"=hex:41,\\\n\r\n  00\n"},
        {"blank line in a CR LF file",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=hex:41,\\\r\n\r\n  00\r\n"},
        {"blank line before a key", kHead + "\"a\"=hex:41,\\\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T\n  00\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const regtext::Document before = Parsed(row.text);
        // A row without damage at the start would prove nothing about keeping it.
        ASSERT_FALSE(before.damaged.empty());
        std::string text = row.text;
        // Each pass parses what the pass before wrote and adds another name, w0, w1, then w2, so a
        // small shift per rewrite would add up and show.
        for (int pass = 0; pass < 3; ++pass) text = AfterSetting(text, "w" + std::to_string(pass), "x");
        const regtext::Document after = Parsed(text);
        EXPECT_EQ(regtext::DamagedLines(after), regtext::DamagedLines(before)) << text;
        const regtext::Entry* a = regtext::FindValue(after, "SOFTWARE\\T", "a");
        ASSERT_NE(a, nullptr);
        // An entry that reads well has damage -1, so zero or more says that the value is still
        // marked as damaged.
        EXPECT_GE(a->damage, 0) << "the damaged value became readable:\n" << text;
        EXPECT_TRUE(KeepsLinesInOrder(row.text, text));
    }
}

TEST(RegText, NewValuesAndKeysGoWhereAnExportHasThem) {
    struct Row {
        const char* name;
        std::string text;
        const char* path;
        std::string expected;
    };
    // A new value goes below the last non-blank line of its key, and the blank lines that part it
    // from the next key stay below it. A new key goes to the end, after a line end and a blank
    // line if the text lacks them. Empty text counts as a valid, empty registry.
    const Row rows[] = {
        {"a fresh registry", "", "SOFTWARE\\T", kHead + "\"w\"=\"x\"\n\n"},
        {"after the key's last line, before its blank lines", kHead + "\"a\"=\"1\"\n\n\n[HKEY_CURRENT_USER\\U]\n\n",
         "SOFTWARE\\T", kHead + "\"a\"=\"1\"\n\"w\"=\"x\"\n\n\n[HKEY_CURRENT_USER\\U]\n\n"},
        {"after a comment that ends the key", kHead + "\"a\"=\"1\"\n; end\n\n", "SOFTWARE\\T",
         kHead + "\"a\"=\"1\"\n; end\n\"w\"=\"x\"\n\n"},
        {"a new key after a file without a last blank line", kHead + "\"a\"=\"1\"", "SOFTWARE\\V",
         kHead + "\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\SOFTWARE\\V]\n\"w\"=\"x\"\n\n"},
        {"new lines end as the first line does",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=\"1\"\r\n", "SOFTWARE\\T",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=\"1\"\r\n\"w\"=\"x\"\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        regtext::Document doc = Parsed(row.text);
        // The same call serves all the rows: it makes the header, the key or only the value,
        // depending on what the text already has.
        ASSERT_TRUE(regtext::SetTextValue(doc, row.path, "w", "x"));
        EXPECT_EQ(regtext::WriteRegText(doc), row.expected);
    }
}

TEST(RegText, AWrittenValueReadsBackEqual) {
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"plain", "M8"},
        {"quotes and backslashes", "C:\\a\\\"b\" \\\\"},
        {"Korean", "단면도형 : 육각볼트(下)"},
        {"line breaks and tabs", "one\ntwo\r\n\tthree"},
        {"beyond the BMP", "\xF0\x9F\x98\x80x"},
        {"brackets, equals and semicolons", "[a]=b;c"},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The value first exists as "old", so this goes through replacement in place as well as
        // through escaping.
        const regtext::Document doc = Parsed(AfterSetting(kHead + "\"w\"=\"old\"\n\n", "w", row.text));
        EXPECT_TRUE(doc.damaged.empty());
        // Key path and name are spelled in another case than in the text, and must still be found.
        const regtext::Entry* w = regtext::FindValue(doc, "software\\t", "W");
        ASSERT_NE(w, nullptr);
        // The expected side is a hand-made undamaged text entry put through the same TextOfValue,
        // so both sides are compared in the same form.
        EXPECT_EQ(regtext::TextOfValue(*w), regtext::TextOfValue(regtext::Entry{-1, true, "w", regtext::ValueKind::Text,
                                                                                row.text, {}, {}}));
    }
}

TEST(RegText, TextsThatAreNoRegFileAreRefusedWithTheirLine) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string text;
        int line;
    };
    const Row rows[] = {
        {"no header", "[HKEY_CURRENT_USER\\X]\n", 1},
        {"a comment before the header", "\n; mine\nWindows Registry Editor Version 5.00\n", 2},
        {"UTF-16", "\xFF\xFEW\0"s, 1},
        {"NUL bytes", kHead + "\"a\"=\"1\"\n\0"s, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        regtext::Document doc;
        regtext::ParseError error;
        EXPECT_FALSE(regtext::ParseRegText(row.text, doc, error));
        EXPECT_EQ(error.line, row.line) << error.what;
    }
}

}  // namespace
