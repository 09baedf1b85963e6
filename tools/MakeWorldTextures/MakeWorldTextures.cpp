// MakeWorldTextures: draws the tiling textures an installed world needs:
//
//   MakeWorldTextures <textures folder>
//
// writes, for each water, <water>-Albedo.png, -Normal.png and -Roughness.png; for each ground
// texture of the biome settings, Ground/<name>-Albedo.png and -Normal.png; and the six
// BlueNoise/BlueNoise-0N-SpecialChannel.png; and the round splat brush
// SplatMap-RoundSmooth-NoCompression-NoMipMaps-Albedo.png (white, its alpha falling smoothly from
// the centre to 0 at the rim); and the four foliage atlases
// CompressedAtlases/Foliage-{Albedo,Normal,Roughness,Alpha}-Atlas.png with their .atlas files: one
// page of grass blades, the blades' shape in the alpha atlas; and the post-processing's
// FilmGrain-DoubleChannel.png (two channels of white noise) and DepthOfField-Octagon-01-Albedo.png
// (the bokeh's octagon); and the particles' CompressedAtlases/Particle-DoubleChannel-Atlas.png
// with its .atlas file: one soft round puff, white, its alpha falling from the centre to the rim.
//
// A water surface is a sum of a few sine waves whose periods divide the tile, so every texture
// tiles; a normal map is the surface's slope (x right, y up, z out of the surface, in 0..255).
// The water's albedo is a depth tint lightened on the crests, its roughness lowest on the flat
// water. A ground is its colour over tiling value noise; the blue noise is white noise less its
// blurred self, ranked to an even spread of values. Every pixel comes from a fixed generator, so
// the files are the same bytes on every run.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <numeric>
#include <string>
#include <sys/stat.h>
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

// The ground textures of the biome settings, with their colours.
struct Ground {
    const char* name;
    double colour[3];
};

constexpr Ground kGrounds[] = {
    {"Flagstone-01", {0.45, 0.43, 0.40}}, {"ForestFloor-01", {0.25, 0.20, 0.12}}, {"Grass-01", {0.28, 0.42, 0.16}},
    {"Grass-02", {0.35, 0.45, 0.20}},     {"Gravel-01", {0.48, 0.46, 0.42}},      {"JungleFloor-01", {0.20, 0.25, 0.10}},
    {"Moss-01", {0.22, 0.35, 0.12}},      {"Mud-01", {0.30, 0.22, 0.15}},         {"Rock-01", {0.42, 0.40, 0.38}},
    {"Sand-01", {0.76, 0.68, 0.50}},      {"Sand-02", {0.70, 0.62, 0.45}},        {"Sandstone-01", {0.66, 0.52, 0.36}},
    {"Savanna-01", {0.62, 0.55, 0.30}},   {"Seabed-01", {0.40, 0.38, 0.30}},      {"Snow-01", {0.92, 0.94, 0.97}},
    {"Snow-02", {0.85, 0.88, 0.93}},      {"Steppe-01", {0.52, 0.50, 0.30}},      {"Tundra-01", {0.45, 0.45, 0.38}},
};

constexpr int kGroundSize = 64;

// A fixed 32-bit generator (xorshift), the same on every machine.
struct Random {
    uint32_t state;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 4294967296.0;
    }
};

// Tiling value noise: a grid of random values cells x cells, smoothly interpolated.
std::vector<double> valueNoise(int size, int cells, uint32_t seed)
{
    Random random{seed};
    std::vector<double> lattice(size_t(cells * cells));
    for (double& v : lattice)
        v = random.next();
    std::vector<double> out(size_t(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double fx = double(x) * cells / size, fy = double(y) * cells / size;
            const int x0 = int(fx), y0 = int(fy);
            const double tx = fx - x0, ty = fy - y0;
            const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
            auto at = [&](int i, int j) { return lattice[size_t((j % cells) * cells + (i % cells))]; };
            const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
            const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
            out[size_t(y * size + x)] = top + (bottom - top) * sy;
        }
    return out;
}

bool writeGround(const std::string& folder, const Ground& ground, uint32_t seed)
{
    const int n = kGroundSize;
    const std::vector<double> coarse = valueNoise(n, 4, seed), fine = valueNoise(n, 16, seed * 7 + 1);
    std::vector<double> height(size_t(n * n));
    for (size_t i = 0; i < height.size(); ++i)
        height[i] = 0.6 * coarse[i] + 0.4 * fine[i];
    std::vector<uint8_t> albedo(size_t(n * n * 4)), normal(size_t(n * n * 4));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const size_t i = size_t(y * n + x);
            const double shade = 0.75 + 0.5 * height[i];
            for (int c = 0; c < 3; ++c)
                albedo[i * 4 + c] = byteOf(ground.colour[c] * shade);
            albedo[i * 4 + 3] = 255;
            const double dx = height[size_t(y * n + (x + 1) % n)] - height[size_t(y * n + (x + n - 1) % n)];
            const double dy = height[size_t(((y + 1) % n) * n + x)] - height[size_t(((y + n - 1) % n) * n + x)];
            const double nx = -dx * 4.0, ny = dy * 4.0, nz = 1.0;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            normal[i * 4 + 0] = byteOf(0.5 + 0.5 * nx / length);
            normal[i * 4 + 1] = byteOf(0.5 + 0.5 * ny / length);
            normal[i * 4 + 2] = byteOf(0.5 + 0.5 * nz / length);
            normal[i * 4 + 3] = 255;
        }
    const std::string base = folder + "/" + ground.name;
    return stbi_write_png((base + "-Albedo.png").c_str(), n, n, 4, albedo.data(), n * 4) &&
           stbi_write_png((base + "-Normal.png").c_str(), n, n, 4, normal.data(), n * 4);
}

bool writeBlueNoise(const std::string& folder, int index)
{
    const int n = kGroundSize;
    Random random{uint32_t(0x9E3779B9u * uint32_t(index + 1))};
    std::vector<double> white(size_t(n * n));
    for (double& v : white)
        v = random.next();
    // Less its 5 x 5 box blur (wrapping), which leaves the high frequencies.
    std::vector<double> high(white.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double sum = 0;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                    sum += white[size_t(((y + j + n) % n) * n + (x + i + n) % n)];
            high[size_t(y * n + x)] = white[size_t(y * n + x)] - sum / 25.0;
        }
    std::vector<int> order(high.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return high[size_t(a)] < high[size_t(b)]; });
    std::vector<uint8_t> pixels(size_t(n * n * 4));
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const size_t i = size_t(order[rank]);
        const uint8_t v = uint8_t(rank * 256 / order.size());
        pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = v;
        pixels[i * 4 + 3] = 255;
    }
    const std::string path = folder + "/BlueNoise-0" + std::to_string(index + 1) + "-SpecialChannel.png";
    return stbi_write_png(path.c_str(), n, n, 4, pixels.data(), n * 4);
}

// The round brush of the terrain splats.
bool writeRoundSplat(const std::string& folder)
{
    constexpr int n = 64;
    std::vector<uint8_t> pixels(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = (x + 0.5) / n * 2.0 - 1.0, dy = (y + 0.5) / n * 2.0 - 1.0;
            const double t = std::clamp(1.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            uint8_t* p = &pixels[(size_t(y) * n + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(t * t * (3.0 - 2.0 * t) * 255.0));
        }
    const std::string path = folder + "/SplatMap-RoundSmooth-NoCompression-NoMipMaps-Albedo.png";
    return stbi_write_png(path.c_str(), n, n, 4, pixels.data(), n * 4);
}

// One foliage page: blades rising from the bottom row, each a narrowing wedge that leans a little.
bool writeFoliageAtlases(const std::string& folder)
{
    constexpr int n = 64;
    std::vector<double> cover(size_t(n) * n, 0.0);
    constexpr struct Blade {
        double root, lean, height, width;
    } kBlades[] = {{8, 6, 0.9, 3.0},   {18, -4, 0.7, 2.5}, {27, 3, 1.0, 3.0}, {36, 8, 0.8, 2.5},
                   {44, -6, 0.95, 3.0}, {53, 2, 0.75, 2.5}, {58, -8, 0.6, 2.0}};
    for (const Blade& blade : kBlades)
        for (int y = 0; y < n; ++y) {
            const double t = double(n - 1 - y) / (n - 1); // 0 at the root
            if (t > blade.height)
                continue;
            const double along = t / blade.height;
            const double centre = blade.root + blade.lean * along * along;
            const double half = blade.width * (1.0 - along) + 0.3;
            for (int x = 0; x < n; ++x) {
                const double d = std::fabs(x + 0.5 - centre);
                const double c = std::clamp(half - d + 0.5, 0.0, 1.0);
                cover[size_t(y) * n + x] = std::max(cover[size_t(y) * n + x], c);
            }
        }
    std::vector<uint8_t> albedo(size_t(n) * n * 4), normal(albedo.size()), rough(albedo.size()), alpha(albedo.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const size_t i = size_t(y) * n + x;
            const double t = double(n - 1 - y) / (n - 1);
            const uint8_t a = uint8_t(std::lround(cover[i] * 255.0));
            uint8_t* p = &albedo[i * 4];
            p[0] = uint8_t(40 + 50 * t);
            p[1] = uint8_t(90 + 70 * t);
            p[2] = uint8_t(25 + 20 * t);
            p[3] = a;
            uint8_t* q = &normal[i * 4];
            q[0] = 128, q[1] = 128, q[2] = 255, q[3] = 255;
            uint8_t* r = &rough[i * 4];
            r[0] = r[1] = r[2] = 200, r[3] = 255;
            uint8_t* m = &alpha[i * 4];
            m[0] = m[1] = m[2] = m[3] = a;
        }
    const std::string atlases = folder + "/CompressedAtlases";
    mkdir(atlases.c_str(), 0755);
    const struct {
        const char* name;
        const std::vector<uint8_t>& pixels;
    } pages[] = {{"Foliage-Albedo-Atlas", albedo},
                 {"Foliage-Normal-Atlas", normal},
                 {"Foliage-Roughness-Atlas", rough},
                 {"Foliage-Alpha-Atlas", alpha}};
    bool written = true;
    for (const auto& page : pages) {
        const std::string base = atlases + "/" + page.name;
        written = stbi_write_png((base + ".png").c_str(), n, n, 4, page.pixels.data(), n * 4) && written;
        FILE* file = std::fopen((base + ".atlas").c_str(), "wb");
        if (!file)
            return false;
        std::fprintf(file, "atlas name=%s w=%d h=%d texeloffset=0\n  name=%s-Grass x=0 y=0 w=%d h=%d\n", page.name,
                     n, n, page.name, n, n);
        written = std::fclose(file) == 0 && written;
    }
    return written;
}

// The particle atlas: a puff whose alpha falls as (1 - r^2)^2, so that a particle's quad shows
// a round, soft-edged blob (a streak where the quad is stretched along the particle's motion).
bool writeParticleAtlas(const std::string& folder)
{
    constexpr int n = 64;
    std::vector<uint8_t> pixels(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = (x + 0.5) / n * 2.0 - 1.0, dy = (y + 0.5) / n * 2.0 - 1.0;
            const double t = std::max(1.0 - (dx * dx + dy * dy), 0.0);
            uint8_t* p = &pixels[(size_t(y) * n + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(t * t * 255.0));
        }
    const std::string atlases = folder + "/CompressedAtlases";
    mkdir(atlases.c_str(), 0755);
    const std::string base = atlases + "/Particle-DoubleChannel-Atlas";
    if (!stbi_write_png((base + ".png").c_str(), n, n, 4, pixels.data(), n * 4))
        return false;
    FILE* file = std::fopen((base + ".atlas").c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "atlas name=Particle-DoubleChannel-Atlas w=%d h=%d texeloffset=0\n"
                       "  name=Particle-DoubleChannel-Puff x=0 y=0 w=%d h=%d\n", n, n, n, n);
    return std::fclose(file) == 0;
}

// The film grain: two independent channels of white noise.
bool writeFilmGrain(const std::string& folder)
{
    constexpr int n = 128;
    std::vector<uint8_t> pixels(size_t(n) * n * 4);
    uint32_t state = 0x9E3779B9u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return uint8_t(state >> 24);
    };
    for (size_t i = 0; i < size_t(n) * n; ++i) {
        pixels[i * 4 + 0] = next();
        pixels[i * 4 + 1] = next();
        pixels[i * 4 + 2] = 0;
        pixels[i * 4 + 3] = 255;
    }
    return stbi_write_png((folder + "/FilmGrain-DoubleChannel.png").c_str(), n, n, 4, pixels.data(), n * 4);
}

// The depth of field's bokeh: a regular octagon, its edge smoothed over one pixel.
bool writeBokehOctagon(const std::string& folder)
{
    constexpr int n = 64;
    std::vector<uint8_t> pixels(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = (x + 0.5) - n * 0.5, dy = (y + 0.5) - n * 0.5;
            double inside = 1e9;
            for (int k = 0; k < 8; ++k) {
                const double a = kTwoPi * (k + 0.5) / 8.0;
                inside = std::min(inside, n * 0.46 - (dx * std::cos(a) + dy * std::sin(a)));
            }
            const uint8_t v = uint8_t(std::lround(std::clamp(inside + 0.5, 0.0, 1.0) * 255.0));
            uint8_t* p = &pixels[(size_t(y) * n + x) * 4];
            p[0] = p[1] = p[2] = p[3] = v;
        }
    return stbi_write_png((folder + "/DepthOfField-Octagon-01-Albedo.png").c_str(), n, n, 4, pixels.data(), n * 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeWorldTextures <textures folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string groundFolder = folder + "/Ground", noiseFolder = folder + "/BlueNoise";
    mkdir(groundFolder.c_str(), 0755);
    mkdir(noiseFolder.c_str(), 0755);
    bool written = true;
    for (const Water& water : kWaters)
        written = writeWater(folder, water) && written;
    uint32_t seed = 1;
    for (const Ground& ground : kGrounds)
        written = writeGround(groundFolder, ground, seed++) && written;
    for (int i = 0; i < 6; ++i)
        written = writeBlueNoise(noiseFolder, i) && written;
    written = writeRoundSplat(folder) && written;
    written = writeFoliageAtlases(folder) && written;
    written = writeFilmGrain(folder) && written;
    written = writeBokehOctagon(folder) && written;
    written = writeParticleAtlas(folder) && written;
    if (!written) {
        std::fprintf(stderr, "MakeWorldTextures: cannot write the textures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
