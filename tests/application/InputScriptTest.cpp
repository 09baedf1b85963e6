#include "application/InputScript.h"

#include <gtest/gtest.h>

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
                             "size 1000\n", "size 0 600\n", "size 1000 y\n"}) {
        InputScript script((std::string("shot a.tga\n") + text).c_str());
        EXPECT_TRUE(script.isDone()) << text;
    }
}

} // namespace
