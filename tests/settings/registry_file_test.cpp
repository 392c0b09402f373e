// The .reg file behind HKEY_CURRENT_USER: what it keeps, how it escapes, and how it fails.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "registry_fixture.h"

namespace {

using platform::RegResult;
using platform::UserKey;

RegResult Write(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    UserKey key;
    const RegResult created = platform::CreateUserKey(path, key);
    if (created != RegResult::Found) return created;
    return platform::WriteTextValue(key, name, text);
}

RegResult Read(const std::wstring& path, const std::wstring& name, std::wstring& text) {
    UserKey key;
    const RegResult opened = platform::OpenUserKey(path, key);
    if (opened != RegResult::Found) return opened;
    return platform::ReadTextValue(key, name, text);
}

ino_t InodeOf(const std::string& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

using RegistryFile = RegistryFileTest;

TEST_F(RegistryFile, AbsentFileKeyAndValueAreAbsentAndReadsCreateNothing) {
    std::wstring text = L"unchanged";
    EXPECT_EQ(Read(L"SOFTWARE\\Dunavex", L"x", text), RegResult::Absent);
    EXPECT_FALSE(std::filesystem::exists(file_));
    ASSERT_EQ(Write(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"a", L"1"), RegResult::Found);
    EXPECT_EQ(Read(L"SOFTWARE\\Dunavex", L"a", text), RegResult::Absent) << "parent key exists, value does not";
    EXPECT_EQ(Read(L"SOFTWARE\\Other", L"a", text), RegResult::Absent);
    EXPECT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"b", text), RegResult::Absent);
    EXPECT_EQ(text, L"unchanged");
    UserKey parent;
    EXPECT_EQ(platform::OpenUserKey(L"software\\dunavex\\QEV", parent), RegResult::Found);
}

TEST_F(RegistryFile, UnknownKeysValuesTypesAndCommentsAreKeptVerbatim) {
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
        if (line == "\"Known\"=\"old\"") continue;
        const std::size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "lost or moved: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_NE(text.find("\"Known\"=\"new\"\n\"Added\"=\"yes\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"old\""), std::string::npos);

    // Other types read as their data taken as UTF-16 text, as a raw query gives them.
    std::wstring value;
    ASSERT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"Count", value), RegResult::Found);
    EXPECT_EQ(value, L"1");
    ASSERT_EQ(Read(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"Blob", value), RegResult::Found);
    EXPECT_EQ(value, L"ABC");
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
    EXPECT_EQ(FileText(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex]\n"
                          "\"LayerBolt\"=\"2\"\n\n");
}

TEST_F(RegistryFile, InvalidKeyPathsAreRefused) {
    for (const wchar_t* path : {L"\\SOFTWARE", L"SOFTWARE\\\\Dunavex", L"SOFTWARE\\", L"SOFT\nWARE"}) {
        UserKey key;
        EXPECT_EQ(platform::CreateUserKey(path, key), RegResult::Failed);
        EXPECT_FALSE(key.IsOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
    UserKey closed;
    EXPECT_EQ(platform::WriteTextValue(closed, L"x", L"y"), RegResult::Failed);
}

TEST_F(RegistryFile, DamagedFilesAreReportedWithTheirLineAndNeverRewritten) {
    struct Row {
        const char* name;
        std::string text;
        int line;
    };
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\n";
    const Row rows[] = {
        {"no header", "[HKEY_CURRENT_USER\\SOFTWARE\\T]\n\"a\"=\"1\"\n", 1},
        {"UTF-16 file", "\xFF\xFE[\0", 1},
        {"unknown escape", head + "\"a\"=\"1\"\n\"b\"=\"x\\n\"\n", 5},
        {"missing quote", head + "\"a\"=\"open\n", 4},
        {"text after quote", head + "\"a\"=\"1\" x\n", 4},
        {"stray line", head + "\"a\"=\"1\"\nstray\n", 5},
        {"value before a key", "Windows Registry Editor Version 5.00\n\"a\"=\"1\"\n", 2},
        {"short dword", head + "\"a\"=dword:1\n", 4},
        {"bad hex byte", head + "\"a\"=hex:41,0g\n", 4},
        {"bad continuation", head + "\"a\"=hex:41,\\\n  zz\n", 5},
        {"unclosed key", head + "[HKEY_CURRENT_USER\\SOFTWARE\n", 4},
        {"key deletion", head + "[-HKEY_CURRENT_USER\\SOFTWARE\\T]\n", 4},
        {"value deletion", head + "\"a\"=-\n", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutFile(row.text);
        std::wstring text = L"unchanged";
        EXPECT_EQ(Read(L"SOFTWARE\\T", L"a", text), RegResult::Failed);
        EXPECT_EQ(text, L"unchanged");
        const std::string error = platform::RegistryLastError();
        EXPECT_NE(error.find(file_ + ": line " + std::to_string(row.line) + ":"), std::string::npos) << error;
        EXPECT_EQ(Write(L"SOFTWARE\\T", L"a", L"2"), RegResult::Failed);
        EXPECT_EQ(FileText(), row.text);
        EXPECT_EQ(StrayFiles(), "");
    }
}

TEST_F(RegistryFile, WritesReplaceTheFileWholeAndLeaveNoTemporaryFile) {
    PutFile("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=\"1\"\r\n");
    ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
    const ino_t before = InodeOf(file_);
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"b", L"2"), RegResult::Found);
    EXPECT_NE(InodeOf(file_), before) << "the file was rewritten in place, not replaced";
    EXPECT_EQ(StrayFiles(), "");
    EXPECT_EQ(FileText(),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\T]\r\n\"a\"=\"1\"\r\n"
              "\"b\"=\"2\"\r\n\r\n");
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RegistryFile, MissingFoldersAreCreated) {
    const std::string deep = (folder_ / "a" / "b" / "HKCU.reg").string();
    platform::UseRegistryFile(deep);
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Found);
    EXPECT_TRUE(std::filesystem::exists(deep));
}

TEST_F(RegistryFile, TheDefaultFileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    platform::UseRegistryFile("");
    EXPECT_EQ(platform::RegistryFilePath(), (folder_ / "qev" / "HKCU.reg").string());
    ASSERT_EQ(Write(L"SOFTWARE\\T", L"a", L"1"), RegResult::Found);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "qev" / "HKCU.reg"));
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    platform::UseRegistryFile("");
    EXPECT_EQ(platform::RegistryFilePath().rfind("/.config/qev/HKCU.reg"),
              platform::RegistryFilePath().size() - std::string("/.config/qev/HKCU.reg").size());
    if (saved) setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    platform::UseRegistryFile(file_);
}

// Two processes writing at once: the lock makes each one re-read the other's values before it
// replaces the file, so none is lost.
TEST_F(RegistryFile, ConcurrentWritersLoseNoValue) {
    constexpr int kWriters = 3;
    constexpr int kValues = 15;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int v = 0; v < kValues; ++v)
                ok = ok && Write(L"SOFTWARE\\T", L"w" + std::to_wstring(w) + L"v" + std::to_wstring(v),
                                 std::to_wstring(v)) == RegResult::Found;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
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
