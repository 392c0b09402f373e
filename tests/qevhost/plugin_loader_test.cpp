// Loading the plug-in: found only where asked, Startup called with the host's arguments.
#include "qevhost/plugin_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Loads small test plug-ins through LoadPlugin and checks the result: Startup's return value on
// success, or an error text that names the cause. The folder and file names come from macros set
// by the build, and this helper casts away const because the tag is passed as a plain void
// pointer.
void* HostTag() { return const_cast<char*>(qevhost::kHostTag); }

TEST(PluginLoader, CallsStartupWithNullsAndTheHostTag) {
    qevhost::PluginLoad load = qevhost::LoadPlugin(QEVHOST_TEST_PLUGIN_DIR, QEVHOST_TEST_PLUGIN, HostTag());
    ASSERT_TRUE(load.loaded) << load.error;
    EXPECT_EQ(load.startupResult, 17);
}

TEST(PluginLoader, RefusesWithAMessageNamingWhatIsMissing) {
    struct Row { const char* name; std::string folder; std::string file; std::string mention; };
    // The last row splits the plug-in folder's own path, so /a/b is asked for as file b in folder
    // /a: the path exists but is a directory.
    const Row rows[] = {
        {"missing library", QEVHOST_TEST_PLUGIN_DIR, "libNoSuchPlugin.so", "libNoSuchPlugin.so"},
        {"missing Startup", QEVHOST_TEST_PLUGIN_DIR, QEVHOST_TEST_PLUGIN_NOSTARTUP, "Startup"},
        {"unknown folder", "", "libMorvel.so", "folder"},
        {"a folder, not a library", std::filesystem::path(QEVHOST_TEST_PLUGIN_DIR).parent_path().string(),
         std::filesystem::path(QEVHOST_TEST_PLUGIN_DIR).filename().string(), "not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qevhost::PluginLoad load = qevhost::LoadPlugin(row.folder, row.file, HostTag());
        EXPECT_FALSE(load.loaded);
        EXPECT_NE(load.error.find(row.mention), std::string::npos) << load.error;
    }
}

// A relative file name must not be resolved against the current folder or PATH.
TEST(PluginLoader, LooksOnlyInTheGivenFolder) {
    std::filesystem::path previous = std::filesystem::current_path();
    // Makes the plug-in reachable by its bare name, so a lookup that fell back to the current
    // folder would succeed and fail the test.
    std::filesystem::current_path(QEVHOST_TEST_PLUGIN_DIR);
    qevhost::PluginLoad load = qevhost::LoadPlugin("/nonexistent-folder", QEVHOST_TEST_PLUGIN, HostTag());
    // The current folder belongs to the whole process, so it is put back before anything else
    // runs.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(load.loaded);
}

TEST(PluginLoader, ExecutableFolderIsWhereThisTestRuns) {
    // Expects the test program to be built under the name qevhost_tests.
    std::filesystem::path folder = qevhost::ExecutableFolder();
    EXPECT_TRUE(std::filesystem::exists(folder / "qevhost_tests")) << folder;
}

}  // namespace
