// Trevinor: entry point. The window, renderer and game loop are not built yet; the program
// checks that the engine foundation works and says so.
#include "engine/Clock.h"
#include "engine/Crc32.h"
#include "engine/String.h"

#include <cstdio>

int main()
{
    kj::initTimer();
    kj::String banner = kj::String::format("Trevinor: engine foundation ready (id of \"position\" is 0x%08x).\n",
                                           kj::crc32("position"));
    std::fputs(banner.cStr(), stdout);
    std::fputs("The game window is not built yet.\n", stdout);
    return 0;
}
