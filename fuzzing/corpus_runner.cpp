// Runs a fuzz target once over every file of its corpus folders: the regression run of ./test,
// built with the project's own compiler where libFuzzer's driver is not available.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The files named, and those of the folders named, each folder sorted so runs repeat exactly.
bool CollectInputs(int argc, char** argv, std::vector<fs::path>& inputs) {
    for (int i = 1; i < argc; ++i) {
        const fs::path given = argv[i];
        std::error_code ec;
        if (fs::is_regular_file(given, ec)) {
            inputs.push_back(given);
            continue;
        }
        if (!fs::is_directory(given, ec)) {
            std::fprintf(stderr, "corpus_runner: %s is neither a file nor a folder\n", argv[i]);
            return false;
        }
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(given, ec)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    return true;
}

bool ReadBytes(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    if (!CollectInputs(argc, argv, inputs)) return 2;
    // An empty corpus would pass without testing anything: most likely a path gone wrong.
    if (inputs.empty()) {
        std::fprintf(stderr, "corpus_runner: no inputs found\n");
        return 2;
    }
    for (const fs::path& input : inputs) {
        std::vector<std::uint8_t> bytes;
        if (!ReadBytes(input, bytes)) {
            std::fprintf(stderr, "corpus_runner: cannot read %s\n", input.c_str());
            return 2;
        }
        std::fprintf(stderr, "running %s (%zu bytes)\n", input.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "corpus_runner: %zu inputs ran\n", inputs.size());
    return 0;
}
