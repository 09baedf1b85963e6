#pragma once
// Helpers the HUD's drawing files share: the window size and HUD scale, colours as the sprite
// batcher takes them, textures by name, text measurement and the screen group's set-up.
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

#include <cstdint>

class GameGraphics;

namespace kj {
class SubTexture2D;
template <class T>
class Handle;
} // namespace kj

namespace hud {

// The main window's client size in pixels.
kj::Vector2<float> windowSize() noexcept;
// min(H / 720, W / 1280).
float hudScale() noexcept;
// RGBA as the batcher's 32-bit colour (red in the low byte).
uint32_t packColour(kj::RGBA colour) noexcept;
// White with every channel, alpha included, times o.
kj::RGBA whiteTimes(float o) noexcept;
// The named texture, or an empty handle when it cannot be loaded (tried once per name).
kj::Handle<kj::SubTexture2D> texture(GameGraphics& graphics, const char* name);
// The size of text wrapped with the current font and size; (0, 0) without a font.
kj::Vector2<float> measure(GameGraphics& graphics, const char* text);
// A screen camera over the window and draw mode 1; endScreen flushes and sets the mode back.
void beginScreen(GameGraphics& graphics);
void endScreen(GameGraphics& graphics);

} // namespace hud
