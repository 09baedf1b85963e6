/*
 * Reads bytes as an atlas file and adds values from each entry's rectangle and name into a sum,
 * and writes a small text atlas as a seed.
 */
#include "AtlasFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/assets/AtlasFile.h"
#include "engine/io/MemoryStream.h"

namespace kj::fuzz {

void runAtlasInput(const uint8_t* data, std::size_t size)
{
    MemoryInStream stream(data, int32_t(size));
    const AtlasFile atlas = readAtlasFile(stream);
    float sum = 0.0f;
    for (const AtlasEntry& entry : atlas.entries) {
        const AtlasRect rect = atlasRect(atlas, entry);
        sum += rect.scaleOffset.x + float(rect.width) + float(entry.name.length());
    }
    // The volatile store keeps the sum from being optimised away.
    volatile float sink = sum;
    (void)sink;
}

void writeAtlasSeeds(const char* folder)
{
    // Short leaves out y, w and h, and a blank line precedes After.
    writeSeed(folder, "seed-atlas",
              "atlas name=Menu w=1024 h=512 texeloffset=0.5\r\n"
              "  name=Button x=10 y=20 w=100 h=50\r\n"
              "  name=Icon_2x x=120 y=0 w=65 h=33\r\n"
              "  name=Short x=7\r\n"
              "\r\n"
              "  name=After x=0 y=0 w=1 h=1\r\n");
}

} // namespace kj::fuzz
