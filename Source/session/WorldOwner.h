#pragma once
// WorldOwner: what the state that owns the game's world (the in-game state) offers the screens
// that act on it. The world may not exist yet (it is made on a thread of its own): null then.
//
//   if (World* world = worldOf(context.stateManager->activeState.get()))
//       world->startNewGame();
class State;
class World;

class WorldOwner {
public:
    virtual World* world() const noexcept = 0;

protected:
    ~WorldOwner() = default;
};

// The world of a state that owns one; null for other states, for null and before it is made.
World* worldOf(State* state) noexcept;
