// A fresh registry file in its own temporary folder for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry_file.h"
#include "tests/support/temp_folder.h"

// Points the registry layer at a path inside a folder of the test's own; set-up creates no file
// there, so a test starts from an absent store. PutFile and FileText go round that layer and use
// binary mode, so tests can plant damaged text and compare exact bytes.
class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test_support::MakeTempFolder("qev-reg");
        ASSERT_FALSE(folder_.empty());
        file_ = (folder_ / "HKCU.reg").string();
        platform::UseRegistryFile(file_);
    }
    void TearDown() override { test_support::RemoveTempFolder(folder_); }

    std::string FileText() const { return TextOf(file_); }
    static std::string TextOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void PutFile(const std::string& text) const {
        std::ofstream out(file_, std::ios::binary);
        out << text;
    }
    // Names of everything in the folder but the registry file and its lock file.
    std::string StrayFiles() const {
        // A blank follows every name, so one stray file gives "HKCU.reg.damaged-1 " and none gives
        // an empty string.
        std::string stray;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name != "HKCU.reg" && name != "HKCU.reg.lock") stray += name + " ";
        }
        return stray;
    }

    std::filesystem::path folder_;
    std::string file_;
};
