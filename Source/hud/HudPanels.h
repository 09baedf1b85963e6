#pragma once
// The player's panels: the quick-slot bar (the right-hand weapon and up to three quick slots, as a
// pad cross at the lower left or a row at the top left, with icons and ammunition counters) and
// the vitals panel (health, armour and stamina stacked at the top left, and the throw strength
// at the bottom centre while a throw is charged). Window pixels; main thread only.
#include "engine/core/Array.h"
#include "engine/math/Vector.h"

#include <functional>

class Camera;
class GameGraphics;
class PersistentEntityData;
class InventoryComponent;

namespace kj {
class EntityTemplateLibrary;
} // namespace kj

// Where the quick slots go: the slot size, the cross's centre (gamepad) and each slot's centre,
// weapon first; count is the weapon slot plus the quick slots drawn.
struct QuickSlotLayout {
    float slotSize = 0.0f;
    kj::Vector2<float> crossCentre;
    kj::Vector2<float> centres[4];
    int count = 1;
};
QuickSlotLayout getQuickSlotLayout(const kj::Vector2<float>& window, float s, int quickSlotItemCount, bool isGamepad);

// The item of the weapon slot: the last baseline item in "Weapon_R", else the last one whose
// template wastes "Weapon_R"; null for none.
const PersistentEntityData* findWeaponSlotItem(const InventoryComponent& inventory,
                                               const kj::EntityTemplateLibrary& templates);

void drawQuickSlotBar(GameGraphics& graphics, const kj::EntityTemplateLibrary& templates, float s, float fontSize,
                      float alpha, float popIn, bool isGamePadPS4);

// Draws one bar of the vitals panel at a position.
using VitalsBarDrawer = std::function<void(const kj::Vector2<float>& position)>;

// The position drawer i of the panel gets before its own offset.
kj::Vector2<float> getVitalsBarPosition(const kj::Vector2<float>& window, float s, int index);

void drawVitalsPanel(Camera& camera, GameGraphics& graphics, float s, float alpha);
