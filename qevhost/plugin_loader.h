// Loading the plug-in from the host executable's own folder and calling its Startup.
#pragma once

#include <string>

namespace qevhost {

using StartupFunc = int (*)(void*, void*, void*, void*);

// The plug-in's file name on this platform: libMorvel.so, or Morvel.dll on Windows.
extern const char kPluginFile[];

// The tag passed as Startup's fourth argument, so the plug-in's registration can be traced to us.
extern const char kHostTag[];

// The folder holding the running executable (from /proc/self/exe, or GetModuleFileNameW on
// Windows), in UTF-8; empty when unknown.
std::string ExecutableFolder();

struct PluginLoad {
    bool loaded = false;
    int startupResult = -1;     // what Startup returned
    std::string error;          // when not loaded: which file or symbol was missing and why
};

// dlopens folder/fileName (LoadLibraryW on Windows; an absolute path, so neither PATH nor the
// current folder is searched),
// looks up Startup and calls it with (null, null, null, fourth). The library stays loaded.
PluginLoad LoadPlugin(const std::string& folder, const std::string& fileName, void* fourth);

}  // namespace qevhost
