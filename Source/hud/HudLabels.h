#pragma once
// The HUD's floating labels and bars: the value bar (front, back, flash, change numbers and the
// indicator of the last change), one entity label (bars, text line, header, box and verb), the
// boss bar, and the label pass that picks, orders and draws the labels of a frame. Sizes in
// window pixels; all of it on the main thread.
//
//   drawValueBar(value, maximum, colour, centre, size, unit, &camera, changes, n, alpha, 0, g, true, false);
//   drawBossBarAndLabels(camera, graphics, bindings, dissolved, alpha, blend, isPS4, dt);
#include "data/components/ComponentTypes.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;
class GameGraphics;
class InputConfigEntry;

namespace shared {
struct LabelViewCursor;
} // namespace shared

// One bar as the boss bar and the labels hand it to the bar drawer.
struct ValueBarEntry {
    kj::RGBA colour{255, 255, 255, 255};
    // Width and height as multiples of the measured name's.
    kj::Vector2<float> sizeFactors{1.0f, 1.0f};
    float value = 0.0f;
    float maximum = 0.0f;
    float flash = 0.0f;
    const HealthChangeDisplayInfo* changes = nullptr;
    int32_t changeCount = 0;
    bool isColouredFront = false;
};

// A bar centred at centre: its back grown by unit, the front for value / maximum (at least 4 HUD
// pixels wide, nothing when either is not above 0), a flash over it, and every change as a number
// rising from where it happened; the last change also gets an indicator on the bar. With a camera
// a change whose hit position is forced stands at the hit's projection, tinted by its sign when
// isSignTinted.
void drawValueBar(float value, float maximum, const kj::RGBA& colour, const kj::Vector2<float>& centre,
                  const kj::Vector2<float>& size, float unit, const Camera* camera, const HealthChangeDisplayInfo* changes,
                  int changeCount, float alpha, float flash, GameGraphics& graphics, bool isColoured, bool isSignTinted);

// The number a change shows: the nearest integer, halves rounded up (-3.6 gives -4, 2.5 gives 3,
// -2.5 gives -2).
int getChangeNumber(float amount) noexcept;
// The grey level (0..255) of the last change's indicator, t seconds after the change.
float getChangeIndicatorGrey(float t) noexcept;

// One label stacked upwards from position (window pixels, y down); position moves in both passes,
// only the draw pass draws. top receives the final position.
void drawEntityLabel(kj::Vector2<float>& top, kj::Vector2<float>& position, LabelComponent& label, HUDComponent& hud,
                     const kj::String& name, const kj::RGBA& headerColour, float headerFontSize, bool isBold,
                     const HealthComponent* health, const kj::String& verb, const Camera& camera,
                     GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings, float alpha, bool threatMark,
                     bool actionableMark, bool drawPass, bool isGamePadPS4, float dt);

// A label that projects onto the screen (y counted from the bottom).
struct ProjectedLabel {
    const shared::LabelViewCursor* cursor = nullptr;
    float screenX = 0.0f;
    float screenY = 0.0f;
    float depth = 0.0f;
    // Pixels from the window centre.
    float distance = 0.0f;
    bool isFocused = false;
    // The label's isInBold, kept here for the order.
    bool isBold = false;
};

// Appends every enabled, visible label whose anchor (blend of the way into the step) projects.
void projectLabels(const Camera& camera, float blend, kj::Array<ProjectedLabel>& projected);
// Orders focused before unfocused, then bold before plain, then nearer the centre first.
void sortProjectedLabels(ProjectedLabel* entries, int32_t count);
// The labels drawn, in the sorted order: visible ones only, at most five of things that are not
// characters, one giant and five other characters.
kj::Array<ProjectedLabel> selectProjectedLabels(const kj::Array<ProjectedLabel>& sorted);

// The first visible boss's name and bars at the top of the screen, then the label pass; nothing
// without a HUD entity and a player.
void drawBossBarAndLabels(Camera& camera, GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, float alpha,
                          float blend, bool isGamePadPS4, float dt);
