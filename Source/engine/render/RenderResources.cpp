/*
 * Holds the single instantiation of the registry templates for render targets and of the effect
 * lookup. The header declares them extern, so other units link to these; a type added there needs
 * its lines here too.
 */
#include "engine/render/RenderResources.h"

namespace kj {

template SharedPtr<FrameBuffer>* registerResource<FrameBuffer>(const char*, const SharedPtr<FrameBuffer>&);
template SharedPtr<ColorBuffer>* registerResource<ColorBuffer>(const char*, const SharedPtr<ColorBuffer>&);
template SharedPtr<DepthStencilBuffer>* registerResource<DepthStencilBuffer>(const char*,
                                                                            const SharedPtr<DepthStencilBuffer>&);
template void clearResources<FrameBuffer>();
template void clearResources<ColorBuffer>();
template void clearResources<DepthStencilBuffer>();
template Handle<RenderEffect> getResource<RenderEffect>(const char*);

} // namespace kj
