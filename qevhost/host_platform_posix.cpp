// The Linux host's settings file, hand-over program and pictures.
#include "qevhost/host_platform.h"

#include <cstdlib>

#include "platform/automation/handover.h"
#include "platform/registry/registry_file.h"

namespace qevhost {

std::string PictureNote() { return {}; }

bool UseSettingsFile(const std::string& registryFile, std::string&) {
    if (!registryFile.empty()) platform::UseRegistryFile(registryFile);
    return true;
}

std::string SettingsFileRole(const std::string& path) { return platform::RegistryFileRole(path); }

std::string SettingsLocation() { return platform::RegistryFilePath(); }

bool UseHandOverProgram(const std::vector<std::string>& argv, std::string&) {
    if (!argv.empty()) qev::SetHandOverProgram(argv);
    return true;
}

void WatchMessageBoxes() {}

bool SetEnvironmentText(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace qevhost
