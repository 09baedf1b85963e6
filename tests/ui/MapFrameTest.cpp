// One frame of the map screen on OpenGL (llvmpipe) over the packed game data: a small map under
// its fog with a clearing round the player, the altar and player icons in the instanced draw, the
// border fog, the view cone, the waypoint and a village label; read back and compared with the
// reference picture kept in reference/MapFrame.png.
#include "ui/StateScreenMap.h"

#include "graphics/GameGraphicsFixture.h"
#include "graphics/ReferenceImage.h"

#include "engine/core/Exception.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "game/DataArchive.h"
#include "graphics/GameGraphics.h"
#include "session/GameContext.h"
#include "support/GameDirSupport.h"

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <string>

namespace {

constexpr auto kCopyAll = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
using namespace graphicstest;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;

class MapFrameTest : public GameGraphicsFrameTest {
protected:
    MapFrameTest() : GameGraphicsFrameTest(kWidth, kHeight) {}

    void SetUp() override
    {
        GameGraphicsFrameTest::SetUp();
        if (IsSkipped())
            return;
        m_config.windowSize = {kWidth, kHeight};
        ASSERT_NO_FATAL_FAILURE(start());
        unmountDataArchive();
        std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, m_game.file("Trevinor.data"),
                                   std::filesystem::copy_options::overwrite_existing);
        // The hub reads its textures from the data folder: the staged pictures go there.
        std::string staged = KJ_STAGED_DATA_DIRS;
        for (size_t from = 0; from <= staged.size();) {
            const size_t to = std::min(staged.find(':', from), staged.size());
            std::filesystem::copy(staged.substr(from, to - from), m_dir.path(), kCopyAll);
            from = to + 1;
        }
        m_context.config = &m_config;
        m_context.graphics = m_graphics.get();
    }
    void TearDown() override
    {
        unmountDataArchive();
        GameGraphicsFrameTest::TearDown();
    }

    // A 64 x 64 map: sea to the west, meadows and a darker forest band; fog over all of it but a
    // clearing round the map's centre. Both images bottom row first, as the world gives them.
    static void fillMap(MapContents& contents)
    {
        contents.size = {64, 64};
        contents.mapImage.resize(64, 64);
        contents.fogImage.resize(64, 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                kj::RGBA land = x < 14 ? kj::RGBA{40, 80, 150, 255}
                                       : (y > 40 && y < 50 ? kj::RGBA{50, 100, 50, 255} : kj::RGBA{120, 160, 80, 255});
                contents.mapImage.pixels()[y * 64 + x] = land;
                const float d = std::hypot(float(x) - 32.0f, float(y) - 32.0f);
                const uint8_t fog = uint8_t(d < 14.0f ? 0 : (d < 20.0f ? 120 : 230));
                contents.fogImage.pixels()[y * 64 + x] = {200, 200, 200, fog};
            }
        MapIcon& altar = contents.icons.emplace();
        altar.textureName = "MapIcon-Altar";
        altar.position = {0.4f, 0.6f};
        altar.scale = 0.3f;
        MapIcon& hidden = contents.icons.emplace(); // off the view once zoomed in
        hidden.textureName = "MapIcon-Lantern";
        hidden.position = {0.02f, 0.02f};
        MapIcon& player = contents.icons.emplace();
        player.textureName = "Map-Marker-Player-NoCompression-NoMipMaps";
        player.position = {0.5f, 0.5f};
        player.scale = 0.6f;
        MapLandmarkLabel& village = contents.landmarkLabels.emplace();
        village.name = "Oakford";
        village.filename = "Landmark-Oakford.txt";
        village.position = {0.55f, 0.45f};
        contents.locationName = "Oakford";
        contents.locationDescription = "A village at the ford";
        contents.cameraDirection = {0.7071f, 0.7071f};
        contents.markerPosition = {0.62f, 0.58f};
        contents.hasMarker = true;
    }

    ScreenWorldCallbacks callbacks()
    {
        ScreenWorldCallbacks c;
        c.getMapData = [](MapContents& contents) { fillMap(contents); };
        c.onMapClicked = [](const kj::Vector2<float>&, bool, const MapTeleport*) {};
        c.drawScene = [this](kj::FrameBuffer* target, bool isBackground) {
            RendererD3D11::setFrameBuffer(static_cast<kj::FrameBufferD3D11*>(target));
            ScreenCamera camera;
            camera.setViewport(0, 0, kWidth, kHeight);
            m_graphics->setCamera(camera);
            m_graphics->setActiveRenderQueue(GameGraphics::OpaqueDepthless);
            const uint32_t scene = isBackground ? 0xFF403020u : 0xFF806040u;
            m_graphics->drawSprite({0, 0, float(kWidth), float(kHeight)}, m_graphics->nullTexture(), nullptr, &scene);
            m_graphics->flush();
        };
        return c;
    }

    // Runs the screen until it is shown, then draws one frame into the target.
    std::vector<uint8_t> drawShown(StateScreenMap& map)
    {
        map.enter();
        for (int i = 0; i < 40 && map.fadeState != ScreenFadeState::Shown; ++i) {
            map.update(0.05f);
            map.tick(0.05f);
        }
        EXPECT_EQ(map.fadeState, ScreenFadeState::Shown);
        map.update(0.05f);
        map.tick(0.05f);
        RendererD3D11::setFrameBuffer(m_target->frameBuffer());
        map.draw(1.0f);
        return readBack();
    }

    kjtest::GameDir m_game;
    GameContext m_context;
};

TEST_F(MapFrameTest, TheMapWithItsIconsFogConeWaypointAndLabel)
{
    StateScreenMap* map = StateScreenMap::create(m_context, callbacks());
    RendererD3D11::setFrameBuffer(m_target->frameBuffer());
    ASSERT_TRUE(map->impl().mapContents);
    // A third of the way in, so the label shows and the lantern in the corner is left out.
    map->impl().mapView.panAndZoom(-0.15f, {0.0f, 0.0f});
    const std::vector<uint8_t> pixels = drawShown(*map);
    EXPECT_TRUE(matchesReference("MapFrame", kWidth, kHeight, pixels, {3, 0.004}));
    // The map stands where the button is: its middle shows, not the world behind it.
    const uint8_t* middle = at(pixels, 320, 150);
    EXPECT_FALSE(middle[0] == 0x40 && middle[1] == 0x30 && middle[2] == 0x20);
    delete map;
}

TEST_F(MapFrameTest, AMissingIconEffectIsAnErrorNamingIt)
{
    StateScreenMap* map = StateScreenMap::create(m_context, callbacks());
    kj::registerResource<kj::RenderEffect>(StateScreenMap::kMarkerEffect, kj::SharedPtr<kj::RenderEffect>());
    try {
        drawShown(*map);
        ADD_FAILURE() << "no error";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), "Resource \"Render_MapMarkers\" (of type RenderEffect) not found");
    }
    delete map;
}

} // namespace
