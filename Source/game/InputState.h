#pragma once
// InputState: the frame's input for the in-game state. Events queue as they arrive; once per frame
// update hands each to the state with the previous event of the same key or button, then re-sends
// every key and button still held, so a held action sees an event in every frame. A release that
// comes in the same frame as its key's or button's press waits for the next update, so every
// press is seen down for one whole frame, however short the tap. The queries
// below answer against the configuration's bindings whether an action was pressed, is held or
// was released.
//
//   input.onInputEvent(event);              // for every delivered event
//   input.update(game);                     // once per frame, while the window has focus
//   InputState::isActionDown(InputConfigAction::Jump, records, config.inputConfig);
//
// Storing and re-sending allocate nothing: the records are one flat block, and the queue keeps its
// storage between frames. Main thread only.
#include "data/InputConfigAction.h"
#include "data/InputRecord.h"
#include "engine/app/InputEvent.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "game/GameConfig.h"

#include <cstdint>

class State;

// The last event seen of one key or button, and the frame that stored it.
struct StoredEvent {
    kj::InputEvent event;
    uint32_t frame = 0;
};

// Each axis: 0 up to 0.25, 1 from 1.0, the range between mapped onto 0 to 1; the sign kept.
kj::Point2f applyStickDeadZone(kj::Point2f value);

// True when the event is a fresh press of a key, gamepad button or mouse button that one of the
// action's bindings names (previous: the stored event of that key or button, or null).
bool isInputEventBoundToAction(InputConfigAction action, const kj::InputEvent& event, const kj::InputEvent* previous,
                               const kj::Array<InputConfigEntry>& bindings);

class InputState {
public:
    static constexpr int32_t kKeyRecords = 256;
    static constexpr int32_t kMouseRecords = 6;
    static constexpr int32_t kGamepadRecords = 24;

    // Where the gamepad-in-use flag lives: the HUD of the first entity of the shared HUD view,
    // or null while there is none.
    using FlagSource = bool* (*)();
    static bool* hudGamepadFlag();

    explicit InputState(FlagSource flagSource = &hudGamepadFlag) : m_flagSource(flagSource) {}

    // Records one event: updates the gamepad-in-use flag and queues a copy.
    void onInputEvent(const kj::InputEvent& event);
    // Runs the frame's input into state (see the file comment).
    void update(State& state);

    // Over a frame's input records, for the action's bindings in list order.
    // Some record is a fresh press.
    static bool isActionDown(InputConfigAction action, const kj::Array<InputRecord>& records,
                             const kj::Array<InputConfigEntry>& bindings);
    // Some record shows a binding down: pressed or still held.
    static bool isActionEvent(InputConfigAction action, const kj::Array<InputRecord>& records,
                              const kj::Array<InputConfigEntry>& bindings);
    // Some record is a release of a binding that was down before.
    static bool isActionPhaseEvent(InputConfigAction action, const kj::Array<InputRecord>& records,
                                   const kj::Array<InputConfigEntry>& bindings);
    // Some record is a fresh press of the gamepad button, whatever the bindings.
    static bool isActionTriggered(kj::GamePadButton button, const kj::Array<InputRecord>& records);
    // The stick (0 left, 1 right) of the first connected gamepad after the dead zone; (0, 0) when
    // none is connected.
    static kj::Point2f getStick(int32_t stick);

    // The gamepad-in-use flag; false while no HUD exists.
    bool isGamepadInUse() const;

    const kj::Array<kj::InputEvent>& queuedEvents() const noexcept { return m_events; }
    uint32_t frameCounter() const noexcept { return m_frameCounter; }

private:
    void processEvent(const kj::InputEvent& event, State& state);
    StoredEvent* recordOf(const kj::InputEvent& event) noexcept;
    void setGamepadInUse(bool inUse);

    FlagSource m_flagSource;
    // Whether the event releases a key or button that this frame's update saw pressed.
    bool releasesThisFramesPress(const kj::InputEvent& event) noexcept;

    kj::Array<kj::InputEvent> m_events;
    // The events held back for the next update, and the storage the next frame's are swapped into.
    kj::Array<kj::InputEvent> m_later;
    StoredEvent m_keys[kKeyRecords];
    StoredEvent m_mouseButtons[kMouseRecords];
    StoredEvent m_gamepadButtons[kGamepadRecords];
    uint32_t m_frameCounter = 0;
};
