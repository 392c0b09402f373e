// Saves batches of registry values through the store, for the fault tests that kill or race it.
//
//   registry_saver FILE loop COUNT      saves v0..v(COUNT-1) = k for k = stored v0 + 1, + 2, ...
//                                       forever; writes one byte to stdout after the first save
//   registry_saver FILE own NAME ROUNDS saves NAME = NAME.twin = r for r = 1..ROUNDS
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Dunavex\\QEV\\Faults";

int Fail(const char* what) {
    std::fprintf(stderr, "registry_saver: %s: %s\n", what, platform::RegistryLastError().c_str());
    return 1;
}

std::vector<platform::TextValue> Batch(int count, int k) {
    std::vector<platform::TextValue> values;
    for (int i = 0; i < count; ++i) values.push_back({L"v" + std::to_wstring(i), std::to_wstring(k)});
    return values;
}

int SaveForever(const platform::UserKey& key, int count) {
    std::wstring stored;
    int k = platform::ReadTextValue(key, L"v0", stored) == platform::RegResult::Found ? std::stoi(stored) : 0;
    for (bool first = true;; first = false) {
        if (platform::WriteTextValues(key, Batch(count, ++k)) != platform::RegResult::Found) return Fail("save");
        if (first && write(STDOUT_FILENO, "s", 1) != 1) return Fail("signal");
    }
}

int SaveOwn(const platform::UserKey& key, const std::wstring& name, int rounds) {
    for (int r = 1; r <= rounds; ++r) {
        const std::wstring text = std::to_wstring(r);
        if (platform::WriteTextValues(key, {{name, text}, {name + L".twin", text}}) != platform::RegResult::Found)
            return Fail("save");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: registry_saver FILE loop COUNT | FILE own NAME ROUNDS\n");
        return 2;
    }
    platform::UseRegistryFile(argv[1]);
    platform::UserKey key;
    if (platform::CreateUserKey(kKey, key) != platform::RegResult::Found) return Fail("open the key");
    const std::string mode = argv[2];
    if (mode == "loop") return SaveForever(key, std::atoi(argv[3]));
    if (mode == "own" && argc == 5) {
        const std::string name = argv[3];
        return SaveOwn(key, std::wstring(name.begin(), name.end()), std::atoi(argv[4]));
    }
    std::fprintf(stderr, "registry_saver: unknown mode %s\n", argv[2]);
    return 2;
}
