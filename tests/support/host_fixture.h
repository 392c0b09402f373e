// A fixture for suites that drive the host stand-in: a fresh host and the transcript collected.
#pragma once

#include "platform/qevlib/host_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHostAndTranscript(); }
    void TearDown() override {
        qev::SetTranscriptSink({});
        qev::ResetHost();
    }

    // An empty drawing and transcript, the transcript collected from here on.
    void ResetHostAndTranscript() {
        qev::ResetHost();
        events.clear();
        qev::SetTranscriptSink([this](const qev::TranscriptEvent& event) { events.push_back(event); });
    }

    // The texts of the transcript events of one kind, in order.
    std::vector<std::string> Texts(const std::string& kind) const {
        std::vector<std::string> texts;
        for (const qev::TranscriptEvent& event : events) {
            if (event.kind == kind) texts.push_back(event.text);
        }
        return texts;
    }
    std::vector<std::string> MessageBoxes() const { return Texts("messageBox"); }

    std::vector<qev::TranscriptEvent> events;
};

}  // namespace test_support
