#pragma once
// The heads-up display: the timed captions (the title and subtitle, the status line and the
// caption column of a text sequence), the screen fade to black and back, the "Skip" prompt and
// the floating display messages. The rest of its state lives in the HUD entity's HUDComponent,
// which the game rules write and the HUD reads. Everything runs on the main thread.
//
//   HUD hud;
//   hud.statusCaption.show("Saving completed.");
//   hud.update(dt, audio, flags, dissolved, timeOfDay, dayIndex, &tint);   // once per frame
//   hud.draw(dt, graphics, config, ...);                                   // after the scene
#include "data/TextSequence.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;
class GameAudio;
class GameConfig;
class GameGraphics;
class HUDComponent;
class InputConfigEntry;
enum class InputConfigAction : int32_t;

namespace kj {
class EntityTemplateLibrary;
enum class GamePadButton : int32_t;
class SubTexture2D;
template <class T>
class Handle;
} // namespace kj

// One timed caption: wait, fade in (the show time runs down with it), show, fade out, linger,
// then the text is emptied. Times in seconds; textSize in pixels of the 1280 x 720 layout.
class HUDCaption {
public:
    HUDCaption() = default;

    // Starts the caption over with text and the three durations; sound, volume and size stay.
    void show(const kj::String& text);
    // The same; null shows an empty text.
    void show(const char* text);
    // Runs the phases by dt (nothing for dt not above 0); plays the sound once the wait is over,
    // keeps the player's dream type in step during the last 0.7 s of the fade-in and sets the
    // flag "EverythingDreams" for a caption of that tag.
    void update(float dt, GameAudio& audio, kj::Set<kj::String>& flags);
    // 0..1, smoothed.
    float getOpacity() const noexcept;
    // Position: the top centre of the text in window pixels; alpha multiplies the opacity.
    void drawBackground(GameGraphics& graphics, const kj::Vector2<float>& position, float alpha) const;
    void drawText(GameGraphics& graphics, const kj::Vector2<float>& position, float alpha) const;
    // Whether any of the five running times is above 0.
    bool isRunning() const noexcept;

    kj::String text;
    kj::String tag;
    kj::String sound;
    float soundVolume = 1.0f;
    float waitTime = 0.0f;
    float fadeInTime = 0.0f;
    float showTime = 0.0f;
    float fadeOutTime = 0.0f;
    float waitAfterFadeOutTime = 0.0f;
    float textSize = 48.0f;
    float fadeInDuration = 1.0f;
    float showDuration = 6.0f;
    float fadeOutDuration = 1.0f;
};

// The dream tag a caption stands for: its own "<DREAM_..." tag, else one by its text, else empty.
kj::String getDreamTag(const HUDCaption& caption, bool isDreamPlayable);

// Seconds a text-sequence line is shown: the timeline's normal span, else its duration plus the
// time per letter for every byte but the space and "!.:;?".
float getDisplayDuration(const TextSequenceEntry& entry);

// Gives color opaque black: the tint that marks a jump of the time of day.
void setDefaultTintColor(kj::Maybe<kj::Color>& color);

// Runs the display messages of all entities down by one phase each.
void updateDisplayMessages(float dt);
// Ages the recent health changes shown over entities: an entry takes no more merged changes
// after kHealthChangeMergeSeconds and is dropped after kHealthChangeShowSeconds.
inline constexpr float kHealthChangeMergeSeconds = 0.5f;
inline constexpr float kHealthChangeShowSeconds = 1.5f;
void updateHealthChangeDisplays(float dt);
// Draws the display messages over the window.
void drawDisplayMessages(GameGraphics& graphics);

// The drawing primitives of the HUD, in window pixels.
//
// A rectangle as nine pieces of texture: corners of border (at most half the rectangle), edges
// and centre stretched from the texture's middle.
void drawNineSlice(GameGraphics& graphics, const kj::Rect2f& rect, float border,
                   const kj::Handle<kj::SubTexture2D>& texture, kj::RGBA colour);
// A black panel behind text measured with the current font, its top centre at anchor.
void drawTextBox(GameGraphics& graphics, const kj::String& text, const kj::Vector2<float>& anchor, float opacity);
// The texture name of a gamepad button's glyph; false (name untouched) for a button without one.
bool getGamepadButtonGlyph(kj::GamePadButton button, kj::String& name, bool isPS4);
// The glyph of an action: a gamepad button bound to it while the gamepad is in use, else the
// left mouse button for Action when the mouse is allowed.
bool getActionGlyph(InputConfigAction action, const kj::Array<InputConfigEntry>& bindings, kj::String& name,
                    bool isPS4, bool allowMouse);
// The pulsing icon of an action centred at (x, y): its glyph, or a red key cap with the key.
void drawActionButtonIcon(InputConfigAction action, float x, float y, float size, uint8_t alpha,
                          GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings, bool isPS4,
                          bool allowMouse, HUDComponent& hud, float dt);
// The icon of Action and text right-aligned at (textX, textY), outlined and shadowed.
void drawButtonPrompt(float iconX, float iconY, float iconSize, const kj::String& text, float textX, float textY,
                      float fontSize, uint8_t alpha, GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings,
                      bool isPS4, bool allowMouse, HUDComponent& hud, float dt);
// The dialogue box with its options and virtual cursor, from and into the HUD component.
void drawDialogueBox(GameGraphics& graphics, const GameConfig& config, HUDComponent& hud, float fontSize,
                     bool isGamePadPS4, float dt);

// An opacity 0..1 as a byte: the integer part of 255 * opacity + 0.5, clamped.
uint8_t opacityByte(float opacity) noexcept;

class HUD {
public:
    HUD();

    // Advances the captions, the screen fade and the requests of the HUD entity (fades, skips,
    // the dialogue window, shouts, text sequences and what their end sets).
    void update(float dt, GameAudio& audio, kj::Set<kj::String>& flags,
                const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, float& timeOfDay,
                int& dayIndex, kj::Maybe<kj::Color>* timeJumpColor);
    // Draws the HUD over the frame, in the main window's client size (cameraClientSize).
    // Nothing without a HUD entity. The templates give the quick slots' icons; the world camera
    // and blend (between the last two simulation steps) place the labels.
    void draw(float dt, GameGraphics& graphics, const GameConfig& config, const kj::EntityTemplateLibrary& templates,
              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, const kj::String* infoLines,
              int infoLineCount, bool isDeathPromptShown, Camera& camera, float promptOpacityLimit, float blend,
              bool isGamePadPS4);
    // Whether a caption of the caption column still runs.
    bool hasActiveCaption() const noexcept;
    // A press skips the caption column: with a caption still waiting, every caption runs on to
    // the end of the shortest wait and those now started fade in within a quarter second (their
    // share of the fade-in kept); with none waiting the running ones fade away within a quarter
    // second.
    void skipCaptions(GameAudio& audio, kj::Set<kj::String>& flags);

    HUDCaption captions[2];
    HUDCaption statusCaption;
    kj::String promptText;
    kj::Array<HUDCaption> captionQueue;
    float captionQueueOffsetY = 0.0f;
    float screenFadeKeepTime = 0.0f;
    float screenFadeInTime = 0.0f;
    float screenFadeInDuration = 0.0f;
    float screenWaitBeforeFadeOutTime = 0.0f;
    float screenFadeOutTime = 0.0f;
    float screenFadeOutDuration = 0.0f;
    float skipPromptTime = -1.0f;
    // 1 while the world's save thread runs, else 0 (set by the world every running frame).
    float savingIndicator = 0.0f;
    // Set while a menu screen is drawn over the HUD: the place banner (the title and subtitle
    // captions) is left out, its timers running on, so it does not stand over the menu.
    bool isUnderScreen = false;
};
