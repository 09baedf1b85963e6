// MakeItemIcons: draws the inventory icons of the game's items, one loose 64 x 64 picture per item
// ("Icon-<item>.png") in the mod's texture folder, where an item template's InventoryIconComponent
// names it.
//
//   MakeItemIcons <texture folder>
//
// Each icon is a few shapes measured by their distance to an edge, laid one over the other, each
// filled with its colour, lit from the top left and outlined dark so it reads on the dark cells.
// Only +, -, *, / and sqrt make a pixel, so the files are the same bytes on every machine.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "common/AtlasPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using atlastool::clamp01;
using atlastool::inside;
using atlastool::over;
using atlastool::Picture;
using atlastool::Rgba;
using atlastool::withAlpha;

// Shapes below give their coordinates in pixels of this 64-pixel square, so changing the side
// moves the light in part() but does not scale the drawings.
constexpr int kSide = 64;

// Negative inside, zero on the edge, positive outside, in pixels. The other shapes keep the same
// sign, which lets min() join two shapes and max() keep only what they share.
double circle(double x, double y, double cx, double cy, double radius)
{
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - radius;
}

// An ellipse's distance, near enough at the edge for one pixel of smoothing.
double ellipse(double x, double y, double cx, double cy, double rx, double ry)
{
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    // Multiplying by the shorter radius turns the ratio back into pixels. It is exact along the
    // short axis and smaller than the true distance along the long one: with radii 26 and 6, one
    // pixel past the long end gives about 0.23. Neither radius may be zero.
    return (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
}

// hw and hh are half sizes that already include the rounding, so the radius must not exceed either
// of them.
double roundedBox(double x, double y, double cx, double cy, double hw, double hh, double radius)
{
    // qx and qy measure from an inner box shrunk by the radius; taking the radius off at the end
    // grows it back with round corners. For half width 25 and radius 5, a point 27 to the right of
    // the centre has qx = 7, and 7 - 5 = 2 pixels outside.
    const double qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Distance to the segment a-b, less half its width.
double stroke(double x, double y, double ax, double ay, double bx, double by, double width)
{
    const double ex = bx - ax, ey = by - ay;
    // t is the nearest point's place along the segment. Clamping it to the ends gives the stroke
    // round caps, half its width beyond a and b. The two ends must differ, or this divides zero by
    // zero.
    const double t = clamp01(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey));
    const double dx = ax + t * ex - x, dy = ay + t * ey - y;
    return std::sqrt(dx * dx + dy * dy) - width * 0.5;
}

// Distance to a triangle (negative inside), its corners in either order.
double triangle(double x, double y, const double (&p)[6])
{
    double d = 1e9;
    int sign = 0;
    bool in = true;
    for (int i = 0; i < 3; ++i) {
        const double ax = p[2 * i], ay = p[2 * i + 1];
        const double bx = p[(2 * i + 2) % 6], by = p[(2 * i + 3) % 6];
        const double ex = bx - ax, ey = by - ay;
        const double t = clamp01(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey));
        const double dx = ax + t * ex - x, dy = ay + t * ey - y;
        d = std::min(d, std::sqrt(dx * dx + dy * dy));
        // The sign tells on which side of this edge's line the point lies. Inside a triangle it is
        // the same for the three edges, whichever way the corners run, so the first edge sets the
        // sign and the others are compared with it. Mirrored pairs such as the ears in flour() run
        // in opposite orders and rely on this.
        const double cross = ex * (y - ay) - ey * (x - ax);
        const int s = cross > 0.0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            in = false;
    }
    return in ? -d : d;
}

double ring(double x, double y, double cx, double cy, double radius, double width)
{
    // fabs() folds the disc into a distance from its outline, and the band then reaches half the
    // width to each side: radius 10 and width 6 cover 7 to 13 pixels from the centre.
    return std::fabs(circle(x, y, cx, cy, radius)) - width * 0.5;
}

const Rgba kInk{0.07, 0.06, 0.05, 1.0};

// A factor above 1 brightens, and the clamp keeps bright channels from passing 1. Alpha is left as
// it was.
Rgba shade(Rgba c, double factor)
{
    return {clamp01(c.r * factor), clamp01(c.g * factor), clamp01(c.b * factor), c.a};
}

// One shape of an icon: its fill lit from the top left, a dark outline inside its edge.
Rgba part(double d, Rgba fill, double x, double y, double outline = 2.0)
{
    // The factor falls along the diagonal from 1.2 at the top left corner to 0.75 at the bottom
    // right. It depends on the place in the picture, not in the shape, so the parts of an icon
    // share one light.
    const double light = 1.2 - 0.45 * clamp01((x + y) / (2.0 * kSide));
    const Rgba body = withAlpha(shade(fill, light), inside(d));
    // The band is zero or less for d from -outline to 0. With the default 2.0, d = -1 lies in its
    // middle and d = 0 and d = -2 on its borders, so the outline never makes the shape larger.
    const Rgba edge = withAlpha(kInk, inside(std::fabs(d + outline * 0.5) - outline * 0.5));
    return over(edge, body);
}

// A plain mark on a shape: no light, no outline.
Rgba mark(double d, Rgba colour)
{
    return withAlpha(colour, inside(d));
}

// Layers, bottom first.
Rgba stack(std::initializer_list<Rgba> layers)
{
    // Starts fully clear, so what no layer covers stays transparent. Each layer goes over the
    // result so far, which makes the order of the list the order of covering.
    Rgba out{0, 0, 0, 0};
    for (const Rgba& layer : layers)
        out = over(layer, out);
    return out;
}

const Rgba kWood{0.55, 0.36, 0.18, 1.0};
const Rgba kPaleWood{0.78, 0.62, 0.38, 1.0};
const Rgba kSteel{0.72, 0.75, 0.80, 1.0};
const Rgba kBrass{0.86, 0.68, 0.30, 1.0};
const Rgba kLeather{0.50, 0.30, 0.16, 1.0};
const Rgba kGlass{0.55, 0.80, 0.78, 1.0};
const Rgba kWhite{1.0, 1.0, 1.0, 1.0};

Rgba apple(double x, double y)
{
    // Joining the two circles before part() gives one outline around both; two separate parts
    // would show a line where they overlap.
    const double body = std::min(circle(x, y, 25, 38, 16), circle(x, y, 39, 38, 16));
    const double leaf = ellipse(x, y, 42, 15, 8, 4);
    // The stem is drawn before the body, which hides its foot: the stem runs down to y = 25, while
    // the body's top at x = 32 lies near y = 23.6.
    return stack({part(leaf, {0.35, 0.62, 0.22, 1.0}, x, y), part(stroke(x, y, 32, 25, 35, 10, 3.5), kWood, x, y),
                  part(body, {0.72, 0.28, 0.14, 1.0}, x, y),
                  mark(ellipse(x, y, 24, 32, 4, 6), withAlpha(kWhite, 0.35))});
}

Rgba bread(double x, double y)
{
    const double loaf = std::min(ellipse(x, y, 32, 36, 26, 15), roundedBox(x, y, 32, 44, 25, 7, 5));
    const double scores = std::min({stroke(x, y, 18, 38, 24, 28, 3), stroke(x, y, 29, 40, 35, 28, 3),
                                    stroke(x, y, 40, 40, 46, 29, 3)});
    return stack({part(loaf, {0.82, 0.56, 0.26, 1.0}, x, y), mark(scores, {0.95, 0.82, 0.55, 1.0})});
}

Rgba glowCap(double x, double y)
{
    // y - 32 is negative above that line, so max() keeps only the upper half of the ellipse and
    // leaves a flat underside.
    const double cap = std::max(ellipse(x, y, 32, 32, 24, 18), y - 32.0);
    const double stem = roundedBox(x, y, 32, 43, 7, 13, 4);
    // Runs from 1 at the centre to 0 at 30 pixels. It is squared below to fade softly: 15 pixels
    // out it is 0.5, giving an alpha of 0.35 * 0.25, about 0.09.
    const double glow = clamp01(-circle(x, y, 32, 28, 30) / 30.0);
    return stack({withAlpha({0.55, 0.95, 0.85, 1.0}, 0.35 * glow * glow), part(stem, {0.92, 0.90, 0.82, 1.0}, x, y),
                  part(cap, {0.62, 0.92, 0.84, 1.0}, x, y),
                  mark(std::min({circle(x, y, 24, 24, 3), circle(x, y, 37, 21, 2.5), circle(x, y, 42, 28, 2)}),
                       {0.92, 1.0, 0.96, 1.0})});
}

Rgba tankard(double x, double y)
{
    const double cup = roundedBox(x, y, 29, 38, 15, 18, 3);
    // 44 - x cuts away the ring left of x = 44, the cup's right edge (29 + 15), so the handle does
    // not show inside the cup.
    const double handle = std::max(ring(x, y, 45, 38, 9, 5), 44.0 - x);
    const double foam = std::min({circle(x, y, 20, 20, 6), circle(x, y, 29, 18, 7), circle(x, y, 38, 20, 6)});
    const double hoops = std::min(stroke(x, y, 15, 30, 43, 30, 2.5), stroke(x, y, 15, 48, 43, 48, 2.5));
    return stack({part(handle, kWood, x, y), part(cup, kWood, x, y), mark(hoops, {0.30, 0.30, 0.32, 1.0}),
                  part(foam, {0.97, 0.94, 0.86, 1.0}, x, y)});
}

// The liquid's colour is a parameter, so icons() wraps this function in a lambda for each kind of
// bottle.
Rgba bottle(double x, double y, Rgba liquid)
{
    const double belly = circle(x, y, 32, 42, 16);
    const double neck = roundedBox(x, y, 32, 20, 6, 10, 2);
    const double cork = roundedBox(x, y, 32, 9, 7, 4, 1.5);
    return stack({part(std::min(belly, neck), liquid, x, y), part(cork, kPaleWood, x, y),
                  mark(ellipse(x, y, 25, 37, 3, 6), withAlpha(kWhite, 0.45))});
}

Rgba soup(double x, double y)
{
    // The lower half of a circle. The ellipse below has the same centre and half width, so it
    // covers the flat cut and reads as the open top.
    const double bowl = std::max(circle(x, y, 32, 30, 26), 30.0 - y);
    const double top = ellipse(x, y, 32, 30, 26, 6);
    const double steam = std::min(stroke(x, y, 26, 20, 24, 8, 2.5), stroke(x, y, 38, 20, 40, 8, 2.5));
    return stack({mark(steam, withAlpha(kWhite, 0.6)), part(bowl, {0.62, 0.42, 0.26, 1.0}, x, y),
                  part(top, {0.95, 0.55, 0.15, 1.0}, x, y, 1.5)});
}

Rgba pumpkin(double x, double y)
{
    const Rgba orange{0.92, 0.50, 0.12, 1.0};
    // Unlike the apple's circles, each lobe is a part of its own, so its outline stays visible as
    // a rib. The middle lobe comes last and overlaps the two sides.
    return stack({part(stroke(x, y, 32, 22, 35, 10, 5), {0.35, 0.52, 0.20, 1.0}, x, y),
                  part(ellipse(x, y, 20, 39, 13, 17), orange, x, y), part(ellipse(x, y, 44, 39, 13, 17), orange, x, y),
                  part(ellipse(x, y, 32, 39, 12, 18), orange, x, y)});
}

Rgba flour(double x, double y)
{
    const double sack = std::min(roundedBox(x, y, 32, 42, 19, 17, 8), roundedBox(x, y, 32, 22, 10, 8, 3));
    const double tie = stroke(x, y, 22, 26, 42, 26, 3.5);
    // The ears' inner corners meet at (32, 18), inside the sack's neck, so the min() below makes
    // one outline of sack and ears.
    const double ear = std::min(triangle(x, y, {24, 14, 32, 18, 28, 8}), triangle(x, y, {40, 14, 32, 18, 36, 8}));
    return stack({part(std::min(sack, ear), {0.92, 0.88, 0.76, 1.0}, x, y), part(tie, kWood, x, y, 1.0),
                  mark(circle(x, y, 32, 44, 5), withAlpha({0.55, 0.45, 0.30, 1.0}, 0.7))});
}

Rgba spear(double x, double y)
{
    const double shaft = stroke(x, y, 7, 57, 42, 22, 6);
    const double head[6] = {60, 4, 36, 18, 46, 28};
    // Runs along the shaft but wider, 9 against 6, and is drawn last to cover the joint between
    // shaft and head.
    const double binding = stroke(x, y, 37, 27, 43, 21, 9);
    return stack({part(shaft, kPaleWood, x, y), part(triangle(x, y, head), kSteel, x, y),
                  part(binding, kLeather, x, y, 1.5)});
}

Rgba arrows(double x, double y)
{
    // Draws a whole arrow, moved sideways by ox, as one finished stack. The two calls below stand
    // 12 pixels apart, and the right arrow covers the left where they cross.
    auto arrow = [&](double ox) {
        const double shaft = stroke(x, y, 8 + ox, 56, 44 + ox, 14, 3);
        const double head[6] = {50 + ox, 7, 38 + ox, 14, 46 + ox, 22};
        const double fletch =
            std::min(stroke(x, y, 6 + ox, 50, 10 + ox, 55, 4), stroke(x, y, 12 + ox, 58, 14 + ox, 53, 4));
        return stack({part(shaft, kPaleWood, x, y, 1.5), part(fletch, {0.85, 0.25, 0.20, 1.0}, x, y, 1.0),
                      part(triangle(x, y, head), kSteel, x, y, 1.5)});
    };
    return over(arrow(6), arrow(-6));
}

Rgba cap(double x, double y)
{
    const double dome = std::max(ellipse(x, y, 32, 38, 20, 22), y - 38.0);
    const double brim = ellipse(x, y, 32, 40, 27, 6);
    // dome + 1 is negative only deeper than one pixel inside the dome, so the seam's round ends
    // cannot stick out past the dome's edge.
    const double seam = std::max(stroke(x, y, 32, 16, 32, 38, 2), dome + 1.0);
    return stack({part(brim, shade(kLeather, 0.85), x, y), part(dome, kLeather, x, y), mark(seam, kInk)});
}

Rgba dowsingRod(double x, double y)
{
    // The three strokes are one shape, so no outline crosses the fork. The stem reaches up to y =
    // 34, past the arms' meeting point at y = 36, which leaves no gap.
    const double d = std::min({stroke(x, y, 32, 58, 32, 34, 6.5), stroke(x, y, 32, 36, 14, 8, 6),
                               stroke(x, y, 32, 36, 50, 8, 6)});
    return part(d, kWood, x, y);
}

Rgba hourglass(double x, double y)
{
    // The two glass triangles touch tip to tip at (32, 32), which forms the neck. The sand
    // triangles stay within them, and the frame is drawn last so its bars cover the flat ends of
    // the glass.
    const double glassTop[6] = {18, 12, 46, 12, 32, 32};
    const double glassBottom[6] = {18, 52, 46, 52, 32, 32};
    const double sandTop[6] = {25, 22, 39, 22, 32, 31};
    const double sandBottom[6] = {22, 51, 42, 51, 32, 40};
    const double frame = std::min({roundedBox(x, y, 32, 9, 19, 4, 1.5), roundedBox(x, y, 32, 55, 19, 4, 1.5),
                                   stroke(x, y, 15, 10, 15, 54, 3), stroke(x, y, 49, 10, 49, 54, 3)});
    const Rgba sand{0.92, 0.78, 0.45, 1.0};
    return stack({part(std::min(triangle(x, y, glassTop), triangle(x, y, glassBottom)), withAlpha(kGlass, 0.55), x, y,
                       1.5),
                  mark(std::min(triangle(x, y, sandTop), triangle(x, y, sandBottom)), sand),
                  part(frame, kBrass, x, y, 1.5)});
}

Rgba shovel(double x, double y)
{
    // The triangle starts at y = 50, where the box still has its full width; its corners begin to
    // round only at y = 51. The sides therefore run into the point without a notch.
    const double blade = std::min(roundedBox(x, y, 32, 44, 10, 11, 4), triangle(x, y, {22, 50, 32, 60, 42, 50}));
    return stack({part(stroke(x, y, 32, 8, 32, 36, 4.5), kWood, x, y), part(stroke(x, y, 24, 8, 40, 8, 5), kWood, x, y),
                  part(blade, kSteel, x, y)});
}

Rgba flute(double x, double y)
{
    const double tube = stroke(x, y, 10, 54, 54, 10, 8);
    double holes = 1e9;
    for (int i = 0; i < 4; ++i)
        holes = std::min(holes, circle(x, y, 26 + 6 * i, 38 - 6 * i, 1.8));
    return stack({part(tube, {0.80, 0.72, 0.46, 1.0}, x, y), mark(holes, kInk)});
}

Rgba feather(double x, double y)
{
    // The vane is an ellipse along the diagonal from bottom left to top right.
    const double u = ((x - 32) + (32 - y)) * 0.70710678, v = ((x - 32) + (y - 32)) * 0.70710678;
    // u runs along the feather and v across it. The factor is 1 / sqrt(2), which keeps lengths in
    // pixels, so the outline has its usual width. The vane covers u from -22 to 26, while the
    // spine starts near u = -31 and shows as a bare quill.
    const double vane = ellipse(u, v, 2, 0, 24, 9);
    const double spine = stroke(x, y, 10, 54, 50, 14, 2);
    return stack({part(vane, {0.95, 0.95, 0.98, 1.0}, x, y), mark(spine, {0.55, 0.52, 0.48, 1.0})});
}

Rgba compass(double x, double y)
{
    // The needle's halves share the base from (27, 32) to (37, 32) and mirror each other, so their
    // corners run in opposite orders. The dot at (32, 32) is drawn last, over the joint.
    const double north[6] = {32, 14, 27, 32, 37, 32};
    const double south[6] = {32, 50, 27, 32, 37, 32};
    return stack({part(circle(x, y, 32, 34, 25), kBrass, x, y), part(circle(x, y, 32, 8, 5), kBrass, x, y, 1.5),
                  part(circle(x, y, 32, 34, 19), {0.96, 0.94, 0.88, 1.0}, x, y, 1.5),
                  mark(triangle(x, y, north), {0.85, 0.18, 0.15, 1.0}),
                  mark(triangle(x, y, south), {0.20, 0.30, 0.55, 1.0}),
                  mark(circle(x, y, 32, 32, 2), kInk)});
}

Rgba fryingPan(double x, double y)
{
    return stack({part(stroke(x, y, 40, 40, 58, 58, 6), kWood, x, y),
                  part(circle(x, y, 26, 26, 21), {0.30, 0.31, 0.34, 1.0}, x, y),
                  mark(circle(x, y, 26, 26, 15), {0.20, 0.20, 0.22, 1.0}),
                  mark(ellipse(x, y, 20, 20, 5, 3), withAlpha(kWhite, 0.3))});
}

Rgba key(double x, double y)
{
    const double bow = ring(x, y, 18, 18, 10, 6);
    // Starts about 8.5 pixels from the bow's centre, within the ring's band of 7 to 13, so the
    // pieces join into one outlined shape and the hole stays open.
    const double shank = stroke(x, y, 24, 24, 54, 54, 5);
    const double bits = std::min(stroke(x, y, 46, 46, 40, 52, 5), stroke(x, y, 52, 52, 46, 58, 5));
    return part(std::min({bow, shank, bits}), kBrass, x, y);
}

Rgba charm(double x, double y)
{
    // A little mill wheel of brass on a cord.
    const double cord = std::max(ring(x, y, 32, 26, 16, 2), y - 26.0);
    double spokes = 1e9;
    // Each row holds the two ends of a stroke through the hub at (32, 40): upright, level and the
    // two diagonals.
    const double c[4][4] = {{32, 24, 32, 56}, {16, 40, 48, 40}, {21, 29, 43, 51}, {21, 51, 43, 29}};
    for (const auto& s : c)
        spokes = std::min(spokes, stroke(x, y, s[0], s[1], s[2], s[3], 3.5));
    // Upright and level spokes reach 17.75 pixels with their round caps, past the rim's outer edge
    // at 16.5. Cutting them at 14, the middle of the rim, keeps them from poking through.
    const double wheel = std::min(ring(x, y, 32, 40, 14, 5), std::max(spokes, circle(x, y, 32, 40, 14)));
    return stack({mark(cord, {0.45, 0.30, 0.20, 1.0}), part(wheel, kBrass, x, y, 1.5),
                  part(circle(x, y, 32, 40, 4), kBrass, x, y, 1.5)});
}

Rgba pearl(double x, double y)
{
    // Only the part of the ellipse below y = 36 remains. The pearl is drawn after it and so
    // appears to rest on the shell.
    const double shell = std::max(ellipse(x, y, 32, 44, 27, 14), 36.0 - y);
    return stack({part(shell, {0.62, 0.60, 0.70, 1.0}, x, y),
                  part(circle(x, y, 32, 34, 14), {0.94, 0.92, 0.98, 1.0}, x, y),
                  mark(circle(x, y, 27, 29, 4), withAlpha(kWhite, 0.8)),
                  mark(circle(x, y, 37, 40, 3), withAlpha({0.80, 0.72, 0.90, 1.0}, 0.6))});
}

Rgba pelt(double x, double y)
{
    // Body, legs, tail and head are joined into one distance, as are the ears below, so the
    // outline follows the whole hide.
    const double hide = std::min({ellipse(x, y, 32, 34, 15, 21), stroke(x, y, 14, 18, 50, 18, 7),
                                  stroke(x, y, 14, 50, 50, 50, 7),
                                  stroke(x, y, 32, 54, 32, 61, 5), circle(x, y, 32, 11, 7)});
    const double ears = std::min(triangle(x, y, {25, 9, 28, 1, 31, 7}), triangle(x, y, {33, 7, 36, 1, 39, 9}));
    return stack({part(std::min(hide, ears), {0.58, 0.56, 0.54, 1.0}, x, y),
                  mark(ellipse(x, y, 32, 34, 8, 13), withAlpha({0.82, 0.80, 0.76, 1.0}, 0.7))});
}

Rgba hammer(double x, double y)
{
    // The handle's upper end at (38, 24) lies within the head's box, which is drawn second and
    // hides it.
    return stack({part(stroke(x, y, 14, 54, 38, 24, 5), kWood, x, y),
                  part(roundedBox(x, y, 40, 20, 16, 8, 2), {0.45, 0.46, 0.50, 1.0}, x, y)});
}

Rgba pouch(double x, double y)
{
    const double bag = std::min(roundedBox(x, y, 32, 40, 20, 16, 9), roundedBox(x, y, 32, 24, 16, 4, 2));
    // The lower half of an ellipse, hanging from y = 26 to y = 38; the button at y = 37 sits on
    // its lower edge.
    const double flap = std::max(ellipse(x, y, 32, 26, 18, 12), 26.0 - y);
    return stack({part(bag, kLeather, x, y), part(flap, shade(kLeather, 1.2), x, y, 1.5),
                  part(circle(x, y, 32, 37, 3), kBrass, x, y, 1.0)});
}

Rgba rope(double x, double y)
{
    double coil = 1e9;
    // The radii are 8, 14.5 and 21. At 5 pixels wide, turns 6.5 apart leave 1.5 clear pixels
    // between them. The loose end starts 20 pixels from the centre, within the outer turn's band
    // of 18.5 to 23.5.
    for (int i = 0; i < 3; ++i)
        coil = std::min(coil, ring(x, y, 32, 34, 8.0 + 6.5 * i, 5));
    const Rgba hemp{0.80, 0.68, 0.44, 1.0};
    return stack({part(coil, hemp, x, y, 1.5), part(stroke(x, y, 52, 34, 58, 54, 5), hemp, x, y, 1.5)});
}

Rgba coin(double x, double y, Rgba metal)
{
    // The rear coin, the inner ring and the dot are darker shades of the same metal, so a single
    // colour is enough to describe a coin.
    return stack({part(circle(x, y, 36, 38, 20), shade(metal, 0.8), x, y), part(circle(x, y, 28, 28, 20), metal, x, y),
                  mark(ring(x, y, 28, 28, 14, 2), shade(metal, 0.7)),
                  mark(circle(x, y, 28, 28, 5), shade(metal, 0.75))});
}

Rgba drop(double x, double y)
{
    // At y = 33 the circle is about 13.3 pixels to each side and the triangle's base is 13, so the
    // point grows out of the round part with hardly a step.
    const double d = std::min(circle(x, y, 32, 40, 15), triangle(x, y, {19, 33, 45, 33, 32, 8}));
    return stack({part(d, {0.85, 0.70, 0.25, 1.0}, x, y), mark(ellipse(x, y, 26, 40, 3, 6), withAlpha(kWhite, 0.5))});
}

std::vector<Picture> icons()
{
    // paint is a plain function pointer. A lambda fits only while it captures nothing, so the
    // colours of bottles and coins are written inside the lambdas.
    struct Entry {
        const char* name;
        Rgba (*paint)(double, double);
    };
    // A new icon needs its drawing function and a row here. The name becomes part of the picture's
    // name, so renaming a row breaks any item template that refers to the old one.
    const Entry entries[] = {
        {"RussetApple", apple},
        {"Bread", bread},
        {"GlowCap", glowCap},
        {"MarshAle", tankard},
        {"WitchBrew", [](double x, double y) { return bottle(x, y, {0.52, 0.28, 0.62, 1.0}); }},
        {"OilFlask", [](double x, double y) { return bottle(x, y, {0.85, 0.70, 0.25, 1.0}); }},
        {"OilDrop", drop},
        {"PumpkinSoup", soup},
        {"Pumpkin", pumpkin},
        {"Flour", flour},
        {"AshSpear", spear},
        {"HuntingArrow", arrows},
        {"LeatherCap", cap},
        {"DowsingRod", dowsingRod},
        {"Hourglass", hourglass},
        {"Shovel", shovel},
        {"Flute", flute},
        {"FloatingFeather", feather},
        {"Compass", compass},
        {"FryingPan", fryingPan},
        {"OakfordStoreKey", key},
        {"MillersCharm", charm},
        {"RiverPearl", pearl},
        {"WolfPelt", pelt},
        {"Hammer", hammer},
        {"BeltPouch", pouch},
        {"Rope", rope},
        {"CopperCoin", [](double x, double y) { return coin(x, y, {0.80, 0.46, 0.26, 1.0}); }},
        {"BronzeCoin", [](double x, double y) { return coin(x, y, {0.72, 0.56, 0.30, 1.0}); }},
        {"SilverCoin", [](double x, double y) { return coin(x, y, {0.82, 0.84, 0.88, 1.0}); }},
    };
    std::vector<Picture> list;
    // The name is built into a new string and the function pointer is copied, so the pictures do
    // not depend on this local table after the return.
    for (const Entry& e : entries)
        list.push_back({std::string("Icon-") + e.name, kSide, kSide, e.paint});
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong arguments and 1 a picture that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeItemIcons <texture folder>\n");
        return 2;
    }
    // Stops at the first failure; pictures already written are not removed here.
    for (const Picture& picture : icons())
        if (atlastool::writeLoosePicture("MakeItemIcons", argv[1], picture) != 0)
            return 1;
    return 0;
}
