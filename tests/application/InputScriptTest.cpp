#include "application/InputScript.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Plays frames with what each shows until the script is done (or the frames run out); the frame
// each shot was taken in.
std::vector<int> play(InputScript& script, const std::vector<const char*>& shown)
{
    std::vector<int> shots;
    InputScript::Hooks hooks;
    int frame = 0;
    hooks.writeFrame = [&](const char*) {
        shots.push_back(frame);
        return true;
    };
    for (; frame < int(shown.size()) && !script.isDone(); ++frame)
        script.frameDrawn(shown[frame], hooks);
    return shots;
}

// One step a frame: an await holds until its screen takes input, frames N lets N frames pass.
TEST(InputScript, StepsWaitForTheirScreenAndTheirFrames)
{
    InputScript script("# comment\n\nawait pause\nshot a.tga\nframes 2\nshot b.tga\n");
    const std::vector<int> shots = play(script, {nullptr, "main-menu", "pause", "pause", "pause", "pause", "pause"});
    EXPECT_EQ(shots, (std::vector<int>{3, 6}));
    EXPECT_TRUE(script.isDone());
}

// An await that another screen keeps from coming gives up after its frames and closes the window;
// frames that show nothing that takes input (the intro, a fade) do not count.
TEST(InputScript, AnAwaitThatNeverComesStopsTheScriptAndClosesTheWindow)
{
    InputScript script("await inventory\nshot a.tga\n");
    InputScript::Hooks hooks;
    int closed = 0, shots = 0;
    hooks.closeWindow = [&] { ++closed; };
    hooks.writeFrame = [&](const char*) { return ++shots > 0; };
    for (int frame = 0; frame < 500; ++frame)
        script.frameDrawn(nullptr, hooks);
    for (int frame = 0; frame < InputScript::kAwaitFrames; ++frame)
        script.frameDrawn("world", hooks);
    EXPECT_FALSE(script.isDone());
    EXPECT_EQ(closed, 0);
    script.frameDrawn("world", hooks);
    EXPECT_TRUE(script.isDone());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shots, 0) << "the steps after it are not played";
}

// A line that cannot be read stops the whole script before anything is played.
TEST(InputScript, ALineThatCannotBeReadStopsTheScript)
{
    for (const char* text : {"await\n", "await shop\n", "move 1\n", "click 1 x\n", "down 4\n", "frames -1\n",
                             "jump\n", "close now\n", "keydown\n", "pad a\n", "pad a held\n", "axis leftx\n",
                             "axis leftx 40000\n", "wheel\n", "wheel 0\n", "wheel up\n", "tap\n", "tap button 4\n",
                             "size 1000\n", "size 0 600\n", "size 1000 y\n", "face\n", "walkto 2\n",
                             "walkto x Reeve\n", "walkto 0 Reeve\n", "walkto -1 3 4\n"}) {
        InputScript script((std::string("shot a.tga\n") + text).c_str());
        EXPECT_TRUE(script.isDone()) << text;
    }
}

// A face settles once the view has been on its target for three frames, its middle as high as
// the eye; the target is found by name (one that may hold blanks) or given as a point.
TEST(InputScript, AFaceEndsOnceTheViewIsOnItsTarget)
{
    struct Case {
        const char* line;
        kj::Vector3<float> forward;
        bool settles;
    };
    // The player at (10, 20), the reeve's store door 5 m to the east.
    for (const Case& c : {Case{"face Locked Store Door\n", {1.0f, 0.0f, 0.0f}, true},
                          Case{"face 15 20\n", {1.0f, 0.0f, 0.0f}, true},
                          Case{"face 15 20.5\n", {1.0f, 0.0f, 0.0f}, false}, // 5.7 degrees off
                          Case{"face Locked Store Door\n", {0.0f, 1.0f, 0.0f}, false}}) {
        InputScript script((std::string(c.line) + "shot a.tga\n").c_str());
        InputScript::Hooks hooks;
        int shots = 0;
        hooks.writeFrame = [&](const char*) { return ++shots > 0; };
        hooks.playerAim = [&](InputScript::Aim& aim) {
            aim.feet = {10.0f, 20.0f, 3.0f};
            aim.eye = {10.0f, 20.0f, 3.5f};
            aim.forward = aim.direction = c.forward;
            return true;
        };
        hooks.locate = [](const kj::String& name, kj::Vector3<float>& at) {
            at = {15.0f, 20.0f, 3.6f};
            return name == "Locked Store Door";
        };
        for (int frame = 0; frame < 4; ++frame)
            script.frameDrawn("world", hooks);
        EXPECT_EQ(shots, c.settles ? 1 : 0) << c.line;
    }
}

// A target that names nothing, or no world to aim in for kAimFrames, stops the script and
// closes the window; a target that was there and goes with its world ends the step.
TEST(InputScript, AnAimWithoutItsTargetStopsTheScriptUnlessItWentWithItsWorld)
{
    int closed = 0, shots = 0;
    bool located = true, world = true;
    InputScript::Hooks hooks;
    hooks.closeWindow = [&] { ++closed; };
    hooks.writeFrame = [&](const char*) { return ++shots > 0; };
    hooks.playerAim = [&](InputScript::Aim& aim) {
        aim.forward = aim.direction = {0.0f, -1.0f, 0.0f};
        return world;
    };
    hooks.locate = [&](const kj::String&, kj::Vector3<float>& at) {
        at = {0.0f, 5.0f, 0.0f};
        return located;
    };
    {
        located = false;
        InputScript script("face Reeve\nshot a.tga\n");
        script.frameDrawn("world", hooks);
        EXPECT_TRUE(script.isDone());
        EXPECT_EQ(closed, 1);
    }
    {
        located = true;
        world = false;
        InputScript script("face Reeve\nshot a.tga\n");
        for (int frame = 0; frame < InputScript::kAimFrames; ++frame)
            script.frameDrawn("world", hooks);
        EXPECT_FALSE(script.isDone()) << "a world being made is waited for";
        script.frameDrawn("world", hooks);
        EXPECT_TRUE(script.isDone());
        EXPECT_EQ(closed, 2);
    }
    {
        world = true;
        // Facing away: the view turns for some frames; the world goes before it settles.
        InputScript script("face Reeve\nshot a.tga\n");
        script.frameDrawn("world", hooks);
        world = false;
        script.frameDrawn("world", hooks);
        script.frameDrawn("world", hooks);
        EXPECT_TRUE(script.isDone());
        EXPECT_EQ(closed, 2);
        EXPECT_EQ(shots, 1) << "the script goes on after the step";
    }
    EXPECT_EQ(shots, 1);
}

// A script from the environment waits for the other threads' work before each frame, unless the
// benchmarks' switch asks for the player's timing with "1".
TEST(InputScript, FramesWaitForTheOtherThreadsUnlessThePlayersTimingIsAskedFor)
{
    kjtest::TempDir dir;
    const std::string path = dir.file("script.txt");
    kjtest::writeFile(path, "frames 1\n");
    setenv("TREVINOR_INPUT_SCRIPT", path.c_str(), 1);
    const struct {
        const char* timing; // null: unset
        bool waits;
    } cases[] = {{nullptr, true}, {"1", false}, {"0", true}, {"", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.timing)
            setenv("TREVINOR_INPUT_SCRIPT_PLAYER_TIMING", c.timing, 1);
        else
            unsetenv("TREVINOR_INPUT_SCRIPT_PLAYER_TIMING");
        kj::AutoPtr<InputScript> script = InputScript::fromEnvironment();
        ASSERT_TRUE(script);
        EXPECT_EQ(script->waitsForOtherThreads(), c.waits) << (c.timing ? c.timing : "(unset)");
    }
    unsetenv("TREVINOR_INPUT_SCRIPT_PLAYER_TIMING");
    unsetenv("TREVINOR_INPUT_SCRIPT");
}

} // namespace
