// MakeWaterTextures: draws the tiling textures of the water plane, three per water:
//
//   MakeWaterTextures <out folder>     writes <water>-Albedo.png, -Normal.png and -Roughness.png
//
// The surface is a sum of a few sine waves whose periods divide the tile, so every texture tiles;
// the normal map is the surface's slope (x right, y up, z out of the surface, in 0..255), the
// albedo a depth tint lightened on the crests, the roughness lowest on the flat water.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr double kTwoPi = 6.283185307179586;

struct Water {
    const char* name;
    double deep[3];    // colour of the troughs, 0..1
    double crest[3];   // colour of the crests
    double roughness;  // of the flat water
};

constexpr Water kWaters[] = {
    {"Water-01", {0.05, 0.18, 0.22}, {0.20, 0.38, 0.40}, 0.08},
    {"Water-Dark", {0.02, 0.04, 0.05}, {0.08, 0.10, 0.11}, 0.05},
};

// Waves: whole periods across the tile in x and y, and an amplitude.
struct Wave {
    int kx, ky;
    double amplitude;
};
constexpr Wave kWaves[] = {{1, 2, 0.5}, {3, -1, 0.3}, {-2, 5, 0.15}, {7, 4, 0.05}};

// The height and its slope at a pixel centre.
void surface(double x, double y, double& height, double& dx, double& dy)
{
    height = dx = dy = 0.0;
    for (const Wave& w : kWaves) {
        const double phase = kTwoPi * (w.kx * x + w.ky * y) / kSize;
        height += w.amplitude * std::sin(phase);
        dx += w.amplitude * std::cos(phase) * kTwoPi * w.kx / kSize;
        dy += w.amplitude * std::cos(phase) * kTwoPi * w.ky / kSize;
    }
}

uint8_t byteOf(double v)
{
    v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return uint8_t(std::lround(v * 255.0));
}

bool writeWater(const std::string& folder, const Water& water)
{
    std::vector<uint8_t> albedo(kSize * kSize * 4), normal(kSize * kSize * 4), rough(kSize * kSize * 4);
    const double scale = 1.0 / (kWaves[0].amplitude + kWaves[1].amplitude + kWaves[2].amplitude + kWaves[3].amplitude);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double h, dx, dy;
            surface(x + 0.5, y + 0.5, h, dx, dy);
            const double t = 0.5 + 0.5 * h * scale; // 0 in a trough, 1 on a crest
            const size_t i = size_t(y * kSize + x) * 4;
            for (int c = 0; c < 3; ++c)
                albedo[i + c] = byteOf(water.deep[c] + (water.crest[c] - water.deep[c]) * t);
            albedo[i + 3] = 255;
            const double strength = 6.0;
            const double nx = -dx * strength, ny = dy * strength, nz = 1.0;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            normal[i + 0] = byteOf(0.5 + 0.5 * nx / length);
            normal[i + 1] = byteOf(0.5 + 0.5 * ny / length);
            normal[i + 2] = byteOf(0.5 + 0.5 * nz / length);
            normal[i + 3] = 255;
            const double r = water.roughness + 0.2 * std::sqrt(dx * dx + dy * dy) * kSize / kTwoPi * scale;
            rough[i + 0] = rough[i + 1] = rough[i + 2] = byteOf(r);
            rough[i + 3] = 255;
        }
    const std::string base = folder + "/" + water.name;
    return stbi_write_png((base + "-Albedo.png").c_str(), kSize, kSize, 4, albedo.data(), kSize * 4) &&
           stbi_write_png((base + "-Normal.png").c_str(), kSize, kSize, 4, normal.data(), kSize * 4) &&
           stbi_write_png((base + "-Roughness.png").c_str(), kSize, kSize, 4, rough.data(), kSize * 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeWaterTextures <out folder>\n");
        return 2;
    }
    for (const Water& water : kWaters)
        if (!writeWater(argv[1], water)) {
            std::fprintf(stderr, "MakeWaterTextures: cannot write %s into %s\n", water.name, argv[1]);
            return 1;
        }
    return 0;
}
