// MakeHudAtlas: draws the pictures of the heads-up display: the atlas page of the value bars, the
// D-pad of the quick slots with its centre button, the text boxes' panel and the ammunition icon
// (found by bare name), and the quick-slot backgrounds and empty-slot silhouettes, which lie as
// loose images in the mod's texture folder.
// The inventory's new-item mark and right-click hint lie there too.
// The prompts' key caps and button glyphs lie on the atlas page; the left-click hint is loose.
//
//   MakeHudAtlas <atlas folder> <atlas name> <texture folder>
//
// Every picture is a shape measured by its distance to an edge; only +, -, *, / and sqrt make a
// pixel, so the files are the same bytes on every machine. The bars are drawn for nine-slice use:
// their corners lie in their quarters and the middle stretches. Pictures meant to be tinted are
// white or grey.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "common/AtlasPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using atlastool::clamp01;
using atlastool::inside;
using atlastool::over;
using atlastool::Picture;
using atlastool::Rgba;
using atlastool::withAlpha;

constexpr int kPageWidth = 256;
constexpr int kPageHeight = 512;
constexpr int kPadding = 2; // empty pixels around each picture, so filtering never reaches the next
constexpr int kIconSide = 64;

double roundedBox(double x, double y, double cx, double cy, double hw, double hh, double radius)
{
    const double qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

double circle(double x, double y, double cx, double cy, double radius)
{
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - radius;
}

// Distance to the segment a-b, less half its width.
double stroke(double x, double y, double ax, double ay, double bx, double by, double width)
{
    const double ex = bx - ax, ey = by - ay;
    const double t = clamp01(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey));
    const double dx = ax + t * ex - x, dy = ay + t * ey - y;
    return std::sqrt(dx * dx + dy * dy) - width * 0.5;
}

// Distance to the triangle (negative inside), its corners counter-clockwise on screen.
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

const Rgba kInk{0.05, 0.05, 0.06, 1.0};
const Rgba kRim{0.42, 0.40, 0.36, 1.0};
const Rgba kWhite{1.0, 1.0, 1.0, 1.0};
const Rgba kGold{0.95, 0.78, 0.40, 1.0};
const Rgba kSilhouette{0.80, 0.80, 0.80, 0.45};

// A filled shape with an outline of the given width inside its edge.
Rgba rimmed(double d, Rgba fill, Rgba line, double lineWidth)
{
    const Rgba body = withAlpha(fill, inside(d));
    const Rgba edge = withAlpha(line, inside(std::fabs(d + lineWidth * 0.5) - lineWidth * 0.5));
    return over(edge, body);
}

// A bar's front: the colour darkens toward the bottom, with a light band along the top.
Rgba barFront(double x, double y, Rgba top, Rgba bottom)
{
    const double t = clamp01((y - 4.0) / 24.0);
    Rgba c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t, 1.0};
    const double shine = 0.35 * clamp01(1.0 - std::fabs(y - 8.0) / 3.0);
    c = over(withAlpha(kWhite, shine), c);
    return withAlpha(c, inside(roundedBox(x, y, 16, 16, 16, 16, 8)));
}

// Letters for the glyphs, as distances to their strokes: a letter stands in the box from (left, top),
// h high and 0.6 h wide, drawn with strokes w wide.
double ring(double x, double y, double cx, double cy, double radius, double w)
{
    return std::fabs(circle(x, y, cx, cy, radius)) - w * 0.5;
}

double letterA(double x, double y, double l, double t, double h, double w)
{
    const double m = l + 0.3 * h, r = l + 0.6 * h, b = t + h;
    return std::min({stroke(x, y, m, t, l, b, w), stroke(x, y, m, t, r, b, w),
                     stroke(x, y, l + 0.13 * h, t + 0.68 * h, r - 0.13 * h, t + 0.68 * h, w)});
}

// The right half of a ring: a bowl of B or R.
double bowl(double x, double y, double l, double cy, double radius, double w)
{
    return std::max(ring(x, y, l, cy, radius, w), l - x);
}

double letterB(double x, double y, double l, double t, double h, double w)
{
    const double q = 0.25 * h, s = l + 0.3 * h;
    return std::min({stroke(x, y, l, t, l, t + h, w), stroke(x, y, l, t, s, t, w), stroke(x, y, l, t + 0.5 * h, s, t + 0.5 * h, w),
                     stroke(x, y, l, t + h, s, t + h, w), bowl(x, y, s, t + q, q, w), bowl(x, y, s, t + 3.0 * q, q, w)});
}

double letterE(double x, double y, double l, double t, double h, double w)
{
    const double r = l + 0.55 * h;
    return std::min({stroke(x, y, l, t, l, t + h, w), stroke(x, y, l, t, r, t, w),
                     stroke(x, y, l, t + 0.5 * h, r - 0.08 * h, t + 0.5 * h, w), stroke(x, y, l, t + h, r, t + h, w)});
}

double letterL(double x, double y, double l, double t, double h, double w)
{
    return std::min(stroke(x, y, l, t, l, t + h, w), stroke(x, y, l, t + h, l + 0.5 * h, t + h, w));
}

double letterR(double x, double y, double l, double t, double h, double w)
{
    const double q = 0.25 * h, s = l + 0.3 * h;
    return std::min({stroke(x, y, l, t, l, t + h, w), stroke(x, y, l, t, s, t, w), stroke(x, y, l, t + 0.5 * h, s, t + 0.5 * h, w),
                     bowl(x, y, s, t + q, q, w), stroke(x, y, l + 0.25 * h, t + 0.5 * h, l + 0.6 * h, t + h, w)});
}

double letterX(double x, double y, double l, double t, double h, double w)
{
    return std::min(stroke(x, y, l, t, l + 0.6 * h, t + h, w), stroke(x, y, l + 0.6 * h, t, l, t + h, w));
}

double letterY(double x, double y, double l, double t, double h, double w)
{
    const double m = l + 0.3 * h, c = t + 0.5 * h;
    return std::min({stroke(x, y, l, t, m, c, w), stroke(x, y, l + 0.6 * h, t, m, c, w), stroke(x, y, m, c, m, t + h, w)});
}

double digitOne(double x, double y, double l, double t, double h, double w)
{
    const double m = l + 0.3 * h;
    return std::min(stroke(x, y, m, t, m, t + h, w), stroke(x, y, m - 0.22 * h, t + 0.2 * h, m, t, w));
}

const Rgba kKeyRed{0.78, 0.12, 0.09, 1.0};
const Rgba kKeyRedDark{0.38, 0.03, 0.02, 1.0};
const Rgba kPale{0.93, 0.92, 0.88, 1.0};

// The key cap behind a keyboard letter: a red rounded key, lighter along its top; the HUD writes
// the letter over its middle.
Rgba keyCap(double x, double y)
{
    const double d = roundedBox(x, y, 24, 24, 21, 21, 7);
    const Rgba face = rimmed(d, kKeyRed, kKeyRedDark, 3.0);
    const double shine = 0.25 * clamp01(1.0 - std::fabs(y - 9.0) / 4.0);
    return over(withAlpha(kWhite, shine * inside(d + 3.0)), face);
}

// A pad's face button: a dark round cap, its rim and its mark in the button's colour.
Rgba faceButton(double x, double y, double mark, Rgba colour)
{
    const Rgba cap = rimmed(circle(x, y, 24, 24, 21), withAlpha(kInk, 0.85), colour, 2.5);
    return over(withAlpha(colour, inside(mark)), cap);
}

// A pad's small button (shoulders, start, select): a dark pill with a pale mark.
Rgba pillButton(double x, double y, double mark)
{
    const Rgba pill = rimmed(roundedBox(x, y, 24, 24, 22, 13, 11), withAlpha(kInk, 0.85), kRim, 2.0);
    return over(withAlpha(kPale, inside(mark)), pill);
}

void addGlyphs(std::vector<Picture>& list)
{
    list.push_back({"InteractionButton-Red", 48, 48, [](double x, double y) { return keyCap(x, y); }});
    list.push_back({"InteractionButton-Red-WithLetterE", 48, 48, [](double x, double y) {
                        const double e = letterE(x, y, 18, 14, 20, 4.0);
                        return over(withAlpha(kWhite, inside(e)),
                                    over(withAlpha({0.08, 0.0, 0.0, 1.0}, inside(e - 1.5)), keyCap(x, y)));
                    }});
    const Rgba green{0.36, 0.74, 0.24, 1.0}, red{0.90, 0.26, 0.22, 1.0}, blue{0.24, 0.52, 0.92, 1.0},
        yellow{0.95, 0.78, 0.20, 1.0};
    list.push_back({"ControllerButton-A", 48, 48,
                    [=](double x, double y) { return faceButton(x, y, letterA(x, y, 18, 14, 20, 4.0), green); }});
    list.push_back({"ControllerButton-B", 48, 48,
                    [=](double x, double y) { return faceButton(x, y, letterB(x, y, 18, 14, 20, 4.0), red); }});
    list.push_back({"ControllerButton-X", 48, 48,
                    [=](double x, double y) { return faceButton(x, y, letterX(x, y, 18, 14, 20, 4.0), blue); }});
    list.push_back({"ControllerButton-Y", 48, 48,
                    [=](double x, double y) { return faceButton(x, y, letterY(x, y, 18, 14, 20, 4.0), yellow); }});
    const Rgba cross{0.55, 0.68, 0.96, 1.0}, circled{0.94, 0.40, 0.44, 1.0}, square{0.92, 0.56, 0.82, 1.0},
        tri{0.32, 0.82, 0.68, 1.0};
    list.push_back({"ControllerButton-PS4-Cross", 48, 48,
                    [=](double x, double y) { return faceButton(x, y, letterX(x, y, 17, 14, 20, 3.5), cross); }});
    list.push_back({"ControllerButton-PS4-Circle", 48, 48,
                    [=](double x, double y) { return faceButton(x, y, ring(x, y, 24, 24, 9, 3.5), circled); }});
    list.push_back({"ControllerButton-PS4-Square", 48, 48, [=](double x, double y) {
                        return faceButton(x, y, std::fabs(roundedBox(x, y, 24, 24, 9, 9, 1)) - 1.75, square);
                    }});
    list.push_back({"ControllerButton-PS4-Triangle", 48, 48, [=](double x, double y) {
                        const double p[6] = {24, 13, 13, 32, 35, 32};
                        return faceButton(x, y, std::fabs(triangle(x, y, p)) - 1.75, tri);
                    }});
    // Two letters on a pill: L or R, then B or 1.
    list.push_back({"ControllerButtonSpecial-LB", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min(letterL(x, y, 13, 17, 14, 3.0), letterB(x, y, 27, 17, 14, 3.0)));
                    }});
    list.push_back({"ControllerButtonSpecial-RB", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min(letterR(x, y, 13, 17, 14, 3.0), letterB(x, y, 27, 17, 14, 3.0)));
                    }});
    list.push_back({"ControllerButtonSpecial-PS4-L1", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min(letterL(x, y, 14, 17, 14, 3.0), digitOne(x, y, 26, 17, 14, 3.0)));
                    }});
    list.push_back({"ControllerButtonSpecial-PS4-R1", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min(letterR(x, y, 14, 17, 14, 3.0), digitOne(x, y, 26, 17, 14, 3.0)));
                    }});
    // Start: a play mark; select: two small windows; the PS4 pad's options: three lines; its share:
    // an arrow up out of a tray.
    list.push_back({"ControllerButtonSpecial-Start", 48, 48, [](double x, double y) {
                        const double p[6] = {19, 17, 19, 31, 31, 24};
                        return pillButton(x, y, triangle(x, y, p));
                    }});
    list.push_back({"ControllerButtonSpecial-Select", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min(std::fabs(roundedBox(x, y, 21, 22, 5, 4, 1)) - 1.0,
                                                         roundedBox(x, y, 27, 26, 5, 4, 1)));
                    }});
    list.push_back({"ControllerButtonSpecial-PS4-Start", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min({stroke(x, y, 17, 19, 31, 19, 2.5), stroke(x, y, 17, 24, 31, 24, 2.5),
                                                          stroke(x, y, 17, 29, 31, 29, 2.5)}));
                    }});
    list.push_back({"ControllerButtonSpecial-PS4-Select", 48, 48, [](double x, double y) {
                        return pillButton(x, y, std::min({stroke(x, y, 24, 16, 24, 27, 2.5), stroke(x, y, 20, 20, 24, 16, 2.5),
                                                          stroke(x, y, 28, 20, 24, 16, 2.5), stroke(x, y, 17, 25, 17, 31, 2.5),
                                                          stroke(x, y, 17, 31, 31, 31, 2.5), stroke(x, y, 31, 31, 31, 25, 2.5)}));
                    }});
}

std::vector<Picture> atlasPictures()
{
    std::vector<Picture> list;
    // The trough behind a value bar: dark and translucent, with a grey rim.
    list.push_back({"HUD-HealthBar-Back", 32, 32, [](double x, double y) {
                        return rimmed(roundedBox(x, y, 16, 16, 16, 16, 10), withAlpha(kInk, 0.75), kRim, 2.0);
                    }});
    // The coloured front: health red.
    list.push_back({"HUD-HealthBar-Front", 32, 32, [](double x, double y) {
                        return barFront(x, y, {0.92, 0.22, 0.18, 1.0}, {0.55, 0.06, 0.05, 1.0});
                    }});
    // The grey front, coloured by the bar's tint.
    list.push_back({"HUD-HealthBar-Front-Grayscale", 32, 32, [](double x, double y) {
                        return barFront(x, y, {0.95, 0.95, 0.95, 1.0}, {0.62, 0.62, 0.62, 1.0});
                    }});
    // The mark of the last change: a soft white line, drawn additively.
    list.push_back({"HUD-HealthBar-ChangeIndicator", 8, 32, [](double x, double y) {
                        const double across = clamp01(1.0 - std::fabs(x - 4.0) / 4.0);
                        const double along = clamp01(1.0 - std::fabs(y - 16.0) / 16.0);
                        return withAlpha(kWhite, across * across * std::sqrt(along));
                    }});
    // The pad the quick slots sit on: a dark cross with rounded arms and a rim.
    list.push_back({"HUD-DirectionalPad", 96, 96, [](double x, double y) {
                        const double d = std::min(roundedBox(x, y, 48, 48, 46, 15, 8),
                                                  roundedBox(x, y, 48, 48, 15, 46, 8));
                        return rimmed(d, withAlpha(kInk, 0.7), kRim, 2.0);
                    }});
    // The Y button in the pad's middle: a round yellow cap with a dark Y.
    list.push_back({"ControllerButton-Y-DpadCenter", 48, 48, [](double x, double y) {
                        const Rgba cap = rimmed(circle(x, y, 24, 24, 21), {0.93, 0.76, 0.16, 1.0},
                                                {0.55, 0.42, 0.05, 1.0}, 2.5);
                        const double letter = std::min({stroke(x, y, 16, 13, 24, 24, 4.5),
                                                        stroke(x, y, 32, 13, 24, 24, 4.5),
                                                        stroke(x, y, 24, 24, 24, 36, 4.5)});
                        return over(withAlpha(kInk, inside(letter)), cap);
                    }});
    // The panel of every text box (labels, dialogue, captions, messages): a white rounded box,
    // tinted by its user, its corners in its quarters for nine-slice use.
    list.push_back({"Dialogue-Rectangle", 32, 32, [](double x, double y) {
                        return withAlpha(kWhite, inside(roundedBox(x, y, 16, 16, 16, 16, 10)));
                    }});
    // The markers beside a dialogue's answers: a pale ring for each, a gold dot for the one chosen.
    list.push_back({"Dialogue-ChoiceInactive", 32, 32, [](double x, double y) {
                        return rimmed(circle(x, y, 16, 16, 11), withAlpha(kInk, 0.6), kPale, 2.5);
                    }});
    list.push_back({"Dialogue-ChoiceActive", 32, 32, [](double x, double y) {
                        return rimmed(circle(x, y, 16, 16, 12), kGold, kInk, 2.0);
                    }});
    // Ammunition: an arrow pointing up and to the right, pale on a dark rim.
    list.push_back({"Inventory-Icon-Ammo", 32, 32, [](double x, double y) {
                        const double head[6] = {28, 4, 16, 9, 23, 16};
                        const double shaft = stroke(x, y, 6, 26, 22, 10, 2.5);
                        const double fletch = std::min(stroke(x, y, 5, 21, 9, 24, 3), stroke(x, y, 8, 28, 11, 24, 3));
                        const double d = std::min({triangle(x, y, head), shaft, fletch});
                        return over(withAlpha({0.93, 0.90, 0.82, 1.0}, inside(d + 1.0)), withAlpha(kInk, inside(d)));
                    }});
    addGlyphs(list);
    return list;
}

// A quick slot's background: a dark rounded square, its rim warm, or bright with a glow when
// the slot is active.
Rgba slotBackground(double x, double y, bool active)
{
    const double d = roundedBox(x, y, 32, 32, 29, 29, 9);
    const Rgba body = rimmed(d, withAlpha(kInk, 0.65), active ? kGold : kRim, active ? 3.0 : 2.0);
    if (!active)
        return body;
    const double glow = 0.5 * clamp01(1.0 - std::fabs(d) / 3.5);
    return over(body, withAlpha(kGold, glow));
}

double swordShape(double x, double y)
{
    const double blade[6] = {50, 10, 26, 30, 34, 38};
    return std::min({triangle(x, y, blade), stroke(x, y, 38, 22, 24, 36, 9), stroke(x, y, 18, 34, 30, 46, 4),
                     stroke(x, y, 24, 40, 14, 50, 5), circle(x, y, 12, 52, 3.5)});
}

double shovelShape(double x, double y)
{
    const double blade = roundedBox(x, y, 32, 44, 10, 12, 5);
    const double tip[6] = {22, 52, 32, 60, 42, 52};
    return std::min({blade, triangle(x, y, tip), stroke(x, y, 32, 8, 32, 34, 4.5), stroke(x, y, 25, 8, 39, 8, 5)});
}

double foodShape(double x, double y)
{
    const double apple = std::min(circle(x, y, 26, 38, 15), circle(x, y, 38, 38, 15));
    const double leaf = std::min(circle(x, y, 40, 16, 5), circle(x, y, 44, 14, 4));
    return std::min({apple, stroke(x, y, 32, 24, 34, 12, 3.5), leaf});
}

double drinkShape(double x, double y)
{
    const double belly = circle(x, y, 32, 42, 15);
    const double neck = roundedBox(x, y, 32, 20, 6, 10, 2);
    return std::min({belly, neck, roundedBox(x, y, 32, 9, 8, 3, 1.5)});
}

std::vector<Picture> loosePictures()
{
    std::vector<Picture> list;
    list.push_back({"IconBackground-QuickSlot-NoCompression", kIconSide, kIconSide,
                    [](double x, double y) { return slotBackground(x, y, false); }});
    list.push_back({"IconBackground-QuickSlotActive-NoCompression", kIconSide, kIconSide,
                    [](double x, double y) { return slotBackground(x, y, true); }});
    // The silhouettes of empty slots: what belongs there, pale and faint.
    double (*const shapes[4])(double, double) = {swordShape, shovelShape, foodShape, drinkShape};
    const char* const names[4] = {"Sword", "Shovel", "Food", "Drink"};
    for (int i = 0; i < 4; ++i) {
        double (*shape)(double, double) = shapes[i];
        list.push_back({std::string("Inventory-PaperDoll-QuickSlot-") + names[i] + "-NoCompression", kIconSide,
                        kIconSide, [shape](double x, double y) { return withAlpha(kSilhouette, inside(shape(x, y))); }});
    }
    // The new-item mark, drawn over a whole grid cell or tab button: a gold badge with a dark "!"
    // in the top right corner, the rest clear.
    list.push_back({"Inventory-ExclamationMark-NoCompression-NoMipMaps", kIconSide, kIconSide,
                    [](double x, double y) {
                        const Rgba badge = rimmed(circle(x, y, 51, 13, 10), kGold, kInk, 2.0);
                        const double mark = std::min(stroke(x, y, 51, 7, 51, 14, 3.5), circle(x, y, 51, 19, 2.0));
                        return over(withAlpha(kInk, inside(mark)), badge);
                    }});
    // The hint for a right click: a pale mouse, its right button gold.
    list.push_back({"MouseIcon-RightClick-NoCompression", 32, 32, [](double x, double y) {
                        const double body = roundedBox(x, y, 16, 17, 10, 13, 9);
                        const double rightButton = std::max({body, 16.0 - x, y - 14.0});
                        const double seams = std::min(stroke(x, y, 16, 4, 16, 14, 1.5), stroke(x, y, 6, 14, 26, 14, 1.5));
                        const Rgba shell = rimmed(body, {0.88, 0.87, 0.84, 1.0}, kInk, 2.0);
                        return over(withAlpha(kInk, inside(seams) * inside(body)),
                                    over(withAlpha(kGold, inside(rightButton + 1.0)), shell));
                    }});
    // The hint for a left click: the same mouse, its left button gold.
    list.push_back({"MouseIcon-LeftClick-NoCompression", 32, 32, [](double x, double y) {
                        const double body = roundedBox(x, y, 16, 17, 10, 13, 9);
                        const double leftButton = std::max({body, x - 16.0, y - 14.0});
                        const double seams = std::min(stroke(x, y, 16, 4, 16, 14, 1.5), stroke(x, y, 6, 14, 26, 14, 1.5));
                        const Rgba shell = rimmed(body, {0.88, 0.87, 0.84, 1.0}, kInk, 2.0);
                        return over(withAlpha(kInk, inside(seams) * inside(body)),
                                    over(withAlpha(kGold, inside(leftButton + 1.0)), shell));
                    }});
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: MakeHudAtlas <atlas folder> <atlas name> <texture folder>\n");
        return 2;
    }
    const std::string out = argv[1], atlas = argv[2], textures = argv[3];
    if (atlastool::writeAtlasPage("MakeHudAtlas", out, atlas, kPageWidth, kPageHeight, kPadding, atlasPictures()) != 0)
        return 1;
    for (const Picture& picture : loosePictures())
        if (atlastool::writeLoosePicture("MakeHudAtlas", textures, picture) != 0)
            return 1;
    return 0;
}
