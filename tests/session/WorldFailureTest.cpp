// The failure text of a world and the key of a world's record.
#include "session/NewWorld.h"
#include "session/WorldFailure.h"

#include <gtest/gtest.h>

namespace {

TEST(WorldFailure, FramesTheSaveNameAndNamesTheWorld)
{
    struct Case {
        const char* header;
        const char* world;
        const char* message;
        const char* expected;
    };
    // The save name is what follows the last slash of either kind, or the whole header if it has
    // none. An empty world name drops the WORLD part, an empty header leaves the four spaces of
    // the frame, and a percent sign in the message must come through unchanged.
    const Case cases[] = {
        {"Saves/3", "", "Unable to create player entity", "<<  3  >>\n\nFAILED:\nUnable to create player entity"},
        {"Saves/3", "World-Trevinor", "Entrance \"Gate\" not found",
         "<<  3  >>\n\nWORLD \"World-Trevinor\" FAILED:\nEntrance \"Gate\" not found"},
        {"C:\\Game\\Saves\\12", "Interior-Inn", "x", "<<  12  >>\n\nWORLD \"Interior-Inn\" FAILED:\nx"},
        {"Quick", "", "100% lost", "<<  Quick  >>\n\nFAILED:\n100% lost"},
        {"", "", "", "<<    >>\n\nFAILED:\n"},
    };
    for (const Case& c : cases) {
        // Both overloads, for a plain C string and for a kj::String, must give the same text.
        EXPECT_EQ(std::string(formatWorldFailure(kj::String(c.header), kj::String(c.world), c.message).cStr()),
                  c.expected);
        EXPECT_EQ(std::string(formatWorldFailure(kj::String(c.header), kj::String(c.world), kj::String(c.message)).cStr()),
                  c.expected);
    }
}

TEST(WorldRecordKey, IsTheCacheNameWithoutAKind)
{
    // The filename is made to differ from the id's own name, so the expected key shows which of
    // the two is used.
    WorldId id("World-Trevinor");
    id.filename = "World-Trevinor-File";
    EXPECT_EQ(std::string(worldRecordKey(kj::String("Saves/3"), id).cStr()), "Saves/3-World-Trevinor-.cache");
}

} // namespace
