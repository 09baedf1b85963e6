// Choosing a character's far text set by name: the first other set of that name becomes current
// from its first line at once; the current set chosen again, or an unknown name, changes nothing.
#include "data/components/DialogueComponents.h"

#include <gtest/gtest.h>

namespace {

class FarTextSetSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* id : {"Greeting", "Warning", "Warning"}) {
            FarTextSet& set = dialogue.farTextSets.emplace();
            set.farTextSetId = id;
            set.nextFarTextIndex = 2;
        }
        dialogue.currentFarTextSetIndex = 0;
        dialogue.farTextChangeTimer = 4.0f;
    }

    DialogueComponent dialogue;
};

TEST_F(FarTextSetSelection, TheFirstSetOfTheNameStartsFromItsFirstLineAtOnce)
{
    dialogue.selectFarTextSet("Warning");
    EXPECT_EQ(dialogue.currentFarTextSetIndex, 1);
    EXPECT_EQ(dialogue.farTextChangeTimer, 0.0f);
    EXPECT_EQ(dialogue.farTextSets[1].nextFarTextIndex, 0);
    EXPECT_EQ(dialogue.farTextSets[2].nextFarTextIndex, 2) << "the later set of that name is left alone";
}

TEST_F(FarTextSetSelection, TheCurrentSetGivesWayToTheNextOfItsName)
{
    dialogue.currentFarTextSetIndex = 1;
    dialogue.selectFarTextSet("Warning");
    EXPECT_EQ(dialogue.currentFarTextSetIndex, 2);
}

TEST_F(FarTextSetSelection, TheCurrentSetOrAnUnknownNameChangesNothing)
{
    for (const char* name : {"Greeting", "Farewell"}) {
        SCOPED_TRACE(name);
        dialogue.selectFarTextSet(name);
        EXPECT_EQ(dialogue.currentFarTextSetIndex, 0);
        EXPECT_EQ(dialogue.farTextChangeTimer, 4.0f);
        EXPECT_EQ(dialogue.farTextSets[0].nextFarTextIndex, 2);
    }
}

} // namespace
