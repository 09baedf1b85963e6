// World::draw and the scene draw: the credits roll, the waiting screen or the world with the
// HUD's place, the closing texts and the open screen; the scene's passes in their order.
#include "data/AssetData.h"
#include "data/components/ComponentTypes.h"
#include "data/components/ParticleComponents.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/reflection/Resource.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "engine/gpu/Device.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/ShadowCascadeCameras.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "graphics/GameGraphics.h"
#include "renderer/LightRecords.h"
#include "renderer/LightingSources.h"
#include "renderer/MeshRenderer.h"
#include "renderer/ParticleRenderer.h"
#include "renderer/PostProcess.h"
#include "renderer/Terrain.h"
#include "renderer/VolumetricPass.h"
#include "session/GameContext.h"
#include "session/WorldDescription.h"
#include "session/WorldFrame.h"
#include "session/WorldImpl.h"
#include "simulation/TickViews.h"
#include "world/WorldModifiers.h"
#include "world/render/WorldResources.h"

#include <algorithm>

ScenePasses::~ScenePasses() = default;

namespace {

// Only the first weather row counts. Null means there is none, and callers then fall back to a
// neutral value or skip their step.
const shared::WeatherViewCursor* firstWeather()
{
    shared::WeatherViewType& view = registeredView(shared::weatherView);
    return view.isEmpty() ? nullptr : &view[0];
}

struct PostProcessViewCursor {
    PostProcessConfigComponent* postProcessConfig;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { postProcessConfig = kj::requiredComponent<PostProcessConfigComponent>(e); }
    using Fields = kj::CursorFields<PostProcessConfigComponent>;
};

using PostProcessViewType = tick::RequiringView<PostProcessViewCursor, PostProcessConfigComponent>;

// Clears depth to 1, the far end of the Direct3D depth range, and stencil to 0. A frame without a
// depth view, or a missing device, makes this a no-op.
void clearDepth(kj::FrameBuffer& frame)
{
    auto* depth = static_cast<kj::DepthStencilBufferD3D11*>(frame.depthStencilBuffer);
    if (depth && depth->depthView() && RendererD3D11::device())
        RendererD3D11::device()->immediateContext().clearDepthStencilView(*depth->depthView(), 1.0f, 0);
}

// The passes on the mesh renderer.
class MeshScenePasses final : public ScenePasses {
public:
    // Takes the addresses of the owner's terrain and particle pointers, not their values, so a
    // terrain that is replaced or removed later is seen in the next pass. Those pointers and the
    // renderer must outlive this object.
    MeshScenePasses(MeshRenderer& renderer, Terrain* const* terrain, ParticleSystem* const* particles)
        : m_renderer(renderer), m_terrain(terrain), m_particles(particles)
    {
    }

    void prepareParticles(const Camera& camera, float nightFactor) override
    {
        (void)nightFactor;
        if (*m_particles) {
            const shared::WeatherViewCursor* weather = firstWeather();
            // The screen transition can scale the particles; without a weather row or a transition
            // the intensity is 1.
            const float intensity = weather && weather->screenTransition ? weather->screenTransition->particleIntensity : 1.0f;
            (*m_particles)->prepareAsync(m_particleRenderer.preparation(), camera, intensity);
        }
    }
    void fitShadowCameras(const PerspectiveCamera& camera, float shadowRange, const kj::Vector2<float>& min,
                          const kj::Vector2<float>& max, float waterLevel) override
    {
        // Without a config no cameras are computed.
        if (const GameConfig* config = m_renderer.config())
            computeShadowCascadeCameras(camera, *config, *m_terrain, min, max, shadowRange, waterLevel);
    }
    void renderMeshes(const Camera& gameCamera, Terrain* terrain, float waterLevel) override
    {
        m_renderer.renderMeshes(gameCamera, terrain, waterLevel);
    }
    void beginGeometryBuffer(const Camera& camera) override
    {
        const RenderTargetViewport viewport{camera.viewport.x, camera.viewport.y, camera.viewport.width,
                                            camera.viewport.height};
        kj::FrameBuffer& frame = m_renderer.setRenderTarget("GBuffer", &viewport);
        // The motion vectors too (target 3, with screen-space effects): only the meshes write
        // them, and what the last frames left under the ground and the sky would blur every later
        // frame there.
        const float clear[4][4] = {
            {0, 0, 0, 0}, {0, 0, 0, 0}, {6.0f / 255.0f, 6.0f / 255.0f, 6.0f / 255.0f, 0}, {0, 0, 0, 0}};
        RendererD3D11::clearColorBuffers(frame, 15, clear);
        clearDepth(frame);
    }
    // Draws terrain, foliage and water for one camera into the target bound before it: kind 1 is
    // the geometry buffer, other values a shadow map pass.
    void cameraPass(const Camera& camera, int32_t kind, const ScenePassWater& water) override
    {
        // The target stays bound between calls and only the viewport changes, so each shadow
        // cascade lands in the rectangle its own camera names.
        RendererD3D11::setViewport(camera.viewport.x, camera.viewport.y, camera.viewport.width, camera.viewport.height);
        // The lists are members shared by all camera passes. With no terrain nothing refills them,
        // so without clearing, the last pass's contents would be submitted again.
        m_lists.terrain.clear();
        m_lists.foliage.clear();
        m_lists.foliageRanges.clear();
        if (Terrain* terrain = *m_terrain) {
            // Stands in for a missing water albedo, since the call below needs a texture in either
            // case.
            kj::SubTexture2D none;
            // The wind the geometry-buffer pass uploads for the foliage's sway, when it does.
            const shared::WeatherViewCursor* weather = firstWeather();
            const kj::Vector3<float>* wind =
                weather ? &weather->particleGlobalForce->globalForce : nullptr;
            terrain->collectRenderLists(camera, m_lists, kind == 1,
                                        water.albedo ? *water.albedo : none, wind);
        }
        WaterTerrainRenderData data;
        // Water is all or nothing: if the geometry or one of the three textures is missing, data
        // keeps its defaults. The shadow passes take this path, because drawCameraPass leaves
        // their water empty.
        if (water.geometry && water.albedo && water.normal && water.roughness) {
            data.albedo = water.albedo->container;
            data.normal = water.normal->container;
            data.roughness = water.roughness->container;
            data.geometry = water.geometry;
            data.centreX = water.centre.x;
            data.centreY = water.centre.y;
            data.waterHeight = water.height;
        }
        m_renderer.renderTerrainAndFoliage(camera, m_lists, data,
                                           kind == 1 ? MeshRenderer::Pass::GBuffer : MeshRenderer::Pass::ShadowMap);
    }
    void beginShadowMap() override
    {
        // Cleared once for all cascades. Clearing inside cameraPass would wipe the cascades
        // already drawn.
        clearDepth(m_renderer.setRenderTarget("ShadowMap"));
    }
    void deferredLighting(const Camera& camera, float shadowRange, bool* isRenderHistoryReset) override
    {
        // Drops the pose history for this one lighting pass; it is switched on again right after.
        // The caller's flag is only read here, and drawScene lowers it.
        if (isRenderHistoryReset && *isRenderHistoryReset)
            m_renderer.keepPoseHistory = false;
        // m_lights gets its contents here and volumetric uses the same list, so lighting has to
        // run first.
        renderDeferredLighting(m_renderer, camera, shadowRange, m_lights);
        m_renderer.keepPoseHistory = true;
    }
    void volumetric(const Camera& camera) override
    {
        VolumetricSetup setup;
        if (kj::SharedPtr<kj::ResourceCell<AssetData>> cell = kj::findResource<AssetData>("LightSphere-02"))
            if (const AssetData* sphere = cell->resource.get()) {
                setup.lightSphere = sphere->geom.get();
                const kj::Vector3<float> corner = sphere->aabb.center + sphere->aabb.halfExtents;
                // Scales each axis so that the far corner of the bounding box lands at 1.13: a
                // corner at 2 gives 0.565, and 0.565 * 2 = 1.13. If the asset is not found, setup
                // keeps its defaults.
                setup.lightSphereFit = {1.13f / corner.x, 1.13f / corner.y, 1.13f / corner.z};
            }
        renderVolumetric(m_renderer, m_particleRenderer, camera, m_lights, setup);
    }
    void postProcess(const Camera& camera, const char* textureDirectory, kj::FrameBuffer* target) override
    {
        renderPostProcessing(m_renderer, camera, textureDirectory, target);
    }

private:
    MeshRenderer& m_renderer;
    Terrain* const* m_terrain;
    ParticleSystem* const* m_particles;
    ParticleRenderer m_particleRenderer;
    TerrainRenderLists m_lists;
    kj::Array<LightRecord> m_lights; // the frame's light list
};

} // namespace

kj::AutoPtr<ScenePasses> makeMeshScenePasses(GameContext& context, Terrain* const* terrain,
                                            ParticleSystem* const* particles)
{
    // An empty result is not final: drawScene draws nothing and asks again on its next call.
    if (!context.meshRenderer)
        return kj::AutoPtr<ScenePasses>();
    return kj::AutoPtr<ScenePasses>(new MeshScenePasses(*context.meshRenderer, terrain, particles));
}

// Shows one of three things: the credits, the waiting screen, or the world. The world case draws
// from back to front: scene, HUD, closing texts, then the open screen.
void World::draw()
{
    Impl& w = *m_impl;
    GameContext& context = *w.context;
    switch (chooseWorldDraw(w.introWaitPeriods, w.terrain && w.bubble, w.jobState.load())) {
    case WorldDrawCase::Credits:
        w.drawCredits();
        return;
    case WorldDrawCase::Waiting: {
        w.drawWaitingScreen();
        // The screens opened over a failed load (pause, load) are drawn on it.
        if (context.stateManager)
            if (const kj::SharedPtr<State> screen = context.getCurrentState())
                screen->draw(1.0f);
        return;
    }
    case WorldDrawCase::World:
        break;
    }

    // Holding the shared pointer keeps the state alive to the end of this function, even if it is
    // closed while drawing.
    const kj::SharedPtr<State> screen = context.stateManager ? context.getCurrentState() : kj::SharedPtr<State>();
    shared::HUDViewType& huds = registeredView(shared::hudView);
    HUDComponent* hud = huds.isEmpty() ? nullptr : huds[0].hud;
    // A screen that covers the world saves the whole scene draw. This return also skips the
    // transition counter and the reset of gameTime below.
    if (screen && !screen->showsWorld()) {
        if (hud)
            hud->inventoryIconAnimationTimer = -1.666f;
        screen->draw(1.0f);
        return;
    }

    // A camera whose target equals its position has no viewing direction, so no view can be built
    // from it and the frame is left undrawn.
    const PerspectiveCamera* camera = w.frameCamera();
    if (!camera || (camera->target.x == camera->position.x && camera->target.y == camera->position.y &&
                    camera->target.z == camera->position.z))
        return;

    // Counts the world frames reached with the transition fully entered and the master intensity
    // down to zero. The count stops at 2 (0, 1, 2, 2), so it can be compared but not used as a
    // duration.
    if (const shared::WeatherViewCursor* weather = firstWeather())
        if (ScreenTransitionComponent* transition = weather->screenTransition)
            if (transition->enter >= 1.0f && transition->masterIntensity <= 0.0f)
                transition->fullyTransitionedFrameCount = std::min(transition->fullyTransitionedFrameCount + 1, 2);

    w.drawScene(camera, nullptr, false);

    // The closing texts sit inside this block too, so turning the HUD off hides them as well.
    if (context.config && context.config->drawHUD) {
        const bool screenShown = bool(screen);
        float savedOpacity = 0.0f;
        // The quest dialog is hidden under an open screen by zeroing its opacity only while the
        // HUD draws. The saved value is put back afterwards, so the component does not lose it.
        if (hud) {
            savedOpacity = hud->questDialogOpacity;
            if (screenShown)
                hud->questDialogOpacity = 0.0f;
        }
        float hudFade = 1.0f;
        // The HUD fades out as the transition enters, and the fade is squared when handed over:
        // enter 0.25 gives 0.75, then 0.5625. An open screen forces it to 0.
        if (const shared::WeatherViewCursor* weather = firstWeather())
            if (weather->screenTransition)
                hudFade = std::clamp(1.0f - weather->screenTransition->enter, 0.0f, 1.0f);
        if (screenShown)
            hudFade = 0.0f;
        kj::Array<kj::String> labels;
        // __DATE__ is the day this source file was compiled, so after a partial build it can be
        // older than the program.
        if (screenShown)
            labels.append(kj::String::format("RELEASE VERSION (%s)", __DATE__));
        // Called even when the fade is 0, because the labels shown with an open screen travel
        // through the same hook.
        if (w.frameHooks.drawHud)
            w.frameHooks.drawHud(w.gameTime, hudFade * hudFade, labels, w.worldScratch.isDeathMessageShown);
        if (hud)
            hud->questDialogOpacity = savedOpacity;
        if (!w.questStorage.questFlags.contains(kj::String("FinalCoboldEndsTheWorld")))
            w.drawClosingTexts();
    }
    if (screen)
        screen->draw(1.0f);
    // Reached only when the world was drawn, so time gathered over frames that returned earlier is
    // still there for the next HUD draw.
    w.gameTime = 0.0f;
}

// Runs the passes for one camera into target, where null means the back buffer. The order is fixed
// by what each pass reads: lighting needs the filled geometry buffer and shadow map, volumetric
// needs the light list, and post-processing works on the finished picture.
void World::Impl::drawScene(const PerspectiveCamera* camera, kj::FrameBuffer* target, bool isPortrait)
{
    if (!camera || !worldDescription)
        return;
    // The passes read the particle system through the address of this raw pointer, so it is
    // refreshed from its owner before each use.
    particleSystem = particles.get();
    if (!scenePasses)
        scenePasses = makeMeshScenePasses(*context, &terrain, &particleSystem);
    if (!scenePasses)
        return;
    ScenePasses& passes = *scenePasses;

    // The shadow range is the configured one, or 60 without a config, unless the world's modifier
    // overrides it. A negative modifier means no override: with 80 configured, -1 keeps 80, 30
    // gives 30, and 0 counts as a real value.
    float range = context->config ? context->config->graphicsConfig.shadowMaxRange : 60.0f;
    if (const WorldModifier* modifier = worldDescription->worldModifiers.find(worldId.filename))
        if (modifier->shadowMaxRange >= 0.0f)
            range = modifier->shadowMaxRange;
    const float waterLevel = worldDescription->generatorParams.waterLevel;

    passes.prepareParticles(*camera, weather ? weather->nightFactor() : 0.0f);
    const kj::Vector3<float>& eye = camera->position;
    // The shadowed area is a square around the eye, range to each side: an eye at (100, 50) with
    // range 60 covers (40, -10) to (160, 110).
    passes.fitShadowCameras(*camera, range, {eye.x - range, eye.y - range}, {eye.x + range, eye.y + range}, waterLevel);
    // The meshes get the active game camera even when the scene is drawn through another one, and
    // the drawn camera only if there is no active one.
    passes.renderMeshes(activeCamera ? *activeCamera : *camera, terrain, waterLevel);

    passes.beginGeometryBuffer(*camera);
    drawCameraPass(*camera, 1);
    passes.beginShadowMap();
    // Without a weather row or its cascades the shadow map stays as cleared, at the far depth,
    // with no casters in it.
    if (const shared::WeatherViewCursor* weatherRow = firstWeather())
        if (weatherRow->cascadeShadow)
            for (const OrthographicCamera& cascade : weatherRow->cascadeShadow->shadowCameras)
                drawCameraPass(cascade, 0);

    passes.deferredLighting(*camera, range, &isRenderHistoryReset);
    // Lowered only once lighting has seen it. A draw that returned earlier leaves the request
    // standing for the next one.
    isRenderHistoryReset = false;
    passes.volumetric(*camera);

    // Portraits get their own depth of field, set before post-processing reads it. The values go
    // into every post-process component and stay there until something sets them again.
    if (isPortrait) {
        static PostProcessViewType view;
        for (const PostProcessViewCursor& row : registeredView(view)) {
            PostProcessConfigComponent& config = *row.postProcessConfig;
            config.dofFocalPlane = 3.8f;
            config.dofFocalLength = 0.8f;
            config.dofAperture = 24.0f;
            config.dofNearMaxCoc = 10.0f;
            config.dofFarMaxCoc = 10.0f;
        }
    }
    const kj::String directory = firstTextureDirectory();
    // The final pass's viewport is the target's own size (the screen's for the back buffer).
    passes.postProcess(*camera, directory.cStr(), target);
}

// Only the geometry-buffer pass is given water, and not in the butterfly dream; other passes
// receive an empty record, which cameraPass takes as no water.
void World::Impl::drawCameraPass(const Camera& camera, int32_t kind)
{
    ScenePassWater water;
    if (kind == 1 && !isPlayerButterflyDream && waterPlane.mesh) {
        water.geometry = waterPlane.mesh;
        water.albedo = waterPlane.albedo.get();
        water.normal = waterPlane.normal.get();
        water.roughness = waterPlane.roughness.get();
        water.centre = waterPlane.centre;
        water.height = waterPlane.height;
    }
    // Empties the plane's vertex and triangle lists as well, so after the dream they hold nothing
    // until they are filled again.
    if (kind == 1 && isPlayerButterflyDream) {
        waterPlaneMesh.vertices.clear();
        waterPlaneMesh.triangles.clear();
    }
    scenePasses->cameraPass(camera, kind, water);
}

namespace {

struct ScreenSize {
    float width;
    float height;
};

// The fallback equals the 1280 by 720 layout the text sizes are scaled from, so without a config
// the text has scale 1.
ScreenSize screenSize(const GameContext& context)
{
    if (!context.config)
        return {1280.0f, 720.0f};
    return {float(context.config->windowSize.x), float(context.config->windowSize.y)};
}

// Sets up the shared text state of the graphics object: camera, queue, font, size, alignment and
// colour. It stays set afterwards, so each screen calls this before its own text. A null font
// keeps the one in use.
void beginScreenText(GameGraphics& graphics, const ScreenSize& size, int32_t queue, const char* font, float pixels,
                     TextAlign align, kj::RGBA colour)
{
    ScreenCamera camera;
    camera.setViewport(0, 0, int32_t(size.width), int32_t(size.height));
    graphics.setCamera(camera);
    graphics.setActiveRenderQueue(queue);
    if (font)
        graphics.setFont(font);
    Fonter::Params& params = graphics.textParams();
    params.m_fontSize = pixels;
    params.m_align = align;
    params.m_topColor = params.m_bottomColor = colour;
}

} // namespace

void World::Impl::drawCredits()
{
    GameGraphics* graphics = context->graphics;
    if (!graphics)
        return;
    const ScreenSize size = screenSize(*context);
    const CreditEntry* entry = creditEntry(introWaitPeriods);
    const float t = introWaitTimer;
    const kj::RGBA colour{200, 200, 200, creditAlpha(introWaitPeriods, t)};
    // The smaller of the two window ratios sets the size, so text still fits a narrow window: 1920
    // by 1080 gives 1.5 * 34 = 51 pixels, while 1280 by 1024 stays at 34.
    beginScreenText(*graphics, size, GameGraphics::OpaqueDepthless, "Font-AccidentalPresidency",
                    std::min(size.height / 720.0f, size.width / 1280.0f) * 34.0f, TextAlign::TopLeft, colour);
    // With no entry for this period the frame has no text, but it is still flushed.
    if (entry) {
        const CreditPlacement at = placeCredit(*entry, t, size.width, size.height);
        graphics->drawText(at.heading.x, at.heading.y, entry->heading);
        graphics->drawText(at.names.x, at.names.y, entry->names);
    }
    graphics->flush();
}

// Shows text only after a failed load; while the job runs nothing is written.
void World::Impl::drawWaitingScreen()
{
    GameGraphics* graphics = context->graphics;
    if (!graphics)
        return;
    const ScreenSize size = screenSize(*context);
    beginScreenText(*graphics, size, GameGraphics::AlphaBlendDepthless, nullptr, size.height / 720.0f * 32.0f,
                    TextAlign::MiddleCenter, kj::RGBA{255, 255, 255, 255});
    // A running job may be writing its failure text. Its lines wrap inside the window.
    if (jobState.load() != JobState::Running && !errorMessage.isEmpty()) {
        // Leaves 5 percent of the width free on each side: 1280 gives margins of 64 and a box 1152
        // wide.
        const float margin = size.width * 0.05f;
        const kj::Rect2f box(margin, 0.0f, size.width - 2.0f * margin, size.height);
        graphics->drawTextInRectWithShadow(box, true, errorMessage.cStr(), graphics->textShadowOffset(), 0xFF000000u);
    }
    graphics->flush();
}

// closingText picks the line and its alpha from endingTimer. While the alpha is 0 or less this
// returns before touching any text state, which is the usual case outside an ending.
void World::Impl::drawClosingTexts()
{
    GameGraphics* graphics = context->graphics;
    const ClosingText closing = closingText(endingTimer);
    if (!graphics || closing.alpha <= 0.0f)
        return;
    const ScreenSize size = screenSize(*context);
    const kj::RGBA colour{255, 255, 255, closingAlphaByte(closing.alpha)};
    if (closing.isTheEnd) {
        // This text keeps 50 pixels at any window size, unlike the lines below, which grow with
        // the height: 28 at 720, 42 at 1080.
        beginScreenText(*graphics, size, GameGraphics::AlphaBlendDepthless, "Font-Majalla", 50.0f,
                        TextAlign::MiddleCenter, colour);
        graphics->drawText(size.width / 2.0f, size.height / 2.0f, closing.text);
    } else {
        beginScreenText(*graphics, size, GameGraphics::AlphaBlendDepthless, "Font-Majalla", size.height / 720.0f * 28.0f,
                        TextAlign::MiddleCenter, colour);
        // The text is centred on this point, left of the middle and low on the screen: about (486,
        // 590) in a 1280 by 720 window.
        graphics->drawTextWithShadow(0.38f * size.width, 0.82f * size.height, closing.text);
    }
    graphics->flush();
}
