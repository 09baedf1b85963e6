// MakeMapAtlas: draws the world map's pictures: the marker atlas (the icons of marked objects and
// the player's arrow) with its ".atlas" file, and the border fog that the map screen lays over
// the map's edges.
//
//   MakeMapAtlas <atlas folder> <atlas name> <border fog png> [<texture folder>]
//
// With a texture folder it also writes the map screen's loose pictures there: the player's view
// cone, the waypoint mark and the label and tab background. The atlas also holds the map's frame
// ("MainMenu-Rectangle").
//
// Every picture is a shape measured by its distance to an edge, and the border fog's clouds are
// integer-hashed value noise, so the files are the same bytes on every machine.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "common/AtlasPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using atlastool::clamp01;
using atlastool::inside;
using atlastool::over;
using atlastool::Picture;
using atlastool::Rgba;
using atlastool::withAlpha;

constexpr int kPageWidth = 128;
constexpr int kPageHeight = 128;
constexpr int kPadding = 2; // empty pixels around each picture, so filtering never reaches the next
constexpr int kFogSide = 256;

double circle(double x, double y, double cx, double cy, double radius)
{
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - radius;
}

double box(double x, double y, double cx, double cy, double hw, double hh)
{
    const double qx = std::fabs(x - cx) - hw, qy = std::fabs(y - cy) - hh;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0);
}

// Distance to the triangle a, b, c (negative inside), its corners counter-clockwise on screen.
double triangle(double x, double y, const double (&p)[6])
{
    double d = 1e9;
    bool in = true;
    for (int i = 0; i < 3; ++i) {
        const double ax = p[2 * i], ay = p[2 * i + 1];
        const double bx = p[(2 * i + 2) % 6], by = p[(2 * i + 3) % 6];
        const double ex = bx - ax, ey = by - ay;
        const double t = clamp01(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey));
        const double dx = ax + t * ex - x, dy = ay + t * ey - y;
        d = std::min(d, std::sqrt(dx * dx + dy * dy));
        if (ex * (y - ay) - ey * (x - ax) > 0.0)
            in = false;
    }
    return in ? -d : d;
}

const Rgba kInk{0.08, 0.07, 0.06, 1.0};
const Rgba kFlame{1.00, 0.78, 0.35, 1.0};
const Rgba kStone{0.62, 0.60, 0.56, 1.0};
const Rgba kSpirit{0.45, 0.75, 1.00, 1.0};
const Rgba kPale{0.96, 0.94, 0.88, 1.0};

// A shape filled with fill and rimmed with a dark line of the given width.
Rgba inked(double d, Rgba fill, double lineWidth)
{
    return over(withAlpha(fill, inside(d + lineWidth)), withAlpha(kInk, inside(d)));
}

std::vector<Picture> pictures()
{
    std::vector<Picture> list;
    // The player: a pale arrowhead pointing up the map, with a dark rim.
    list.push_back({"Map-Marker-Player-NoCompression-NoMipMaps", 48, 48, [](double x, double y) {
                        const double head[6] = {24, 4, 8, 42, 40, 42};
                        const double notch = circle(x, y, 24, 50, 12);
                        const double d = std::max(triangle(x, y, head), -notch);
                        return inked(d, kPale, 3);
                    }});
    // A lantern: a warm glow round a small frame.
    list.push_back({"MapIcon-Lantern", 32, 32, [](double x, double y) {
                        const Rgba glow = withAlpha(kFlame, 0.45 * clamp01(1.0 - circle(x, y, 16, 17, 0) / 15.0));
                        const double frame = std::min(box(x, y, 16, 18, 6, 8), box(x, y, 16, 8, 3, 2));
                        return over(inked(frame, kFlame, 2), glow);
                    }});
    // An altar: a stone slab under a blue flame.
    list.push_back({"MapIcon-Altar", 32, 32, [](double x, double y) {
                        const Rgba slab = inked(box(x, y, 16, 24, 11, 4), kStone, 2);
                        const double flame = std::min(circle(x, y, 16, 14, 5), box(x, y, 16, 10, 2, 5));
                        return over(inked(flame, kSpirit, 2), slab);
                    }});
    // The map's frame: a dark brass rim round a clear middle, drawn as nine pieces.
    list.push_back({"MainMenu-Rectangle", 64, 64, [](double x, double y) {
                        const double outer = box(x, y, 32, 32, 29, 29);
                        const double rim = std::max(outer, -box(x, y, 32, 32, 22, 22));
                        const Rgba brass{0.62, 0.50, 0.30, 1.0};
                        return over(withAlpha(kInk, inside(rim + 2.0) * 0.9), withAlpha(brass, inside(rim)));
                    }});
    return list;
}

// The loose pictures of the map screen, drawn alone.
struct LoosePicture {
    std::string file;
    int width, height;
    std::function<Rgba(double x, double y)> paint;
};

std::vector<LoosePicture> loosePictures()
{
    std::vector<LoosePicture> list;
    // The player's view: a pale wedge opening upwards from the centre, fading with distance.
    list.push_back({"Map-PlayerView-NoCompression-NoMipMaps.png", 96, 96, [](double x, double y) {
                        const double dx = x - 48.0, dy = 48.0 - y;
                        const double r = std::sqrt(dx * dx + dy * dy);
                        const double angle = std::atan2(std::fabs(dx), dy); // 0 straight up
                        const double wedge = clamp01((0.55 - angle) / 0.12) * clamp01((46.0 - r) / 30.0);
                        return withAlpha(kPale, 0.55 * wedge * (dy > 0.0 ? 1.0 : 0.0));
                    }});
    // The waypoint: a red ring with a dot, rimmed in ink.
    list.push_back({"Map-Waypoint-NoCompression-NoMipMaps.png", 64, 64, [](double x, double y) {
                        const Rgba red{0.89, 0.05, 0.33, 1.0};
                        const double ring = std::fabs(circle(x, y, 32, 32, 22)) - 5.0;
                        const double dot = circle(x, y, 32, 32, 7);
                        return inked(std::min(ring, dot), red, 3);
                    }});
    // Label and tab background: a dark rounded plate with a thin light edge.
    list.push_back({"Inventory-TabButton-NoCompression-NoMipMaps.png", 64, 32, [](double x, double y) {
                        const double plate = box(x, y, 32, 16, 28, 12) - 3.0;
                        const Rgba dark{0.10, 0.09, 0.08, 0.78};
                        const Rgba edge{0.80, 0.72, 0.55, 0.9};
                        return over(withAlpha(dark, inside(plate + 1.5)), withAlpha(edge, inside(plate)));
                    }});
    return list;
}

bool writeLoosePicture(const std::string& folder, const LoosePicture& picture)
{
    std::vector<uint8_t> pixels(std::size_t(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgba c = picture.paint(x + 0.5, y + 0.5);
            uint8_t* p = &pixels[(std::size_t(y) * picture.width + std::size_t(x)) * 4];
            const double channels[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k)
                p[k] = uint8_t(std::lround(clamp01(channels[k]) * 255.0));
        }
    const std::string path = folder + "/" + picture.file;
    if (!stbi_write_png(path.c_str(), picture.width, picture.height, 4, pixels.data(), picture.width * 4)) {
        std::fprintf(stderr, "MakeMapAtlas: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

// Value noise in 0..1 from integer hashes of the lattice, smoothly interpolated.
double latticeValue(int32_t x, int32_t y)
{
    uint32_t h = uint32_t(x) * 0x27d4eb2du ^ uint32_t(y) * 0x165667b1u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return double(h & 0xFFFFu) / 65535.0;
}

double valueNoise(double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
    const double top = latticeValue(ix, iy) + (latticeValue(ix + 1, iy) - latticeValue(ix, iy)) * sx;
    const double bottom =
        latticeValue(ix, iy + 1) + (latticeValue(ix + 1, iy + 1) - latticeValue(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// The border fog: white, clear in the middle, clouded toward the edges and opaque at them.
std::vector<uint8_t> borderFog()
{
    std::vector<uint8_t> pixels(std::size_t(kFogSide) * kFogSide * 4, 255);
    for (int y = 0; y < kFogSide; ++y)
        for (int x = 0; x < kFogSide; ++x) {
            const double u = (x + 0.5) / kFogSide, v = (y + 0.5) / kFogSide;
            const double edge = std::min(std::min(u, 1.0 - u), std::min(v, 1.0 - v)); // 0 at the rim
            const double clouds = 0.6 * valueNoise(u * 8.0, v * 8.0) + 0.4 * valueNoise(u * 19.0, v * 19.0);
            const double fog = clamp01((0.16 - edge) / 0.16 + (clouds - 0.5) * 0.5);
            pixels[(std::size_t(y) * kFogSide + std::size_t(x)) * 4 + 3] = uint8_t(std::lround(fog * 255.0));
        }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: MakeMapAtlas <atlas folder> <atlas name> <border fog png> [<texture folder>]\n");
        return 2;
    }
    const std::string out = argv[1], atlas = argv[2], fogPath = argv[3];
    if (atlastool::writeAtlasPage("MakeMapAtlas", out, atlas, kPageWidth, kPageHeight, kPadding, pictures()) != 0)
        return 1;
    const std::vector<uint8_t> fog = borderFog();
    if (!stbi_write_png(fogPath.c_str(), kFogSide, kFogSide, 4, fog.data(), kFogSide * 4)) {
        std::fprintf(stderr, "MakeMapAtlas: cannot write '%s'\n", fogPath.c_str());
        return 1;
    }
    if (argc == 5)
        for (const LoosePicture& picture : loosePictures())
            if (!writeLoosePicture(argv[4], picture))
                return 1;
    return 0;
}
