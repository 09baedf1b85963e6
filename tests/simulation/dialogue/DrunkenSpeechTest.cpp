// Drunken speech: a sober player's lines stay as they are, a little drunkenness never drops or
// shouts a word, and the character's own lines are never slurred.
#include "game/DrunkenSpeech.h"

#include "DialogueSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Splits at whatever is not a letter, so punctuation and spaces vanish and "don't" would give two
// words. The cast matters because isalpha is undefined for negative char values.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    // A text that ends in a letter has no separator to flush its last word, as with "falls" in the
    // test line below.
    if (!word.empty())
        out.push_back(word);
    return out;
}

TEST(DrunkenSpeech, PunctuationWords)
{
    for (const char* word : {".", "?", "!", ",", ";", ":", "..."})
        EXPECT_TRUE(isPunctuationWord(kj::String(word))) << word;
    // The match is on the whole word: three dots count, but two dots or a dot with an exclamation
    // mark do not.
    for (const char* word : {"", " ", "..", "a", ".!", "\n"})
        EXPECT_FALSE(isPunctuationWord(kj::String(word))) << word;
}

TEST(DrunkenSpeech, SoberOrEmptyTextIsUnchanged)
{
    // A drunkenness below zero is treated like zero.
    for (float drunkenness : {0.0f, -1.0f}) {
        kj::String text("Take me across, please. Now!");
        addSpeechFiller(text, drunkenness);
        EXPECT_EQ(std::string(text.cStr()), "Take me across, please. Now!");
    }
    kj::String empty;
    addSpeechFiller(empty, 1.0f);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(DrunkenSpeech, LittleDrunkennessKeepsEveryWordAndAddsNoShout)
{
    const std::string line = "we should all go home before the night falls";
    const std::vector<std::string> words = wordsOf(line);
    bool changed = false;
    // The filler is random, so the rules are checked over many runs instead of against one
    // expected text.
    for (int run = 0; run < 400; ++run) {
        kj::String text(line.c_str());
        addSpeechFiller(text, 0.5f);
        const std::string out = text.cStr();
        changed = changed || out != line;
        EXPECT_EQ(out.find('!'), std::string::npos) << out;
        std::vector<std::string> kept;
        // Takes out the added fillers and compares what is left exactly, so a dropped, swapped,
        // repeated or recased word fails. The test line itself must not contain "uh" or "um" as a
        // word.
        for (const std::string& word : wordsOf(out))
            if (word != "uh" && word != "um")
                kept.push_back(word);
        EXPECT_EQ(kept, words) << out;
    }
    // Counting the nine words as tokens, one run stays unchanged with a chance of 0.75 to the
    // ninth power, about 7.5 percent. For all 400 to do so is practically impossible.
    EXPECT_TRUE(changed) << "a chance of one in four per token changes something in 400 runs";
}

TEST(DrunkenSpeech, HeavyDrunkennessEndsCleanly)
{
    // At full drunkenness words may change, so the check is limited to spacing: no full stop or
    // comma may be left standing after a space.
    for (int run = 0; run < 400; ++run) {
        kj::String text("Well, then. Row me over to the far shore; quickly!");
        addSpeechFiller(text, 1.0f);
        const std::string out = text.cStr();
        EXPECT_EQ(out.find(" ."), std::string::npos) << out;
        EXPECT_EQ(out.find(" ,"), std::string::npos) << out;
    }
}

class DrunkenDialogue : public kjtest::DialogueTest {};

TEST_F(DrunkenDialogue, OnlyThePlayersLinesAreSlurred)
{
    get<CharacterMotionComponent>(playerId)->drunkenness = 1.0f;
    kj::SharedPtr<DialogueChoice> greet = kjtest::makeChoice("", {"Two coins to cross, friend. No less, no more."});
    greet->choices.append(kjtest::makeChoice("Alright then, here you are, take them and row."));
    kj::SharedPtr<DialogueChoice> sober = kjtest::makeChoice("I will think about it for a while longer.");
    // Exempts this one line, which must stay word for word the same although the player is fully
    // drunk.
    sober->isDrunkenWordScrambleAllowed = false;
    greet->choices.append(sober);
    dialogue().choices.append(greet);
    bool slurred = false;
    for (int run = 0; run < 50; ++run) {
        // Clears the current choice and the focused entity, so that each run opens the
        // conversation afresh at the greeting.
        dialogue().currentChoice = kj::SharedPtr<DialogueChoice>();
        hud().questDialogFocusedEntity = -1;
        ASSERT_TRUE(start());
        EXPECT_EQ(npcLine(), "Two coins to cross, friend. No less, no more.");
        EXPECT_EQ(texts()[1], "I will think about it for a while longer.");
        // One changed line in 50 runs is enough, since a single run may leave the text as it was.
        slurred = slurred || texts()[0] != "Alright then, here you are, take them and row.";
    }
    EXPECT_TRUE(slurred);
    // The slurring must work on a copy for the HUD. If it wrote into the choice tree, the damage
    // would pile up with each opening.
    EXPECT_EQ(greet->npcTexts[0], "Two coins to cross, friend. No less, no more.");
    EXPECT_EQ(greet->choices[0]->playerText, "Alright then, here you are, take them and row.");
}

} // namespace
