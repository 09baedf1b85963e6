// The inventory a new player opens: the game's own content and inventory configuration, the
// continent installed as a new game and the inventory screen over the world's own snapshot, as
// the I key opens it. Every item the player starts with shows on its tab, each kind in a cell of
// its own: two kinds given one cell left the second hidden behind the first.
#include "session/InstalledWorldFixture.h"
#include "data/PersistentEntityData.h"
#include "session/MapContents.h"
#include "ui/StateScreenInventory.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using StartingItemsTest = kjtest::InstalledWorldTest;

TEST_F(StartingItemsTest, TheApplesTheAleAndTheCompassEachShowOnTheirTab)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    config.windowSize = {1280, 720};
    config.hasFocus = true;
    StateScreenInventory* screen = StateScreenInventory::create(context, world->screenCallbacks());
    context.setNextState(screen);
    context.applyPendingState();
    ASSERT_EQ(context.getCurrentState().get(), screen);
    screen->update(0.05f);
    screen->tick(0.05f);

    // The stacks of the visible cells of a tab, by template name.
    const auto shown = [&](const char* tab) {
        screen->impl->selectItemTab(kj::String(tab), false);
        std::map<std::string, int> stacks;
        for (const kj::GuiIconGridItem& cell : screen->impl->iconGrid("INVENTORY").cells)
            if (!cell.isHidden && !cell.items.isEmpty())
                stacks[cell.items[0]->templateName.cStr()] = cell.items.count();
        return stacks;
    };
    EXPECT_EQ(shown("TAB_FOOD"), (std::map<std::string, int>{{"MarshAle", 1}, {"RussetApple", 2}}));
    EXPECT_EQ(shown("TAB_QUEST_ITEMS"), (std::map<std::string, int>{{"Compass", 1}}));
    context.setNextState(nullptr);
    context.applyPendingState();
}

} // namespace
