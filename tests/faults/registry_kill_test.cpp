// Registry saves killed at random moments and raced by concurrent savers: never torn, nothing lost,
// no lock or temporary file left standing.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::RegResult;
namespace regtext = platform::regtext;

const char kKey[] = "SOFTWARE\\Dunavex\\QEV\\Faults";

class RegistrySavers : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test_support::MakeTempFolder("qev-faults");
        ASSERT_FALSE(folder_.empty());
        file_ = (folder_ / "HKCU.reg").string();
        platform::UseRegistryFile(file_);
    }
    void TearDown() override {
        platform::UseRegistryFile("");
        test_support::RemoveTempFolder(folder_);
    }

    // Starts the saver with args; its stdout comes back through out.
    pid_t Spawn(const std::vector<std::string>& args, int& out) const {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return -1;
        std::vector<char*> argv{const_cast<char*>(REGISTRY_SAVER), const_cast<char*>(file_.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execv(REGISTRY_SAVER, argv.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        out = pipeEnds[0];
        return pid;
    }

    // The file as a strict reader sees it: a .reg file with no damaged line.
    testing::AssertionResult ReadDocument(regtext::Document& doc) const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        regtext::ParseError error;
        if (!regtext::ParseRegText(text.str(), doc, error))
            return testing::AssertionFailure() << "line " << error.line << ": " << error.what << "\n" << text.str();
        if (!doc.damaged.empty())
            return testing::AssertionFailure() << "damaged line " << doc.damaged[0].line << ": "
                                               << doc.damaged[0].what << "\n" << text.str();
        return testing::AssertionSuccess();
    }

    std::string ValueOf(const regtext::Document& doc, const std::string& name) const {
        const regtext::Entry* entry = regtext::FindValue(doc, kKey, name);
        return entry ? entry->text : "(absent)";
    }

    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        }
        return found;
    }

    // A lock a dead writer held must be free at once.
    bool LockIsFree() const {
        const int fd = open((file_ + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }

    std::filesystem::path folder_;
    std::string file_;
};

RegResult SaveProbe(int round) {
    platform::UserKey key;
    const RegResult created = platform::CreateUserKey(L"SOFTWARE\\Dunavex\\QEV\\Faults", key);
    if (created != RegResult::Found) return created;
    return platform::WriteTextValue(key, L"probe", std::to_wstring(round));
}

// A saver writes all values of a batch in one save; killed at any moment, the file holds the
// batch before or the batch after, whole, and the next save clears what the dead one left.
TEST_F(RegistrySavers, KilledSavesLeaveTheOldOrTheNewBatchWhole) {
    constexpr int kValues = 12;
    constexpr int kKills = 300;
    constexpr int kMaxDelayMicroseconds = 4000;  // a few saves' worth, so kills land in every phase
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "random seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kMaxDelayMicroseconds);

    long last = 0;
    int leftovers = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(testing::Message() << "kill " << kill);
        int out = -1;
        const pid_t pid = Spawn({"loop", std::to_string(kValues)}, out);
        ASSERT_GT(pid, 0);
        char saved = 0;
        const bool started = read(out, &saved, 1) == 1;  // the first save is done
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(out);
        ASSERT_TRUE(started) << "the saver ended before its first save, status " << status;

        ASSERT_TRUE(LockIsFree());
        regtext::Document doc;
        ASSERT_TRUE(ReadDocument(doc));
        const std::string batch = ValueOf(doc, "v0");
        for (int v = 1; v < kValues; ++v) ASSERT_EQ(ValueOf(doc, "v" + std::to_string(v)), batch) << "a torn batch";
        const long k = std::stol(batch);
        // The saver said its first save was done before it was killed, so that one must be there.
        ASSERT_GT(k, last) << "a finished save was lost";
        last = k;

        if (!Temporaries().empty()) {
            ++leftovers;
            ASSERT_EQ(SaveProbe(kill), RegResult::Found) << platform::RegistryLastError();
            EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << "a dead saver's temporary file stayed";
        }
    }
    std::cout << "[ faults   ] " << kKills << " kills, " << leftovers << " of them during a save (a temporary "
              << "file left), batch " << last << " last\n";
}

// Eight processes save values of their own at once; the lock makes each re-read the others'.
TEST_F(RegistrySavers, ConcurrentSaversLoseNoValue) {
    constexpr int kSavers = 8;
    constexpr int kRounds = 25;
    std::vector<pid_t> savers;
    std::vector<int> outs;
    for (int s = 0; s < kSavers; ++s) {
        int out = -1;
        const pid_t pid = Spawn({"own", "p" + std::to_string(s), std::to_string(kRounds)}, out);
        ASSERT_GT(pid, 0);
        savers.push_back(pid);
        outs.push_back(out);
    }
    for (std::size_t s = 0; s < savers.size(); ++s) {
        int status = 0;
        ASSERT_EQ(waitpid(savers[s], &status, 0), savers[s]);
        close(outs[s]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saver " << s << " status " << status;
    }
    regtext::Document doc;
    ASSERT_TRUE(ReadDocument(doc));
    for (int s = 0; s < kSavers; ++s) {
        SCOPED_TRACE(testing::Message() << "saver " << s);
        const std::string name = "p" + std::to_string(s);
        EXPECT_EQ(ValueOf(doc, name), std::to_string(kRounds));
        EXPECT_EQ(ValueOf(doc, name + ".twin"), std::to_string(kRounds));
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

}  // namespace
