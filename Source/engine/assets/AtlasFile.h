#pragma once
// Atlas files (".atlas"): the named rectangles packed on one texture page. Text, one line each:
//
//   atlas name=Menu w=1024 h=512 texeloffset=0.5
//     name=Button x=10 y=20 w=100 h=50
//     name=Icon_2x x=120 y=0 w=64 h=64
//
// The entries end at the first empty line or at the end of the file. A rectangle is inset by the
// texel offset on every side; a name ending in "_2x" is drawn at half its size in pixels.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

#include <cstdint>

namespace kj {

class InStream;

struct AtlasEntry {
    String name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct AtlasFile {
    // From the header; a page size of 0 means the header gave none.
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    float texelOffset = 0.0f;
    Array<AtlasEntry> entries;
};

// Reads the header and the entry lines. A line that does not match its pattern logs "Unable to
// parse atlas info!" and is still used: values it does not give keep those of the line before
// (an entry line without a name is dropped). Without a page size in the header the entries mean
// nothing and none is kept. The stream's own kj::IOException passes through.
AtlasFile readAtlasFile(InStream& stream);

// The sub-texture an entry gives: its size in pixels and its scale and offset on the page.
struct AtlasRect {
    int32_t width = 0;
    int32_t height = 0;
    Vector4<float> scaleOffset;
};
AtlasRect atlasRect(const AtlasFile& atlas, const AtlasEntry& entry);

} // namespace kj
