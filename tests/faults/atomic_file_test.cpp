// The atomic file write: what it replaces, what it refuses, and what it never leaves behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/atomic_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test_support::MakeTempFolder("qev-atomic");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { test_support::RemoveTempFolder(folder_); }

    std::string At(const std::string& name) const { return (folder_ / name).string(); }
    static std::string TextOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Names() const {
        std::string names;
        for (const auto& entry : fs::directory_iterator(folder_)) names += entry.path().filename().string() + " ";
        return names;
    }

    fs::path folder_;
};

TEST_F(AtomicFile, ReplacesTheFileWholeAndKeepsItsPermissions) {
    const std::string file = At("out.txt");
    Put(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(platform::WriteFileAtomically(file, "new", error)) << error;
    EXPECT_EQ(TextOf(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), "out.txt ");

    platform::AtomicWriteOptions own;
    own.newFileMode = 0600;
    ASSERT_TRUE(platform::WriteFileAtomically(At("fresh.txt"), "x", own, error)) << error;
    ASSERT_EQ(stat(At("fresh.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A symlinked file stays a symlink, also one whose target does not exist yet.
TEST_F(AtomicFile, WritesThroughSymlinks) {
    fs::create_directory(folder_ / "real");
    Put(At("real/target.txt"), "old");
    fs::create_symlink("real/target.txt", folder_ / "link.txt");
    fs::create_symlink(folder_ / "real" / "later.txt", folder_ / "dangling.txt");
    std::string error;
    ASSERT_TRUE(platform::WriteFileAtomically(At("link.txt"), "new", error)) << error;
    ASSERT_TRUE(platform::WriteFileAtomically(At("dangling.txt"), "made", error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.txt"));
    EXPECT_EQ(TextOf(At("real/target.txt")), "new");
    EXPECT_EQ(TextOf(At("real/later.txt")), "made");
    EXPECT_EQ(platform::ResolvePath(At("link.txt")), platform::ResolvePath(At("real/target.txt")));
    EXPECT_EQ(platform::ResolvePath(At("real/../dangling.txt")), platform::ResolvePath(At("real")) + "/later.txt");
}

TEST_F(AtomicFile, RefusalsLeaveNothingBehind) {
    struct Row {
        const char* name;
        std::string path;
        const char* says;
    };
    fs::create_directory(folder_ / "sub");
    const Row rows[] = {
        {"a folder", At("sub"), "is a folder"},
        {"a missing folder", At("missing/out.txt"), "cannot be written"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(platform::WriteFileAtomically(row.path, "x", error));
        EXPECT_NE(error.find(row.path), std::string::npos) << error;
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
        EXPECT_EQ(Names(), "sub ");
    }
}

// Run as another user when the test runs as root, since root may write anything.
TEST_F(AtomicFile, AFileThatMayNotBeWrittenIsRefused) {
    const std::string file = At("locked.txt");
    Put(file, "mine");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string error;
        const bool written = platform::WriteFileAtomically(file, "theirs", error);
        _exit(!written && error.find(file + ": may not be written") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(TextOf(file), "mine");
    EXPECT_EQ(Names(), "locked.txt ");
}

TEST_F(AtomicFile, OnlyTemporariesOfDeadWritersAreRemoved) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    struct Row {
        std::string name;
        bool removed;
    };
    const Row rows[] = {
        {"HKCU.reg.tmp-" + dead + "-a1B2c3", true},
        {"HKCU.reg.damaged-2.tmp-" + dead + "-a1B2c3", true},
        {"HKCU.reg.tmp-" + alive + "-a1B2c3", false},
        {"HKCU.reg.tmp-" + dead + "-short", false},
        {"HKCU.regx.tmp-" + dead + "-a1B2c3", false},
        {"other.reg.tmp-" + dead + "-a1B2c3", false},
        {"HKCU.reg.tmp-notes", false},
    };
    for (const Row& row : rows) Put(At(row.name), "x");
    platform::RemoveStaleTemporaries(At("HKCU.reg"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(At(row.name)), !row.removed);
    }
}

}  // namespace
