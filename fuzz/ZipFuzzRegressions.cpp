// Feeds every kept fuzz input to the fuzz target's code: each must end in a kj::IOException
// caught inside it or in a clean read, never in any other exception or a crash.
#include "ZipFuzzInput.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zip_fuzz_regressions <input folder>\n");
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& item : std::filesystem::directory_iterator(argv[1]))
        if (item.is_regular_file())
            inputs.push_back(item.path());
    std::sort(inputs.begin(), inputs.end());
    int failed = 0;
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            kj::fuzz::runZipInput(bytes.data(), bytes.size());
        } catch (const std::exception& e) {
            std::printf("FAILED %s: %s\n", path.filename().c_str(), e.what());
            ++failed;
        } catch (...) {
            std::printf("FAILED %s: unknown exception\n", path.filename().c_str());
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", int(inputs.size()) - failed, failed);
    return inputs.empty() || failed ? 1 : 0;
}
