// MakeMenuAtlas: draws the menu atlas, the one page of pictures the menus are made of (panels,
// frames, buttons, check boxes, slider parts, cells and slots, the emblem), and its ".atlas" file.
//
//   MakeMenuAtlas <out folder> <atlas name>     writes <atlas name>.png and <atlas name>.atlas
//
// Every picture is a shape measured by its distance to an edge, so edges are smooth at any size;
// only +, -, *, / and sqrt make a pixel, so the page is the same bytes on every machine. The
// frames are drawn for nine-slice use: their corners lie in their quarters and the middle lines
// stretch.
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

constexpr int kPageWidth = 512;
constexpr int kPageHeight = 256;
constexpr int kPadding = 2; // empty pixels around each picture, so filtering never reaches the next

// Signed distance to a rounded rectangle of the given size and corner radius (negative inside).
double roundedBox(double x, double y, double w, double h, double radius)
{
    const double qx = std::fabs(x - w * 0.5) - (w * 0.5 - radius);
    const double qy = std::fabs(y - h * 0.5) - (h * 0.5 - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

const Rgba kInk{0.08, 0.09, 0.12, 1.0};
const Rgba kGold{0.93, 0.76, 0.42, 1.0};
const Rgba kPale{0.92, 0.90, 0.84, 1.0};

// A filled rounded box with an outline of the given width.
Rgba panel(double x, double y, double w, double h, double radius, Rgba fill, Rgba line, double lineWidth)
{
    const double d = roundedBox(x, y, w, h, radius);
    const Rgba body = withAlpha(fill, inside(d));
    const Rgba edge = withAlpha(line, inside(std::fabs(d + lineWidth * 0.5) - lineWidth * 0.5));
    return over(edge, body);
}

std::vector<Picture> pictures()
{
    std::vector<Picture> list;
    // A dark translucent panel with a pale rim: behind menus and lists.
    list.push_back({"Menu-Panel", 64, 64, [](double x, double y) {
                        const double shade = 0.85 + 0.15 * (1.0 - y / 64.0);
                        Rgba fill{kInk.r * shade, kInk.g * shade, kInk.b * shade, 0.82};
                        return panel(x, y, 64, 64, 12, fill, withAlpha(kPale, 0.55), 2);
                    }});
    // A gold frame with nothing inside: focus and selection marks.
    list.push_back({"Menu-Frame", 64, 64, [](double x, double y) {
                        return panel(x, y, 64, 64, 10, {0, 0, 0, 0}, kGold, 3);
                    }});
    // A raised button.
    list.push_back({"Menu-Button", 64, 64, [](double x, double y) {
                        const double t = y / 64.0;
                        Rgba fill{0.20 - 0.08 * t, 0.22 - 0.08 * t, 0.28 - 0.08 * t, 0.95};
                        return panel(x, y, 64, 64, 8, fill, withAlpha(kGold, 0.8), 2);
                    }});
    list.push_back({"Menu-CheckOff", 32, 32, [](double x, double y) {
                        return panel(x, y, 32, 32, 5, withAlpha(kInk, 0.7), kPale, 2);
                    }});
    list.push_back({"Menu-CheckOn", 32, 32, [](double x, double y) {
                        Rgba box = panel(x, y, 32, 32, 5, withAlpha(kInk, 0.7), kPale, 2);
                        // A tick: two strokes.
                        auto stroke = [&](double ax, double ay, double bx, double by) {
                            const double dx = bx - ax, dy = by - ay;
                            const double t = clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
                            const double px = ax + t * dx - x, py = ay + t * dy - y;
                            return std::sqrt(px * px + py * py) - 2.2;
                        };
                        const double d = std::min(stroke(8, 16, 14, 23), stroke(14, 23, 25, 9));
                        return over(withAlpha(kGold, inside(d)), box);
                    }});
    list.push_back({"Menu-SliderTrack", 64, 16, [](double x, double y) {
                        return panel(x, y, 64, 16, 7, {1, 1, 1, 0.9}, {1, 1, 1, 0}, 1);
                    }});
    list.push_back({"Menu-SliderKnob", 32, 32, [](double x, double y) {
                        const double dx = x - 16, dy = y - 16;
                        const double d = std::sqrt(dx * dx + dy * dy) - 13;
                        const Rgba body = withAlpha(kPale, inside(d));
                        return over(withAlpha(kGold, inside(std::fabs(d + 1.5) - 1.5)), body);
                    }});
    // An inventory cell and an equipment slot.
    list.push_back({"Menu-Cell", 64, 64, [](double x, double y) {
                        return panel(x, y, 64, 64, 6, {0.12, 0.12, 0.14, 0.75}, withAlpha(kPale, 0.35), 1.5);
                    }});
    list.push_back({"Menu-Slot", 64, 64, [](double x, double y) {
                        Rgba base = panel(x, y, 64, 64, 16, {0.10, 0.10, 0.12, 0.8}, withAlpha(kGold, 0.6), 2);
                        const double dx = x - 32, dy = y - 32;
                        const double ring = std::fabs(std::sqrt(dx * dx + dy * dy) - 18) - 1;
                        return over(withAlpha(kPale, 0.25 * inside(ring)), base);
                    }});
    // A horizontal rule that fades out at both ends.
    list.push_back({"Menu-Divider", 256, 8, [](double x, double y) {
                        const double along = 1.0 - std::fabs(x - 128) / 128;
                        return withAlpha(kGold, along * inside(std::fabs(y - 4) - 1));
                    }});
    // A round pad button.
    list.push_back({"Menu-PadButton", 32, 32, [](double x, double y) {
                        const double dx = x - 16, dy = y - 16;
                        const double d = std::sqrt(dx * dx + dy * dy) - 14;
                        return panel(x, y, 32, 32, 16, withAlpha(kInk, inside(d)), kPale, 2);
                    }});
    // A map marker: a gold diamond with a dark core.
    list.push_back({"Menu-Marker", 32, 32, [](double x, double y) {
                        const double d = std::fabs(x - 16) + std::fabs(y - 16) - 13;
                        const double core = std::fabs(x - 16) + std::fabs(y - 16) - 5;
                        return over(withAlpha(kInk, inside(core)), withAlpha(kGold, inside(d)));
                    }});
    // The emblem: three peaks over a line, in gold.
    list.push_back({"Menu-Emblem", 128, 64, [](double x, double y) {
                        double d = 1e9;
                        const double peaks[3][3] = {{34, 40, 22}, {64, 30, 30}, {94, 40, 22}}; // x, top, half width
                        for (const auto& p : peaks) {
                            const double h = 56 - p[1];
                            const double edge = (std::fabs(x - p[0]) / p[2]) * h + p[1]; // the slope's y at x
                            if (std::fabs(x - p[0]) < p[2])
                                d = std::min(d, std::fabs(y - edge) - 1.5);
                        }
                        d = std::min(d, std::max(std::fabs(y - 57) - 1.5, std::fabs(x - 64) - 56));
                        return withAlpha(kGold, inside(d));
                    }});
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeMenuAtlas <out folder> <atlas name>\n");
        return 2;
    }
    const std::string out = argv[1], atlas = argv[2];
    if (atlastool::writeAtlasPage("MakeMenuAtlas", out, atlas, kPageWidth, kPageHeight, kPadding, pictures()) != 0)
        return 1;
    return 0;
}
