#include "session/GameContext.h"

#include "game/State.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;
// What the fake re-initialisation returns: 0 lets it succeed, and the row that tests a failure
// sets -1.
int32_t g_reinitCode = 0;

// A screen that logs its enter and its deletion.
class LoggedState : public State {
public:
    LoggedState(std::string name, bool canEnter) : m_name(std::move(name)), m_canEnter(canEnter) {}
    ~LoggedState() override { g_events.push_back("delete " + m_name); }
    bool enter() override
    {
        // The event is logged before the result is known, so a screen that refuses to start still
        // shows up as entered and, once dropped, as deleted.
        g_events.push_back("enter " + m_name);
        return m_canEnter;
    }

private:
    std::string m_name;
    bool m_canEnter;
};

int32_t fakeReinit(GameContext&)
{
    g_events.push_back("reinit");
    return g_reinitCode;
}

void fakeClose()
{
    g_events.push_back("close");
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : ", ") + line;
    return out;
}

// Runs a script of steps, one per word group separated by ';':
//   next X      setNextState(new X)        next -    setNextState(null)
//   failing X   setNextState with an X whose enter fails
//   handover X  pendingState = X held by another reference, reinitGraphics set
//   active X    activeState = X            apply     applyPendingState
TEST(GameContext, StateTransitions)
{
    struct Case {
        const char* what;
        const char* script;
        const char* events; // in order
        const char* current; // the running screen after the script, "-" for none
        const char* pending;
        int32_t reinitCode = 0;
        const char* logged = nullptr;
    };
    const std::vector<Case> cases = {
        {"a pending screen is entered once and made current", "next A; apply; apply", "enter A", "A", "A"},
        {"two requests in one frame: the first is deleted when replaced, only the second entered",
         "next A; next B; apply", "delete A, enter B", "B", "B"},
        {"null while a screen runs closes it", "next A; apply; next -; apply", "enter A, delete A", "-", "-"},
        {"a new screen releases the old one before it enters", "next A; apply; next B; apply",
         "enter A, delete A, enter B", "B", "B"},
        {"a screen that cannot start leaves none current", "next A; apply; failing B; apply",
         "enter A, delete A, enter B, delete B", "-", "-", 0, "State transition failed!"},
        {"a hand-over asking for it re-initialises the hub before the enter", "next A; apply; handover B; apply",
         "enter A, delete A, reinit, enter B", "B", "B"},
        {"a request after a hand-over in the same frame clears the re-initialisation",
         "handover B; next C; apply", "delete B, enter C", "C", "C"},
        {"a failed re-initialisation closes the window and still enters the screen", "handover B; apply",
         "reinit, close, enter B", "B", "B", -1, "ERROR: Graphics reinit failed!\n"},
        {"nothing pending, nothing running: nothing happens", "apply; apply", "", "-", "-"},
        {"the in-game state is not touched by the apply", "active G; next A; apply", "enter A", "A", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_events.clear();
        g_reinitCode = c.reinitCode;
        kjtest::StderrCapture capture;
        std::vector<std::string> names;
        {
            // The checks on events stand inside this block because the end of the context deletes
            // the screens it still holds, which would add further deletions to the list.
            GameContext context;
            context.graphicsReinit = &fakeReinit;
            context.closeWindow = &fakeClose;
            kj::SharedPtr<State> handedOver; // the fading screen's own reference to its successor
            std::istringstream script(c.script);
            // The script is cut at each semicolon and the words are read with >>, which skips the
            // blank after it. A step without a name, such as apply, leaves the name empty.
            for (std::string step; std::getline(script, step, ';');) {
                std::istringstream words(step);
                std::string op, name;
                words >> op >> name;
                if (op == "next")
                    context.setNextState(name == "-" ? nullptr : new LoggedState(name, true));
                else if (op == "failing")
                    context.setNextState(new LoggedState(name, false));
                else if (op == "handover") {
                    handedOver = kj::SharedPtr<State>(new LoggedState(name, true));
                    // Written past setNextState on purpose of the case: a call to that function
                    // clears the re-initialisation flag, as the row with a request after a
                    // hand-over shows.
                    context.stateManager->pendingState = handedOver;
                    context.stateManager->reinitGraphics = true;
                    // The extra reference is dropped at once, so the deletion is logged as soon as
                    // the context lets go of the screen.
                    handedOver = kj::SharedPtr<State>();
                } else if (op == "active")
                    context.stateManager->activeState = kj::SharedPtr<State>(new LoggedState(name, true));
                else if (op == "apply")
                    context.applyPendingState();
                else
                    FAIL() << "bad step " << step;
            }
            EXPECT_EQ(joined(g_events), c.events);
            // The running and pending screens by the name of the last screen entered.
            std::string lastEntered = "-";
            // The context gives out no names, so the name is taken from the log: "enter " has six
            // characters, and substr(6) turns "enter A" into "A".
            for (const std::string& e : g_events)
                if (e.rfind("enter ", 0) == 0)
                    lastEntered = e.substr(6);
            EXPECT_EQ(context.getCurrentState() ? lastEntered : std::string("-"), c.current);
            EXPECT_EQ(context.stateManager->pendingState ? lastEntered : std::string("-"), c.pending);
            // Applying a state does not empty the pending pointer; it and the current one end up
            // on the same screen, or both null.
            EXPECT_EQ(context.getCurrentState().get(), context.stateManager->pendingState.get()) << "after any apply";
            EXPECT_FALSE(context.stateManager->reinitGraphics);
        }
        const std::string log = capture.take();
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("State transition failed!"), std::string::npos) << log;
    }
}

// The context releases the pending, the current and the in-game state in that order.
TEST(GameContext, ReleasesItsStatesInOrder)
{
    g_events.clear();
    {
        GameContext context;
        context.stateManager->activeState = kj::SharedPtr<State>(new LoggedState("game", true));
        context.setNextState(new LoggedState("menu", true));
        context.applyPendingState();
        context.setNextState(new LoggedState("options", true));
        // Drops the enter of the menu, so that only the deletions at the end of the block are
        // compared.
        g_events.clear();
    }
    EXPECT_EQ(joined(g_events), "delete options, delete menu, delete game");
}

} // namespace
