/*
 * Parses the text of an atlas with sscanf, one line at a time, and turns an entry's pixel
 * rectangle into a scale and offset relative to its page. Missing values fall back to the previous
 * entry, so the lines have to be read in file order.
 */
#include "engine/assets/AtlasFile.h"

#include "engine/io/Log.h"
#include "engine/io/TextStream.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace kj {

namespace {

constexpr const char* kUnparsed = "Unable to parse atlas info!";

// How many of the count values read are usable: a value outside the 32-bit range ends them.
int32_t usableValues(int32_t read, const long long* values, int32_t count)
{
    int32_t usable = 0;
    // Stops at the first value out of range, so good ones behind it are dropped too: 10,
    // 5000000000, 7 gives 1.
    while (usable < read && usable < count && values[usable] >= INT_MIN && values[usable] <= INT_MAX)
        ++usable;
    return usable;
}

} // namespace

AtlasFile readAtlasFile(InStream& stream)
{
    AtlasFile atlas;
    TextReader reader(&stream);
    char line[TextReader::kLineBufferSize];
    char name[512];

    reader.readLine(line);
    long long size[2] = {0, 0};
    float offset = 0.0f;
    name[0] = 0;
    const int read = std::sscanf(line, "atlas name=%511s w=%10lld h=%10lld texeloffset=%10f", name, &size[0],
                                 &size[1], &offset);
    // The name is the first conversion counted in read, hence the - 1. An empty line makes sscanf
    // return a negative count, which ends up as 0 here.
    const int32_t sizes = read > 1 ? usableValues(read - 1, size, 2) : 0;
    if (read < 4 || sizes < 2)
        print_message("%s", kUnparsed);
    if (sizes == 2 && size[0] > 0 && size[1] > 0) {
        atlas.pageWidth = int32_t(size[0]);
        atlas.pageHeight = int32_t(size[1]);
        if (read == 4)
            atlas.texelOffset = offset;
    }

    AtlasEntry previous;
    while (reader.readLine(line)) {
        long long values[4] = {previous.x, previous.y, previous.width, previous.height};
        name[0] = 0;
        const int got = std::sscanf(line, " name=%511s x=%10lld y=%10lld w=%10lld h=%10lld", name, &values[0],
                                    &values[1], &values[2], &values[3]);
        if (got < 1) {
            print_message("%s", kUnparsed);
            continue;
        }
        // Starting from the previous entry fills the gaps: after 10, 20, 100, 50 the line "name=B
        // x=5" gives 5, 20, 100, 50.
        AtlasEntry entry = previous;
        entry.name = name;
        const int32_t usable = got > 1 ? usableValues(got - 1, values, 4) : 0;
        int32_t* fields[4] = {&entry.x, &entry.y, &entry.width, &entry.height};
        for (int32_t i = 0; i < usable; ++i)
            *fields[i] = int32_t(values[i]);
        if (got < 5 || usable < 4)
            print_message("%s", kUnparsed);
        previous = entry;
        if (atlas.pageWidth > 0)
            atlas.entries.append(entry);
    }
    return atlas;
}

AtlasRect atlasRect(const AtlasFile& atlas, const AtlasEntry& entry)
{
    const float w = float(atlas.pageWidth);
    const float h = float(atlas.pageHeight);
    const float t = atlas.texelOffset;
    AtlasRect rect;
    // With 100x50 at 10,20 on a 1024x512 page and an offset of 0.5, the scale is 99/1024, 49/512
    // and the offset 10.5/1024, 20.5/512. The page size must not be 0, which holds for the entries
    // readAtlasFile keeps.
    rect.scaleOffset = Vector4<float>((float(entry.width) - 2 * t) / w, (float(entry.height) - 2 * t) / h,
                                      (float(entry.x) + t) / w, (float(entry.y) + t) / h);
    // The halving is integer division: a 65 pixel wide "_2x" entry is 32 wide.
    const int32_t divisor = entry.name.length() >= 3 && entry.name.endsWith("_2x") ? 2 : 1;
    rect.width = entry.width / divisor;
    rect.height = entry.height / divisor;
    return rect;
}

} // namespace kj
