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
    virtual bool isInIntro() { return false; }
    // Starts loading the save of the configured slot; false when it did not start.
    virtual bool loadGame() { return false; }
    virtual void saveGame() {}
    // The refresh rate of the window's monitor; 60 when unknown or below 2.
    virtual int32_t getTargetFrameRate(const GameConfig& config);
    // The window's client area changed to width x height pixels.
    virtual void resize(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
    }
    virtual void onFocusChanged(bool focused) { (void)focused; }
    // Rebuilds what depends on the graphics settings, after they were reloaded.
    virtual void refreshDisplay() {}
    // One input with the stored previous event of the same key or button (null when it has
    // none); true when consumed.
    virtual bool handleInput(const kj::InputEvent& event, const kj::InputEvent* previous)
    {
        (void)event;
        (void)previous;
        return false;
    }
    // As the open screen: whether the live world goes on running behind it, and whether the
    // world's scene is drawn behind it.
    virtual bool keepsWorldRunning() { return false; }
    virtual bool showsWorld() { return true; }
};

// Set by the states: while true and the window has the focus, the mouse should be captured (the
// cursor hidden, relative motion).
extern bool mouseCaptureRequested;
