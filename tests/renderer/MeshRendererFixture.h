#pragma once
// The mesh renderer on the null device over a registry of stand-in mesh effects (a name each, no
// program), with the shared views registered on an empty entity database.
#include "renderer/MeshRenderer.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "world/render/WorldResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace renderertest {

// The 72 names of the mesh effects.
inline std::vector<std::string> meshEffectNames()
{
    const char* const bones[] = {"", "BoneCount1", "BoneCount2", "BoneCount3", "BoneCount4"};
    const char* const variants[] = {"", "AlphaTest", "AlphaTestLodFade"};
    std::vector<std::string> names;
    for (const char* group : {"GBufferPass", "GBufferRimShading", "GBufferGhostShading"})
        for (const char* b : bones)
            for (const char* v : variants)
                names.push_back(std::string("Render_") + group + b + v);
    for (const char* b : bones)
        for (int v = 0; v < 2; ++v)
            names.push_back(std::string("Render_ShadowMap") + b + variants[v]);
    for (const char* single :
         {"ShadowMapGhostShading", "ShadowMapLeaves", "ShadowMapLeavesAlphaTest", "ShadowMapSmoke", "GBufferEyesWithBone",
          "GBufferEyes", "GBufferGlowWithBone", "GBufferGlow", "GBufferLeaves", "GBufferLeavesAlphaTest",
          "GBufferLeavesAlphaTestLodFade", "GBufferCloud", "GBufferGlassRefraction", "GBufferLightingDisabled",
          "GBufferSnow", "GBufferSmoke", "GBufferWater"})
        names.push_back(std::string("Render_") + single);
    return names;
}

inline void registerStandInEffect(const std::string& name)
{
    kj::registerResource<kj::RenderEffect>(
        name.c_str(), kj::makeShared<kj::RenderEffect>(kj::String(name.c_str()), nullptr, nullptr, nullptr, nullptr));
}

class MeshRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 24, 1), nullptr);
        for (const std::string& name : meshEffectNames())
            registerStandInEffect(name);
        kj::EntityDatabase::clear();
        // A previous test's shutdown forgot the global views.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::hudView),
                                     static_cast<kj::EntityView*>(&shared::cameraView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        m_renderer = std::make_unique<MeshRenderer>();
    }
    void TearDown() override
    {
        m_renderer.reset();
        kj::EntityDatabase::shutdown();
        kj::clearResources<kj::FrameBuffer>();
        kj::clearResources<kj::RenderEffect>();
        kj::clearResources<kj::SubTexture2D>();
        kj::clearResources<kj::Texture2D>();
        RendererD3D11::release();
    }

    GameConfig m_config;
    std::unique_ptr<MeshRenderer> m_renderer;
};

} // namespace renderertest
