#pragma once
// The mesh renderer on the null device over a registry of stand-in mesh effects (a name each, no
// program), with the shared views registered on an empty entity database.
#include "renderer/MeshRenderer.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "support/NullRendererSupport.h"
#include "world/render/WorldResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace renderertest {

using kjtest::meshEffectNames;
using kjtest::registerStandInEffect;

class MeshRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kjtest::startNullRenderer(), nullptr);
        kjtest::registerStandInMeshEffects();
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
