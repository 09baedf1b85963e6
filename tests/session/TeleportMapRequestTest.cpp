// The installed world keeps the live world's requests for the teleport map for the game, which
// opens the map screen after the world's update.
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

namespace {

using TeleportMapRequestTest = kjtest::InstalledWorldTest;

// Bound when the world is installed: the rule's request is kept until taken, once; a new world
// starts without one.
TEST_F(TeleportMapRequestTest, TheRulesRequestIsKeptForTheGameOnce)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/Interiors/Interior-Mill.txt");
    startNewGame();
    WorldBubble::Impl& live = impl().bubble->impl();
    ASSERT_TRUE(live.hooks.openTeleportMap);
    EXPECT_TRUE(world->takeTeleportMapRequest().isEmpty());
    live.hooks.openTeleportMap(kj::String("Altar"));
    EXPECT_STREQ(world->takeTeleportMapRequest().cStr(), "Altar");
    EXPECT_TRUE(world->takeTeleportMapRequest().isEmpty()) << "taken once";

    live.hooks.openTeleportMap(kj::String("Altar"));
    startNewGame();
    EXPECT_TRUE(world->takeTeleportMapRequest().isEmpty()) << "not carried into the next world";
}

} // namespace
