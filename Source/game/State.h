#pragma once
// State: the base of the game states and screens, held through kj::SharedPtr. The application
// drives the in-game state through these operations; every one does nothing by default.
#include "engine/app/InputEvent.h"

#include <cstdint>

class GameConfig;

class State {
public:
    virtual ~State() = default;

    // False when the state cannot start.
    virtual bool enter() { return true; }
    virtual void update(float step) { (void)step; }
    virtual void tick(float step) { (void)step; }
    virtual void draw(float interpolation) { (void)interpolation; }
    virtual void setSuspended(bool suspended) { (void)suspended; }
    // Empty in every state.
    virtual void onReserved() {}
    // The refresh rate of the window's monitor; 60 when unknown or below 2.
    virtual int32_t getTargetFrameRate(const GameConfig& config);
    virtual void onFocusChanged(bool focused) { (void)focused; }
    // One input with the stored previous event of the same key or button (null when it has
    // none); true when consumed.
    virtual bool handleInput(const kj::InputEvent& event, const kj::InputEvent* previous)
    {
        (void)event;
        (void)previous;
        return false;
    }
};
