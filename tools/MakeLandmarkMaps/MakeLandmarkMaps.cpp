// MakeLandmarkMaps: draws the sample landmarks' maps.
//   MakeLandmarkMaps <data folder>   writes Mods/Trevinor/Worlds/Landmarks/... and Brushes/...
//
// Biome images are 32-bit TGAs in the biome table's import colours (white: no biome); height
// maps are headerless little-endian floats in [0, 1], (ceil(size / 2) + 1) cells a side, for
// a tile scale of 2; opacity brushes are 8-bit grey TGAs. Only exact arithmetic makes a value,
// so the files are the same bytes on every machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

const Rgba kNone{255, 255, 255, 255};
const Rgba kGrass{0, 200, 0, 255};
const Rgba kSand{240, 220, 120, 255};
const Rgba kRoad{100, 80, 60, 255};
const Rgba kBeach{255, 240, 150, 255};
const Rgba kSteppe{180, 180, 60, 255};

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Uncompressed TGA, bottom row first; pixel (x, y) with y = 0 at the bottom.
std::vector<uint8_t> tga(int w, int h, int bits, const std::function<Rgba(int, int)>& pixel)
{
    std::vector<uint8_t> out(18, 0);
    out[2] = bits == 8 ? 3 : 2;
    out[12] = uint8_t(w & 255);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h & 255);
    out[15] = uint8_t(h >> 8);
    out[16] = uint8_t(bits);
    out[17] = bits == 32 ? 8 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = pixel(x, y);
            if (bits == 8) {
                out.push_back(c.r);
            } else {
                out.push_back(c.b);
                out.push_back(c.g);
                out.push_back(c.r);
                out.push_back(c.a);
            }
        }
    return out;
}

std::vector<uint8_t> rawFloats(int w, int h, const std::function<float(int, int)>& value)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = value(x, y);
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        }
    return out;
}

// Squared distance of a cell centre from the image centre, in half cells (whole numbers).
int distance2(int x, int y, int w, int h)
{
    const int dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
    return dx * dx + dy * dy;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeLandmarkMaps <data folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::filesystem::path landmarks = root / "Mods/Trevinor/Worlds/Landmarks";
    const std::filesystem::path brushes = root / "Brushes";
    std::error_code error;
    std::filesystem::create_directories(landmarks, error);
    std::filesystem::create_directories(brushes, error);

    struct File {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files;

    // Oakford: a round green with two crossing streets, a low mound, an opacity fading at its rim.
    // Height maps fall to 0 (the landmark's base) at their edges, where the roads leave them.
    files.push_back({landmarks / "Oakford-Biome.tga", tga(48, 48, 32, [](int x, int y) {
                         if (distance2(x, y, 48, 48) > 44 * 44)
                             return kNone;
                         return (x >= 22 && x <= 25) || (y >= 22 && y <= 25) ? kRoad : kGrass;
                     })});
    files.push_back({landmarks / "Oakford-Height.raw", rawFloats(49, 49, [](int x, int y) {
                         const float d = float(distance2(x, y, 49, 49)) / float(49 * 49);
                         return d < 1.0f ? 0.25f * (1.0f - d) : 0.0f;
                     })});
    files.push_back({brushes / "Oakford-Opacity.tga", tga(49, 49, 8, [](int x, int y) {
                         const int d = distance2(x, y, 49, 49);
                         const int inner = 36 * 36, outer = 48 * 48;
                         const int v = d <= inner ? 255 : (d >= outer ? 0 : 255 * (outer - d) / (outer - inner));
                         return Rgba{uint8_t(v), uint8_t(v), uint8_t(v), 255};
                     })});

    // The watchtower on its knoll: steppe grass around a sandy yard.
    files.push_back({landmarks / "Watchtower-Biome.tga", tga(8, 8, 32, [](int x, int y) {
                         return x >= 2 && x <= 5 && y >= 2 && y <= 5 ? kSand : kSteppe;
                     })});
    files.push_back({landmarks / "Watchtower-Height.raw", rawFloats(9, 9, [](int x, int y) {
                         const int dx = x > 4 ? x - 4 : 4 - x, dy = y > 4 ? y - 4 : 4 - y;
                         const int d = dx > dy ? dx : dy;
                         return 1.0f - 0.25f * float(d);
                     })});

    // The lighthouse: a beach with the tower's sandy footing; its seaward half is no biome.
    files.push_back({landmarks / "Lighthouse-Biome.tga", tga(6, 6, 32, [](int x, int y) {
                         if (y < 2)
                             return kNone;
                         return x >= 2 && x <= 3 && y >= 3 ? kSand : kBeach;
                     })});

    // The standing stones: a ring of steppe in a round green, the corners left alone.
    files.push_back({landmarks / "Standing-Stones-Biome.tga", tga(10, 10, 32, [](int x, int y) {
                         const int d = distance2(x, y, 10, 10);
                         if (d > 100)
                             return kNone;
                         return d >= 36 && d <= 64 ? kSteppe : kGrass;
                     })});

    // The wayside shrine: a sandy plot.
    files.push_back({landmarks / "Wayside-Shrine-Biome.tga", tga(4, 4, 32, [](int, int) { return kSand; })});

    for (const File& file : files)
        if (!writeBytes(file.path.string(), file.bytes)) {
            std::fprintf(stderr, "MakeLandmarkMaps: cannot write %s\n", file.path.string().c_str());
            return 1;
        }
    return 0;
}
