/*
 * Sends each text straight to stderr and flushes before returning.
 */
#include "platform/DebugOutput.h"

#include <cstdio>

namespace platform {

void outputDebugString(const char* text) noexcept
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace platform
