#pragma once
// The debugger output channel: standard error.

namespace platform {

// Writes text as it stands (no line end added).
void outputDebugString(const char* text) noexcept;

} // namespace platform
