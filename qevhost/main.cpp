// qevhost: loads a drawing and the plug-in, plays a session of picks, keys and dialog actions,
// and writes the resulting drawing, its transcript, fastener list, pictures and DXF.
#include "qevhost/cli_values.h"
#include "qevhost/drawing_file.h"
#include "qevhost/fastener_list.h"
#include "qevhost/host_platform.h"
#include "qevhost/joint_report.h"
#include "qevhost/plugin_loader.h"
#include "qevhost/session_file.h"
#include "qevhost/transcript.h"

#include "morvel/host/qevlib.h"
#include "platform/qevlib/host_control.h"

#include "platform/dialogs/session.h"
#include "platform/system/atomic_file.h"
#include "qevhost/render/dxf_writer.h"
#include "qevhost/render/picture.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

constexpr int kBadInput = 1;
constexpr const char* kCommandName = "Morvel";

struct Outputs {
    std::string out, svg, png, dxf, bom, check, transcript;
    std::string view;                   // x0,y0,x1,y1 for the pictures
};

struct Options {
    std::string session;                // run
    std::string drawing;                // generate
    std::string side;                   // generate
    std::string registry;
    std::string spreadsheetProgram;
    Outputs outputs;
};

// Everything checked before anything runs, so that bad input leaves no file behind.
struct Plan {
    qevhost::Session session;
    qev::Drawing drawing;
    std::optional<qev::Box> view;
    std::vector<std::string> handOver;
};

int Refuse(const std::string& message) {
    std::cerr << "qevhost: " << message << "\n";
    return kBadInput;
}

void AddOutputOptions(CLI::App* app, Options& o) {
    app->add_option("--out", o.outputs.out, "Result drawing (JSON)");
    const std::string note = qevhost::PictureNote();
    app->add_option("--svg", o.outputs.svg, "Picture of the result (SVG)" + note);
    app->add_option("--png", o.outputs.png, "Picture of the result (PNG)" + note);
    app->add_option("--view", o.outputs.view, "Window of the pictures: x0,y0,x1,y1");
    app->add_option("--dxf", o.outputs.dxf, "Result drawing (DXF)" + note);
    app->add_option("--bom", o.outputs.bom, "Fastener list (CSV; a name ending in .xml: a spreadsheet)");
    app->add_option("--check", o.outputs.check, "Joint check report (JSON; a name ending in .csv: CSV)");
    app->add_option("--registry", o.registry, "The .reg file holding HKEY_CURRENT_USER");
    app->add_option("--transcript", o.outputs.transcript, "Transcript (JSON lines)");
    app->add_option("--spreadsheet-program", o.spreadsheetProgram,
                    "Program that opens the workbook when it is handed over (no shell)");
}

// The command, then "all" for the holes (the hole filter keeps only hole elements), then the
// side view's window.
qevhost::Session GenerateSession(const std::string& drawingPath, const qev::Box& side) {
    qevhost::Session s;
    s.drawingPath = drawingPath;
    qevhost::SessionAction command;
    command.kind = qevhost::ActionKind::Command;
    command.command = kCommandName;
    qevhost::SessionAction holes;
    holes.kind = qevhost::ActionKind::Pick;
    holes.pick.all = true;
    qevhost::SessionAction plates;
    plates.kind = qevhost::ActionKind::Pick;
    plates.pick.window = side;
    s.actions = {command, holes, plates};
    return s;
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    return ec ? fs::absolute(path).lexically_normal().string() : p.string();
}

// The master workbook the plug-in reads: <base>/qev_ap/Morvel.xls, base the parent of bin/.
std::string MasterWorkbook() {
    const std::string folder = qevhost::ExecutableFolder();
    if (folder.empty()) return "";
    return (fs::path(folder).parent_path() / "qev_ap" / "Morvel.xls").string();
}

// Each output must go to a file of its own in a folder that exists, and never over an input.
// The registry's files and the master workbook count as inputs: an output over them would
// destroy the user's settings or the master data. Dialog screenshots count as outputs too;
// their paths are taken from the current folder.
bool CheckOutputs(const Options& o, const qevhost::Session& session, const std::vector<std::string>& inputs,
                  std::string& error) {
    std::vector<std::pair<std::string, const std::string*>> outputs = {
        {"--out", &o.outputs.out}, {"--svg", &o.outputs.svg}, {"--png", &o.outputs.png},
        {"--dxf", &o.outputs.dxf}, {"--bom", &o.outputs.bom}, {"--check", &o.outputs.check},
        {"--transcript", &o.outputs.transcript}};
    for (std::size_t i = 0; i < session.actions.size(); ++i) {
        const std::vector<qevhost::SessionDialogAction>& dialog = session.actions[i].dialog;
        for (std::size_t k = 0; k < dialog.size(); ++k) {
            if (dialog[k].kind == "screenshot")
                outputs.emplace_back("actions[" + std::to_string(i) + "].dialog[" + std::to_string(k) +
                                     "].screenshot", &dialog[k].text);
        }
    }
    std::map<std::string, std::string> taken;
    for (const std::string& input : inputs) taken[Canonical(input)] = "an input file";
    if (const std::string workbook = MasterWorkbook(); !workbook.empty())
        taken.emplace(Canonical(workbook), "an input file (the master workbook)");
    for (const auto& [option, path] : outputs) {
        if (path->empty()) continue;
        std::error_code ec;
        fs::path p(*path);
        fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        if (!fs::is_directory(folder, ec)) {
            error = option + " " + *path + ": the folder " + folder.string() + " does not exist";
            return false;
        }
        if (fs::is_directory(p, ec)) {
            error = option + " " + *path + ": is a folder, not a file name";
            return false;
        }
        if (const std::string role = qevhost::SettingsFileRole(*path); !role.empty()) {
            error = option + " " + *path + ": the same file as an input file (" + role + ")";
            return false;
        }
        auto [it, fresh] = taken.emplace(Canonical(*path), option);
        if (!fresh) {
            error = option + " " + *path + ": the same file as " + it->second;
            return false;
        }
    }
    return true;
}

bool PrepareRun(const Options& o, bool generate, Plan& plan, std::string& error) {
    std::vector<std::string> inputs;
    if (generate) {
        if (!qevhost::ReadDrawingFile(o.drawing, plan.drawing, error)) return false;
        qev::Box side;
        if (!o.side.empty()) {
            if (!qevhost::ParseBoxOption(o.side, side, error)) {
                error = "--side " + error;
                return false;
            }
        } else if (plan.drawing.views.side) {
            side = *plan.drawing.views.side;
        } else {
            error = o.drawing + " has no side view: give --side x0,y0,x1,y1, or \"views\": { \"side\": "
                    "[x0, y0, x1, y1] } in the drawing (picking every closed outline would take the plan "
                    "view's outlines for plates too)";
            return false;
        }
        plan.session = GenerateSession(o.drawing, side);
        inputs = {o.drawing};
    } else {
        if (!qevhost::ReadSessionFile(o.session, plan.session, error)) return false;
        if (!qevhost::ReadDrawingFile(plan.session.drawingPath, plan.drawing, error)) return false;
        inputs = {o.session, plan.session.drawingPath};
    }
    for (std::size_t i = 0; i < plan.session.actions.size(); ++i) {
        const qevhost::SessionAction& a = plan.session.actions[i];
        if (a.kind == qevhost::ActionKind::Command && a.command != kCommandName) {
            error = o.session + ": actions[" + std::to_string(i) + "].command: expected \"" + kCommandName +
                    "\", the command of the plug-in " + qevhost::kPluginFile + " (not \"" + a.command + "\")";
            return false;
        }
    }
    if (!o.outputs.view.empty()) {
        qev::Box view;
        if (!qevhost::ParseBoxOption(o.outputs.view, view, error)) {
            error = "--view " + error;
            return false;
        }
        plan.view = view;
    }
    if (!o.spreadsheetProgram.empty() &&
        !qevhost::SplitCommandLine(o.spreadsheetProgram, plan.handOver, error)) {
        error = "--spreadsheet-program: " + error;
        return false;
    }
    return CheckOutputs(o, plan.session, inputs, error);
}

// A pick naming a segment or element the drawing does not hold is a mistake in the session.
bool CheckPickIds(const qev::PickSpec& pick, std::size_t index, std::string& error) {
    for (int id : pick.segments) {
        if (QevSgmGetInstance(id) == nullptr) {
            error = "actions[" + std::to_string(index) + "]: the drawing has no segment " + std::to_string(id);
            return false;
        }
    }
    for (int id : pick.elements) {
        if (QevElmGetSegment(id) < 0) {
            error = "actions[" + std::to_string(index) + "]: the drawing has no element " + std::to_string(id);
            return false;
        }
    }
    return true;
}

std::string Count(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

bool PlayAction(const qevhost::SessionAction& action, std::size_t index, std::string& error) {
    std::cout << "> " << qevhost::DescribeAction(action) << "\n" << std::flush;
    std::vector<DialogAction> queued;
    for (const qevhost::SessionDialogAction& d : action.dialog) queued.push_back({d.kind, d.id, d.text});
    if (!queued.empty()) QueueDialogActions(queued);
    int result = -1;
    switch (action.kind) {
    case qevhost::ActionKind::Command:
        result = qev::StartCommand();
        break;
    case qevhost::ActionKind::Pick:
        if (!CheckPickIds(action.pick, index, error)) return false;
        result = qev::CompletePick(action.pick);
        break;
    case qevhost::ActionKind::Event:
        result = qev::SendEvent(action.event);
        break;
    }
    if (result == -1) std::cout << "  (no callback was waiting for this action)\n";
    // Actions meant for a dialog that never opened must not reach a later one. Dialogs take them
    // in order, so the unused ones are this action's last.
    if (std::size_t unused = ClearDialogActions()) {
        const std::size_t first = queued.size() - std::min(unused, queued.size());
        std::cout << "  (actions[" << index << "]: " << Count(unused, "dialog action") << " not used, from actions["
                  << index << "].dialog[" << first << "] on: no dialog took them)\n";
    }
    return true;
}

struct Written {
    std::vector<std::pair<std::string, std::string>> lines;   // what, where
    bool failed = false;
    void Note(const std::string& what, const std::string& where) { lines.emplace_back(what, where); }
    void Fail(const std::string& what, const std::string& message) {
        std::cerr << "qevhost: " << message << "\n";
        lines.emplace_back(what, "NOT written: " + message);
        failed = true;
    }
};

void WriteOutputs(const Options& o, const Plan& plan, const qev::Drawing& result,
                  const qevhost::Transcript& transcript,
                  const std::vector<qevhost::FastenerCount>& fasteners, const std::string& checkScratch, Written& w) {
    std::string error;
    const Outputs& out = o.outputs;
    if (!out.out.empty()) {
        if (qevhost::WriteDrawingFile(out.out, result, error)) w.Note("result drawing", out.out);
        else w.Fail("result drawing", error);
    }
    if (!out.transcript.empty()) {
        if (platform::WriteFileAtomically(out.transcript, transcript.JsonLines(), error))
            w.Note("transcript", out.transcript);
        else w.Fail("transcript", error);
    }
    if (!out.bom.empty()) {
        if (platform::WriteFileAtomically(out.bom, qevhost::FastenerListForFile(fasteners, out.bom), error))
            w.Note("fastener list", out.bom);
        else w.Fail("fastener list", error);
    }
    if (!out.check.empty()) {
        if (qevhost::WriteJointReport(checkScratch, out.check, error)) w.Note("joint check", out.check);
        else w.Fail("joint check", error);
    }
    const std::pair<const std::string*, bool> pictures[] = {{&out.svg, false}, {&out.png, true}};
    for (const auto& [path, png] : pictures) {
        if (path->empty()) continue;
        const char* what = png ? "picture (PNG)" : "picture (SVG)";
        qevhost::PictureOptions options;
        options.path = *path;
        options.png = png;
        options.view = plan.view;
        if (qevhost::WritePicture(result, options, error)) w.Note(what, *path);
        else w.Fail(what, error);
    }
    if (!out.dxf.empty()) {
        if (qevhost::WriteDxf(result, out.dxf, error)) w.Note("DXF", out.dxf);
        else w.Fail("DXF", error);
    }
    w.Note("registry", qevhost::SettingsLocation());
}

int Play(const Options& o, bool generate) {
    Plan plan;
    std::string error;
    // Chosen first, since no output may name the registry's files.
    if (!qevhost::UseSettingsFile(o.registry, error)) return Refuse(error);
    if (!PrepareRun(o, generate, plan, error)) return Refuse(error);

    qevhost::Transcript transcript(&std::cout);
    qev::SetTranscriptSink([&transcript](const qev::TranscriptEvent& e) { transcript.Add(e); });
    if (!qevhost::UseHandOverProgram(plan.handOver, error)) {
        qev::SetTranscriptSink({});
        return Refuse(error);
    }
    // The plug-in writes its joint check report where the variable says, read after the session.
    std::string checkScratch;
    if (o.outputs.check.empty()) {
        qevhost::SetEnvironmentText(qevhost::kJointReportVariable, "");   // never a file nobody asked for
    } else {
        if (!qevhost::MakeJointReportScratch(checkScratch, error) ||
            !qevhost::SetEnvironmentText(qevhost::kJointReportVariable, checkScratch)) {
            if (!checkScratch.empty()) qevhost::RemoveJointReportScratch(checkScratch);
            qev::SetTranscriptSink({});
            return Refuse(error.empty() ? "--check: the environment variable for the report cannot be set" : error);
        }
    }
    qevhost::WatchMessageBoxes();
    DriveDialogsOnThisThread();

    qev::LoadDrawing(plan.drawing);
    qevhost::PluginLoad plugin =
        qevhost::LoadPlugin(qevhost::ExecutableFolder(), qevhost::kPluginFile, const_cast<char*>(qevhost::kHostTag));
    int status = 0;
    if (!plugin.loaded) {
        std::cerr << "qevhost: " << plugin.error << "\n";
        status = qevhost::kPluginExitCode;
    } else if (plugin.startupResult != 0 || !qev::IsRegistered()) {
        std::cerr << "qevhost: the plug-in's Startup returned " << plugin.startupResult
                  << " and its command is not registered\n";
        status = qevhost::kPluginExitCode;
    }
    for (std::size_t i = 0; status == 0 && i < plan.session.actions.size(); ++i) {
        if (!PlayAction(plan.session.actions[i], i, error)) status = Refuse(error);
    }
    if (status != 0) {
        if (!checkScratch.empty()) qevhost::RemoveJointReportScratch(checkScratch);
        qev::SetTranscriptSink({});
        return status;
    }

    qev::Drawing result = qev::SnapshotDrawing();
    std::vector<qevhost::FastenerCount> fasteners = qevhost::CountFasteners(plan.drawing, result);
    std::cout << qevhost::ReadableFastenerList(fasteners);

    Written written;
    WriteOutputs(o, plan, result, transcript, fasteners, checkScratch, written);
    qev::SetTranscriptSink({});
    if (written.lines.empty()) {
        std::cout << "No output files were asked for (see --out, --transcript, --svg, --png, --dxf, --bom, --check).\n";
    } else {
        std::cout << "Outputs:\n";
        for (const auto& [what, where] : written.lines) {
            std::string label = what + ":";
            label.resize(std::max<std::size_t>(label.size(), 17), ' ');
            std::cout << "  " << label << where << "\n";
        }
    }
    return written.failed ? kBadInput : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"qevhost: plays a session of the Morvel plug-in on a drawing and writes the result"};
    app.require_subcommand(1);
    Options options;
    CLI::App* run = app.add_subcommand("run", "Play a session file (qev-session)");
    run->add_option("SESSION", options.session, "The session file")->required();
    AddOutputOptions(run, options);
    CLI::App* generate = app.add_subcommand(
        "generate", "Start the command, pick every hole, then the side view's window");
    generate->add_option("DRAWING", options.drawing, "The drawing file (qev-drawing)")->required();
    generate->add_option("--side", options.side, "The side view's window x0,y0,x1,y1");
    AddOutputOptions(generate, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kBadInput;
    }
    try {
        return Play(options, generate->parsed());
    } catch (const std::exception& e) {
        std::cerr << "qevhost: " << e.what() << "\n";
        return kBadInput;
    }
}
