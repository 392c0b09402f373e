// The .reg file behind HKEY_CURRENT_USER: what it keeps, how it escapes, and how it fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "registry_fixture.h"

namespace {

using platform::RegResult;
using platform::UserKey;

// Makes the key if needed and then writes the value. The first result other than Found is handed
// back, so a test cannot tell from it whether the key or the value failed, but RegistryLastError
// can say more.
RegResult Write(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    UserKey key;
    const RegResult created = platform::CreateUserKey(path, key);
    if (created != RegResult::Found) return created;
    return platform::WriteTextValue(key, name, text);
}

// Absent may mean the file, the key or the value. Tests fill text beforehand to see that a read
// without a result leaves it alone.
RegResult Read(const std::wstring& path, const std::wstring& name, std::wstring& text) {
    UserKey key;
    const RegResult opened = platform::OpenUserKey(path, key);
    if (opened != RegResult::Found) return opened;
    return platform::ReadTextValue(key, name, text);
}

// Tells a replaced file from one rewritten in place: the latter keeps its inode. Gives 0 when the
// file cannot be examined, and follows a symlink to its target.
ino_t InodeOf(const std::string& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every non-blank line of original is still a whole line of text, verbatim and in its order.
testing::AssertionResult KeepsEveryLine(const std::string& original, const std::string& text) {
    // Blank lines are left out here, so added or dropped ones do not matter; the order of all the
    // others does. Lines added between them are allowed.
    std::size_t at = 0;
    for (std::size_t start = 0; start < original.size();) {
        std::size_t end = original.find('\n', start);
        if (end == std::string::npos) end = original.size();
        const std::string line = original.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line == "\r") continue;
        // Searching with the LF attached stops a line from matching the beginning of a longer one.
        std::size_t found = text.find(line + "\n", at);
        // The match must also begin a line: "stray" is found inside "another stray", but the
        // character before it is a blank, so the search goes on.
        while (found != std::string::npos && found > 0 && text[found - 1] != '\n')
            found = text.find(line + "\n", found + 1);
        if (found == std::string::npos) return testing::AssertionFailure() << "lost or moved: " << line << "\n" << text;
        // Stops at the LF and not after it. The next line starts one further, and an equal line
        // needs a match of its own.
        at = found + line.size();
    }
    return testing::AssertionSuccess();
}

// Moves on by one character, so overlapping matches would count as well.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

using RegistryFile = RegistryFileTest;

TEST_F(RegistryFile, AbsentFileKeyAndValueAreAbsentAndReadsCreateNothing) {
    std::wstring text = L"unchanged";
    // There is no file at all yet, and that is an ordinary absent value, not a failure.
    EXPECT_EQ(Read(L"SOFTWARE\\Dunavex", L"x", text), RegResult::Absent);
    EXPECT_FALSE(std::filesystem::exists(file_));
    ASSERT_EQ(Write(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"a", L"1"), RegResult::Found);
    // The key three levels down brings its parents into being, though they get no line of their
    // own in the file.
    EXPECT_EQ(Read(L"SOFTWARE\\Dunavex", L"a", text), RegResult::Absent) << "parent key exists, value does not";
    EXPECT_EQ(Read(L"SOFTWARE\\Other", L"a", text), RegResult::Absent);
    EXPECT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"b", text), RegResult::Absent);
    EXPECT_EQ(text, L"unchanged");
    UserKey parent;
    // The parent also opens by a path spelled in another case.
    EXPECT_EQ(platform::OpenUserKey(L"software\\dunavex\\QEV", parent), RegResult::Found);
}

TEST_F(RegistryFile, UnknownKeysValuesTypesAndCommentsAreKeptVerbatim) {
    // The sample mixes another root key, a DWORD, a default value, binary data over two lines, a
    // typed hex value and comments. The list serves as input and as the expected order of lines
    // afterwards.
    const std::vector<std::string> kept = {
        "; written by hand",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere]",
        "\"Machine\"=\"wide\"",
        "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]",
        "\"Count\"=dword:00000031",
        "@=\"default value\"",
        "\"Blob\"=hex:41,00,42,00,\\",
        "  43,00,00,00",
        "\"Expand\"=hex(2):25,00,00,00",
        "; between values",
        "\"Known\"=\"old\"",
        "[HKEY_CURRENT_USER\\Software\\Another\\Tool]",
        "\"Path\"=\"C:\\\\Tools\\\\a \\\"b\\\"\"",
    };
    std::string input = "Windows Registry Editor Version 5.00\n\n";
    for (const std::string& line : kept) input += line + "\n";
    PutFile(input);

    ASSERT_EQ(Write(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"Known", L"new"), RegResult::Found);
    ASSERT_EQ(Write(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"Added", L"yes"), RegResult::Found);
    const std::string text = FileText();
    std::size_t at = 0;
    for (const std::string& line : kept) {
        // The one line that the writes may change; all the others must come back in order.
        if (line == "\"Known\"=\"old\"") continue;
        const std::size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "lost or moved: " << line << "\n" << text;
        // Going on from here, and not from the start, turns a line that moved upwards into a
        // failure.
        at = found + line.size();
    }
    // The changed value stays in its line, and the added one comes directly after it as the last
    // of its key, before the next key line.
    EXPECT_NE(text.find("\"Known\"=\"new\"\n\"Added\"=\"yes\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"old\""), std::string::npos);

    // Other types read as their data taken as UTF-16 text, as a raw query gives them.
    std::wstring value;
    ASSERT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"Count", value), RegResult::Found);
    // dword:00000031 is stored as the bytes 31 00 00 00. Taken as UTF-16 that is the character "1"
    // and then the NUL that ends the text.
    EXPECT_EQ(value, L"1");
    ASSERT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"Blob", value), RegResult::Found);
    // The two hex lines join to 41 00 42 00 43 00 00 00: the letters A, B, C and the closing NUL.
    EXPECT_EQ(value, L"ABC");
    // An empty name stands for the key's default value, the @ line.
    ASSERT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"", value), RegResult::Found);
    EXPECT_EQ(value, L"default value");
    ASSERT_EQ(Read(L"Software\\Another\\Tool", L"path", value), RegResult::Found);
    EXPECT_EQ(value, L"C:\\Tools\\a \"b\"");
}

TEST_F(RegistryFile, TextsRoundTripThroughEscapes) {
    struct Row {
        const char* name;
        std::wstring value;
        std::wstring text;
        const char* line;  // expected line in the file, or nullptr
    };
    // In quoted form a backslash and a quote each get a backslash before them, in names as well as
    // values. A text with a line break cannot stay on one line that way and becomes hex(1):
    // "one\ntwo" has 7 characters, which with the closing NUL make 8 UTF-16 units or 16 bytes.
    // Rows with nullptr check the way back only.
    const Row rows[] = {
        {"plain", L"Plain", L"M8", "\"Plain\"=\"M8\""},
        {"backslash and quote", L"Path", L"C:\\a\\\"b\"", "\"Path\"=\"C:\\\\a\\\\\\\"b\\\"\""},
        {"escaped name", L"Odd \"name\"\\", L"v", "\"Odd \\\"name\\\"\\\\\"=\"v\""},
        {"Korean", L"단면", L"단면도형 : 육각볼트(下)", "\"단면\"=\"단면도형 : 육각볼트(下)\""},
        {"empty", L"Empty", L"", "\"Empty\"=\"\""},
        {"equals and brackets", L"Eq", L"a=b [c] ;d", "\"Eq\"=\"a=b [c] ;d\""},
        {"line break", L"Lines", L"one\ntwo", "\"Lines\"=hex(1):6f,00,6e,00,65,00,0a,00,74,00,77,00,6f,00,00,00"},
        {"beyond the BMP", L"Wide", L"\U0001F600x", nullptr},
        {"long", L"Long", std::wstring(5000, L'z'), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Write(L"SOFTWARE\\T", row.value, row.text), RegResult::Found);
        std::wstring back;
        ASSERT_EQ(Read(L"SOFTWARE\\T", row.value, back), RegResult::Found);
        EXPECT_EQ(back, row.text);
        if (row.line) {
            // The LF at the end makes sure that nothing follows the expected text on its line.
            EXPECT_NE(FileText().find(std::string(row.line) + "\n"), std::string::npos) << FileText();
        }
    }
}

TEST_F(RegistryFile, NamesCompareIgnoringCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(Write(L"SOFTWARE\\Dunavex", L"LayerBolt", L"1"), RegResult::Found);
    ASSERT_EQ(Write(L"software\\DUNAVEX", L"LAYERBOLT", L"2"), RegResult::Found);
    std::wstring text;
    ASSERT_EQ(Read(L"Software\\Dunavex", L"layerbolt", text), RegResult::Found);
    EXPECT_EQ(text, L"2");
    // The second write changes the value in the existing line. The key and the name keep the case
    // they were first written in, and no second line appears.
    EXPECT_EQ(FileText(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex]\n"
                          "\"LayerBolt\"=\"2\"\n\n");
}

TEST_F(RegistryFile, InvalidKeyPathsAreRefused) {
    // In turn: an empty first part, an empty middle part, an empty last part and a line break,
    // which would split the key line in the file.
    for (const wchar_t* path : {L"\\SOFTWARE", L"SOFTWARE\\\\Dunavex", L"SOFTWARE\\", L"SOFT\nWARE"}) {
        UserKey key;
        EXPECT_EQ(platform::CreateUserKey(path, key), RegResult::Failed);
        EXPECT_FALSE(key.IsOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
    // A UserKey that was never opened is refused by a write instead of falling back to some other
    // key.
    UserKey closed;
    EXPECT_EQ(platform::WriteTextValue(closed, L"x", L"y"), RegResult::Failed);
}

// A line that does not parse costs only itself: it is reported with its line, kept verbatim through
// every rewrite, and every well-formed key and value around it still reads and writes.
TEST_F(RegistryFile, DamagedLinesAreReportedKeptAndSkippedWhileTheRestWorks) {
    // One read under SOFTWARE\T. Where text is nullptr, the caller's string must come back
    // unchanged.
    struct Expected {
        const wchar_t* name;
        RegResult result;
        const wchar_t* text;
    };
    struct Row {
        const char* name;
        std::string text;
        int line;               // first line at fault
        const char* damaged;    // a damaged line that must survive every write
        std::vector<Expected> reads;  // under SOFTWARE\T, besides "ok"
    };
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"ok\"=\"yes\"\n";
    // A damaged value reads as Failed and not as Absent, so a caller can tell damage from a value
    // nobody set. A cut off continuation is reported at the line where its value starts, a bad
    // continuation line at itself. Deletion lines count as damage and are not carried out: "ok"
    // still reads after its key's deletion line. In the CR LF row the damaged text keeps its CR,
    // since lines are split at LF alone.
    const Row rows[] = {
        {"unknown escape", head + "\"a\"=\"1\"\n\"b\"=\"x\\n\"\n", 6, "\"b\"=\"x\\n\"",
         {{L"a", RegResult::Found, L"1"}, {L"b", RegResult::Failed, nullptr}}},
        {"missing quote", head + "\"a\"=\"open\n\"c\"=\"3\"\n", 5, "\"a\"=\"open",
         {{L"a", RegResult::Failed, nullptr}, {L"c", RegResult::Found, L"3"}}},
        {"text after quote", head + "\"a\"=\"1\" x\n", 5, "\"a\"=\"1\" x", {{L"a", RegResult::Failed, nullptr}}},
        {"stray line", head + "\"a\"=\"1\"\nstray\n\"c\"=\"3\"\n", 6, "stray",
         {{L"a", RegResult::Found, L"1"}, {L"c", RegResult::Found, L"3"}}},
        {"value before a key",
         "Windows Registry Editor Version 5.00\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"ok\"=\"yes\"\n", 2,
         "\"a\"=\"1\"", {{L"a", RegResult::Absent, nullptr}}},
        {"short dword", head + "\"a\"=dword:1\n", 5, "\"a\"=dword:1", {{L"a", RegResult::Failed, nullptr}}},
        {"bad hex byte", head + "\"a\"=hex:41,0g\n", 5, "\"a\"=hex:41,0g", {{L"a", RegResult::Failed, nullptr}}},
        {"bad continuation", head + "\"a\"=hex:41,\\\n  zz\n", 6, "  zz", {{L"a", RegResult::Failed, nullptr}}},
        {"continuation cut off by the next value", head + "\"a\"=hex:41,\\\n\"c\"=\"3\"\n", 5, "\"a\"=hex:41,\\",
         {{L"a", RegResult::Failed, nullptr}, {L"c", RegResult::Found, L"3"}}},
        {"continuation at the end of the file", head + "\"a\"=hex:41,\\\n", 5, "\"a\"=hex:41,\\",
         {{L"a", RegResult::Failed, nullptr}}},
        // The last line of a name is the user's last word: an older good one must not stand in for it.
        {"damaged later line of the same name", head + "\"a\"=\"1\"\n\"a\"=\"2\n", 6, "\"a\"=\"2",
         {{L"a", RegResult::Failed, nullptr}}},
        // Values under a damaged key line belong to no key, least of all to the one above it.
        {"unclosed key", head + "\"a\"=\"1\"\n[HKEY_CURRENT_USER\\SOFTWARE\\U\n\"a\"=\"2\"\n", 6,
         "[HKEY_CURRENT_USER\\SOFTWARE\\U", {{L"a", RegResult::Found, L"1"}}},
        {"key deletion", head + "[-HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"2\"\n", 5,
         "[-HKEY_CURRENT_USER\\SOFTWARE\\T]", {{L"a", RegResult::Absent, nullptr}}},
        {"empty name in a key path", head + "[HKEY_CURRENT_USER\\SOFTWARE\\\\T]\n\"a\"=\"2\"\n", 5,
         "[HKEY_CURRENT_USER\\SOFTWARE\\\\T]", {{L"a", RegResult::Absent, nullptr}}},
        {"value deletion", head + "\"a\"=-\n", 5, "\"a\"=-", {{L"a", RegResult::Failed, nullptr}}},
        {"not UTF-8", head + "\"a\"=\"\xB8\xF0\"\n", 5, "\"a\"=\"\xB8\xF0\"", {{L"a", RegResult::Failed, nullptr}}},
        {"CRLF file", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"ok\"=\"yes\"\r\n"
                      "stray\r\n\"a\"=\"1\"\r\n",
         5, "stray\r", {{L"a", RegResult::Found, L"1"}}},
    };
    // The first number is free in every row, because the loop removes the copy at its end.
    const std::string copy = file_ + ".damaged-1";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutFile(row.text);
        std::wstring text;
        ASSERT_EQ(Read(L"SOFTWARE\\T", L"ok", text), RegResult::Found);
        EXPECT_EQ(text, L"yes");
        // The report is there although the read just succeeded: damage elsewhere in the file is
        // told but does not fail a good value.
        EXPECT_NE(platform::RegistryLastError().find(file_ + ": line " + std::to_string(row.line) + ":"),
                  std::string::npos)
            << platform::RegistryLastError();
        for (const Expected& read : row.reads) {
            SCOPED_TRACE(testing::Message() << "reading " << read.name);
            text = L"unchanged";
            EXPECT_EQ(Read(L"SOFTWARE\\T", read.name, text), read.result);
            EXPECT_EQ(text, read.text ? read.text : L"unchanged");
        }
        EXPECT_EQ(FileText(), row.text) << "a read rewrote the file";

        // The first change to a damaged file. It must first store the file as it was, which the
        // copy below shows byte for byte, and the report then names that copy.
        ASSERT_EQ(Write(L"SOFTWARE\\T", L"w", L"new"), RegResult::Found) << platform::RegistryLastError();
        EXPECT_TRUE(KeepsEveryLine(row.text, FileText()));
        EXPECT_EQ(TextOf(copy), row.text);
        EXPECT_NE(platform::RegistryLastError().find(copy), std::string::npos) << platform::RegistryLastError();
        ASSERT_EQ(Read(L"SOFTWARE\\T", L"w", text), RegResult::Found);
        EXPECT_EQ(text, L"new");

        // Writing a name whose line is damaged adds a line that counts and keeps the damaged one.
        ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"written"), RegResult::Found);
        ASSERT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Found);
        EXPECT_EQ(text, L"written");
        EXPECT_TRUE(KeepsEveryLine(row.damaged + std::string("\n"), FileText()));
        ASSERT_EQ(Read(L"SOFTWARE\\T", L"ok", text), RegResult::Found);
        EXPECT_EQ(text, L"yes");
        // Two rewrites and a single copy: the second write recognises that the damage is already
        // kept. The listing ends each name with a blank.
        EXPECT_EQ(StrayFiles(), "HKCU.reg.damaged-1 ");
        // Left in place, the copy would take number 1 and push the next row's copy to number 2.
        std::filesystem::remove(copy);
    }
}

TEST_F(RegistryFile, ADamagedFileIsCopiedOnceBeforeItsFirstRewrite) {
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"0\"\nstray\n";
    PutFile(damaged);
    // A mode narrower than usual, so that the copy's mode checked below cannot come out right by
    // chance.
    ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
    { std::ofstream(file_ + ".damaged-1") << "the user's own notes\n"; }

    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Found);
    // Number 1 is taken by a file of the user's, which must be neither overwritten nor mistaken
    // for a copy.
    const std::string copy = file_ + ".damaged-2";
    EXPECT_EQ(TextOf(copy), damaged) << "the copy takes the next free number";
    EXPECT_EQ(TextOf(file_ + ".damaged-1"), "the user's own notes\n");
    EXPECT_NE(platform::RegistryLastError().find("kept in " + copy), std::string::npos) << platform::RegistryLastError();
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy may hold what the file holds: same permissions";

    // Later rewrites, in this process or another one, recognise that copy.
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"2"), RegResult::Found);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it does not run the fixture's clean-up or the rest of the
    // tests a second time.
    if (pid == 0) _exit(Write(L"SOFTWARE\\T", L"b", L"3") == RegResult::Found ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Three rewrites so far, one of them in another process, and still the one copy.
    EXPECT_FALSE(std::filesystem::exists(file_ + ".damaged-3"));
    EXPECT_EQ(TextOf(copy), damaged);
    EXPECT_NE(FileText().find("\nstray\n"), std::string::npos) << FileText();

    // A line damaged by hand since then is a new state of the file, with its copy of its own.
    const std::string again = FileText() + "another stray\n";
    PutFile(again);
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"4"), RegResult::Found);
    EXPECT_EQ(TextOf(file_ + ".damaged-3"), again);

    // A write that changes nothing rewrites nothing, so it needs no copy.
    PutFile(FileText() + "a third stray\n");
    // "a" already holds 4. With nothing to change the file is not touched, and even the new damage
    // needs no copy yet.
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"4"), RegResult::Found);
    EXPECT_FALSE(std::filesystem::exists(file_ + ".damaged-4"));
}

// Without its copy a damaged file is not rewritten; a name too long for the copy shows it even
// when permissions would not stop the test's user.
TEST_F(RegistryFile, ADamagedFileThatCannotBeCopiedIsNotRewritten) {
    // With the usual limit of 255 bytes for a file name, 250 characters are allowed and so is the
    // name with ".lock", which comes to 255. Adding ".damaged-1" gives 260, so the copy alone
    // cannot be made.
    file_ = (folder_ / std::string(250, 'r')).string();
    platform::UseRegistryFile(file_);
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\nstray\n";
    PutFile(damaged);
    // The write gives up before it touches the file: losing the new value is preferred to losing
    // the only record of the damaged text.
    EXPECT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Failed);
    EXPECT_EQ(FileText(), damaged);
    const std::string error = platform::RegistryLastError();
    EXPECT_NE(error.find("no copy of it could be kept"), std::string::npos) << error;
    EXPECT_NE(error.find("the write is refused"), std::string::npos) << error;
}

TEST_F(RegistryFile, FilesThatAreNotRegFilesAreNeverRewritten) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string text;
        int line;
    };
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n";
    const Row rows[] = {
        {"no header", "[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"1\"\n", 1},
        {"older header", "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"1\"\n", 1},
        {"comment before the header", "; mine\nWindows Registry Editor Version 5.00\n", 1},
        {"UTF-16 with its mark", "\xFF\xFEW\0i\0n\0"s, 1},
        {"UTF-16 without its mark", "W\0i\0n\0d\0"s, 1},
        {"binary", "\x7F" "ELF\x02\x01\x01\0\0\0"s, 1},
        {"NUL bytes inside a .reg file", head + "\"a\"=\"1\"\n\0\0\0\0"s, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutFile(row.text);
        std::wstring text = L"unchanged";
        EXPECT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Failed);
        EXPECT_EQ(text, L"unchanged");
        const std::string error = platform::RegistryLastError();
        EXPECT_NE(error.find(file_ + ": line " + std::to_string(row.line) + ":"), std::string::npos) << error;
        EXPECT_NE(error.find("not a .reg file"), std::string::npos) << error;
        EXPECT_NE(error.find("writes are refused"), std::string::npos) << error;
        // A write would have to replace the whole file, and with it contents that were never
        // understood.
        EXPECT_EQ(Write(L"SOFTWARE\\T", L"a", L"2"), RegResult::Failed);
        UserKey key;
        // Making a key fails in the same way, before any value is involved.
        EXPECT_EQ(platform::CreateUserKey(L"SOFTWARE\\New", key), RegResult::Failed);
        EXPECT_EQ(FileText(), row.text);
        // Not even a copy is made, since no rewrite is going to happen.
        EXPECT_EQ(StrayFiles(), "");
    }
}

// A FIFO would block the first read until some writer opened it; a device reads as anything.
TEST_F(RegistryFile, ARegistryFileThatIsAFifoIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    // The attempt runs in a child, so that an open that blocks holds up the child and not the
    // whole test run.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // If a call hangs, the alarm signal ends the child after ten seconds. It then has not
        // exited by itself, and the WIFEXITED check below fails.
        alarm(10);
        std::wstring text = L"unchanged";
        // Each step has its own exit code, so the printed status tells which one went wrong.
        if (Read(L"SOFTWARE\\T", L"a", text) != RegResult::Failed || text != L"unchanged") _exit(3);
        // Comparing with 0 demands that the message begins with the file's path, not just that it
        // contains it.
        if (platform::RegistryLastError().find(file_ + ": is not a regular file") != 0) _exit(4);
        if (Write(L"SOFTWARE\\T", L"a", L"2") != RegResult::Failed) _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat st {};
    // The refused write must not have put a regular file in place of the FIFO.
    ASSERT_EQ(lstat(file_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(RegistryFile, EachReportReachesStderrOnce) {
    // Two damaged lines, 5 and 6. "b" lacks its closing quote, so reading it fails in each pass
    // while "a" goes on working.
    PutFile("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n"
            "\"a\"=\"1\"\nstray\n\"b\"=\"open\n");
    testing::internal::CaptureStderr();
    std::wstring text;
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Found);
        EXPECT_EQ(Read(L"SOFTWARE\\T", L"b", text), RegResult::Failed);
        // The value differs in each pass, so all three writes really rewrite the file, and each
        // one meets the damage again.
        EXPECT_EQ(Write(L"SOFTWARE\\T", L"w", std::to_wstring(pass)), RegResult::Found);
    }
    const std::string error = platform::RegistryLastError();
    const std::string printed = testing::internal::GetCapturedStderr();
    for (const std::string& message : {file_ + ": line 5:", file_ + ": line 6:", "kept in " + file_ + ".damaged-1"}) {
        SCOPED_TRACE(message);
        // Nine operations run into the same damage, yet each message is printed a single time.
        // RegistryLastError, checked below, still carries the full report after the last of them.
        EXPECT_EQ(Occurrences(printed, message), 1u) << printed;
    }
    EXPECT_NE(error.find(file_ + ": line 5:"), std::string::npos) << "every damaged line is in the last report";
    EXPECT_NE(error.find(file_ + ": line 6:"), std::string::npos) << error;
}

// Reads reuse the parsed file while it is unchanged; every way the file can change between two
// reads must still be seen, also the edits that keep its size and its modification time.
TEST_F(RegistryFile, RepeatedReadsSeeEveryChangeOfTheFile) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n";
    // Both texts have the same length, so the file size cannot give a change away.
    const std::string one = head + "\"a\"=\"1\"\n", two = head + "\"a\"=\"2\"\n";
    // Longer than a tick of the clock that stamps file changes, so the first reads find the file settled.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    const auto times = [](const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st;
    };
    // Sets the access and modification times as they were. The time of the last status change
    // cannot be set this way; the call itself moves it on, which leaves a trace of the edit.
    const auto putTimes = [](const std::string& path, const struct stat& st) {
        const timespec both[2] = {st.st_atim, st.st_mtim};
        return utimensat(AT_FDCWD, path.c_str(), both, 0) == 0;
    };
    struct Row {
        const char* name;
        // When false, the change comes right after the first write, possibly within the same clock
        // tick, where time stamps alone may not differ.
        bool settled;     // the first reads come a while after the file was written
        // Returns nothing because the ASSERT macros inside need a void function. One that fails
        // leaves the change itself, not the test around it.
        std::function<void()> change;
        RegResult result;
        const wchar_t* text;
    };
    // Each change hides one sign of itself: the size, the modification time, or, for the renamed
    // file, size and modification time together, where the inode is what differs. The removed file
    // must read as absent and not as the contents remembered from before.
    const Row rows[] = {
        {"edited in place at once, same size", false, [&] { PutFile(two); }, RegResult::Found, L"2"},
        {"edited in place later, same size", true, [&] { PutFile(two); }, RegResult::Found, L"2"},
        {"edited in place, same size, modification time put back", true,
         [&] {
             const struct stat before = times(file_);
             PutFile(two);
             ASSERT_TRUE(putTimes(file_, before));
         },
         RegResult::Found, L"2"},
        {"replaced by another file of the same size and times", true,
         [&] {
             const struct stat before = times(file_);
             const std::string other = file_ + ".other";
             { std::ofstream(other, std::ios::binary) << two; }
             // The times are put on the other file before the rename, so the file that appears
             // under the registry's name already looks like the old one.
             ASSERT_TRUE(putTimes(other, before));
             ASSERT_EQ(std::rename(other.c_str(), file_.c_str()), 0);
         },
         RegResult::Found, L"2"},
        {"written through the registry", true, [&] { ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"2"), RegResult::Found); },
         RegResult::Found, L"2"},
        {"written by another process", true,
         [&] {
             const pid_t pid = fork();
             if (pid == 0) _exit(Write(L"SOFTWARE\\T", L"a", L"2") == RegResult::Found ? 0 : 1);
             int status = 0;
             ASSERT_EQ(waitpid(pid, &status, 0), pid);
             ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         },
         RegResult::Found, L"2"},
        {"removed", true, [&] { std::filesystem::remove(file_); }, RegResult::Absent, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutFile(one);
        if (row.settled) settle();
        std::wstring text;
        // The first pass may parse the file, the second can answer from what was parsed; both have
        // to give the old value before the change is made.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Found);
            EXPECT_EQ(text, L"1");
        }
        row.change();
        text = L"unchanged";
        EXPECT_EQ(Read(L"SOFTWARE\\T", L"a", text), row.result) << platform::RegistryLastError();
        EXPECT_EQ(text, row.text ? row.text : L"unchanged");
    }
}

TEST_F(RegistryFile, AReadOfAnUnchangedFileReportsItsDamageAgain) {
    PutFile("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"1\"\nstray\n");
    // Lets the file settle, so that the later passes can use the parsed contents again and the
    // report has to come from there too.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::wstring text;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Found);
        EXPECT_NE(platform::RegistryLastError().find(file_ + ": line 5:"), std::string::npos)
            << platform::RegistryLastError();
        // Another failure takes the place of the last report until the next read.
        UserKey key;
        ASSERT_EQ(platform::OpenUserKey(L"SOFTWARE\\\\T", key), RegResult::Failed);
        EXPECT_EQ(platform::RegistryLastError().find(": line 5:"), std::string::npos);
    }
}

TEST_F(RegistryFile, WritesReplaceTheFileWholeAndLeaveNoTemporaryFile) {
    PutFile("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=\"1\"\r\n");
    ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
    const ino_t before = InodeOf(file_);
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"b", L"2"), RegResult::Found);
    // A new inode means that a finished file took the place of the old one, so a reader finds the
    // old contents or the new, not half of each.
    EXPECT_NE(InodeOf(file_), before) << "the file was rewritten in place, not replaced";
    EXPECT_EQ(StrayFiles(), "");
    // The added value and the blank line at the end follow the CR LF of the existing lines.
    EXPECT_EQ(FileText(),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=\"1\"\r\n"
              "\"b\"=\"2\"\r\n\r\n");
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    // The replacement is a new file, so the mode has to be carried over to it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RegistryFile, MissingFoldersAreCreated) {
    // Neither of the two folders exists yet; the write has to make both.
    const std::string deep = (folder_ / "a" / "b" / "HKCU.reg").string();
    platform::UseRegistryFile(deep);
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Found);
    EXPECT_TRUE(std::filesystem::exists(deep));
}

TEST_F(RegistryFile, TheDefaultFileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Kept as a copy, because setenv may invalidate the string that getenv returned. After this,
    // saved serves just to tell whether the variable was set at all.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    // An empty name selects the default file. It is called again after each change of the
    // variable, so that the path is worked out anew.
    platform::UseRegistryFile("");
    EXPECT_EQ(platform::RegistryFilePath(), (folder_ / "qev" / "HKCU.reg").string());
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Found);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "qev" / "HKCU.reg"));
    // A relative path does not count as a configuration folder, so the default falls back to
    // .config below another folder.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    platform::UseRegistryFile("");
    // The last match must start exactly one suffix length before the end, which means that the
    // path ends with this text.
    EXPECT_EQ(platform::RegistryFilePath().rfind("/.config/qev/HKCU.reg"),
              platform::RegistryFilePath().size() - std::string("/.config/qev/HKCU.reg").size());
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // relative path.
    if (saved) setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    platform::UseRegistryFile(file_);
}

// A blank or lone CR line that parts two damaged lines stays, so the damage stays as it was and
// the copy made before the first rewrite serves every later one.
TEST_F(RegistryFile, ARewriteNeverMovesDamageSoOneCopyServes) {
    // Two values whose continuation is cut off, one by a blank line and one by a lone CR line.
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n"
                                "\"a\"=hex:41,\\\n\n  00\n\"b\"=hex:42,\\\n\r\n  00\n";
    PutFile(damaged);
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_EQ(Write(L"SOFTWARE\\T", L"w" + std::to_wstring(pass), L"x"), RegResult::Found);
    // Three rewrites and one copy. Had a rewrite shifted the damage, it would have counted as a
    // new state of the file and received another copy.
    EXPECT_EQ(StrayFiles(), "HKCU.reg.damaged-1 ");
    EXPECT_EQ(FileText().find(damaged.substr(69)), 69u) << FileText();
    std::wstring text = L"unchanged";
    EXPECT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Failed) << "damage glued into a value";
    EXPECT_EQ(Read(L"SOFTWARE\\T", L"b", text), RegResult::Failed) << "damage glued into a value";
    EXPECT_EQ(text, L"unchanged");
}

TEST_F(RegistryFile, ABatchIsSavedWholeOrNotAtAll) {
    UserKey key;
    ASSERT_EQ(platform::CreateUserKey(L"SOFTWARE\\T", key), RegResult::Found);
    // "a" and "A" are the same name. The later value 3 wins, but it goes into the place and the
    // spelling of the first.
    ASSERT_EQ(platform::WriteTextValues(key, {{L"a", L"1"}, {L"b", L"2"}, {L"A", L"3"}}), RegResult::Found);
    EXPECT_EQ(FileText(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n"
                          "\"a\"=\"3\"\n\"b\"=\"2\"\n\n")
        << "a later value of the same name wins";
    const std::string before = FileText();
    const ino_t inode = InodeOf(file_);
    // The line break makes the second name invalid, and "c", valid by itself, is then not saved
    // either.
    EXPECT_EQ(platform::WriteTextValues(key, {{L"c", L"4"}, {L"bad\nname", L"5"}}), RegResult::Failed);
    EXPECT_NE(platform::RegistryLastError().find("invalid value name"), std::string::npos);
    // Values that are already stored, and the empty batch below, count as success without a
    // rewrite.
    EXPECT_EQ(platform::WriteTextValues(key, {{L"a", L"3"}, {L"b", L"2"}}), RegResult::Found);
    EXPECT_EQ(platform::WriteTextValues(key, {}), RegResult::Found);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(InodeOf(file_), inode) << "a batch that changes nothing rewrote the file";
}

// The registry is written where a symlink points, under a lock beside the real file, so writers
// through the link and writers of the file itself take the same lock.
TEST_F(RegistryFile, ASymlinkedFileStaysASymlinkAndItsTargetIsWritten) {
    std::filesystem::create_directory(folder_ / "real");
    const std::string target = (folder_ / "real" / "HKCU.reg").string();
    { std::ofstream(target) << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"1\"\n\n"; }
    // The link is relative, so its target has to be resolved from the folder of the link and not
    // from the current directory.
    std::filesystem::create_symlink("real/HKCU.reg", file_);
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"b", L"2"), RegResult::Found) << platform::RegistryLastError();
    // Renaming a new file over the link's own name would have turned the link into a regular file
    // and left the target as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_NE(TextOf(target).find("\"a\"=\"1\"\n\"b\"=\"2\"\n"), std::string::npos) << TextOf(target);
    EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
    EXPECT_EQ(StrayFiles(), "real ");

    // A link whose target is still missing makes the target.
    std::filesystem::remove(file_);
    std::filesystem::create_symlink("real/later.reg", file_);
    // Before this write the link points at nothing. The target has to be made in "real", while the
    // link is left as it is.
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"c", L"3"), RegResult::Found) << platform::RegistryLastError();
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_NE(TextOf((folder_ / "real" / "later.reg").string()).find("\"c\"=\"3\""), std::string::npos);
}

// Root may write anything, so the writer runs as another user when the test runs as root.
TEST_F(RegistryFile, AFileThatMayNotBeWrittenIsRefusedAndLeftAsItIs) {
    const std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"1\"\n\n";
    PutFile(text);
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    // Anyone may create files in the folder, and replacing a file by a rename needs no more than
    // that. The refusal therefore has to come from a look at the mode of the file itself.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group changes first, because after setuid the process no longer has the right to
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        if (Write(L"SOFTWARE\\T", L"a", L"1") != RegResult::Found) _exit(3);  // nothing to change
        // Here the value does differ, so the write needs a file that may be written, and it fails.
        if (Write(L"SOFTWARE\\T", L"a", L"2") != RegResult::Failed) _exit(4);
        const std::string error = platform::RegistryLastError();
        _exit(error.find(file_ + ": the registry file may not be written") == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // Refused also means that no temporary file or copy stays behind.
    EXPECT_EQ(FileText(), text);
    EXPECT_EQ(StrayFiles(), "");
}

TEST_F(RegistryFile, TheNextWriteRemovesTheTemporaryFilesOfDeadWriters) {
    // This child ends at once and is waited for, so its process id now belongs to no running
    // process. It stands for a writer that died halfway.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = file_ + ".tmp-" + std::to_string(gone) + "-Ab12Cd";
    // The same form of name with the id of this test, which is still running, so the file may be
    // in use.
    const std::string alive = file_ + ".tmp-" + std::to_string(getpid()) + "-Ab12Cd";
    // Names a user could give a file of their own.
    const std::string backup = file_ + ".tmp-backup", notes = file_ + ".tmp-notes1";
    for (const std::string& name : {dead, alive, backup, notes}) std::ofstream(name) << "half a registry";
    // An ordinary write does the clean-up on the side; nothing else has to be called for it.
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Found);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(alive)) << "a living writer's file was taken";
    EXPECT_TRUE(std::filesystem::exists(backup)) << "a user's file was taken";
    EXPECT_TRUE(std::filesystem::exists(notes)) << "a user's file was taken";
}

// Two processes writing at once: the lock makes each one re-read the other's values before it
// replaces the file, so none is lost.
TEST_F(RegistryFile, ConcurrentWritersLoseNoValue) {
    constexpr int kWriters = 3;
    constexpr int kValues = 15;
    std::vector<pid_t> children;
    // All the children are started before the first is waited for, so that their writes can
    // overlap.
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // After a failed write, ok stays false and the remaining values are skipped; the exit
            // code passes this on to the parent.
            for (int v = 0; v < kValues; ++v)
                ok = ok && Write(L"SOFTWARE\\T", L"w" + std::to_wstring(w) + L"v" + std::to_wstring(v),
                                 std::to_wstring(v)) == RegResult::Found;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Reading back starts after every child has ended, so what is checked is the final state of
    // the file.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 45 values, 15 from each of 3 writers, have to be there. A writer that replaced the file
    // from an outdated reading would have dropped those saved by others in the meantime.
    for (int w = 0; w < kWriters; ++w)
        for (int v = 0; v < kValues; ++v) {
            std::wstring text;
            EXPECT_EQ(Read(L"SOFTWARE\\T", L"w" + std::to_wstring(w) + L"v" + std::to_wstring(v), text),
                      RegResult::Found);
            EXPECT_EQ(text, std::to_wstring(v));
        }
    EXPECT_EQ(StrayFiles(), "");
}

}  // namespace
