// Shared test scaffolding: the transcript collected, the action queue empty, a fresh registry file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs/session.h"
#include "platform/qevlib/host_control.h"
#include "platform/registry/registry_file.h"
#include "platform/system/system.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearDialogActions();
        qev::SetTranscriptSink([this](const qev::TranscriptEvent& e) { events_.push_back(e); });
        std::string pattern = (std::filesystem::temp_directory_path() / "qev-ui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        platform::UseRegistryFile((folder_ / "HKCU.reg").string());
    }
    void TearDown() override {
        qev::SetTranscriptSink({});
        ClearDialogActions();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static DialogAction Click(int id) { return {"click", id, ""}; }
    static DialogAction DoubleClick(int id) { return {"dblclick", id, ""}; }
    static DialogAction Text(int id, const std::string& text) { return {"text", id, text}; }
    static DialogAction Key(const std::string& key) { return {"key", 0, key}; }
    static DialogAction Screenshot(const std::string& file) { return {"screenshot", 0, file}; }

    // "kind value" of every dialog event, or "kind text" of the others.
    std::vector<std::string> EventLines() const {
        std::vector<std::string> lines;
        for (const qev::TranscriptEvent& e : events_) {
            if (e.kind == "dialogOpened" || e.kind == "dialogClosed") lines.push_back(e.kind + " " + std::to_string(e.value));
            else lines.push_back(e.kind + " " + e.text);
        }
        return lines;
    }

    std::vector<qev::TranscriptEvent> events_;
    std::filesystem::path folder_;
};
