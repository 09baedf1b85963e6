#pragma once
// The registries of the render targets and of render effects: the surfaces register every frame
// buffer, colour buffer and depth/stencil buffer they create under its surface name, and the
// graphics hub finds its effects by name.
//
//   kj::registerResource<kj::ColorBuffer>("Bloom", bloom);
//   kj::clearResources<kj::ColorBuffer>();          // before the surfaces are made again
//   kj::Handle<kj::RenderEffect> sprite = kj::getResource<kj::RenderEffect>("Effects/Sprite");
//
// The classes are only declared here; a registry releases its buffers through the deleter the
// owning shared pointer was made with, so it never needs their definitions.
#include "engine/reflection/Resource.h"

namespace kj {

class FrameBuffer;
class ColorBuffer;
class DepthStencilBuffer;
class RenderEffect;

template <>
struct ResourceTypeName<FrameBuffer> {
    static constexpr const char* value = "FrameBuffer";
};
template <>
struct ResourceTypeName<ColorBuffer> {
    static constexpr const char* value = "ColorBuffer";
};
template <>
struct ResourceTypeName<DepthStencilBuffer> {
    static constexpr const char* value = "DepthStencilBuffer";
};
template <>
struct ResourceTypeName<RenderEffect> {
    static constexpr const char* value = "RenderEffect";
};

extern template SharedPtr<FrameBuffer>* registerResource<FrameBuffer>(const char*, const SharedPtr<FrameBuffer>&);
extern template SharedPtr<ColorBuffer>* registerResource<ColorBuffer>(const char*, const SharedPtr<ColorBuffer>&);
extern template SharedPtr<DepthStencilBuffer>* registerResource<DepthStencilBuffer>(const char*,
                                                                                   const SharedPtr<DepthStencilBuffer>&);
extern template void clearResources<FrameBuffer>();
extern template void clearResources<ColorBuffer>();
extern template void clearResources<DepthStencilBuffer>();
extern template Handle<RenderEffect> getResource<RenderEffect>(const char*);

} // namespace kj
