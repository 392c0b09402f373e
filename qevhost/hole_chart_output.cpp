// --hole-chart: the plug-in's hole chart, handed over through a scratch file.
#include "qevhost/hole_chart_output.h"

#include <cwchar>
#include <filesystem>

#include "platform/system/atomic_file.h"
#include "qevhost/host_platform.h"

namespace qevhost {

namespace {

// Reads the plug-in's layer settings and carries its hole chart from a scratch file to the file
// asked for. AddHoleChartOption fills the target text while the command line is parsed. Prepare
// then puts the scratch path in the environment, so it has to run before the plug-in looks there,
// and Write collects the result afterwards. The path kept in scratchFile_ links the two calls.
// HoleNoteLayers stands apart and reads the settings store afresh on each call.
constexpr const wchar_t* kMainKey = L"SOFTWARE\\Dunavex\\QEV\\Morvel";
constexpr const wchar_t* kExtensionKey = L"SOFTWARE\\Dunavex\\QEV\\Morvel Extensions";

std::wstring StoredText(const wchar_t* key, const wchar_t* name, const wchar_t* otherwise) {
    std::wstring text;
    return ReadUserSettingText(key, name, text) ? text : otherwise;
}

// As the plug-in reads a layer: the leading whole number; one it would refuse takes the default.
int StoredLayer(const wchar_t* key, const wchar_t* name, int otherwise) {
    // Text after the digits is ignored, so "12abc" gives 12. An absent setting reads as empty
    // text, where wcstol moves end nowhere, and the default is returned; "-3" takes the default
    // too.
    const std::wstring text = StoredText(key, name, L"");
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    return end == text.c_str() || value < 0 || value > 2147483647L ? otherwise : static_cast<int>(value);
}

}  // namespace

std::set<int> HoleNoteLayers() {
    std::set<int> layers;
    if (StoredText(kExtensionKey, L"IsHoleNote", L"0") == L"1")
        layers.insert(StoredLayer(kExtensionKey, L"mLayerHoleNote", 90));
    if (StoredText(kExtensionKey, L"IsHoleChart", L"0") == L"1")
        layers.insert(StoredLayer(kExtensionKey, L"mLayerHoleChart", 91));
    // The main key only when needed: with both switches off a run opens it no more than the plug-in does.
    if (!layers.empty()) layers.erase(StoredLayer(kMainKey, L"mLayerBolt", 88));
    // With both switches on and nothing else stored this gives {90, 91}. A note layer stored as 88
    // equals the default bolt layer and drops out.
    return layers;
}

void AddHoleChartOption(CLI::App* app, std::string& target) {
    app->add_option("--hole-chart", target,
                    "Hole chart (CSV: the datum, then tag, x, y, note and count of every picked hole; needs the "
                    "extension setting IsHoleChart); - for standard output")
        ->check([](const std::string& path) {
            // An empty text tells CLI11 that the value is accepted. The comparison is exact, so
            // "holes.CSV" is refused.
            return path == "-" || std::filesystem::path(path).extension() == ".csv"
                       ? std::string()
                       : "--hole-chart: the file name must end in .csv (or be - for standard output)";
        });
}

bool HoleChartHandOver::Prepare(const std::string& target, std::string& error) {
    if (target.empty()) {
        // The variable may be inherited from the parent process, so it is emptied even though no
        // chart is wanted.
        if (SetEnvironmentText(kHoleChartVariable, "")) return true;
        error = "--hole-chart: the environment variable for the chart cannot be cleared";
        return false;
    }
    if (!folder_.Make(error)) {
        error = "--hole-chart: " + error;
        return false;
    }
    scratchFile_ = folder_.File("chart.csv");
    if (SetEnvironmentText(kHoleChartVariable, scratchFile_)) return true;
    error = "--hole-chart: the environment variable for the chart cannot be set";
    return false;
}

bool HoleChartHandOver::Write(const std::string& target, std::string& error) const {
    std::string bytes;
    std::string readError;
    // A missing, unreadable or empty scratch file counts as no chart, as does a Prepare that had
    // no target.
    if (scratchFile_.empty() || !ReadWholeFile(scratchFile_, bytes, readError) || bytes.empty()) {
        error = "--hole-chart " + target + ": the command drew no hole chart (the extension setting IsHoleChart is "
                "off, or no hole was generated)";
        return false;
    }
    return platform::WriteFileAtomically(target, bytes, error);
}

}  // namespace qevhost
