// The session file (JSON "qev-session", version 1): the drawing to load and the actions to play.
#include "qevhost/session_file.h"

#include "qevhost/json_io.h"

#include <filesystem>
#include <sstream>

namespace qevhost {

namespace {

// Reads one entry of "dialog", an object whose single key is the kind, such as {"text": [1001,
// "25"]}, which gives id 1001 and text "25". The code after each Refuse relies on that call not
// returning: v.begin() below needs an object with a member.
SessionDialogAction ReadDialogAction(const Json& v, const Place& place) {
    if (!v.is_object() || v.size() != 1)
        Refuse(place, "an object with one of \"click\", \"dblclick\", \"text\", \"key\", \"screenshot\"");
    const std::string& kind = v.begin().key();
    const Json& value = v.begin().value();
    Place p = place.Field(kind.c_str());
    SessionDialogAction a;
    a.kind = kind;
    if (kind == "click" || kind == "dblclick") {
        a.id = ReadInt(value, p);
    } else if (kind == "text") {
        if (!value.is_array() || value.size() != 2) Refuse(p, "[control id, \"text\"]");
        a.id = ReadInt(value[0], p.Item(0));
        a.text = ReadString(value[1], p.Item(1));
    } else if (kind == "key") {
        // A value that is no string becomes "", which fails the list of names below, so a wrong
        // type and an unknown key name get the same message.
        a.text = value.is_string() ? value.get<std::string>() : "";
        if (a.text != "enter" && a.text != "escape" && a.text != "space")
            Refuse(p, "\"enter\", \"escape\" or \"space\"");
    } else if (kind == "screenshot") {
        a.text = ReadString(value, p);
        // The picture needs a name, so an empty one is refused here; the text typed by a "text"
        // action gets no such check in this function.
        if (a.text.empty()) Refuse(p, "a file name for the picture");
    } else {
        Refuse(p, "one of \"click\", \"dblclick\", \"text\", \"key\", \"screenshot\"");
    }
    return a;
}

// Turns the "pick" value into a PickSpec. The string form has one legal value, "all"; the object
// form may combine segments, elements and window. An object with none of them is accepted as an
// empty pick, which DescribeAction shows as "pick nothing".
qev::PickSpec ReadPick(const Json& v, const Place& path) {
    qev::PickSpec pick;
    if (v.is_string()) {
        if (v.get<std::string>() != "all") Refuse(path, "\"all\" or an object with segments, elements or window");
        pick.all = true;
        return pick;
    }
    if (!v.is_object()) Refuse(path, "\"all\" or an object with segments, elements or window");
    ObjectReader r(v, path);
    if (const Json* x = r.Optional("segments")) pick.segments = ReadIntArray(*x, r.PathOf("segments"));
    if (const Json* x = r.Optional("elements")) pick.elements = ReadIntArray(*x, r.PathOf("elements"));
    if (const Json* x = r.Optional("window")) pick.window = ReadBox(*x, r.PathOf("window"));
    // Finish comes after all the known fields have been asked for, here as in ReadAction and
    // ReadSession; a new field has to be read above it.
    r.Finish();
    return pick;
}

// Reads one step of the session. The kinds are counted before a field is read, so {"dialog": []}
// alone (count 0) and {"command": "x", "event": 3} (count 2) are both refused, and the chain of
// branches below can take its last case for "event" without asking.
SessionAction ReadAction(const Json& v, const Place& path) {
    ObjectReader r(v, path);
    static const char* const kKinds[] = {"command", "pick", "key", "event"};
    int present = 0;
    for (const char* kind : kKinds) present += r.Has(kind) ? 1 : 0;
    if (present != 1) Refuse(path, "exactly one of \"command\", \"pick\", \"key\", \"event\"");

    SessionAction a;
    if (const Json* x = r.Optional("command")) {
        a.kind = ActionKind::Command;
        a.command = ReadString(*x, r.PathOf("command"));
        if (a.command.empty()) Refuse(r.PathOf("command"), "the name of a command");
    } else if (const Json* p = r.Optional("pick")) {
        a.kind = ActionKind::Pick;
        a.pick = ReadPick(*p, r.PathOf("pick"));
    } else if (const Json* k = r.Optional("key")) {
        if (!k->is_string() || k->get<std::string>() != "confirm") Refuse(r.PathOf("key"), "\"confirm\"");
        // The confirm key is stored as an ordinary event with code 7. confirmKey only records how
        // it was written: "key": "confirm" is described as "key confirm", while "event": 7 leaves
        // the flag false and is described as "event 7".
        a.kind = ActionKind::Event;
        a.event = kConfirmEvent;
        a.confirmKey = true;
    } else {
        a.kind = ActionKind::Event;
        a.event = ReadInt(r.Required("event"), r.PathOf("event"));
    }
    if (const Json* d = r.Optional("dialog")) {
        Place p = r.PathOf("dialog");
        // ReadArray stands in the loop condition, so the type is checked even when the loop body
        // never runs. The entries keep their order in the file, and p.Item(i) gives each one its
        // own place for messages.
        for (std::size_t i = 0; i < ReadArray(*d, p).size(); ++i) a.dialog.push_back(ReadDialogAction((*d)[i], p.Item(i)));
    }
    r.Finish();
    return a;
}

// Checks format and version before the rest, so that a file of another sort is refused for what it
// is and not for a missing field. An error in any action ends the reading; no shortened session is
// returned.
Session ReadSession(const Json& doc, const std::string& sessionFolder) {
    ObjectReader r(doc, Place());
    const Json& format = r.Required("format");
    if (!format.is_string() || format.get<std::string>() != "qev-session")
        Refuse(r.PathOf("format"), "\"qev-session\"");
    const Json& version = r.Required("version");
    // The number must be an integer in the JSON as well: 1.0 and "1" are refused like 2.
    if (!version.is_number_integer() || version.get<long long>() != 1) Refuse(r.PathOf("version"), "version 1");

    Session s;
    std::string drawing = ReadString(r.Required("drawing"), r.PathOf("drawing"));
    if (drawing.empty()) Refuse(r.PathOf("drawing"), "the path of a drawing file");
    std::filesystem::path drawingPath = Utf8Path(drawing);
    // A relative drawing path starts at the session's folder: "../plans/a.dat" in "/work/jobs"
    // becomes "/work/jobs/../plans/a.dat" and then "/work/plans/a.dat". With an empty
    // sessionFolder it stays relative. The normalising works on the text alone, so the drawing
    // need not exist yet and links are not followed.
    if (drawingPath.is_relative() && !sessionFolder.empty())
        drawingPath = Utf8Path(sessionFolder) / drawingPath;
    s.drawingPath = Utf8Text(drawingPath.lexically_normal());

    const Json& actions = r.Required("actions");
    Place p = r.PathOf("actions");
    for (std::size_t i = 0; i < ReadArray(actions, p).size(); ++i) s.actions.push_back(ReadAction(actions[i], p.Item(i)));
    r.Finish();
    return s;
}

}  // namespace

bool ParseSession(const std::string& text, const std::string& fileName,
                  const std::string& sessionFolder, Session& session, std::string& error) {
    // The session is assigned from a finished ReadSession result, so a document refused halfway
    // leaves the caller's session as it was.
    return ReadJsonDocument(text, fileName, error,
                            [&](const Json& doc) { session = ReadSession(doc, sessionFolder); });
}

bool ReadSessionFile(const std::string& path, Session& session, std::string& error) {
    std::string text;
    if (!ReadTextFile(path, text, error)) return false;
    // For "jobs/run.json" the folder is "jobs"; for a bare "run.json" it is empty, and ReadSession
    // then leaves a relative drawing path as it stands.
    std::string folder = Utf8Text(Utf8Path(path).parent_path());
    return ParseSession(text, path, folder, session, error);
}

// The parts of a pick are added one after the other, so a combined pick reads "pick segments 20 30
// elements 4". Queued dialog actions appear only as a number at the end, for example "command x (2
// dialog actions)".
std::string DescribeAction(const SessionAction& action) {
    std::ostringstream out;
    switch (action.kind) {
    case ActionKind::Command:
        out << "command " << action.command;
        break;
    case ActionKind::Pick: {
        const qev::PickSpec& p = action.pick;
        out << "pick";
        if (p.all) out << " all";
        if (!p.segments.empty()) {
            out << " segments";
            for (int id : p.segments) out << ' ' << id;
        }
        if (!p.elements.empty()) {
            out << " elements";
            for (int id : p.elements) out << ' ' << id;
        }
        if (p.window)
            out << " window " << p.window->x0 << ',' << p.window->y0 << ',' << p.window->x1 << ','
                << p.window->y1;
        if (!p.all && p.segments.empty() && p.elements.empty() && !p.window) out << " nothing";
        break;
    }
    case ActionKind::Event:
        if (action.confirmKey) out << "key confirm";
        else out << "event " << action.event;
        break;
    }
    if (!action.dialog.empty()) out << " (" << action.dialog.size() << " dialog actions)";
    return out.str();
}

}  // namespace qevhost
