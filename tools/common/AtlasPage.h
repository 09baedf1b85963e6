#pragma once
// The picture tools' atlas page and the colour helpers their pictures share: pictures drawn by a function of the pixel centre, packed on
// shelves (left to right, a new shelf below when a row is full) with empty padding around each,
// written as "<atlas>.png" with its "<atlas>.atlas" text (name, page size, texel offset 0.5, then
// one line per picture). Header-only; the tool that includes it defines
// STB_IMAGE_WRITE_IMPLEMENTATION once before it, so the page is the same bytes on every machine.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace atlastool {

struct Rgba {
    double r, g, b, a; // 0..1, straight alpha
};

struct Picture {
    std::string name;
    int width, height;
    std::function<Rgba(double x, double y)> paint;
};

inline double clamp01(double v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// Coverage of a pixel by the inside of a distance field (one pixel of smoothing).
inline double inside(double distance)
{
    return clamp01(0.5 - distance);
}

// top laid over bottom, straight alpha.
inline Rgba over(const Rgba& top, const Rgba& bottom)
{
    const double a = top.a + bottom.a * (1.0 - top.a);
    if (a <= 0.0)
        return {0, 0, 0, 0};
    auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1.0 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

inline Rgba withAlpha(Rgba c, double a)
{
    c.a *= a;
    return c;
}

inline bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// Writes the page into folder out; 0, or 1 with the reason on stderr under the tool's name.
inline int writeAtlasPage(const char* tool, const std::string& out, const std::string& atlas, int pageWidth,
                          int pageHeight, int padding, const std::vector<Picture>& pictures)
{
    std::vector<uint8_t> page(std::size_t(pageWidth) * pageHeight * 4, 0);
    std::string atlasText = "atlas name=" + atlas + " w=" + std::to_string(pageWidth) + " h=" +
                            std::to_string(pageHeight) + " texeloffset=0.5\n";
    int x = padding, y = padding, shelf = 0;
    for (const Picture& picture : pictures) {
        if (x + picture.width + padding > pageWidth) {
            x = padding;
            y += shelf + padding;
            shelf = 0;
        }
        if (y + picture.height + padding > pageHeight) {
            std::fprintf(stderr, "%s: the page is full at '%s'\n", tool, picture.name.c_str());
            return 1;
        }
        for (int py = 0; py < picture.height; ++py)
            for (int px = 0; px < picture.width; ++px) {
                const Rgba c = picture.paint(px + 0.5, py + 0.5);
                uint8_t* p = &page[(std::size_t(y + py) * pageWidth + std::size_t(x + px)) * 4];
                p[0] = uint8_t(std::lround(clamp01(c.r) * 255.0));
                p[1] = uint8_t(std::lround(clamp01(c.g) * 255.0));
                p[2] = uint8_t(std::lround(clamp01(c.b) * 255.0));
                p[3] = uint8_t(std::lround(clamp01(c.a) * 255.0));
            }
        atlasText += "  name=" + picture.name + " x=" + std::to_string(x) + " y=" + std::to_string(y) +
                     " w=" + std::to_string(picture.width) + " h=" + std::to_string(picture.height) + "\n";
        x += picture.width + padding;
        shelf = std::max(shelf, picture.height);
    }
    const std::string png = out + "/" + atlas + ".png";
    if (!stbi_write_png(png.c_str(), pageWidth, pageHeight, 4, page.data(), pageWidth * 4) ||
        !writeText(out + "/" + atlas + ".atlas", atlasText)) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", tool, png.c_str());
        return 1;
    }
    return 0;
}

// Writes one picture alone as "<name>.png" into folder; 0, or 1 with the reason on stderr under
// the tool's name.
inline int writeLoosePicture(const char* tool, const std::string& folder, const Picture& picture)
{
    std::vector<uint8_t> pixels(std::size_t(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgba c = picture.paint(x + 0.5, y + 0.5);
            uint8_t* p = &pixels[(std::size_t(y) * picture.width + std::size_t(x)) * 4];
            p[0] = uint8_t(std::lround(clamp01(c.r) * 255.0));
            p[1] = uint8_t(std::lround(clamp01(c.g) * 255.0));
            p[2] = uint8_t(std::lround(clamp01(c.b) * 255.0));
            p[3] = uint8_t(std::lround(clamp01(c.a) * 255.0));
        }
    const std::string path = folder + "/" + picture.name + ".png";
    if (!stbi_write_png(path.c_str(), picture.width, picture.height, 4, pixels.data(), picture.width * 4)) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", tool, path.c_str());
        return 1;
    }
    return 0;
}

} // namespace atlastool
