// The session file: every action and dialog action as written, and one clear message for each
// kind of malformed input.
#include "qevhost/session_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Checks how session text becomes typed actions with a resolved drawing path, and how malformed
// text is turned down with a message that names the file, the place and the expectation.
// Well-formed text goes through this helper, which reports the parser's own message on failure but
// still returns the session, so a caller must check sizes before indexing. The refusal tests call
// ParseSession directly because they need its false answer and the error text. Each test builds
// its own Session and error string, so no state passes between them.
qevhost::Session Parse(const std::string& text, const std::string& folder = "/work/examples") {
    qevhost::Session s;
    std::string error;
    EXPECT_TRUE(qevhost::ParseSession(text, "plates.session.json", folder, s, error)) << error;
    return s;
}

TEST(SessionFile, ReadsEveryActionAndDialogAction) {
    qevhost::Session s = Parse(R"({ "format": "qev-session", "version": 1, "drawing": "plates.json",
      "actions": [
        { "command": "Morvel" },
        { "pick": { "segments": [20, 30], "elements": [5] } },
        { "key": "confirm", "dialog": [ { "click": 12022 }, { "dblclick": 12030 },
            { "text": [12000, "3.5"] }, { "key": "escape" }, { "screenshot": "dlg.png" }, { "click": 1 } ] },
        { "pick": { "window": [300, -20, -100, -200] } },
        { "pick": "all" },
        { "pick": {} },
        { "event": 4 } ] })");
    EXPECT_EQ(s.drawingPath, "/work/examples/plates.json");
    // This has to be an ASSERT: Parse only records a failed expectation and goes on, so a session
    // cut short would otherwise send the indexing below past the end.
    ASSERT_EQ(s.actions.size(), 7u);
    EXPECT_EQ(s.actions[0].kind, qevhost::ActionKind::Command);
    EXPECT_EQ(s.actions[0].command, "Morvel");

    const qev::PickSpec& p = s.actions[1].pick;
    EXPECT_EQ(s.actions[1].kind, qevhost::ActionKind::Pick);
    EXPECT_EQ(p.segments, (std::vector<int>{20, 30}));
    EXPECT_EQ(p.elements, (std::vector<int>{5}));
    EXPECT_FALSE(p.window);
    EXPECT_FALSE(p.all);

    const qevhost::SessionAction& confirm = s.actions[2];
    EXPECT_EQ(confirm.kind, qevhost::ActionKind::Event);
    // The key "confirm" is stored as an ordinary event with number 7, and confirmKey is what tells
    // it apart from an event given by number, such as the { "event": 4 } checked at the end.
    EXPECT_EQ(confirm.event, 7);
    EXPECT_TRUE(confirm.confirmKey);
    ASSERT_EQ(confirm.dialog.size(), 6u);
    struct Want { const char* kind; int id; const char* text; };
    // The fields an action does not use keep fixed values: id is 0 where no control is named, as
    // for "key" and "screenshot", and text is empty for clicks. The "text" action fills both, from
    // [12000, "3.5"].
    const Want want[] = {{"click", 12022, ""}, {"dblclick", 12030, ""}, {"text", 12000, "3.5"},
                         {"key", 0, "escape"}, {"screenshot", 0, "dlg.png"}, {"click", 1, ""}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(want[i].kind);
        EXPECT_EQ(confirm.dialog[i].kind, want[i].kind);
        EXPECT_EQ(confirm.dialog[i].id, want[i].id);
        EXPECT_EQ(confirm.dialog[i].text, want[i].text);
    }

    ASSERT_TRUE(s.actions[3].pick.window);
    // The window was written as [300, -20, -100, -200], with both corners swapped. The reader
    // sorts each axis, so x0 is the smaller of 300 and -100, and y0 the smaller of -20 and -200.
    EXPECT_EQ(s.actions[3].pick.window->x0, -100);   // normalised
    EXPECT_EQ(s.actions[3].pick.window->y0, -200);
    EXPECT_EQ(s.actions[3].pick.window->x1, 300);
    EXPECT_TRUE(s.actions[4].pick.all);
    // An empty pick object is legal and means a pick of nothing. It must not be read as "all",
    // which is why both the flag and the list are checked.
    EXPECT_FALSE(s.actions[5].pick.all);
    EXPECT_TRUE(s.actions[5].pick.segments.empty());
    EXPECT_EQ(s.actions[6].event, 4);
    EXPECT_FALSE(s.actions[6].confirmKey);
    EXPECT_EQ(qevhost::DescribeAction(s.actions[1]), "pick segments 20 30 elements 5");
    EXPECT_EQ(qevhost::DescribeAction(s.actions[2]), "key confirm (6 dialog actions)");
}

TEST(SessionFile, TheDrawingPathStartsAtTheSessionFilesFolder) {
    // The head stops right after "drawing": so that each case supplies the value and the closing
    // brace. From /x/sessions, "../data/a.json" gives /x/data/a.json with the ".." folded away; an
    // absolute path ignores the folder, and an empty folder leaves a relative path as written.
    const std::string head = R"({ "format": "qev-session", "version": 1, "actions": [], "drawing": )";
    EXPECT_EQ(Parse(head + R"("../data/a.json" })", "/x/sessions").drawingPath, "/x/data/a.json");
    EXPECT_EQ(Parse(head + R"("/abs/a.json" })", "/x/sessions").drawingPath, "/abs/a.json");
    EXPECT_EQ(Parse(head + R"("a.json" })", "").drawingPath, "a.json");
}

TEST(SessionFile, RefusesMalformedInputNamingFilePathAndExpectation) {
    struct Row { const char* name; std::string actions; std::string path; std::string expected; };
    // Each row is spliced into a session that is otherwise valid, so its actions are the sole
    // reason for the refusal. Indexes in the path count from 0: the second action's key is
    // actions[1].key. The number 1e999 is beyond the range of a double and is refused at its own
    // place, window[2].
    const Row rows[] = {
        {"unknown action", R"({ "wait": 3 })", "actions[0]", "exactly one of \"command\""},
        {"two actions in one", R"({ "command": "Morvel", "event": 4 })", "actions[0]", "exactly one of"},
        {"key other than confirm", R"({ "command": "Morvel" }, { "key": "enter" })", "actions[1].key", "\"confirm\""},
        {"fractional event", R"({ "event": 1.5 })", "actions[0].event", "an integer"},
        {"empty command", R"({ "command": "" })", "actions[0].command", "the name of a command"},
        {"pick of some", R"({ "pick": "some" })", "actions[0].pick", "\"all\" or an object"},
        {"pick of a number", R"({ "pick": 3 })", "actions[0].pick", "\"all\" or an object"},
        {"segment id as text", R"({ "pick": { "segments": [20, "30"] } })", "actions[0].pick.segments[1]", "an integer"},
        {"window of two numbers", R"({ "pick": { "window": [0, 1] } })", "actions[0].pick.window", "a box"},
        {"infinite window", R"({ "pick": { "window": [0, 0, 1e999, 1] } })", "actions[0].pick.window[2]", "a finite number"},
        {"misspelt pick field", R"({ "pick": { "segment": [1] } })", "actions[0].pick.segment", "no such field"},
        {"dialog not a list", R"({ "key": "confirm", "dialog": { "click": 1 } })", "actions[0].dialog", "an array"},
        {"dialog action with two keys", R"({ "key": "confirm", "dialog": [ { "click": 1, "dblclick": 2 } ] })",
         "actions[0].dialog[0]", "an object with one of"},
        {"unknown dialog action", R"({ "key": "confirm", "dialog": [ { "drag": 1 } ] })", "actions[0].dialog[0].drag",
         "one of \"click\""},
        {"dialog key tab", R"({ "key": "confirm", "dialog": [ { "key": "tab" } ] })", "actions[0].dialog[0].key",
         "\"enter\", \"escape\" or \"space\""},
        {"text without value", R"({ "key": "confirm", "dialog": [ { "text": [12000] } ] })",
         "actions[0].dialog[0].text", "[control id, \"text\"]"},
        {"text value a number", R"({ "key": "confirm", "dialog": [ { "text": [12000, 3.5] } ] })",
         "actions[0].dialog[0].text[1]", "a string"},
        {"screenshot without name", R"({ "key": "confirm", "dialog": [ { "screenshot": "" } ] })",
         "actions[0].dialog[0].screenshot", "a file name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = R"({ "format": "qev-session", "version": 1, "drawing": "p.json", "actions": [ )" +
                           row.actions + " ] }";
        qevhost::Session s;
        std::string error;
        EXPECT_FALSE(qevhost::ParseSession(text, "s.json", "", s, error));
        // The path must stand between the file name and "expected", so a message pointing at a
        // parent or a neighbour fails. For the text segment id the message has to hold "s.json:
        // actions[0].pick.segments[1]: expected ".
        EXPECT_NE(error.find("s.json: " + row.path + ": expected "), std::string::npos) << error;
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
    }
}

TEST(SessionFile, RefusesAWrongHeaderOrMissingParts) {
    struct Row { const char* name; std::string text; std::string mention; };
    // In the NUL row the first object is complete and 77 characters long, so the NUL stands at
    // column 78. A reader that stopped at the NUL would accept that object, so the full length of
    // the string has to be parsed.
    const Row rows[] = {
        {"a drawing given as session", R"({ "format": "qev-drawing", "version": 1 })", "format: expected \"qev-session\""},
        {"version 2", R"({ "format": "qev-session", "version": 2 })", "version: expected version 1"},
        {"no drawing", R"({ "format": "qev-session", "version": 1, "actions": [] })", "the field \"drawing\""},
        {"no actions", R"({ "format": "qev-session", "version": 1, "drawing": "a.json" })", "the field \"actions\""},
        {"bad JSON", R"({ "format": "qev-session" "version": 1 })", "not valid JSON"},
        {"a NUL byte, then more", std::string(R"({ "format": "qev-session", "version": 1, "drawing": "a.json", "actions": [] })") +
         '\0' + R"({ "format": "qev-session" })", "line 1, column 78: syntax error while parsing value - unexpected NUL byte"},
        {"unknown top-level field",
         R"({ "format": "qev-session", "version": 1, "drawing": "a.json", "actions": [], "speed": 2 })",
         "speed: expected no such field"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qevhost::Session s;
        std::string error;
        EXPECT_FALSE(qevhost::ParseSession(row.text, "s.json", "", s, error));
        // Searching backwards from position 0 can match nowhere but at the very start, so this
        // demands that the message begins with the file name.
        EXPECT_EQ(error.rfind("s.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(row.mention), std::string::npos) << error;
    }
}

// An object of 80,000 keys is refused at once: the key set makes the check linear.
TEST(SessionFile, AnObjectOfManyKeysIsRefusedAtOnce) {
    std::string keys;
    // Builds "k0": 1 up to "k79999": 1; the conditional leaves the comma out before the first key
    // so that the object stays valid JSON.
    for (int i = 0; i < 80000; ++i) keys += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
    // The first row repeats k0 at the very end, and the duplicate is reported before the complaint
    // about too many keys. The second has distinct keys, so the whole object passes the duplicate
    // check and then fails as an action. No time is measured: a check that compared each key with
    // all earlier ones would show as a very long run.
    const std::pair<std::string, std::string> rows[] = {
        {keys + R"(, "k0": 2)", "actions[0].k0: expected each key only once"},
        {keys, "actions[0]: expected exactly one of"},
    };
    for (const auto& [members, expected] : rows) {
        SCOPED_TRACE(expected);
        std::string text = R"({ "format": "qev-session", "version": 1, "drawing": "d.json", "actions": [ { )" + members + " } ] }";
        qevhost::Session s;
        std::string error;
        EXPECT_FALSE(qevhost::ParseSession(text, "s.json", "", s, error));
        // The message is cut to 200 characters in the failure output because the input itself is
        // very large.
        EXPECT_NE(error.find(expected), std::string::npos) << error.substr(0, 200);
    }
}

TEST(SessionFile, AMissingSessionFileIsNamed) {
    qevhost::Session s;
    std::string error;
    EXPECT_FALSE(qevhost::ReadSessionFile("/nonexistent/s.session.json", s, error));
    EXPECT_NE(error.find("/nonexistent/s.session.json"), std::string::npos) << error;
}

}  // namespace
