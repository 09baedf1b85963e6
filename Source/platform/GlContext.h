#pragma once
// An OpenGL 4.5 core context, current on the thread that made it: on the main window when there
// is one that can take it (through SDL), otherwise headless (EGL without a surface, Mesa's
// llvmpipe where there is no GPU), so tests run without a display. Creation never blocks.
#include <cstdint>

namespace platform {

class GlContext;

// Null on failure, with the reason in *error (a constant text).
GlContext* createGlContext(const char** error) noexcept;
void destroyGlContext(GlContext* context) noexcept;
// Whether the context draws to the main window (present then shows frame buffer 0).
bool glContextHasWindow(const GlContext* context) noexcept;
// Shows the window's frame buffer; syncInterval 1 waits for the vertical blank. Nothing headless.
void swapGlContext(GlContext* context, int32_t syncInterval) noexcept;

} // namespace platform
