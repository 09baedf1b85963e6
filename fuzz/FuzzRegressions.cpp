// Feeds every kept input of a fuzz target to the target's code: each must end in a clean read or
// in an error the target accepts, never in any other exception or a crash.
//   fuzz_regressions <zip|archive|text|template|game|wav|shader|spirv|texture|effect|font|cache|atlas|terrain|pod|worldcache|user|mod|config> <input folder>
//   fuzz_regressions seed <zip|archive|text|template|game|wav|shader|spirv|texture|effect|font|cache|atlas|terrain|pod|worldcache|user|mod|config> <folder>     writes well-formed seed inputs (where a target has them)
#include "ArchiveFuzzInput.h"
#include "AtlasFuzzInput.h"
#include "CacheFuzzInput.h"
#include "ConfigFuzzInput.h"
#include "EffectFuzzInput.h"
#include "FontFuzzInput.h"
#include "GameFuzzInput.h"
#include "ModFuzzInput.h"
#include "PodFuzzInput.h"
#include "ShaderFuzzInput.h"
#include "SpeechFuzzInput.h"
#include "SpirvFuzzInput.h"
#include "TemplateFuzzInput.h"
#include "TerrainFuzzInput.h"
#include "TextFuzzInput.h"
#include "TextureFuzzInput.h"
#include "UserFuzzInput.h"
#include "WavFuzzInput.h"
#include "WorldCacheFuzzInput.h"
#include "ZipFuzzInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Ties a command line name to a target's functions. A null writeSeeds means the target has no
// seeds, which main reports as an error.
struct Target {
    const char* name;
    void (*run)(const uint8_t* data, std::size_t size);
    void (*writeSeeds)(const char* folder);
};

// Names are matched exactly, case included. A new target needs its row here; the usage text in
// main is a separate string that does not follow this table. Only zip has no seed writer.
const Target kTargets[] = {
    {"zip", &kj::fuzz::runZipInput, nullptr},
    {"archive", &kj::fuzz::runArchiveInput, &kj::fuzz::writeArchiveSeeds},
    {"text", &kj::fuzz::runTextInput, &kj::fuzz::writeTextSeeds},
    {"template", &kj::fuzz::runTemplateInput, &kj::fuzz::writeTemplateSeeds},
    {"game", &kj::fuzz::runGameInput, &kj::fuzz::writeGameSeeds},
    {"wav", &kj::fuzz::runWavInput, &kj::fuzz::writeWavSeeds},
    {"shader", &kj::fuzz::runShaderInput, &kj::fuzz::writeShaderSeeds},
    {"spirv", &kj::fuzz::runSpirvInput, &kj::fuzz::writeSpirvSeeds},
    {"texture", &kj::fuzz::runTextureInput, &kj::fuzz::writeTextureSeeds},
    {"effect", &kj::fuzz::runEffectInput, &kj::fuzz::writeEffectSeeds},
    {"font", &kj::fuzz::runFontInput, &kj::fuzz::writeFontSeeds},
    {"cache", &kj::fuzz::runCacheInput, &kj::fuzz::writeCacheSeeds},
    {"atlas", &kj::fuzz::runAtlasInput, &kj::fuzz::writeAtlasSeeds},
    {"terrain", &kj::fuzz::runTerrainInput, &kj::fuzz::writeTerrainSeeds},
    {"worldcache", &kj::fuzz::runWorldCacheInput, &kj::fuzz::writeWorldCacheSeeds},
    {"pod", &kj::fuzz::runPodInput, &kj::fuzz::writePodSeeds},
    {"user", &kj::fuzz::runUserInput, &kj::fuzz::writeUserSeeds},
    {"mod", &kj::fuzz::runModInput, &kj::fuzz::writeModSeeds},
    {"config", &kj::fuzz::runConfigInput, &kj::fuzz::writeConfigSeeds},
    {"speech", &kj::fuzz::runSpeechInput, &kj::fuzz::writeSpeechSeeds},
};

// Returns null for an unknown name; both callers in main test for it before using the target.
const Target* findTarget(const char* name)
{
    for (const Target& target : kTargets)
        if (std::strcmp(target.name, name) == 0)
            return &target;
    return nullptr;
}

// Runs the target once for each regular file directly in the folder; subfolders are not entered.
// Returns the exit code for main.
int replay(const Target& target, const char* folder)
{
    std::vector<std::filesystem::path> inputs;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.is_regular_file())
            inputs.push_back(item.path());
    // Directory iteration has no set order, so the paths are sorted to make the reports of two
    // runs comparable.
    std::sort(inputs.begin(), inputs.end());
    int failed = 0;
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. An empty file
        // gives a size of 0 and possibly a null pointer, so a target has to look at the size
        // before the bytes.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            // Only exceptions come back here and are counted, and the loop then goes on to the
            // next file. An abort, as the font and cache checks use, ends the whole process before
            // the summary.
            target.run(bytes.data(), bytes.size());
        } catch (const std::exception& e) {
            std::printf("FAILED %s: %s\n", path.filename().c_str(), e.what());
            ++failed;
        } catch (...) {
            std::printf("FAILED %s: unknown exception\n", path.filename().c_str());
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", int(inputs.size()) - failed, failed);
    // An empty folder fails too, so a run that tested nothing is not taken for a pass.
    return inputs.empty() || failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The seed form has one argument more than the replay form, so the word seed is not looked up
    // as a target name here.
    if (argc == 4 && std::strcmp(argv[1], "seed") == 0) {
        const Target* target = findTarget(argv[2]);
        if (!target || !target->writeSeeds) {
            // Exit code 2 marks a wrong command line, apart from the 1 that replay returns for
            // failed inputs.
            std::fprintf(stderr, "no seeds for '%s'\n", argv[2]);
            return 2;
        }
        target->writeSeeds(argv[3]);
        return 0;
    }
    const Target* target = argc == 3 ? findTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_regressions <zip|archive|text|template|game|wav|shader|spirv|texture|effect|font|cache|atlas|terrain|pod|worldcache|user|mod|config> <input folder>\n"
                             "       fuzz_regressions seed <target> <folder>\n");
        return 2;
    }
    return replay(*target, argv[2]);
}
