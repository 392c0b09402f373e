// Shared test scaffolding: the transcript collected, the action queue empty, a fresh registry file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs/session.h"
#include "platform/qevlib/host_control.h"
#include "platform/registry/registry_file.h"
#include "platform/system/system.h"
#include "tests/support/temp_folder.h"

// Gives each dialog test a clean start by resetting process-wide state: the action queue, the
// transcript sink and the registry file, which is placed in a new temporary folder. Tests queue
// actions built by the static helpers, run a dialog, and can then read the events gathered in
// events_.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearDialogActions();
        qev::SetTranscriptSink([this](const qev::TranscriptEvent& e) { events_.push_back(e); });
        folder_ = test_support::MakeTempFolder("qev-ui");
        // A fatal failure here leaves SetUp before the registry file is chosen; GoogleTest then
        // skips the test body but still runs TearDown.
        ASSERT_FALSE(folder_.empty());
        platform::UseRegistryFile((folder_ / "HKCU.reg").string());
    }
    void TearDown() override {
        // The sink's lambda captures this, so it must be removed before the fixture is destroyed.
        qev::SetTranscriptSink({});
        // Drops actions that a test stopping early may have left queued.
        ClearDialogActions();
        test_support::RemoveTempFolder(folder_);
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
