/*
 * Holds the WAV reader to its own numbers: the frame count it reports must fit the input's size,
 * and reading block by block must give exactly that many frames. The seeds are built from short
 * tones in several formats.
 */
#include "WavFuzzInput.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/sound/WavReader.h"

#include "support/WavSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kj::fuzz {

namespace {

// Aborts rather than throws, so no catch can take a broken invariant for a refused file.
[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "wav fuzz: %s\n", what);
    std::abort();
}

} // namespace

void runWavInput(const uint8_t* data, std::size_t size)
{
    if (size > std::size_t(INT32_MAX))
        return;
    MemoryInStream in(data, int32_t(size));
    try {
        WavReader wav(in);
        const WavFormat& format = wav.format();
        // With 4-byte frames, 100 input bytes can back at most 25 frames; a count of 26 needs 104
        // and aborts. A reader that accepts a file without frames aborts too.
        if (wav.frameCount() <= 0 || int64_t(size) < wav.frameCount() * format.frameBytes())
            broken("more frames than the file holds");
        std::vector<int16_t> out(size_t(4096 * format.channels));
        int64_t total = 0;
        // The running total is also the next start frame; the loop ends at the first read that
        // gives nothing.
        for (int32_t got; (got = wav.readFrames(total, out.data(), 4096)) > 0;) {
            if (got > 4096)
                broken("a read wrote past its count");
            total += got;
        }
        if (total != wav.frameCount())
            broken("the frames read are not the frames counted");
    } catch (const IOException&) {
    }
}

void writeWavSeeds(const char* folder)
{
    using namespace kjtest;
    struct Seed {
        const char* name;
        WavSpec spec;
    };
    for (const Seed& seed : {Seed{"seed-mono-8", {1, 8000, 8}}, Seed{"seed-mono-16", {1, 22050, 16}},
                             Seed{"seed-stereo-16", {2, 44100, 16}}, Seed{"seed-mono-float", {1, 48000, 32}},
                             Seed{"seed-stereo-extensible", {2, 48000, 16, true}}}) {
        std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
        out << makeWav(seed.spec, tone(440, 0.005, seed.spec));
    }
}

} // namespace kj::fuzz
