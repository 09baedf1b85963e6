#pragma once
// The GPU device on OpenGL 4.5 core. The context comes from the platform layer (the main window's
// when it can take one, else headless); glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE) keeps
// Direct3D's depth range, texture rows and read-backs, so row 0 of every texture is its top.
// A create on another thread records its description and data; the object is made at its first
// use on the device thread or in realizePending. Present blits the back buffer into the window.
// Clears of bound targets go through the draw frame buffer, so the driver can fold them into its
// draws. The device hands its draws to the driver only when asked: a flush, a finish, a read-back
// or the present.
// At creation the device logs the context's limits where llvmpipe's are below what the renderer
// asks (16 vertex attributes, 32 texture units, 15 uniform blocks per stage); a shader logs what it
// asks beyond the context's limits when it is linked.
//
// Shaders are separable programs staged in one program pipeline; one that fails to compile or
// link logs the GL info log and draws nothing. An input layout is a vertex array object. The
// rasterizer, depth/stencil and blend states are set in GL at a draw, only what changed; no state
// bound is Direct3D's default: back faces (counter-clockwise on screen) culled, depth tested with
// less and written, no blending. Without a pixel shader only depth is written. Clears ignore the
// scissor rectangle and the write masks. The context holds a reference to everything bound, as
// Direct3D's does.
#include "engine/gpu/Device.h"

namespace kj::gpu {

// A device whose swap chain has buffers of the given size; null with the reason in *error when
// no OpenGL 4.5 core context can be made. The caller deletes it on this thread.
Device* createGlDevice(int32_t width, int32_t height, const char** error);

// Takes signed-normalised render targets made from now on as ones the driver cannot render, so
// that they fall back to 16-bit float as on such drivers (llvmpipe renders them).
void refuseSignedNormalisedTargets(bool refuse);

} // namespace kj::gpu
