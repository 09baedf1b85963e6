/*
 * Finds the game's world through whichever state is given, by a run-time cast to WorldOwner.
 */
#include "session/WorldOwner.h"

#include "game/State.h"

World* worldOf(State* state) noexcept
{
    const WorldOwner* owner = dynamic_cast<const WorldOwner*>(state);
    return owner ? owner->world() : nullptr;
}
