// Loading the plug-in from the host executable's own folder and calling its Startup.
#include "qevhost/plugin_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace qevhost {

// Locates the running executable's folder and starts a shared library from it. LoadPlugin checks
// folder, file, load and symbol in that order and returns at the first failure with error set,
// loaded false and startupResult still -1. An empty folder from ExecutableFolder ends there as an
// error instead of being taken as the current folder.
const char kPluginFile[] = "libMorvel.so";
const char kHostTag[] = "qevhost";

std::string ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

PluginLoad LoadPlugin(const std::string& folder, const std::string& fileName, void* fourth) {
    PluginLoad result;
    if (folder.empty()) {
        result.error = "the folder of the host executable is unknown, so " + fileName + " cannot be found";
        return result;
    }
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(folder) / fileName);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.error = "plug-in " + path.string() + " not found";
        return result;
    }
    // RTLD_NOW makes an unresolved function fail here, with a message, and not in the middle of
    // Startup.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        result.error = "plug-in " + path.string() + " cannot be loaded: " + (why ? why : "unknown reason");
        return result;
    }
    ::dlerror();
    void* symbol = ::dlsym(library, "Startup");
    if (!symbol) {
        result.error = "plug-in " + path.string() + " has no exported function Startup";
        ::dlclose(library);
        return result;
    }
    auto startup = reinterpret_cast<StartupFunc>(symbol);
    // loaded becomes true whatever Startup returns, so a caller has to look at startupResult as
    // well.
    result.startupResult = startup(nullptr, nullptr, nullptr, fourth);
    result.loaded = true;
    return result;
}

}  // namespace qevhost
