#pragma once
// The renderer on the null device, and the stand-in effects (a name each, no program or states)
// that the mesh renderer can be built over there. For tests and benchmarks alike: no GoogleTest.
#include "engine/core/SharedPtr.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kjtest {

// The renderer initialised on the null device with a 64 x 32 back buffer; its error, or null.
inline const char* startNullRenderer()
{
    RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
        return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
    });
    return RendererD3D11::initialize({64, 32}, 24, 1);
}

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

// A stand-in for every mesh effect.
inline void registerStandInMeshEffects()
{
    for (const std::string& name : meshEffectNames())
        registerStandInEffect(name);
}

} // namespace kjtest
