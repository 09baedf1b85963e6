// Saving the current world and loading a saved one.
#include "engine/io/Log.h"
#include "session/World.h"

bool World::saveGame(bool fromScreen)
{
    (void)fromScreen;
    print_message("World: saving is not available yet.\n");
    return false;
}

bool World::startLoadGame()
{
    print_message("World: loading a saved game is not available yet.\n");
    return false;
}
