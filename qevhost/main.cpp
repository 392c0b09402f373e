// qevhost: loads a drawing and the plug-in, plays a session of picks, keys and dialog actions,
// and writes the resulting drawing, its transcript, fastener list, pictures and DXF.
#include "qevhost/audit_master.h"
#include "qevhost/cli_values.h"
#include "qevhost/drawing_file.h"
#include "qevhost/exit_codes.h"
#include "qevhost/fastener_list.h"
#include "qevhost/hole_chart_output.h"
#include "qevhost/host_platform.h"
#include "qevhost/joint_report.h"
#include "qevhost/json_io.h"
#include "qevhost/plugin_loader.h"
#include "qevhost/progress.h"
#include "qevhost/scratch_folder.h"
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
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

using qevhost::Exit;
using qevhost::Failure;

constexpr const char* kCommandName = "Morvel";
// An output option given this name writes to standard output.
constexpr const char* kStandardOutput = "-";

struct Outputs {
    std::string out, svg, png, dxf, bom, check, holeChart, transcript;
    std::string view;                   // x0,y0,x1,y1 for the pictures
    std::string dxfEncoding = "ascii";  // ascii or utf8
};

struct Options {
    std::string session;                // run
    std::string drawing;                // generate
    std::string side;                   // generate
    std::string registry;
    std::string spreadsheetProgram;
    bool quiet = false;
    Outputs outputs;
};

// Where the run's own lines go: standard output, or standard error while an output takes
// standard output, or nowhere with --quiet. Errors always go to standard error.
struct Console {
    std::ostream* lines = &std::cout;
    std::ostringstream discarded;
    explicit Console(const Options& o);
    std::ostream& operator()() { return *lines; }
};

bool IsStandardOutput(const std::string& path) { return path == kStandardOutput; }

// The output options in the order they are checked and written.
std::vector<std::pair<std::string, const std::string*>> OutputOptions(const Outputs& out) {
    return {{"--out", &out.out}, {"--svg", &out.svg}, {"--png", &out.png},
            {"--dxf", &out.dxf}, {"--bom", &out.bom}, {"--check", &out.check}, {"--hole-chart", &out.holeChart},
            {"--transcript", &out.transcript}};
}

Console::Console(const Options& o) {
    const auto outputs = OutputOptions(o.outputs);
    const bool toStandardOutput = std::any_of(outputs.begin(), outputs.end(),
                                              [](const auto& option) { return IsStandardOutput(*option.second); });
    if (o.quiet) lines = &discarded;
    else if (toStandardOutput) lines = &std::cerr;
}

// Everything checked before anything runs, so that bad input leaves no file behind.
struct Plan {
    qevhost::Session session;
    qev::Drawing drawing;
    std::optional<qev::Box> view;
    std::vector<std::string> handOver;
};

void AddOutputOptions(CLI::App* app, Options& o) {
    app->add_option("--out", o.outputs.out, "Result drawing (JSON); - for standard output");
    const std::string note = qevhost::PictureNote();
    app->add_option("--svg", o.outputs.svg, "Picture of the result (SVG)" + note);
    app->add_option("--png", o.outputs.png, "Picture of the result (PNG)" + note);
    app->add_option("--view", o.outputs.view,
                    "Window of the pictures: x0,y0,x1,y1 (default: the drawing's extent and a 5% margin)");
    app->add_option("--dxf", o.outputs.dxf, "Result drawing (DXF)" + note);
    app->add_option("--dxf-encoding", o.outputs.dxfEncoding,
                    "ascii: DXF 2000 with non-ASCII text as \\U+XXXX, which every reader decodes; utf8: DXF 2007 "
                    "in UTF-8, for scripts (default: ascii)")
        ->check(CLI::IsMember({"ascii", "utf8"}));
    app->add_option("--bom", o.outputs.bom, std::string(qevhost::kFastenerForms) + "; - for CSV on standard output");
    app->add_option("--check", o.outputs.check,
                    "Joint check report (JSON; a name ending in .csv: CSV); - for JSON on standard output");
    qevhost::AddHoleChartOption(app, o.outputs.holeChart);
    app->add_option("--registry", o.registry,
                    "The .reg file holding HKEY_CURRENT_USER (default: " + qevhost::SettingsLocation() + ")");
    app->add_option("--transcript", o.outputs.transcript, "Transcript (JSON lines)");
    app->add_option("--spreadsheet-program", o.spreadsheetProgram,
                    "Program that opens the workbook when it is handed over (no shell)");
    app->add_flag("-q,--quiet", o.quiet, "Print nothing but errors: no actions, fasteners or outputs list, no progress");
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
    fs::path p = fs::weakly_canonical(fs::absolute(qevhost::Utf8Path(path)), ec);
    return qevhost::Utf8Text(ec ? fs::absolute(qevhost::Utf8Path(path)).lexically_normal() : p);
}

// The master workbook the plug-in reads: <base>/qev_ap/Morvel.xls, base the parent of bin/.
std::string MasterWorkbook() {
    const std::string folder = qevhost::ExecutableFolder();
    if (folder.empty()) return "";
    return qevhost::Utf8Text(qevhost::Utf8Path(folder).parent_path() / "qev_ap" / "Morvel.xls");
}

// Each output must go to a file of its own in a folder that exists, and never over an input.
// The registry's files and the master workbook count as inputs: an output over them would
// destroy the user's settings or the master data. Dialog screenshots count as outputs too;
// their paths are taken from the current folder.
bool CheckOutputs(const Options& o, const qevhost::Session& session, const std::vector<std::string>& inputs,
                  std::string& error) {
    std::vector<std::pair<std::string, const std::string*>> outputs = OutputOptions(o.outputs);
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
        if (path->empty() || IsStandardOutput(*path)) continue;
        std::error_code ec;
        fs::path p = qevhost::Utf8Path(*path);
        fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        if (!fs::is_directory(folder, ec)) {
            error = option + " " + *path + ": the folder " + qevhost::Utf8Text(folder) + " does not exist";
            return false;
        }
        if (fs::is_directory(p, ec)) {
            error = option + " " + *path + ": is a folder, not a file name";
            return false;
        }
        // A device or a FIFO would be replaced by the output's rename.
        if (fs::exists(p, ec) && !fs::is_regular_file(p, ec)) {
            error = option + " " + *path + ": is not a regular file (a device, a FIFO or a socket); it is left as it is";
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

// The option values that are not file names, read before any file: a malformed one is a usage error.
std::optional<Failure> ReadOptionValues(const Options& o, Plan& plan, std::optional<qev::Box>& side) {
    std::string error;
    if (!o.side.empty()) {
        qev::Box box;
        if (!qevhost::ParseBoxOption(o.side, box, error)) return Failure{Exit::Usage, "--side " + error};
        side = box;
    }
    if (!o.outputs.view.empty()) {
        qev::Box view;
        if (!qevhost::ParseBoxOption(o.outputs.view, view, error)) return Failure{Exit::Usage, "--view " + error};
        plan.view = view;
    }
    if (!o.spreadsheetProgram.empty() && !qevhost::SplitCommandLine(o.spreadsheetProgram, plan.handOver, error))
        return Failure{Exit::Usage, "--spreadsheet-program: " + error};
    std::vector<std::string> toStandardOutput;
    for (const auto& [option, path] : OutputOptions(o.outputs))
        if (IsStandardOutput(*path)) toStandardOutput.push_back(option);
    if (toStandardOutput.size() > 1)
        return Failure{Exit::Usage, "only one output can go to standard output (-), not both " + toStandardOutput[0] +
                                        " and " + toStandardOutput[1]};
    return std::nullopt;
}

std::optional<Failure> PrepareRun(const Options& o, bool generate, Plan& plan) {
    std::optional<qev::Box> side;
    if (std::optional<Failure> usage = ReadOptionValues(o, plan, side)) return usage;
    std::string error;
    std::vector<std::string> inputs;
    if (generate) {
        if (!qevhost::ReadDrawingFile(o.drawing, plan.drawing, error)) return Failure{Exit::Refused, error};
        if (!side) side = plan.drawing.views.side;
        if (!side)
            return Failure{Exit::Refused,
                           o.drawing + " has no side view: give --side x0,y0,x1,y1, or \"views\": { \"side\": "
                                       "[x0, y0, x1, y1] } in the drawing (picking every closed outline would take "
                                       "the plan view's outlines for plates too)"};
        plan.session = GenerateSession(o.drawing, *side);
        inputs = {o.drawing};
    } else {
        if (!qevhost::ReadSessionFile(o.session, plan.session, error)) return Failure{Exit::Refused, error};
        if (!qevhost::ReadDrawingFile(plan.session.drawingPath, plan.drawing, error))
            return Failure{Exit::Refused, error};
        inputs = {o.session, plan.session.drawingPath};
    }
    for (std::size_t i = 0; i < plan.session.actions.size(); ++i) {
        const qevhost::SessionAction& a = plan.session.actions[i];
        if (a.kind == qevhost::ActionKind::Command && a.command != kCommandName) {
            return Failure{Exit::Refused, o.session + ": actions[" + std::to_string(i) + "].command: expected \"" +
                                              kCommandName + "\", the command of the plug-in " + qevhost::kPluginFile +
                                              " (not \"" + a.command + "\")"};
        }
    }
    if (!CheckOutputs(o, plan.session, inputs, error)) return Failure{Exit::Refused, error};
    return std::nullopt;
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

// What the run learnt about the command while playing it.
struct PlayedCommand {
    bool started = false;       // a command action left a pick open
    bool commandGiven = false;
};

std::optional<Failure> PlayAction(const qevhost::SessionAction& action, std::size_t index, std::ostream& console,
                                  PlayedCommand& played) {
    console << "> " << qevhost::DescribeAction(action) << "\n" << std::flush;
    std::vector<DialogAction> queued;
    for (const qevhost::SessionDialogAction& d : action.dialog) queued.push_back({d.kind, d.id, d.text});
    if (!queued.empty()) QueueDialogActions(queued);
    int result = -1;
    std::string error;
    switch (action.kind) {
    case qevhost::ActionKind::Command:
        result = qev::StartCommand();
        played.commandGiven = true;
        played.started = played.started || qev::IsPickWaiting();
        break;
    case qevhost::ActionKind::Pick:
        if (!CheckPickIds(action.pick, index, error)) return Failure{Exit::Refused, error};
        result = qev::CompletePick(action.pick);
        break;
    case qevhost::ActionKind::Event:
        result = qev::SendEvent(action.event);
        break;
    }
    if (result == -1) console << "  (no callback was waiting for this action)\n";
    // Actions meant for a dialog that never opened must not reach a later one. Dialogs take them
    // in order, so the unused ones are this action's last.
    if (std::size_t unused = ClearDialogActions()) {
        const std::size_t first = queued.size() - std::min(unused, queued.size());
        console << "  (actions[" << index << "]: " << Count(unused, "dialog action") << " not used, from actions["
                << index << "].dialog[" << first << "] on: no dialog took them)\n";
    }
    return std::nullopt;
}

struct Written {
    std::vector<std::pair<std::string, std::string>> lines;   // what, where
    std::vector<std::string> failures;
    void Note(const std::string& what, const std::string& where) { lines.emplace_back(what, where); }
    void Fail(const std::string& what, const std::string& message) {
        failures.push_back(message);
        lines.emplace_back(what, "NOT written: " + message);
    }
};

// Writes one output through write(path), path being the spool's for "-".
void WriteOne(const std::string& what, const std::string& path, Written& w,
              const std::function<bool(const std::string&, std::string&)>& write) {
    std::string error;
    if (!IsStandardOutput(path)) {
        if (write(path, error)) w.Note(what, path);
        else w.Fail(what, error);
        return;
    }
    // Written whole into a folder of the run's own first, so that every writer keeps its one path.
    qevhost::ScratchFolder spool;
    std::string bytes;
    if (!spool.Make(error)) error = "standard output: " + error;
    else if (write(spool.File("output"), error) && qevhost::ReadWholeFile(spool.File("output"), bytes, error) &&
             qevhost::WriteStandardOutput(bytes, error)) {
        w.Note(what, "standard output");
        return;
    }
    w.Fail(what, error);
}

// The result drawing. The file is written straight from the host's live drawing; a copy of the
// whole is made only for the outputs that walk it more than once (pictures, DXF), and the live
// drawing is released then, so that the drawing never exists twice.
class ResultDrawing {
public:
    ResultDrawing() : header_(qev::SnapshotDrawingHeader()) {}
    qevhost::DrawingParts Parts() const {
        if (whole_) return {*whole_, whole_->segments.size(), {}};
        return {header_, qev::LiveSegmentCount(), [](const qevhost::DrawingParts::SegmentVisit& visit) {
                    qev::VisitLiveSegments(visit);
                }};
    }
    const qev::Drawing& Whole() {
        if (!whole_) {
            whole_ = qev::SnapshotDrawing();
            qev::ReleaseDrawing();
        }
        return *whole_;
    }

private:
    qev::Drawing header_;
    std::optional<qev::Drawing> whole_;
};

void WriteOutputs(const Options& o, const Plan& plan, ResultDrawing& result,
                  const qevhost::Transcript& transcript,
                  const std::vector<qevhost::FastenerCount>& fasteners, const std::string& checkScratch, Written& w) {
    const Outputs& out = o.outputs;
    if (!out.out.empty())
        WriteOne("result drawing", out.out, w, [&](const std::string& path, std::string& error) {
            return qevhost::WriteDrawingFile(path, result.Parts(), error);
        });
    if (!out.transcript.empty())
        WriteOne("transcript", out.transcript, w, [&](const std::string& path, std::string& error) {
            return platform::WriteFileAtomically(path, transcript.JsonLines(), error);
        });
    if (!out.bom.empty())
        WriteOne("fastener list", out.bom, w, [&](const std::string& path, std::string& error) {
            std::string bytes;
            if (!qevhost::FastenerListBytes(fasteners, out.bom, bytes, error)) {
                error = out.bom + ": " + error;
                return false;
            }
            return platform::WriteFileAtomically(path, bytes, error);
        });
    if (!out.check.empty())
        WriteOne("joint check", out.check, w, [&](const std::string& path, std::string& error) {
            return qevhost::WriteJointReport(checkScratch, path, error);
        });
    const std::pair<const std::string*, bool> pictures[] = {{&out.svg, false}, {&out.png, true}};
    for (const auto& [name, png] : pictures) {
        if (name->empty()) continue;
        WriteOne(png ? "picture (PNG)" : "picture (SVG)", *name, w, [&](const std::string& path, std::string& error) {
            qevhost::PictureOptions options;
            options.path = path;
            options.png = png;
            options.view = plan.view;
            return qevhost::WritePicture(result.Whole(), options, error);
        });
    }
    if (!out.dxf.empty())
        WriteOne("DXF", out.dxf, w, [&](const std::string& path, std::string& error) {
            const qevhost::DxfEncoding encoding =
                out.dxfEncoding == "utf8" ? qevhost::DxfEncoding::Utf8 : qevhost::DxfEncoding::Ascii;
            return qevhost::WriteDxf(result.Whole(), path, error, encoding);
        });
    w.Note("registry", qevhost::SettingsLocation());
}

void PrintWritten(const Written& written, std::ostream& console) {
    if (written.lines.empty()) {
        console << "No output files were asked for (see --out, --transcript, --svg, --png, --dxf, --bom, --check).\n";
        return;
    }
    console << "Outputs:\n";
    for (const auto& [what, where] : written.lines) {
        std::string label = what + ":";
        label.resize(std::max<std::size_t>(label.size(), 17), ' ');
        console << "  " << label << where << "\n";
    }
}

// What the played command tells the exit status, once its outputs are written.
std::optional<Failure> JudgeCommand(const PlayedCommand& played, const qevhost::Transcript& transcript) {
    if (played.commandGiven && !played.started)
        return Failure{Exit::Failed, std::string("the command ") + kCommandName +
                                         " did not start: it asked for no pick (its messages are above)"};
    if (const std::size_t errors = transcript.CountOf("error"))
        return Failure{Exit::Failed, "the command reported " + Count(errors, "error") + " (see the transcript)"};
    return std::nullopt;
}

std::string ActionPhase(const qevhost::SessionAction& action, std::size_t index, std::size_t count) {
    static const char* const kKinds[] = {"command", "pick", "event"};
    return "actions[" + std::to_string(index) + "] of " + std::to_string(count) + " (" +
           kKinds[static_cast<int>(action.kind)] + ")";
}

// Nuts and washers draw no note: the joint report names them, and they join the bolts' rows.
void AddNutsAndWashers(const std::string& reportFile, std::vector<qevhost::FastenerCount>& fasteners) {
    for (const auto& [name, count] : qevhost::PartsInJointReport(reportFile))
        fasteners.push_back(qevhost::FastenerCount{name, count});
    std::stable_sort(fasteners.begin(), fasteners.end(), [](const qevhost::FastenerCount& a, const qevhost::FastenerCount& b) {
        return qevhost::FastenerOrder(a.annotation, b.annotation);
    });
}

int Play(const Options& o, bool generate) {
    Console console(o);
    qevhost::ProgressLine progress(!o.quiet && qevhost::StandardErrorIsTerminal());
    // The joint check report's scratch folder, while --check asks for one.
    std::string checkScratch;
    const auto stop = [&progress, &checkScratch](const Failure& failure) {
        progress.Stop();
        qev::SetTranscriptSink({});
        if (!checkScratch.empty()) qevhost::RemoveJointReportScratch(checkScratch);
        return qevhost::Report(failure, std::cerr);
    };
    progress.Phase("reading the input files");
    Plan plan;
    std::string error;
    // Chosen first, since no output may name the registry's files.
    if (!qevhost::UseSettingsFile(o.registry, error)) return stop({Exit::Refused, error});
    if (std::optional<Failure> failure = PrepareRun(o, generate, plan)) return stop(*failure);

    qevhost::Transcript transcript(o.quiet ? nullptr : &console());
    qev::SetTranscriptSink([&transcript, &progress](const qev::TranscriptEvent& e) {
        progress.Clear();
        transcript.Add(e);
    });
    if (!qevhost::UseHandOverProgram(plan.handOver, error)) return stop({Exit::Usage, error});
    // The plug-in writes its joint check report where the variable says, read after the session:
    // for --check, and for --bom's nuts and washers.
    if (o.outputs.check.empty() && o.outputs.bom.empty()) {
        qevhost::SetEnvironmentText(qevhost::kJointReportVariable, "");   // never a file nobody asked for
    } else if (!qevhost::MakeJointReportScratch(checkScratch, error) ||
               !qevhost::SetEnvironmentText(qevhost::kJointReportVariable, checkScratch)) {
        return stop({Exit::Refused, error.empty() ? "--check: the environment variable for the report cannot be set"
                                                  : error});
    }
    qevhost::HoleChartHandOver holeChart;
    if (!holeChart.Prepare(o.outputs.holeChart, error)) return stop({Exit::Refused, error});
    qevhost::WatchMessageBoxes();
    DriveDialogsOnThisThread();
    if (!qevhost::OpenHostWindows(error)) return stop({Exit::Usage, error});

    progress.Phase("loading the drawing and the plug-in");
    qev::LoadDrawing(std::move(plan.drawing));
    plan.drawing = qev::Drawing{};
    qevhost::PluginLoad plugin =
        qevhost::LoadPlugin(qevhost::ExecutableFolder(), qevhost::kPluginFile, const_cast<char*>(qevhost::kHostTag));
    if (!plugin.loaded) return stop({Exit::Failed, plugin.error});
    if (plugin.startupResult != 0 || !qev::IsRegistered())
        return stop({Exit::Failed, "the plug-in's Startup returned " + std::to_string(plugin.startupResult) +
                                       " and its command is not registered"});
    PlayedCommand played;
    const std::size_t count = plan.session.actions.size();
    for (std::size_t i = 0; i < count; ++i) {
        const qevhost::SessionAction& action = plan.session.actions[i];
        progress.Phase(ActionPhase(action, i, count));
        progress.Clear();
        if (std::optional<Failure> failure = PlayAction(action, i, console(), played)) return stop(*failure);
    }

    ResultDrawing result;
    // The hole notes' and chart's layers as the run left the settings.
    qevhost::FastenerCounter fastenerCounter(qevhost::HoleNoteLayers());
    qev::VisitLiveSegments([&fastenerCounter](const qev::Segment& s) { fastenerCounter.Add(s); });
    std::vector<qevhost::FastenerCount> fasteners = fastenerCounter.List();
    if (!checkScratch.empty()) AddNutsAndWashers(checkScratch, fasteners);
    progress.Clear();
    console() << qevhost::ReadableFastenerList(fasteners) << std::flush;

    progress.Phase("writing the outputs");
    Written written;
    WriteOutputs(o, plan, result, transcript, fasteners, checkScratch, written);
    if (!o.outputs.holeChart.empty())
        WriteOne("hole chart", o.outputs.holeChart, written,
                 [&holeChart](const std::string& path, std::string& why) { return holeChart.Write(path, why); });
    qev::SetTranscriptSink({});
    progress.Stop();
    if (!checkScratch.empty()) qevhost::RemoveJointReportScratch(checkScratch);
    PrintWritten(written, console());
    for (const std::string& message : written.failures) qevhost::Report({Exit::Failed, message}, std::cerr);
    if (!written.failures.empty()) return qevhost::StatusOf(Exit::Failed);
    if (std::optional<Failure> failure = JudgeCommand(played, transcript)) return qevhost::Report(*failure, std::cerr);
    return qevhost::StatusOf(Exit::Done);
}

constexpr const char* kExamples =
    "Any one output may be - for standard output; the run's own lines then go to standard error.\n\n"
    "Examples:\n"
    "  qevhost run examples/plates.session.json --out result.json --png result.png\n"
    "  qevhost generate examples/plates.json --dxf - > plates.dxf\n"
    "  qevhost generate drawing.json --side 0,-120,200,-20 --bom fasteners.xml --quiet\n";

// CLI11 takes an unknown first word for a missing subcommand; name it instead.
std::optional<Failure> CheckSubcommand(CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return std::nullopt;
    const std::string word = argv[1];
    std::string known;
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_name() == word) return std::nullopt;
        known += (known.empty() ? "" : ", ") + sub->get_name();
    }
    return Failure{Exit::Usage, "unknown subcommand \"" + word + "\" (expected one of: " + known +
                                    "; qevhost --help lists them)"};
}

std::string VersionText() {
    return std::string("qevhost ") + MORVEL_VERSION + " (the " + kCommandName + " plug-in's host; drawing files " +
           "qev-drawing 1, session files qev-session 1)";
}

// Written last, after every output file: a reader of standard output that went away costs only
// what it would have read.
int CheckStandardOutput(int status) {
    std::cout.flush();
    if (std::cout) return status;
    std::cerr << "qevhost: standard output could not be written (its reader may have closed it); the output "
                 "files were written as listed\n";
    return status == 0 ? qevhost::StatusOf(Exit::Failed) : status;
}

// The one exit path: a failure names its kind on stderr, and nothing written is left in a buffer for
// the process's teardown to flush (the C runtime under wine keeps a redirected stream fully
// buffered, and a fault after main would lose it).
int FinishProcess(int status) {
    if (status != 0) std::cerr << "qevhost: stopped (exit status " << status << "): " << qevhost::MeaningOf(status) << "\n";
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    return status;
}

int RunQevhost(int argc, char** argv) {
    qevhost::IgnoreWriteSignals();
    std::vector<std::string> arguments = qevhost::CommandLineArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    CLI::App app{"qevhost: plays a session of the Morvel plug-in on a drawing and writes the result"};
    // Only - and -- start options, so that a path such as /data/s.json stays a path on Windows too.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText());
    app.footer(std::string("\n") + kExamples + "\n" + qevhost::ExitCodesHelp());
    Options options;
    CLI::App* run = app.add_subcommand("run", "Play a session file (qev-session)");
    run->add_option("SESSION", options.session, "The session file")->required();
    AddOutputOptions(run, options);
    CLI::App* generate = app.add_subcommand(
        "generate", "Start the command, pick every hole, then the side view's window");
    generate->add_option("DRAWING", options.drawing, "The drawing file (qev-drawing)")->required();
    generate->add_option("--side", options.side,
                         "The side view's window x0,y0,x1,y1 (default: the drawing's views.side)");
    AddOutputOptions(generate, options);
    qevhost::AddAuditMasterCommand(app);
    if (std::optional<Failure> unknown = CheckSubcommand(app, argc, argv)) {
        qevhost::Report(*unknown, std::cerr);
        return qevhost::StatusOf(Exit::Usage);
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::RuntimeError& e) {
        // A subcommand that ran in its callback (audit-master) ends with its own status.
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        // Help and --version end the run as done; every other parse error is a usage error.
        return app.exit(e) == 0 ? qevhost::StatusOf(Exit::Done) : qevhost::StatusOf(Exit::Usage);
    }
    try {
        return CheckStandardOutput(Play(options, generate->parsed()));
    } catch (const std::exception& e) {
        // The sink refers to the transcript of the run that threw.
        qev::SetTranscriptSink({});
        return qevhost::Report({Exit::Failed, e.what()}, std::cerr);
    }
}

}  // namespace

int main(int argc, char** argv) { return FinishProcess(RunQevhost(argc, argv)); }
