// The atomic file write: what it replaces, what it refuses, and what it never leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/atomic_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Exercises the atomic file write, path resolution and the removal of stale temporaries on real
// files, with a new temporary folder for each test. The fixture builds paths in that folder,
// plants and reads files, and lists the names left there, which is how a forgotten temporary shows
// up. Tests that give up root or lower a resource limit do it in a forked child, because the test
// process could not undo it; the child reports through its exit code and the parent then inspects
// the folder.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test_support::MakeTempFolder("qev-atomic");
        // A fatal failure here skips the test body. With an empty folder_, At would return a bare
        // relative name and the test would write into the working directory.
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { test_support::RemoveTempFolder(folder_); }

    std::string At(const std::string& name) const { return (folder_ / name).string(); }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    static std::string TextOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the caller goes on. An existing file is truncated but keeps its mode.
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Lists the top level only, with a space after each name. The iteration order is unspecified,
    // so compare the whole string only where at most one entry is expected, and search it
    // otherwise.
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

    // fresh.txt does not exist yet, so there are no permissions to keep and the mode has to come
    // from newFileMode.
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
    // This link's target is relative and counts from the link's own folder, not from the working
    // directory; the next link's target is absolute.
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
    // The expected path starts from the resolved folder, so the comparison holds even if the
    // temporary folder itself is reached through a symlink.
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
    // Replacing a file by rename needs write permission on the folder, not on the file. With the
    // folder open to everyone, the refusal has to come from the file's own mode 0444.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once setuid has given up root, setgid would no longer be
        // permitted. Exit code 2 tells a failed setup from a failed check, which gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string error;
        const bool written = platform::WriteFileAtomically(file, "theirs", error);
        // _exit ends the child without running the exit handlers and stream flushes it inherited
        // from the test process.
        _exit(!written && error.find(file + ": may not be written") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The status printed is the raw wait status, so on Linux exit code 1 appears as 256 and 2 as
    // 512.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(TextOf(file), "mine");
    EXPECT_EQ(Names(), "locked.txt ");
}

// A FIFO, a device or a socket at the path would be replaced by a regular file by the rename.
TEST_F(AtomicFile, WhatIsNotARegularFileIsLeftAsItIs) {
    struct Row {
        const char* name;
        std::string path;
        // These checks follow symlinks, so the row for the link looks at the pipe behind it and
        // would also fail if the link had become a regular file.
        bool (*still)(const fs::path&);
    };
    // Nobody reads from this FIFO, so a plain blocking open for writing would hang the test
    // instead of failing.
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
    std::vector<Row> rows = {{"a FIFO", At("pipe"), [](const fs::path& p) { return fs::is_fifo(p); }}};
    // Only root may make a device node; the check is the same for every kind.
    if (mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        rows.push_back({"a character device", At("null"), [](const fs::path& p) { return fs::is_character_file(p); }});
    fs::create_symlink(At("pipe"), folder_ / "link");
    rows.push_back({"a symlink to a FIFO", At("link"), [](const fs::path& p) { return fs::is_fifo(p); }});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(platform::WriteFileAtomically(row.path, "x", error));
        // For the symlink, the message has to name the path the caller gave, not the pipe it leads
        // to.
        EXPECT_NE(error.find(row.path + ": is "), std::string::npos) << error;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_TRUE(row.still(row.path));
        EXPECT_EQ(Names().find(".tmp-"), std::string::npos) << Names();
    }
}

// A write past the file size limit fails with its cause in the message, also when the content
// writer only sees its stream fail, and the temporary goes.
TEST_F(AtomicFile, AWriteThatFailsSaysWhy) {
    const std::string file = At("big.json");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills the process; when it is ignored, the write past the limit fails
        // with EFBIG, the cause expected in the message.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        std::string error;
        const bool written = platform::WriteFileAtomically(
            file,
            [](std::ostream& out, std::string& why) {
                out << std::string(1 << 20, 'x');
                // The flush pushes buffered bytes out, so that a failure is known before good() is
                // read. The text is 1048576 bytes against a limit of 1024.
                out.flush();
                why = "the drawing cannot be written: the output failed";
                return out.good();
            },
            error);
        std::cout << error << "\n";
        _exit(!written && error.find("the output failed (File too large)") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Names(), "");
}

TEST_F(AtomicFile, AContentWriterThatThrowsLeavesNothingBehind) {
    std::string error;
    EXPECT_FALSE(platform::WriteFileAtomically(
        At("out.json"),
        [](std::ostream& out, std::string&) -> bool {
            // Some content goes out before the exception, so the failure comes in the middle of a
            // write.
            out << "half";
            throw std::runtime_error("out of memory");
        },
        error));
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
    EXPECT_EQ(Names(), "");
}

// Only the writer's own pattern, only unlocked files, and a live pid's only once it is old: the
// pid may be another machine's (its writer alive, holding the lock) or reused (its writer dead).
TEST_F(AtomicFile, OnlyTemporariesOfDeadWritersAreRemoved) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    // Until it is reaped, the ended child remains a zombie and its pid still counts as existing.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    enum Held { kFree, kLocked };
    struct Row {
        std::string name;
        Held held;
        bool old;
        bool removed;
    };
    // The rows with malformed or foreign names are unlocked, old and mostly carry the dead pid, so
    // only the name can save them. For example, "short" has five characters where "a1B2c3" has
    // six, and "a1B2c." ends in a dot.
    const Row rows[] = {
        {"HKCU.reg.tmp-" + dead + "-a1B2c3", kFree, false, true},
        {"HKCU.reg.damaged-2.tmp-" + dead + "-a1B2c3", kFree, false, true},
        {"HKCU.reg.tmp-" + alive + "-a1B2c3", kFree, false, false},
        {"HKCU.reg.tmp-" + alive + "-b1B2c3", kFree, true, true},      // a reused pid
        {"HKCU.reg.tmp-" + dead + "-c1B2c3", kLocked, false, false},   // a writer on another machine
        {"HKCU.reg.tmp-" + dead + "-d1B2c3", kLocked, true, false},
        {"HKCU.reg.tmp-" + dead + "-short", kFree, true, false},
        {"HKCU.reg.tmp-" + dead + "-a1B2c.", kFree, true, false},
        {"HKCU.regx.tmp-" + dead + "-a1B2c3", kFree, true, false},
        {"other.reg.tmp-" + dead + "-a1B2c3", kFree, true, false},
        {"HKCU.reg.tmp-notes", kFree, true, false},
        {"HKCU.reg.tmp-backup", kFree, true, false},
    };
    std::vector<int> locks;
    for (const Row& row : rows) {
        Put(At(row.name), "x");
        // The time is set after Put, since writing the file would set its modification time to now
        // again.
        if (row.old) {
            const timespec hourAgo{std::time(nullptr) - 3600, 0};
            const timespec times[2] = {hourAgo, hourAgo};
            ASSERT_EQ(utimensat(AT_FDCWD, At(row.name).c_str(), times, 0), 0);
        }
        if (row.held == kLocked) {
            locks.push_back(open(At(row.name).c_str(), O_RDONLY | O_CLOEXEC));
            // flock belongs to the open file description, so this lock conflicts with one tried
            // through another open, even within this same process. The descriptor must stay open
            // until the cleanup has run.
            ASSERT_EQ(flock(locks.back(), LOCK_EX), 0);
        }
    }
    platform::RemoveStaleTemporaries(At("HKCU.reg"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(At(row.name)), !row.removed);
    }
    for (int fd : locks) close(fd);
}

}  // namespace
