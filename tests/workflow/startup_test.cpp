// Module entry and command start: registration, the base folder, the master and settings loads.
#include "morvel/host/base_folder.h"
#include "platform/system/system.h"
#include "workflow_fixture.h"

#include <cstdlib>
#include <filesystem>

// Runs module entry and command start against the host fixture and checks the registration, the
// base folder, the message boxes and the transcript. Each test calls Startup first, and the two
// command tests then overwrite the row counts and base folder it leaves, so the order matters.
extern "C" int Startup(void* a1, void* a2, void* a3, void* a4);

namespace morvel::test {
namespace {

// Settings go to a registry file of this run, never to the user's own.
class ConfigHome : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = MakeTempFolder("morvel-workflow-config");
        ASSERT_FALSE(dir_.empty());
        // The final 1 replaces a value already set in the caller's environment.
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path dir_;
};
::testing::Environment* const kConfigHome = ::testing::AddGlobalTestEnvironment(new ConfigHome);

using Startup_ = WorkflowTest;

TEST_F(Startup_, RegistersAndKeepsTheBaseFolder) {
    // Emptied first, so a filled value afterwards can only come from Startup.
    HostBaseFolder.clear();
    EXPECT_EQ(Startup(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(qev::IsRegistered());
    EXPECT_FALSE(HostBaseFolder.empty());
    EXPECT_EQ(HostBaseFolder, BaseFolderOf(platform::ExecutablePath(), platform::PathSeparator()));
}

TEST_F(Startup_, CommandStartWithLoadedMastersOpensTheHolePick) {
    ASSERT_EQ(Startup(nullptr, nullptr, nullptr, nullptr), 0);
    TapRowCount = 1;
    BoltRowCount = 1;
    HostBaseFolder = L"/nonexistent-morvel-base";   // reading the workbook would fail
    EXPECT_EQ(qev::StartCommand(), 0);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(Texts("cursor"), std::vector<std::string>{"HOLE"});
    EXPECT_EQ(TapRowCount, 1);
}

TEST_F(Startup_, CommandDoesNotStartWithoutMasterData) {
    ASSERT_EQ(Startup(nullptr, nullptr, nullptr, nullptr), 0);
    // ResetAll leaves these counts alone, so a 1 from another test could survive.
    TapRowCount = 0;
    BoltRowCount = 0;
    HostBaseFolder = L"/nonexistent-morvel-base";
    // The result is 0 here too; only the message and the empty transcript show the refusal.
    EXPECT_EQ(qev::StartCommand(), 0);
    ASSERT_FALSE(MessageBoxes().empty());
    EXPECT_EQ(MessageBoxes().back(), "Morvel.xls 파일에 문제가 있습니다.");
    EXPECT_TRUE(Texts("cursor").empty());
    EXPECT_TRUE(Texts("prompt").empty());
}

}  // namespace
}  // namespace morvel::test
