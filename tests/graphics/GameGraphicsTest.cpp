/*
 * Starts the game's graphics hub from quality presets and checks the effects, shader defines and
 * queues it ends up with. The tests work on the fixture's shared m_config, m_queue and m_graphics:
 * a preset is loaded, the graphics config adjusted, init run, and the result read back through the
 * hub, kj::findResource and the captured stderr. Several tests start the same hub object
 * repeatedly, so state left over from one round shows up in the next. The define list test instead
 * reloads the effects on a running hub.
 */
#include "GameGraphicsFixture.h"

#include "engine/core/Exception.h"
#include "engine/render/RenderQueue.h"

#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// Copies the defines in their order into standard strings, so that a whole list can be compared
// with an expected one and printed when it differs.
std::vector<std::string> defineList(const kj::ResourceManager& manager)
{
    std::vector<std::string> out;
    for (const kj::String& define : manager.shaderDefines)
        out.emplace_back(define.cStr());
    return out;
}

struct StartCase {
    const char* quality;
    bool parallel;
};

class GameGraphicsStartTest : public GameGraphicsTest, public testing::WithParamInterface<StartCase> {};

TEST_P(GameGraphicsStartTest, StartsShutsDownAndStartsAgainWithTheGameEffects)
{
    loadPreset(GetParam().quality);
    m_config.graphicsConfig.multiThreadedShaderCompilation = GetParam().parallel;
    // The second round runs init on the object that was just shut down, so anything shutdown
    // leaves behind can break it.
    for (int round = 0; round < 2; ++round) {
        StderrCapture capture;
        // The message is evaluated only on failure, so on success the log is still there for the
        // next take().
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
        const std::string log = capture.take();
        EXPECT_EQ(log.find("ResourceManager::loadRenderEffects"), std::string::npos) << log;
        // If this line is missing from the log, find gives npos, the largest size_t, and the
        // EXPECT_LT below fails because npos is less than nothing.
        const size_t effects = log.find("Initializing effects.\n");
        EXPECT_NE(log.find("Creating resource manager.\n"), std::string::npos);
        EXPECT_LT(effects, log.find("Assigning render effects.\n"));

        for (int32_t i = 0; i < GameGraphics::kEffectCount; ++i) {
            // Fatal, because the following checks dereference the effect.
            ASSERT_NE(m_graphics->effect(i), nullptr) << GameGraphics::kEffectNames[i];
            EXPECT_EQ(m_graphics->effect(i)->name, GameGraphics::kEffectNames[i]);
            EXPECT_NE(m_graphics->effect(i)->program.get(), nullptr) << GameGraphics::kEffectNames[i];
        }
        // The world renderer's effects are there too, the particles among them.
        for (const char* name : {"GeometryPass", "ShadowPass", "Particles", "Sky", "FXAA", "SAO_minify", "SAO_AO",
                                 "Light", "DeferredShadow", "Reprojection", "Tonemap", "Bloom", "DOF", "Copy"})
            EXPECT_TRUE(kj::findResource<kj::RenderEffect>(name)) << name;
        // The hub is ready to draw straight after init: OpaqueDepthless is selected, and with it
        // queue 0.
        EXPECT_EQ(m_graphics->currentEffect(), m_graphics->effect(GameGraphics::OpaqueDepthless));
        EXPECT_EQ(m_graphics->activeQueue(), m_graphics->queue(0));
        // The quality define comes last. An empty shaderDefine adds no entry, so this holds only
        // for presets that set one.
        EXPECT_EQ(defineList(*m_graphics->resourceManager()).back(),
                  m_config.graphicsConfig.shaderDefine.cStr());

        // Shutdown must also unregister the effects by name, both the hub's own ("Opaque") and the
        // world renderer's ("Particles").
        m_graphics->shutdown();
        EXPECT_EQ(m_graphics->resourceManager(), nullptr);
        EXPECT_FALSE(kj::findResource<kj::RenderEffect>("Opaque"));
        EXPECT_FALSE(kj::findResource<kj::RenderEffect>("Particles"));
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, GameGraphicsStartTest,
                         testing::Values(StartCase{"Low", true}, StartCase{"Medium", true}, StartCase{"High", true},
                                         StartCase{"Ultra", true}, StartCase{"High", false}),
                         [](const testing::TestParamInfo<StartCase>& param) {
                             // Test names must be unique within the suite. "High" occurs twice,
                             // and the suffix separates HighParallel from HighSequential.
                             return std::string(param.param.quality) + (param.param.parallel ? "Parallel" : "Sequential");
                         });

// Every program of the game's effect files links on the OpenGL driver, at every quality.
TEST_F(GameGraphicsGlTest, GameEffectsLinkOnOpenGlAtEveryQuality)
{
    for (const char* quality : {"Low", "Medium", "High", "Ultra"}) {
        loadPreset(quality);
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << quality;
        const std::string log = capture.take();
        // Leaving out the first letter matches both "Error" and "error".
        EXPECT_EQ(log.find("rror"), std::string::npos) << quality << log;
        for (int32_t i = 0; i < GameGraphics::kEffectCount; ++i)
            EXPECT_NE(m_graphics->effect(i)->program.get(), nullptr) << GameGraphics::kEffectNames[i];
        m_graphics->shutdown();
    }
}

TEST_F(GameGraphicsTest, DefineListTakesFeatureLevelsThenTheFixedDefinesThenTheQuality)
{
    loadPreset("High");
    ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0);
    // A reference into the renderer's own state: replacing the levels after init makes the next
    // loadRenderEffects build its list from these two. OTHER_LEVEL is in no expected list, so it
    // must be left out.
    kj::Array<kj::String>& levels = RendererD3D11::state()->featureLevelDefines;
    levels.clear();
    levels.append(kj::String("KJ_FEATURE_LEVEL_11_0"));
    levels.append(kj::String("OTHER_LEVEL"));

    struct Case {
        int32_t cascades;
        bool screenSpace;
        const char* quality;
        std::vector<std::string> expected;
    };
    // The first case turns 4 cascades into "SPLIT_COUNT 4" and ends with the quality define. The
    // second turns the screen space effects off, which swaps in NO_SCREENSPACE_EFFECTS, and its
    // empty quality must add no empty entry at the end.
    const Case cases[] = {
        {4, true, "HIGH_QUALITY",
         {"KJ_FEATURE_LEVEL_11_0", "SPLIT_COUNT 4", "SAO_MIP_COUNT 4", "REPROJECTION_MIP_COUNT 3",
          "LIGHT_CUTOFF 0.120000", "SCREENSPACE_EFFECTS", "HIGH_QUALITY"}},
        {1, false, "",
         {"KJ_FEATURE_LEVEL_11_0", "SPLIT_COUNT 1", "SAO_MIP_COUNT 4", "REPROJECTION_MIP_COUNT 3",
          "LIGHT_CUTOFF 0.120000", "NO_SCREENSPACE_EFFECTS"}},
    };
    // The effects are loaded again without a shutdown between the cases, so defines kept from the
    // previous load would make the exact comparison fail.
    for (const Case& c : cases) {
        m_config.graphicsConfig.cascadeCount = c.cascades;
        m_config.graphicsConfig.enableScreenSpaceEffects = c.screenSpace;
        m_config.graphicsConfig.shaderDefine = c.quality;
        StderrCapture capture;
        ASSERT_EQ(m_graphics->loadRenderEffects(), 0) << capture.take();
        EXPECT_EQ(defineList(*m_graphics->resourceManager()), c.expected) << c.quality;
        // Loaded again: one copy of each effect, and no current effect until one is selected.
        EXPECT_EQ(m_graphics->currentEffect(), nullptr);
        // The same pointer from both sides shows that the hub took up the newly loaded effect and
        // not one from an earlier load.
        EXPECT_EQ(m_graphics->effect(0), kj::getResource<kj::RenderEffect>("Opaque").get());
    }
}

// A failing effect file ends the load the same way whether the files load in parallel or one
// after another: a file read on a task thread used to have its failure dropped while the
// operation reported success.
TEST_F(GameGraphicsTest, FailingEffectFileEndsTheLoadInBothPaths)
{
    loadPreset("Medium");
    // A removed file must surface as IOException, a file whose shader uses an undeclared name as
    // CompileError.
    struct Case {
        const char* file;
        bool missing;
    };
    const Case cases[] = {{"Effects/Particles.kjfx", false}, {"Effects/Tonemap.kjfx", true},
                          {"Effects/GeometryPass.kjfx", false}};
    for (const Case& c : cases) {
        for (bool parallel : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (parallel ? " parallel" : " sequential"));
            // Kept in memory because the file is removed or overwritten below.
            const std::string saved = kjtest::readFile(m_dir.file(c.file));
            if (c.missing)
                std::filesystem::remove(m_dir.file(c.file));
            else
                put(c.file, "PixelShader broken_ps { Source = \"\"\"\nfloat4 main() : SV_Target0 { return nowhere; }\n\"\"\" }\n"
                            "RenderEffect Broken { pixelShader = broken_ps }\n");
            m_config.graphicsConfig.multiThreadedShaderCompilation = parallel;
            StderrCapture capture;
            if (c.missing)
                EXPECT_THROW(m_graphics->init(&m_config, &m_queue), kj::IOException);
            else
                EXPECT_THROW(m_graphics->init(&m_config, &m_queue), kj::CompileError);
            capture.take();
            // Restored before the next round, which reads the file again as its own saved copy and
            // expects the other effects to load.
            put(c.file, saved);
            // Shutdown has to cope with an init that threw halfway, since the next round starts
            // the same hub again.
            m_graphics->shutdown();
        }
    }
}

TEST_F(GameGraphicsTest, DrawModesSelectTheirEffectAndQueue)
{
    loadPreset("Low");
    ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0);
    m_graphics->setActiveRenderQueue(GameGraphics::AlphaTest);
    EXPECT_EQ(m_graphics->currentEffect(), m_graphics->effect(GameGraphics::AlphaTest));
    EXPECT_EQ(m_graphics->activeQueue(), m_graphics->queue(1));
    {
        StderrCapture capture;
        // No draw mode has the number 14. The call must log exactly this message and leave the
        // effect and queue as they were.
        m_graphics->setActiveRenderQueue(14);
        EXPECT_EQ(capture.take(), "Don't know which queue to make active!");
    }
    EXPECT_EQ(m_graphics->currentEffect(), m_graphics->effect(GameGraphics::AlphaTest));

    // Saves AlphaTest with queue 1. Two mode changes follow, to queue 2 and then queue 0, and the
    // restore must bring back both the effect and the queue.
    m_graphics->saveRenderQueue();
    m_graphics->setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    EXPECT_EQ(m_graphics->activeQueue(), m_graphics->queue(2));
    m_graphics->setActiveRenderQueue(GameGraphics::Additive);
    EXPECT_EQ(m_graphics->activeQueue(), m_graphics->queue(0));
    m_graphics->restoreRenderQueue();
    EXPECT_EQ(m_graphics->currentEffect(), m_graphics->effect(GameGraphics::AlphaTest));
    EXPECT_EQ(m_graphics->activeQueue(), m_graphics->queue(1));
}

} // namespace
