// --check: the plug-in's joint check report, handed over through a scratch file.
#include "qevhost/joint_report.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/system/atomic_file.h"

namespace qevhost {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // A quote inside is doubled, so the text 6" becomes "6""" in the file.
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Null, which stands for an absent field in the callers below, gives an empty CSV field.
std::string Number(const json& value) { return value.is_number() ? value.dump() : ""; }

// Plates [1, 2] become "1 2": the blank keeps them in one CSV field without quoting.
std::string JoinPlates(const json& plates) {
    std::string text;
    for (const json& p : plates) text += (text.empty() ? "" : " ") + p.dump();
    return text;
}

std::string Values(const json& values) {
    std::string text;
    // A pair of values reads "e=12;min=15". A value that is not a number keeps its name with
    // nothing after the equals sign.
    for (const auto& [name, value] : values.items()) text += (text.empty() ? "" : ";") + name + "=" + Number(value);
    return text;
}

}  // namespace

bool MakeJointReportScratch(std::string& scratchFile, std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "--check: no temporary folder: " + ec.message();
        return false;
    }
    // The clock is mixed in so that the names still differ between runs where random_device gives
    // a fixed sequence.
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = base / ("qevhost-check-" + std::to_string(random()));
        // False means that the folder exists already or could not be made. Either way another name
        // is tried, up to 100 times, so a folder that belongs to another run is not taken over.
        if (!fs::create_directory(folder, ec)) continue;
        scratchFile = (folder / "report.json").string();
        return true;
    }
    error = "--check: no scratch folder could be made under " + base.string();
    return false;
}

bool JointReportCsv(const std::string& text, std::string& csv, std::string& error) {
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next test
    // catches. The object test has to come before value(), which throws on other types.
    const json report = json::parse(text, nullptr, false);
    if (report.is_discarded() || !report.is_object() || report.value("format", "") != "morvel-joint-check" ||
        !report.contains("holes") || !report["holes"].is_array()) {
        error = "the plug-in's joint check report is not a report";
        return false;
    }
    std::ostringstream out;
    out << "hole_row,hole_id,plates,tap_plate,tap_D,bolt_d,bolt_L,bolt_row,code,plate,values\r\n";
    for (const json& hole : report["holes"]) {
        const std::string head = Number(hole.value("row", json())) + "," + Number(hole.value("holeId", json()));
        const json joints = hole.value("joints", json::array());
        // A hole without joints still gets its row: the row number and id, then empty fields up to
        // the eleven columns of the heading.
        if (joints.empty()) out << head << ",,,,,,,,,\r\n";
        for (const json& joint : joints) {
            const json bolt = joint.value("bolt", json());
            const json tap = joint.value("tap", json::object());
            // The line holds the first five columns and a comma; the bolt adds three more. Each
            // finding repeats this line and supplies the last three.
            std::string line = head + "," + JoinPlates(joint.value("plates", json::array())) + "," +
                               Number(joint.value("tapPlate", json())) + "," + Number(tap.value("D", json())) + ",";
            // Without a bolt, two commas stand for three empty fields, so that the later columns
            // stay in place.
            line += bolt.is_object() ? Number(bolt.value("d", json())) + "," + Number(bolt.value("L", json())) + "," +
                                           Number(bolt.value("row", json()))
                                     : std::string(",,");
            const json findings = joint.value("findings", json::array());
            if (findings.empty()) out << line << ",,,\r\n";
            for (const json& f : findings)
                out << line << "," << CsvField(f.value("code", "")) << "," << Number(f.value("plate", json())) << ","
                    << CsvField(Values(f.value("values", json::object())) +
                                (f.contains("reason") ? ";reason=" + f.value("reason", "") : std::string()))
                    << "\r\n";
        }
    }
    csv = out.str();
    return true;
}

void RemoveJointReportScratch(const std::string& scratchFile) {
    std::error_code ec;
    // The whole parent folder goes, so the path must be one that MakeJointReportScratch made.
    fs::remove_all(fs::path(scratchFile).parent_path(), ec);
}

std::vector<std::pair<std::string, int>> PartsInJointReport(const std::string& scratchFile) {
    // Call this before WriteJointReport, which deletes the scratch file.
    std::vector<std::pair<std::string, int>> parts;
    std::ifstream in(scratchFile, std::ios::binary);
    if (!in) return parts;
    const json report = json::parse(in, nullptr, false);
    if (!report.is_object() || !report.contains("holes") || !report["holes"].is_array()) return parts;
    const auto add = [&parts](const json& part, int count) {
        if (!part.is_object() || !part.value("standard", json()).is_string() || !part.value("d", json()).is_number())
            return;
        // The number keeps its JSON form: a d of 10 gives "M10", while 10.0 would give "M10.0" and
        // be counted apart.
        const std::string name = part["standard"].get<std::string>() + " M" + part["d"].dump();
        // Equal names add up, and a new name goes to the end, so the list keeps the order of first
        // appearance.
        for (auto& [existing, n] : parts)
            if (existing == name) return void(n += count);
        parts.emplace_back(name, count);
    };
    for (const json& hole : report["holes"]) {
        if (!hole.is_object() || !hole.contains("joints") || !hole["joints"].is_array()) continue;
        for (const json& joint : hole["joints"]) {
            if (!joint.is_object()) continue;
            if (joint.contains("nut")) add(joint["nut"], 1);
            if (joint.contains("washers") && joint["washers"].is_object()) {
                const json count = joint["washers"].value("count", json());
                // Washers carry their own count per joint, while a nut counts as one. A count that
                // is absent, fractional or not positive adds nothing.
                if (count.is_number_integer() && count.get<int>() > 0) add(joint["washers"], count.get<int>());
            }
        }
    }
    return parts;
}

bool WriteJointReport(const std::string& scratchFile, const std::string& target, std::string& error) {
    std::string text;
    {
        // The inner block closes the stream before the folder is removed, because Windows does not
        // delete a file that is still open.
        std::ifstream in(scratchFile, std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            text = content.str();
        }
    }
    // Removal comes before the checks, so the scratch folder is also cleaned up when the report is
    // empty or cannot be converted.
    RemoveJointReportScratch(scratchFile);
    if (text.empty()) {
        error = "--check " + target + ": the command checked no joints (the joint check is switched off, the bolts "
                "are not drawn, or no side view was picked)";
        return false;
    }
    const bool csv = target.size() >= 4 && fs::path(target).extension() == ".csv";
    std::string content = text;
    // A failed conversion returns before the write, which leaves an existing target as it was.
    if (csv && !JointReportCsv(text, content, error)) return false;
    return platform::WriteFileAtomically(target, content, error);
}

}  // namespace qevhost
