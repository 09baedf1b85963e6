// Text sequences and dreams on the heads-up display: the shuffle bags play every alternative once
// per round, the fade follows the name and the screen transition, and a dream's lines are laid out
// on one screen.
#include "data/TextSequence.h"
#include "data/components/ComponentTypes.h"
#include "engine/io/WinFileSystem.h"
#include "simulation/places/TextSequences.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TextSequence oneLine(const char* text)
{
    TextSequence sequence;
    sequence.textSequence.emplace().text = text;
    return sequence;
}

// The set has pools of three, one and no alternatives. The display is a plain member, not a
// component of an entity, so a start's effect is read straight from hud.
class TextSequenceStart : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        kj::Array<TextSequence>& three = *set.textSequencePoolsById.insert(kj::String("Waking"));
        for (const char* text : {"One", "Two", "Three"})
            three.append(oneLine(text));
        set.textSequencePoolsById.insert(kj::String("Single"))->append(oneLine("Alone"));
        set.textSequencePoolsById.insert(kj::String("Empty"));
    }

    const char* shown() { return hud.textSequence.isEmpty() ? "" : hud.textSequence[0].text.cStr(); }

    TextSequenceSet set;
    HUDComponent hud;
};

TEST_F(TextSequenceStart, AMissingOrEmptyPoolStartsNothingAndLeavesTheDisplayAlone)
{
    hud.textSequence.emplace().text = "Playing";
    hud.textSequenceEntryIndex = 3;
    // Three ways to have nothing to play: no name, a name without a pool, and a pool without
    // alternatives. The old text and the index 3 show that a failed start leaves what is playing
    // as it was.
    for (const char* name : {"", "Nowhere", "Empty"}) {
        EXPECT_FALSE(startTextSequence(kj::String(name), set, hud)) << name;
        EXPECT_STREQ(shown(), "Playing");
        EXPECT_EQ(hud.textSequenceEntryIndex, 3);
        EXPECT_EQ(hud.fadeOutRequestDuration, 0.0f);
        EXPECT_FALSE(hud.isSkipButtonRequested);
    }
}

TEST_F(TextSequenceStart, EachAlternativePlaysOnceBeforeANewRound)
{
    for (int round = 0; round < 3; ++round) {
        std::set<std::string> played;
        // The order within a round is random, so the texts go into a set: with three starts it
        // reaches three members only when no alternative repeats.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(startTextSequence(kj::String("Waking"), set, hud));
            played.insert(shown());
            EXPECT_EQ(hud.textSequenceEntryIndex, 0);
        }
        EXPECT_EQ(played, (std::set<std::string>{"One", "Two", "Three"})) << "round " << round;
        // The third start takes the last index and leaves the bag empty; the refill waits for the
        // next start.
        EXPECT_TRUE(set.bucketRandomIndicesTextSequences.isEmpty());
    }
}

// The bag is shared by all pools: indices a smaller pool cannot use are passed over.
TEST_F(TextSequenceStart, ASmallerPoolPassesOverTheIndicesOfALargerOne)
{
    ASSERT_TRUE(startTextSequence(kj::String("Waking"), set, hud));
    ASSERT_EQ(set.bucketRandomIndicesTextSequences.count(), 2);
    // Waking's start leaves two of the indices 0, 1 and 2, and Single can use only 0, so at least
    // one of those left is too large for it. Four starts outlast the two and need a refill as
    // well.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(startTextSequence(kj::String("Single"), set, hud));
        EXPECT_STREQ(shown(), "Alone");
    }
}

TEST_F(TextSequenceStart, TheFadeOutFollowsTheNameAndTheScreenTransition)
{
    set.textSequencePoolsById.insert(kj::String("DeeperIntoCrystalHeart2"))->append(oneLine("Down"));
    set.textSequencePoolsById.insert(kj::String("IngridMakesYourMask"))->append(oneLine("Mask"));
    struct Case {
        const char* name;
        float dreamExitValue; // negative: no screen transition
        float fadeOut;
    };
    // A transition whose dreamExitValue has reached 1 removes the fade out whatever the name: at
    // 1.5 the 0.05 of DeeperIntoCrystalHeart2 becomes 0. Below 1, even at 0.99, the name alone
    // decides: 0.05 for the two added pools and 0.5 for Waking.
    const Case cases[] = {
        {"Waking", -1.0f, 0.5f},
        {"DeeperIntoCrystalHeart2", -1.0f, 0.05f},
        {"IngridMakesYourMask", 0.99f, 0.05f},
        {"Waking", 0.5f, 0.5f},
        {"Waking", 1.0f, 0.0f},
        {"DeeperIntoCrystalHeart2", 1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        kj::Entity* screen = nullptr;
        if (c.dreamExitValue >= 0.0f) {
            screen = commitEntity({ScreenTransitionComponent::s_typeId});
            component<ScreenTransitionComponent>(screen).dreamExitValue = c.dreamExitValue;
        }
        hud = HUDComponent();
        ASSERT_TRUE(startTextSequence(kj::String(c.name), set, hud));
        EXPECT_FLOAT_EQ(hud.fadeOutRequestDuration, c.fadeOut) << c.name << " at " << c.dreamExitValue;
        EXPECT_FLOAT_EQ(hud.fadeKeepRequestDuration, 1.0f);
        EXPECT_FLOAT_EQ(hud.fadeInRequestDuration, 1.5f);
        EXPECT_TRUE(hud.isSkipButtonRequested);
        // startTextSequence is handed no transition and has to find it among the live entities, so
        // one left over could decide the fade of the next case.
        if (screen)
            removeEntity(screen);
    }
}

struct DreamCase {
    const char* text;
    bool isStaggered;
    // Position of the line that stays longer by the dream's extraDuration; -1 picks none. The
    // vectors below run parallel to lines, one time per line.
    int32_t extraDurationIndex;
    std::vector<std::string> lines;
    std::vector<float> fadeInAt;
    std::vector<float> normalAt;
    std::vector<float> fadeOutAt;
};

TEST_F(TextSequenceStart, ADreamLaysItsLinesOutOnOneScreen)
{
    // The separator is a backslash followed by the letter n, two characters, not a line break.
    // Lines fade out at 3.3 + 2.5 times the number of lines, empty ones counted: 5.8 for one, 8.3
    // for two, 10.8 for three. The line at extraDurationIndex adds the 2.0 of extraDuration,
    // giving 12.8. Staggered lines come in at 0, 3.7 and 6.2; otherwise all start at 0.
    const DreamCase cases[] = {
        {"Reeds.\\nWater.", false, -1, {"Reeds.", "Water."}, {0, 0}, {2.5f, 2.5f}, {8.3f, 8.3f}},
        {"A\\nB\\nC", true, 2, {"A", "B", "C"}, {0, 3.7f, 6.2f}, {1.5f, 4.0f, 6.5f}, {10.8f, 10.8f, 12.8f}},
        // A separator at the end gives no empty last line; one inside does.
        {"A\\n", true, -1, {"A"}, {0}, {1.5f}, {5.8f}},
        {"A\\n\\nB", false, 0, {"A", "", "B"}, {0, 0, 0}, {2.5f, 2.5f, 2.5f}, {12.8f, 10.8f, 10.8f}},
    };
    for (const DreamCase& c : cases) {
        TextSequenceSet dreams;
        Dream& dream = dreams.dreams.emplace();
        dream.textSequence = c.text;
        dream.isStaggered = c.isStaggered;
        dream.extraDuration = 2.0f;
        dream.extraDurationIndex = c.extraDurationIndex;
        hud = HUDComponent();
        // An old entry and index 4 are there to be replaced: if the dream were appended, the count
        // below would be one too high.
        hud.textSequence.emplace().text = "Old";
        hud.textSequenceEntryIndex = 4;
        startDream(dreams, hud);

        SCOPED_TRACE(c.text);
        ASSERT_EQ(hud.textSequence.count(), int32_t(c.lines.size()) + 1);
        EXPECT_EQ(hud.textSequenceEntryIndex, 0);
        const TextSequenceEntry& opening = hud.textSequence[0];
        EXPECT_STREQ(opening.text.cStr(), "You dream.");
        EXPECT_FLOAT_EQ(opening.duration, 3.0f);
        EXPECT_FLOAT_EQ(opening.wait, 1.5f);
        EXPECT_FLOAT_EQ(opening.fadeIn, 1.0f);
        EXPECT_FLOAT_EQ(opening.fadeOut, 1.0f);
        EXPECT_FLOAT_EQ(opening.waitAfterFadeOut, 2.0f);
        EXPECT_FLOAT_EQ(opening.finishedAt, -1.0f);
        EXPECT_FALSE(opening.isTimeline);
        for (size_t e = 0; e < c.lines.size(); ++e) {
            const TextSequenceEntry& line = hud.textSequence[int32_t(e) + 1];
            EXPECT_EQ(line.text.cStr(), c.lines[e]) << e;
            EXPECT_TRUE(line.isTimeline);
            EXPECT_EQ(line.isOnSameScreen, e > 0);
            EXPECT_FLOAT_EQ(line.waitAfterFadeOut, 0.6f);
            EXPECT_FLOAT_EQ(line.fadeInAt, c.fadeInAt[e]) << e;
            EXPECT_FLOAT_EQ(line.normalAt, c.normalAt[e]) << e;
            EXPECT_FLOAT_EQ(line.fadeOutAt, c.fadeOutAt[e]) << e;
        }
        EXPECT_FLOAT_EQ(hud.fadeOutRequestDuration, 0.0f);
        EXPECT_FLOAT_EQ(hud.fadeKeepRequestDuration, 1.0f);
        EXPECT_FLOAT_EQ(hud.fadeInRequestDuration, 1.0f);
        EXPECT_TRUE(hud.isSkipButtonRequested);
    }
}

TEST_F(TextSequenceStart, EveryDreamComesOnceBeforeAnyRepeatsAndNoDreamsShowNothing)
{
    TextSequenceSet none;
    hud.textSequence.emplace().text = "Playing";
    startDream(none, hud);
    EXPECT_STREQ(shown(), "Playing");

    for (const char* text : {"Boat", "Reeds", "Lantern"})
        set.dreams.emplace().textSequence = text;
    std::set<std::string> dreamt;
    for (int i = 0; i < 3; ++i) {
        startDream(set, hud);
        ASSERT_EQ(hud.textSequence.count(), 2);
        dreamt.insert(hud.textSequence[1].text.cStr());
    }
    EXPECT_EQ(dreamt, (std::set<std::string>{"Boat", "Reeds", "Lantern"}));
}

TEST(TextSequenceBag, ARefillMixesEveryIndexOnceAndAFilledBagIsKept)
{
    kj::Array<int32_t> bag;
    refillShuffledIndices(bag, 6);
    // A set drops duplicates, so its six members together with a count of six prove that each
    // index is there once, whatever the order.
    std::set<int32_t> indices(bag.begin(), bag.end());
    EXPECT_EQ(bag.count(), 6);
    EXPECT_EQ(indices, (std::set<int32_t>{0, 1, 2, 3, 4, 5}));

    // A bag that still holds something is left as it is, even when its 7 is out of range for the 3
    // asked for. Code that draws from it must therefore check each index against its own pool.
    kj::Array<int32_t> kept;
    kept.append(7);
    refillShuffledIndices(kept, 3);
    ASSERT_EQ(kept.count(), 1);
    EXPECT_EQ(kept[0], 7);

    // With a count of zero the bag is still empty after a refill, so a draw may not assume there
    // is an index to take.
    kj::Array<int32_t> empty;
    refillShuffledIndices(empty, 0);
    EXPECT_TRUE(empty.isEmpty());
}

// The game's own file: its first dream has three lines and its pool of three alternatives plays
// each once.
TEST_F(TextSequenceStart, TheGamesDreamsAndPoolsPlayFromItsFile)
{
    kj::WinFileSystem disk;
    TextSequenceSet game;
    readTextSequenceSet(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/TextSequences.txt", &disk, &game);
    ASSERT_EQ(game.dreams.count(), 2);
    // With two dreams the draw is random; dropping the second leaves the first as the sole choice.
    // Its lines can then be checked by position: the opening entry at 0, the three lines at 1 to
    // 3.
    game.dreams.removeLast();
    startDream(game, hud);
    ASSERT_EQ(hud.textSequence.count(), 4);
    EXPECT_STREQ(hud.textSequence[3].text.cStr(), "Someone rows behind you.");

    const kj::Array<TextSequence>* pool = game.textSequencePoolsById.find(kj::String("FarBank"));
    ASSERT_TRUE(pool);
    ASSERT_EQ(pool->count(), 3);
    std::set<std::string> played;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(startTextSequence(kj::String("FarBank"), game, hud));
        played.insert(shown());
    }
    EXPECT_EQ(played.size(), 3u);
}

} // namespace
