#pragma once
// WorldHud: the heads-up display of the running game and its place in the world's frame. bind
// fills the world's hooks for it: the frame updates it (with the world's flags, dissolved
// templates and clock) and draws it after the scene, an installation clears its screen fade and
// captions and shows "<world> loaded!" on its status line, the save's texts show there too, the
// place the player enters is announced in its captions, and the live world reads its screen fade
// and captions. bind also loads the HUD atlas (the bars, the D-pad, the ammunition icon).
//
//   auto hud = std::make_unique<WorldHud>();
//   hud->bind(world, context); // before the world's first installation
//
// The HUD must outlive the world's use of the hooks: destroy the world first.
#include "hud/Hud.h"

class GameContext;
class GameGraphics;
class World;

class WorldHud {
public:
    void bind(World& world, GameContext& context);
    // Registers the HUD atlas's images by name; a missing page is logged and skipped.
    static void loadAtlas(GameGraphics& graphics);
    static const char* const kAtlasFile;

    HUD hud;
};
