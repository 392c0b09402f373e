// The transcript: the JSON line of each kind of event, and the readable echo.
#include "qevhost/transcript.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks the two forms a transcript event takes: one compact JSON line for programs, and a
// readable echo for people. Single events go straight through TranscriptLine; the last test adds
// several to a Transcript, reads its JSON lines back and looks at the stream it echoed to.
TEST(Transcript, EachKindHasItsOwnField) {
    struct Row { qev::TranscriptEvent event; std::string line; };
    // The number is written under a name that depends on the kind: value for a result, template
    // for an opened dialog, result for a closed one. A kind the writer does not know keeps both
    // text and value, so nothing is lost. Lines are compared as exact text, so field order and
    // unescaped Korean matter too.
    const Row rows[] = {
        {{"cursor", "HOLE", 0}, R"({"kind":"cursor","text":"HOLE"})"},
        {{"prompt", "측면도 범위지시: ", 0}, R"({"kind":"prompt","text":"측면도 범위지시: "})"},
        {{"error", "a \"quoted\"\nline", 0}, R"({"kind":"error","text":"a \"quoted\"\nline"})"},
        {{"messageBox", "Morvel.xls 파일에 문제가 있습니다.", 0},
         R"({"kind":"messageBox","text":"Morvel.xls 파일에 문제가 있습니다."})"},
        {{"frameworkMessageBox", "x", 0}, R"({"kind":"frameworkMessageBox","text":"x"})"},
        {{"result", "", 2}, R"({"kind":"result","value":2})"},
        {{"dialogOpened", "", 12017}, R"({"kind":"dialogOpened","template":12017})"},
        {{"dialogClosed", "", 1}, R"({"kind":"dialogClosed","result":1})"},
        {{"somethingNew", "t", 5}, R"({"kind":"somethingNew","text":"t","value":5})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event.kind);
        EXPECT_EQ(qevhost::TranscriptLine(row.event), row.line);
    }
}

TEST(Transcript, InvalidUtf8DoesNotStopTheRun) {
    // The byte 0xff cannot occur in UTF-8, and nlohmann's dump throws on such text by default. The
    // line has to come out as valid JSON all the same; what replaces the byte is left open.
    std::string line = qevhost::TranscriptLine({"prompt", std::string("ok\xff"), 0});
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST(Transcript, CollectsJsonLinesAndEchoesReadably) {
    std::ostringstream echo;
    qevhost::Transcript t(&echo);
    t.Add({"prompt", "구멍형상 범위지시(확정:설정창OPEN) :", 0});
    t.Add({"dialogOpened", "", 12017});
    t.Add({"result", "", 0});
    t.Add({"result", "", 2});
    EXPECT_EQ(t.CountOf("result"), 2u);
    EXPECT_EQ(t.Events().size(), 4u);

    std::istringstream lines(t.JsonLines());
    std::string line;
    std::vector<std::string> kinds;
    while (std::getline(lines, line)) kinds.push_back(nlohmann::json::parse(line).at("kind"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"prompt", "dialogOpened", "result", "result"}));

    std::string shown = echo.str();
    EXPECT_NE(shown.find("prompt"), std::string::npos);
    EXPECT_NE(shown.find("구멍형상 범위지시(확정:설정창OPEN) :"), std::string::npos) << shown;
    EXPECT_NE(shown.find("template 12017"), std::string::npos) << shown;
    // Four events give four line ends, so an event takes one line of the echo.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 4);
}

}  // namespace
