#pragma once
// Where no OpenGL 4.5 core context can be made the drawing tests skip, saying why; a run that
// requires one (KJ_REQUIRE_GL=1, as CI's) fails instead, so that a broken GL stack is not passed
// with nothing drawn.
#include <cstdlib>
#include <cstring>

namespace kjtest {

inline bool glContextRequired()
{
    const char* value = std::getenv("KJ_REQUIRE_GL");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace kjtest
