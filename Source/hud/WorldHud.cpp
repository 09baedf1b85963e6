/*
 * Connects a HUD to a world by filling the world's install and frame hooks with lambdas. The world
 * calls them later: the install hooks reset or start fades and captions, the frame hooks update
 * and draw the HUD or report its state. The lambdas hold references, not copies, so the HUD, the
 * world and the context must stay alive and in place while the hooks can run. Services such as
 * audio and graphics are looked up in the context on each call.
 */
#include "hud/WorldHud.h"

#include "engine/core/Exception.h"
#include "engine/render/TexFormat.h"
#include "engine/render/TextureFile.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "hud/Compass.h"
#include "hud/LocationMessage.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

const char* const WorldHud::kAtlasFile = "Mods/Trevinor/Textures/CompressedAtlases/HUD-FourChannel-Atlas";

void WorldHud::loadAtlas(GameGraphics& graphics)
{
    // Without a resource manager nothing is loaded and nothing is reported.
    if (!graphics.resourceManager())
        return;
    // The parameters of the GUI atlases.
    kj::TextureLoadParams options;
    options.format = TexFormat(31);
    options.filterMode = 2;
    try {
        graphics.loadTexture(kAtlasFile, options);
    } catch (const kj::Exception&) {
        // Logged by the hub; the HUD draws nothing of what the page holds.
    }
}

void WorldHud::bind(World& world, GameContext& context)
{
    World::Impl& w = world.impl();
    // The lambdas capture this reference rather than the WorldHud pointer, so moving the WorldHud
    // after bind would leave them pointing at the old HUD.
    HUD& h = hud;
    if (context.graphics)
        loadAtlas(*context.graphics);

    w.installHooks.clearScreenFade = [&h] {
        h.screenWaitBeforeFadeOutTime = h.screenFadeOutTime = h.screenFadeOutDuration = 0.0f;
        h.screenFadeKeepTime = h.screenFadeInTime = h.screenFadeInDuration = 0.0f;
    };
    w.installHooks.fadeIn = [&h](float seconds) {
        h.screenFadeInTime = seconds;
        h.screenFadeInDuration = seconds;
    };
    // Emptying the queue matters as much as clearing the shown captions, since a queued one would
    // otherwise outlive the reset. The status caption is left alone.
    w.installHooks.clearCaptions = [&h] {
        for (HUDCaption& caption : h.captions) {
            caption.text = kj::String();
            caption.waitTime = caption.fadeInTime = caption.showTime = 0.0f;
            caption.fadeOutTime = caption.waitAfterFadeOutTime = 0.0f;
        }
        h.captionQueue.clear();
    };
    w.installHooks.showCaption = [&h](const char* text) { h.statusCaption.show(text); };

    w.frameHooks.hasActiveCaption = [&h] { return h.hasActiveCaption(); };
    // Returns a copy of the timers, so the caller sees one moment and cannot change the HUD
    // through it.
    w.frameHooks.screenFade = [&h] {
        HudFadeState fade;
        fade.waitBeforeFadeOut = h.screenWaitBeforeFadeOutTime;
        fade.fadeOut = h.screenFadeOutTime;
        fade.fadeKeep = h.screenFadeKeepTime;
        fade.fadeIn = h.screenFadeInTime;
        fade.hasActiveCaption = h.hasActiveCaption();
        return fade;
    };
    w.frameHooks.skipCaptions = [&h, &w, &context] {
        if (context.audio)
            h.skipCaptions(*context.audio, w.questStorage.questFlags);
    };
    w.frameHooks.showLocationMessage = [&h](const kj::String& place, const WorldMap& map) {
        showLocationMessage(place, map, h);
    };
    // The empty place still goes through captions[0], whose showTime then replaces the 4 seconds
    // set for the hour. When the time is not allowed, captions[1] is not touched.
    w.frameHooks.showTimeOfDayMessage = [&h](const WorldMap& map) {
        // The hour stays as long as the (empty) title.
        if (showLocationMessage(kj::String(), map, h))
            h.captions[1].showTime = h.captions[0].showTime;
    };
    w.frameHooks.showTitleCaption = [&h](const kj::String& text) { h.captions[0].show(text); };
    w.frameHooks.setSavingIndicator = [&h](float value) { h.savingIndicator = value; };
    w.frameHooks.setDeathText = [&h](const char* text) { h.promptText = kj::String(text); };
    w.frameHooks.updateDisplayMessages = [](float dt) { updateDisplayMessages(dt); };
    w.frameHooks.updateHud = [&h, &world, &w, &context](float dt) {
        // The save text is taken before the checks below, so it reaches the status line even with
        // no audio or no map.
        const kj::String saved = world.takeSaveCaption();
        if (!saved.isEmpty())
            h.statusCaption.show(saved);
        if (!context.audio || !w.worldMap)
            return;
        h.update(dt, *context.audio, w.questStorage.questFlags, w.isEntityTemplateNameDissolvedMap,
                 w.worldMap->timeOfDay, w.worldMap->dayIndex, nullptr);
    };
    w.frameHooks.drawHud = [&h, &w, &context](float dt, float fade, const kj::Array<kj::String>& labels,
                                              bool isDeathMessageShown) {
        // The camera is fetched anew for each frame and may be null; everything dereferenced below
        // is checked here first.
        PerspectiveCamera* camera = w.frameCamera();
        if (!context.graphics || !context.config || !w.entityTemplates || !camera)
            return;
        h.isUnderScreen = context.stateManager && context.getCurrentState();
        // The compass first: a label, prompt or message over its corner stays readable.
        drawWorldCompass(context, *camera, *w.world);
        // The scene is drawn at the last simulation step, so the labels are too.
        h.draw(dt, *context.graphics, *context.config, *w.entityTemplates, w.isEntityTemplateNameDissolvedMap,
               labels.data(), labels.count(), isDeathMessageShown, *camera, fade, 1.0f,
               context.config->isGamePadPS4);
    };
}
