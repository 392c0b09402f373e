// The session file (JSON "qev-session", version 1): the drawing to load and the actions to play.
#pragma once

#include "platform/qevlib/host_control.h"

#include <string>
#include <vector>

namespace qevhost {

// One user action inside a modal dialog. kind: click, dblclick, text, key, screenshot.
// id: the control (click, dblclick, text); text: the value (text), enter|escape|space (key) or
// the picture's file name (screenshot).
struct SessionDialogAction {
    std::string kind;
    int id = 0;
    std::string text;
};

enum class ActionKind { Command, Pick, Event };

struct SessionAction {
    ActionKind kind = ActionKind::Event;
    std::string command;                        // Command: the plug-in's name
    qev::PickSpec pick;                         // Pick
    int event = 0;                              // Event: the code (confirm key: 7)
    bool confirmKey = false;                    // Event given as "key": "confirm"
    std::vector<SessionDialogAction> dialog;    // queued before the action is played
};

struct Session {
    std::string drawingPath;                    // resolved against the session file's folder
    std::vector<SessionAction> actions;
};

constexpr int kConfirmEvent = 7;

// On malformed input returns false and sets error to one message naming fileName, the JSON
// path and what was expected. sessionFolder is where a relative drawing path starts.
bool ParseSession(const std::string& text, const std::string& fileName,
                  const std::string& sessionFolder, Session& session, std::string& error);
bool ReadSessionFile(const std::string& path, Session& session, std::string& error);

// A readable line for the action, such as "pick segments 20 30" or "key confirm".
std::string DescribeAction(const SessionAction& action);

}  // namespace qevhost
