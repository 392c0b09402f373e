// Command-line values: side and view windows, and the hand-over program's words (never a shell).
#include "qevhost/cli_values.h"

#include <gtest/gtest.h>

namespace {

TEST(CliValues, BoxesAreFourFiniteNumbersAndComeBackNormalised) {
    qev::Box box;
    std::string error;
    // The corners are given as upper right, then lower left. Normalising orders each axis on its
    // own, so x0 = -100 < x1 = 300 and y0 = -200.5 < y1 = -20.
    ASSERT_TRUE(qevhost::ParseBoxOption("300,-20,-100,-200.5", box, error)) << error;
    EXPECT_EQ(box.x0, -100);
    EXPECT_EQ(box.y0, -200.5);
    EXPECT_EQ(box.x1, 300);
    EXPECT_EQ(box.y1, -20);
    // Besides wrong counts, the list has words that common number parsers take: nan and inf, and
    // 1e999, which is past the range of a double. The trailing blank shows that the whole text
    // must be used up.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,x", "1,2,3,1e999", "1,2,3,nan",
                            "1,2,3,inf", "1,2,3,4 "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qevhost::ParseBoxOption(bad, box, error));
        // Whatever the fault, the message must show the expected form of the option.
        EXPECT_NE(error.find("x0,y0,x1,y1"), std::string::npos) << error;
    }
}

TEST(CliValues, CommandLinesSplitIntoWordsWithoutAShell) {
    // text is the option as typed and words the exact split. Quotes and escapes are C++ escapes
    // here, so \"e\\\"f\" is the word "e\"f" on the command line, giving e"f.
    struct Row { const char* name; std::string text; std::vector<std::string> words; };
    const Row rows[] = {
        {"plain", "soffice --calc", {"soffice", "--calc"}},
        {"extra blanks", "  soffice \t --calc  ", {"soffice", "--calc"}},
        {"single quotes keep everything", "'/opt/my office/soffice' '$HOME;rm -rf x'",
         {"/opt/my office/soffice", "$HOME;rm -rf x"}},
        {"double quotes and escapes", "\"a b\" c\\ d \"e\\\"f\"", {"a b", "c d", "e\"f"}},
        {"empty quoted word", "prog ''", {"prog", ""}},
        {"shell syntax stays text", "prog | tee x && y", {"prog", "|", "tee", "x", "&&", "y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> words;
        std::string error;
        ASSERT_TRUE(qevhost::SplitCommandLine(row.text, words, error)) << error;
        // The comparison covers empty words too: '' has to give a second word of length zero, not
        // vanish like a run of blanks. $HOME and | come back as written, with no expansion and no
        // pipe.
        EXPECT_EQ(words, row.words);
    }
    // Text that ends inside a quote or right after a backslash is refused rather than completed by
    // guess. Blanks alone are refused as well, since they name no program to start.
    for (const char* bad : {"'open", "\"open", "trailing\\", "   "}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(qevhost::SplitCommandLine(bad, words, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
