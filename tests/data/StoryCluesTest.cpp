// Clue lines: their syntax, how they reach a character's dialogue and greetings, which line a
// character is handed (and taken out of the clue set), and the clue file, checked when it is
// read, with its binary form.
#include "data/DialogueChoice.h"
#include "data/PersistentEntityData.h"
#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "world/ClueSet.h"
#include "world/StoryClues.h"
#include "world/StoryFiles.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Segments = std::vector<std::pair<std::string, std::string>>; // text, flag

// Turns the engine's segments into standard pairs, which the test framework can compare and print.
// Order is kept, because it decides later which choice a segment goes to.
Segments segmentsOf(const kj::Array<ClueSegment>& segments)
{
    Segments out;
    for (const ClueSegment& segment : segments)
        out.emplace_back(segment.text.cStr(), segment.flag.cStr());
    return out;
}

TEST(ClueLine, TagsSplitALineIntoGreetingsAndDialogueLines)
{
    struct Case {
        const char* line;
        Segments greetings;
        Segments dialogue;
    };
    // A tag applies to the text after it, up to the next tag, and its name picks the list. Text
    // before the first tag is dialogue without a flag. "First.[GREETING_REQUIRED_FLAG='G']Hi"
    // gives the dialogue line "First." and the greeting "Hi" under G. A segment without text is
    // kept when another tag follows it, as with A in the seventh case, but dropped at the end of
    // the line, as with Seen in the third.
    const Case cases[] = {
        {kNoClueLine, {{"HEY, I HAVE NO CLUE...", ""}}, {{"Sorry, I ran out of clues.", ""}}},
        {"[REQUIRED_FLAG='Seen']Hello", {}, {{"Hello", "Seen"}}},
        {"Hello[REQUIRED_FLAG='Seen']", {}, {{"Hello", ""}}}, // a trailing segment without text
        {"No tags at all.", {}, {{"No tags at all.", ""}}},
        {"", {}, {}},
        {"[ GREETING_REQUIRED_FLAG = \"A b\" ]Hi.[REQUIRED_FLAG='']Bye.", {{"Hi.", "A b"}}, {{"Bye.", ""}}},
        {"[REQUIRED_FLAG='A'][REQUIRED_FLAG='B']Then.", {}, {{"", "A"}, {"Then.", "B"}}}, // a flag alone counts
        {"First.[GREETING_REQUIRED_FLAG='G']Hi[GREETING_REQUIRED_FLAG='']Ho", {{"Hi", "G"}, {"Ho", ""}},
         {{"First.", ""}}},
        {"Open [REQUIRED_FLAG='x'", {}, {{"Open ", ""}}}, // a tag never closed ends the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ClueLine parsed = parseClueLine(kj::String(c.line));
        EXPECT_EQ(segmentsOf(parsed.greetings), c.greetings);
        EXPECT_EQ(segmentsOf(parsed.dialogue), c.dialogue);
    }
}

TEST(ClueLine, SyntaxErrorsNameTheLineAndWhatIsWrong)
{
    // The quoted part of the message stops after 50 characters, here right after "dead", so the
    // offending bracket lies beyond what is shown. Short lines get the dots as well.
    const char* const longLine = "The monks of the crypt buried more than their dead, much more] than that";
    // Each message opens with the start of the clue line, since the parser is given no file name
    // or line number. In the sixth case the junk is the second string inside the tag: text after a
    // closing bracket is ordinary.
    const std::pair<const char*, const char*> cases[] = {
        {"a]b", "\"a]b...\": unexpected ]"},
        {"[REQUIRED_FLAG=Seen]x", "\"[REQUIRED_FLAG=Seen]x...\": expected a string after REQUIRED_FLAG ="},
        {"[OTHER_FLAG='x']y", "\"[OTHER_FLAG='x']y...\": unexpected token 'OTHER_FLAG'"},
        {"['x']y", "\"['x']y...\": unexpected token 'x'"},
        {"[REQUIRED_FLAG 'x']", "\"[REQUIRED_FLAG 'x']...\": expected = after REQUIRED_FLAG"},
        {"[REQUIRED_FLAG='x' 'y']z", "\"[REQUIRED_FLAG='x' 'y']z...\": junk at the end of line"},
        {longLine, "\"The monks of the crypt buried more than their dead...\": unexpected ]"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        try {
            // The result is dropped because the throw is what counts. If the call returns, the
            // next line records the failure, and an exception of another type leaves the loop and
            // fails the test.
            parseClueLine(kj::String(line));
            ADD_FAILURE() << "no error";
        } catch (const kj::ParseError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// Gives the choice a text and the flag "Old", so that a test can tell a replaced value from one
// that was kept.
kj::SharedPtr<DialogueChoice> choice(const char* text, bool isMarked)
{
    kj::SharedPtr<DialogueChoice> made(new DialogueChoice());
    made->npcTexts.append(kj::String(text));
    made->requiredAllFlagsOnShow.append(kj::String("Old"));
    made->isClueInjectedHere = isMarked;
    return made;
}

TEST(ClueLine, MarkedChoicesTakeTheSegmentsLastFirstWhenTheyAreAsMany)
{
    // Two segments for two marked choices, so the marks are filled in place. They are dealt from
    // the end: "Two." goes to the first mark and "One." to the second.
    const ClueLine two = parseClueLine(kj::String("[REQUIRED_FLAG='A']One.[REQUIRED_FLAG='']Two."));
    kj::Array<kj::SharedPtr<DialogueChoice>> choices;
    choices.append(choice("m1", true));
    choices.append(choice("plain", false));
    choices.append(choice("m2", true));
    injectClueDialogue(two.dialogue, choices);
    // The count is unchanged: with as many marks as segments nothing is appended.
    ASSERT_EQ(choices.count(), 3);
    EXPECT_EQ(choices[0]->npcTexts, kj::Array<kj::String>({kj::String("Two.")}));
    EXPECT_EQ(choices[0]->requiredAllFlagsOnShow, kj::Array<kj::String>({kj::String("Old")})) << "no flag: kept";
    EXPECT_EQ(choices[2]->npcTexts, kj::Array<kj::String>({kj::String("One.")}));
    // A segment's flag replaces the choice's list instead of joining it, so "Old" is gone. A
    // segment without a flag leaves the list alone, as the first choice shows.
    EXPECT_EQ(choices[2]->requiredAllFlagsOnShow, kj::Array<kj::String>({kj::String("A")}));
    // Filling a choice clears its mark, so a later injection doesn't count it as a free place.
    EXPECT_FALSE(choices[0]->isClueInjectedHere);
    EXPECT_FALSE(choices[2]->isClueInjectedHere);
    EXPECT_EQ(choices[1]->npcTexts, kj::Array<kj::String>({kj::String("plain")}));

    // Three segments for two marks: three new choices, the last segment first; the marks stay.
    const ClueLine three = parseClueLine(kj::String("One.[REQUIRED_FLAG='B']Two.[REQUIRED_FLAG='']Three."));
    kj::Array<kj::SharedPtr<DialogueChoice>> marked;
    marked.append(choice("m1", true));
    marked.append(choice("m2", true));
    injectClueDialogue(three.dialogue, marked);
    // The two marked choices plus three new ones. There is no partial fill: when the numbers
    // differ, the marks aren't used at all.
    ASSERT_EQ(marked.count(), 5);
    EXPECT_TRUE(marked[0]->isClueInjectedHere);
    EXPECT_TRUE(marked[1]->isClueInjectedHere);
    const char* const texts[] = {"Three.", "Two.", "One."};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(marked[2 + i]->npcTexts, kj::Array<kj::String>({kj::String(texts[i])}));
    EXPECT_EQ(marked[3]->requiredAllFlagsOnShow, kj::Array<kj::String>({kj::String("B")}));
    // A new choice starts without flags, so a segment that has none leaves the list empty, where a
    // reused choice would have kept "Old".
    EXPECT_TRUE(marked[2]->requiredAllFlagsOnShow.isEmpty());
}

TEST(ClueLine, GreetingsAreInjectedTheSameWay)
{
    const ClueLine line = parseClueLine(kj::String("[GREETING_REQUIRED_FLAG='F']Hi.[GREETING_REQUIRED_FLAG='']Ho."));
    kj::Array<DialogueNpcGreetingInfo> greetings;
    greetings.emplace().text = "kept";
    // This reference is used before the injection alone. Appending may move the elements, so the
    // checks afterwards go by index.
    DialogueNpcGreetingInfo& slot = greetings.emplace();
    slot.text = "slot";
    slot.isClueGreetingInjectedHere = true;
    injectClueGreetings(line.greetings, greetings); // one mark, two segments: appended
    ASSERT_EQ(greetings.count(), 4);
    EXPECT_EQ(greetings[2].text, "Ho.");
    EXPECT_EQ(greetings[3].text, "Hi.");
    EXPECT_EQ(greetings[3].requiredAllFlagsOnShow, kj::Array<kj::String>({kj::String("F")}));
    // The mark is still free after the mismatch, and the second injection below depends on that.
    EXPECT_TRUE(greetings[1].isClueGreetingInjectedHere);

    // One segment now meets the one mark that is left, so "Psst." replaces "slot" at index 1 and
    // the count stays at four.
    const ClueLine one = parseClueLine(kj::String("[GREETING_REQUIRED_FLAG='G']Psst."));
    injectClueGreetings(one.greetings, greetings); // one mark, one segment: it takes it
    ASSERT_EQ(greetings.count(), 4);
    EXPECT_EQ(greetings[1].text, "Psst.");
    EXPECT_EQ(greetings[1].requiredAllFlagsOnShow, kj::Array<kj::String>({kj::String("G")}));
    EXPECT_FALSE(greetings[1].isClueGreetingInjectedHere);
}

// ---- Handing out clues -------------------------------------------------------------------

// Two relics: the Crypt, a placed landmark on the occupation grid (cells 0 to 1, 4 units
// each), and the Tower, a main-world landmark with an inside-clue radius of 10 around (110, 110).
struct RelicWorld {
    // The landmarks point at the two parameter objects, and the story at the clue set and the map,
    // all of them members of this struct. A copy would point into the original, so each test
    // builds its own world in place.
    WorldParams params;
    GenLandmarkParams towerParams;
    WorldMap map;
    ClueSet clues;
    StoryGenerator story{11};
    EntityForm villager;

    explicit RelicWorld(const char* clueText)
    {
        // With 4 units to a cell, the position (6, 2) falls in cell (1, 0), which belongs to the
        // Crypt.
        params.tileScale = 4.0f;
        map.occupation = Grid16(8, 8);
        WorldMapLandmark& crypt = map.landmarks.emplace();
        // Relics are listed in the clue set as plain "Crypt". The part before the bar is what has
        // to match.
        crypt.landmarkId = "Crypt|0_0";
        crypt.worldParams = &params;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                map.occupation.at(x, y) = 1;
        towerParams.insideClueRadius = 10.0f;
        WorldMapLandmark& tower = map.mainWorldLandmarks.emplace();
        tower.landmarkId = "Tower|25_25";
        tower.params = &towerParams;
        // A corner and a size, not two corners: 100 + 20 / 2 gives the centre at 110 on both axes.
        tower.areaWU = kj::Rect2f(100.0f, 100.0f, 20.0f, 20.0f);
        readClueText(clues, "Clues.txt", clueText);
        story.clueSet = &clues;
        story.worldMap = &map;
        // Must equal a key of npcCategories in the clue text, or the character is given nothing.
        villager.category = "Villager";
    }

    // The dialogue line a character at the position is given.
    std::string clueAt(kj::Vector3<float> position)
    {
        // New for each call, so the result holds this call's line alone. The clue set isn't reset:
        // a line handed out is gone for the next call, which makes the order of calls matter.
        PersistentEntityData data;
        story.giveClue(villager, position, data);
        // Anything other than one choice with one text becomes "?", so it shows up as a wrong line
        // in the comparison instead of an index out of range.
        if (data.dialogueChoices.count() != 1 || data.dialogueChoices[0]->npcTexts.count() != 1)
            return "?";
        return data.dialogueChoices[0]->npcTexts[0].cStr();
    }
};

// Each line has its own text, so a result tells which list it came from. Both relics are named to
// go first, and the Tower has no private lines.
const char kTwoRelics[] = R"(ClueSet {
    relicLandmarkIds = [ 'Crypt' 'Tower' ]
    exhaustInsideCluesFirstForLandmarkIds = [ 'Crypt' 'Tower' ]
    npcCategories = { 'Villager' : {
        generalPublic = [ 'general' ]
        generalPrivate = [ 'general at home' ]
        leadingToRelicAt = {
            'Crypt' : { insidePublic = [ 'crypt inside 1' 'crypt inside 2' ] insidePrivate = [ 'crypt at home' ]
                        outsidePublic = [ 'crypt outside' ] }
            'Tower' : { insidePublic = [ 'tower inside' ] outsidePublic = [ 'tower outside' ] }
        }
    } }
})";

TEST(Clues, ACharacterOnALandmarkThatGoesFirstExhaustsItsInsideLinesThenTheOthersThenTheGeneral)
{
    RelicWorld world(kTwoRelics);
    const kj::Vector3<float> inCrypt(6.0f, 2.0f, 0.0f);
    std::vector<std::string> given;
    // Five requests for four lines that can be said here: two inside the Crypt, one about the
    // Tower, one general. The fifth finds nothing left.
    for (int i = 0; i < 5; ++i)
        given.push_back(world.clueAt(inCrypt));
    // The two inside lines may come in either order, so these two are sorted. The order of the
    // remaining three is part of what is tested.
    std::sort(given.begin(), given.begin() + 2);
    EXPECT_EQ(given, (std::vector<std::string>{"crypt inside 1", "crypt inside 2", "tower outside", "general",
                                               "Sorry, I ran out of clues."}));
    const ClueSetByNpcCategory& villagers = *world.clues.npcCategories.find("Villager");
    // The counters record lines taken from the set: 2 + 1 + 1 for five requests. The line for
    // running out isn't counted.
    EXPECT_EQ(*villagers.requestedClueCountByRelic.find("Crypt"), 2);
    EXPECT_EQ(*villagers.requestedClueCountByRelic.find("Tower"), 1);
    EXPECT_EQ(villagers.generalClueCount, 1);
    EXPECT_TRUE(villagers.generalPublic.isEmpty());
    EXPECT_EQ(villagers.generalPrivate.count(), 1) << "outside interiors the private lines stay";
    EXPECT_EQ(villagers.leadingToRelicAt.find("Crypt")->outsidePublic.count(), 1) << "never said at the crypt";
}

TEST(Clues, EveryRelicHandedOutEmptiesTheShuffledListWhichTheNextRequestRefills)
{
    RelicWorld world(kTwoRelics);
    // Near the Tower by its inside-clue radius, though off the occupation grid.
    const kj::Vector3<float> nearTower(112.0f, 105.0f, 0.0f);
    EXPECT_EQ(world.clueAt(nearTower), "tower inside");
    // The first request filled the list with both relics and took out the Tower, whose line was
    // given.
    EXPECT_EQ(world.story.shuffledRelicLandmarkIds, kj::Array<kj::String>({kj::String("Crypt")}));
    // The Tower's inside line is used up and its outside line can't be said here, so the Crypt is
    // the one relic left to talk about. Taking it empties the list.
    const std::string second = world.clueAt(nearTower);
    EXPECT_TRUE(second == "crypt outside") << second;
    EXPECT_TRUE(world.story.shuffledRelicLandmarkIds.isEmpty());
    EXPECT_EQ(world.clueAt(nearTower), "general");
    EXPECT_EQ(world.story.shuffledRelicLandmarkIds.count(), 2) << "refilled for the general line";
    // The general and the Crypt's outside line are gone by now. One line remains that can be said
    // away from both relics, so the result doesn't hang on any draw.
    EXPECT_EQ(world.clueAt({500.0f, 500.0f, 0.0f}), "tower outside") << "nowhere: only outside lines";
    EXPECT_EQ(world.clueAt({500.0f, 500.0f, 0.0f}), "Sorry, I ran out of clues.");
    // No character stood at the Crypt, so its inside lines were never open to a request.
    EXPECT_EQ(world.clues.npcCategories.find("Villager")->leadingToRelicAt.find("Crypt")->insidePublic.count(), 2);
}

// A relic's private lines come first and its public ones after them; the general lines are the
// private ones alone.
TEST(Clues, InInteriorsThePrivateLinesComeFirstAndTheGeneralLinesAreThePrivateOnes)
{
    RelicWorld world(kTwoRelics);
    world.story.isInterior = true;
    // In an interior this id decides where the character is, in place of the position passed with
    // the request.
    world.story.interiorLandmarkId = "Crypt|0_0";
    std::vector<std::string> given;
    // Six requests for five lines: one private and two public at the Crypt, one about the Tower
    // and one private general line, then the line for having none.
    for (int i = 0; i < 6; ++i)
        given.push_back(world.clueAt({500.0f, 500.0f, 0.0f})); // the interior's landmark, not the map's
    // The end of the range is exclusive, so this sorts the two public lines at index 1 and 2. The
    // private line must already stand at index 0.
    std::sort(given.begin() + 1, given.begin() + 3);
    EXPECT_EQ(given, (std::vector<std::string>{"crypt at home", "crypt inside 1", "crypt inside 2", "tower outside",
                                               "general at home", "Sorry, I ran out of clues."}));
    // The public general line is still in the set although the last request found nothing, so it
    // isn't a fallback indoors.
    EXPECT_EQ(world.clues.npcCategories.find("Villager")->generalPublic.count(), 1);
}

// At a landmark that does not go first, the draw against the two ratios orders the lists: its
// own relic first, the other relics first, or the general lines first.
TEST(Clues, AtALandmarkThatDoesNotGoFirstTheRatiosOrderTheLists)
{
    // No landmark is named to go first here, so the ratios decide the order even for a character
    // standing at the Crypt.
    const char text[] = R"(ClueSet {
        relicLandmarkIds = [ 'Crypt' 'Tower' ]
        npcCategories = { 'Villager' : {
            generalPublic = [ 'general' ]
            leadingToRelicAt = {
                'Crypt' : { insidePublic = [ 'crypt inside' ] outsidePublic = [ 'crypt outside' ] }
                'Tower' : { outsidePublic = [ 'tower outside' ] }
            }
        } }
    })";
    struct Case {
        float ratioToThisRelic;
        float ratioToOtherRelics;
        std::vector<std::string> given;
    };
    // Ratios of 0 and 1 leave nothing to chance. What the two don't cover falls to the general
    // lines, hence (0, 0) for those first. An exhausted list passes the request on: in the second
    // case the Tower's one line goes first, the next request falls back to the Crypt's inside
    // line, and the third to the general one.
    const Case cases[] = {
        {1.0f, 0.0f, {"crypt inside", "tower outside", "general", "Sorry, I ran out of clues."}},
        {0.0f, 1.0f, {"tower outside", "crypt inside", "general", "Sorry, I ran out of clues."}},
        {0.0f, 0.0f, {"general", "crypt inside", "tower outside", "Sorry, I ran out of clues."}},
    };
    for (const Case& c : cases) {
        // A new world for each case, because handing out lines empties the set.
        RelicWorld world(text);
        world.clues.ratioOfCluesLeadingToThisRelic = c.ratioToThisRelic;
        world.clues.ratioOfCluesLeadingToOtherRelics = c.ratioToOtherRelics;
        std::vector<std::string> given;
        for (size_t i = 0; i < c.given.size(); ++i)
            given.push_back(world.clueAt({6.0f, 2.0f, 0.0f}));
        EXPECT_EQ(given, c.given) << c.ratioToThisRelic << " " << c.ratioToOtherRelics;
        EXPECT_EQ(world.clues.npcCategories.find("Villager")->leadingToRelicAt.find("Crypt")->outsidePublic.count(), 1)
            << "never said at the crypt";
    }
}

TEST(Clues, ACategoryWithoutCluesOrAWorldWithoutRelicsGivesNothing)
{
    RelicWorld world(kTwoRelics);
    EntityForm stranger;
    // This category has no entry in the set at all. An entry that is merely empty behaves
    // differently: it yields the line for having no clues, as the next test shows.
    stranger.category = "Stranger";
    PersistentEntityData data;
    EXPECT_EQ(world.story.giveClue(stranger, {6.0f, 2.0f, 0.0f}, data), 0);
    EXPECT_TRUE(data.dialogueChoices.isEmpty());
    EXPECT_TRUE(data.dialogueNpcGreetings.isEmpty());

    // Without relics not even the general lines are given. The count below shows that the line
    // wasn't used up either.
    world.clues.relicLandmarkIds.removeAll();
    EXPECT_EQ(world.story.giveClue(world.villager, {6.0f, 2.0f, 0.0f}, data), 0);
    EXPECT_TRUE(data.dialogueChoices.isEmpty());
    EXPECT_EQ(world.clues.npcCategories.find("Villager")->generalPublic.count(), 1);

    // A generator without a clue set is a valid state and returns 0 like the others, before the
    // position or the category matters.
    world.story.clueSet = nullptr;
    EXPECT_EQ(world.story.giveClue(world.villager, {6.0f, 2.0f, 0.0f}, data), 0);
}

TEST(Clues, TheNoClueLineGivesOneGreetingAndOneDialogueLine)
{
    RelicWorld world("ClueSet { relicLandmarkIds = [ 'Crypt' ] npcCategories = { 'Villager' : { } } }");
    PersistentEntityData data;
    // Returns 1 although both a greeting and a choice are added, so the result is not a count of
    // the entries written.
    EXPECT_EQ(world.story.giveClue(world.villager, {6.0f, 2.0f, 0.0f}, data), 1);
    ASSERT_EQ(data.dialogueNpcGreetings.count(), 1);
    EXPECT_EQ(data.dialogueNpcGreetings[0].text, "HEY, I HAVE NO CLUE...");
    EXPECT_TRUE(data.dialogueNpcGreetings[0].requiredAllFlagsOnShow.isEmpty());
    ASSERT_EQ(data.dialogueChoices.count(), 1);
    EXPECT_EQ(data.dialogueChoices[0]->npcTexts, kj::Array<kj::String>({kj::String("Sorry, I ran out of clues.")}));
    EXPECT_TRUE(data.dialogueChoices[0]->requiredAllFlagsOnShow.isEmpty());
}

// A set made in code is not checked: a line that does not parse fails the character, but stays
// in the set rather than being lost.
TEST(Clues, ALineThatDoesNotParseStaysInTheSet)
{
    RelicWorld world("ClueSet { relicLandmarkIds = [ 'Crypt' ] npcCategories = { 'Villager' : { } } }");
    // Appended straight to the set, past the check that readClueText makes, since a file with this
    // line would have been refused.
    world.clues.npcCategories.find("Villager")->generalPublic.append(kj::String("broken ] line"));
    // With both ratios at zero the general lines are tried first, so the request reaches the
    // broken line.
    world.clues.ratioOfCluesLeadingToThisRelic = 0.0f;
    world.clues.ratioOfCluesLeadingToOtherRelics = 0.0f;
    PersistentEntityData data;
    EXPECT_THROW(world.story.giveClue(world.villager, {500.0f, 500.0f, 0.0f}, data), kj::ParseError);
    const ClueSetByNpcCategory& villagers = *world.clues.npcCategories.find("Villager");
    // The set and its counter are as they were before the failed call, so the line is neither lost
    // nor counted as given.
    EXPECT_EQ(villagers.generalPublic.count(), 1);
    EXPECT_EQ(villagers.generalClueCount, 0);
}

// ---- The clue file -----------------------------------------------------------------------

std::string errorOf(const char* text)
{
    // An empty result means the text was accepted. Parse errors alone become text here, and other
    // exceptions reach the test.
    ClueSet clues;
    try {
        readClueText(clues, "Config/Clues.txt", text);
    } catch (const kj::ParseError& error) {
        return error.what();
    }
    return "";
}

TEST(ClueFile, EveryLineIsCheckedWhenTheFileIsReadAndABadOneIsNamedWithItsFileAndLine)
{
    // The line breaks are spelled out because the position is checked: the broken clue is on the
    // sixth line, deep inside a relic's list.
    const std::string error = errorOf("ClueSet {\n"
                                      "  relicLandmarkIds = [ 'Crypt' ]\n"
                                      "  npcCategories = { 'Villager' : {\n"
                                      "    generalPublic = [ 'Fine.' ]\n"
                                      "    leadingToRelicAt = { 'Crypt' : {\n"
                                      "      outsidePrivate = [ 'Also fine.' \"[REQUIRED_FLAG=Seen]Gone\" ] } }\n"
                                      "  } }\n"
                                      "}\n");
    // Searching backwards from position 0 can match at the start alone, which makes this a "starts
    // with" check. The column after the second colon is left open.
    EXPECT_EQ(error.rfind("Parse error in Config/Clues.txt:6:", 0), 0u) << error;
    // The same wording that parseClueLine gives on its own, now placed behind the file and line.
    EXPECT_NE(error.find("\"[REQUIRED_FLAG=Seen]Gone...\": expected a string after REQUIRED_FLAG ="), std::string::npos)
        << error;
    EXPECT_NE(error.find("outsidePrivate = [ 'Also fine.' \"[REQUIRED_FLAG=Seen]Gone\" ]"), std::string::npos)
        << "the line of the file is shown: " << error;

    EXPECT_EQ(errorOf("ClueSet { relicLandmarkIds = [ 'Crypt' ] }"), "");
    EXPECT_EQ(errorOf("ClueSet { npcCategories = { 'V' : { generalPublic = [ 'a] b' ] } } }").rfind(
                  "Parse error in Config/Clues.txt:1:", 0),
              0u);
    EXPECT_EQ(errorOf("ClueSet { relicLandmarks = [ 'Crypt' ] }").rfind("Parse error in Config/Clues.txt:1:", 0), 0u)
        << "an unknown field is placed too";
}

TEST(ClueFile, ASavedClueSetReadsBackWithEveryEntryAndCount)
{
    ClueSet clues;
    kj::WinFileSystem disk;
    readClueFile(clues, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Clues.txt", &disk);
    // Still read after "Guard" is inserted below, which relies on the map leaving its entries
    // where they are.
    ClueSetByNpcCategory& villagers = *clues.npcCategories.find("Villager");
    // The counters are saved with the set, so a loaded game goes on from them. 2, 5 and 3 all
    // differ, so values that were swapped on the way would show.
    villagers.requestedClueCountByRelic.insert("Landmark-Crypt", 2);
    villagers.requestedClueCountByRelic.insert("Landmark-Tower", 5);
    villagers.generalClueCount = 3;
    clues.ratioOfCluesLeadingToOtherRelics = 0.5f;
    // insert returns the stored entry, so the line is added to the set's own copy and not to the
    // temporary.
    clues.npcCategories.insert("Guard", ClueSetByNpcCategory())->generalPrivate.append(kj::String("Halt."));

    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(clues);
    out.flush();
    ClueSet back;
    kj::MemoryInStream in(out.getArray().data(), out.getArray().count());
    kj::BinaryInArchiver reader(in);
    reader.readValue(back);

    EXPECT_EQ(back.relicLandmarkIds, clues.relicLandmarkIds);
    EXPECT_EQ(back.exhaustInsideCluesFirstForLandmarkIds, clues.exhaustInsideCluesFirstForLandmarkIds);
    // Not changed above, unlike the other ratio, so the pair shows that the two aren't mixed up.
    EXPECT_EQ(back.ratioOfCluesLeadingToThisRelic, 0.33f);
    EXPECT_EQ(back.ratioOfCluesLeadingToOtherRelics, 0.5f);
    ASSERT_EQ(back.npcCategories.count(), 2);
    EXPECT_EQ(back.npcCategories.find("Guard")->generalPrivate, kj::Array<kj::String>({kj::String("Halt.")}));
    const ClueSetByNpcCategory& read = *back.npcCategories.find("Villager");
    EXPECT_EQ(read.generalPublic, villagers.generalPublic);
    EXPECT_EQ(read.generalPrivate, villagers.generalPrivate);
    EXPECT_EQ(read.generalClueCount, 3);
    // Copied into a sorted map, so the comparison doesn't depend on the order in which the entries
    // are visited.
    std::map<std::string, int> counts;
    for (const auto& entry : read.requestedClueCountByRelic)
        counts[entry.key.cStr()] = entry.value;
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Landmark-Crypt", 2}, {"Landmark-Tower", 5}}));
    ASSERT_EQ(read.leadingToRelicAt.count(), 1);
    const ClueSetByRelic& crypt = *read.leadingToRelicAt.find("Landmark-Crypt");
    // Compared with the set that was saved and not with typed texts, so rewording a clue in the
    // sample file doesn't break the test.
    const ClueSetByRelic& original = *villagers.leadingToRelicAt.find("Landmark-Crypt");
    EXPECT_EQ(crypt.insidePublic, original.insidePublic);
    EXPECT_EQ(crypt.outsidePublic, original.outsidePublic);
    EXPECT_TRUE(crypt.insidePrivate.isEmpty());
}

// ---- The story file ----------------------------------------------------------------------

TEST(StoryFile, ARangeThatEndsBelowItsStartIsRefusedNamingTheFieldAndItsLine)
{
    for (const char* field : {"moneyRange", "damageRange", "damageBaseChangeRange", "useStaminaCostRange",
                              "carryStaminaCostRange", "priceRange"}) {
        SCOPED_TRACE(field);
        const std::string text = std::string("StoryGenerator {\n  entityForms = {\n    'Guard' : { moneyRange = (5, 5) }\n"
                                             "    'Miller' : {\n      category = 'Guard'\n      ") +
                                 field + " = (4, 3)\n    }\n  }\n}\n";
        StoryGenerator story(1);
        try {
            readStoryText(story, "Config/Story.txt", text.c_str());
            ADD_FAILURE() << "accepted";
        } catch (const kj::ParseError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("Parse error in Config/Story.txt:6:", 0), 0u) << message;
            // The message repeats the form's name, the field and both numbers, because the six
            // ranges go through the same kind of check and the line alone wouldn't tell a reader
            // which rule failed.
            EXPECT_NE(message.find(std::string("entity form 'Miller': ") + field + " (4, 3) ends below its start"),
                      std::string::npos)
                << message;
        }
    }
    StoryGenerator story(1);
    // Equal ends are allowed: (5, 5) is a range of one value, and the check refuses an end below
    // the start alone.
    readStoryText(story, "Config/Story.txt", "StoryGenerator { entityForms = { 'Guard' : { priceRange = (5, 5) } } }");
    EXPECT_EQ(story.entityForms.find("Guard")->priceRange, kj::Vector2<int32_t>(5, 5));
}

TEST(StoryFile, SeveralFilesAddToOneGeneratorAndTheSampleReads)
{
    StoryGenerator story(1);
    kj::WinFileSystem disk;
    readStoryFile(story, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Story.txt", &disk);
    // Read into the same generator. The forms of the first file must still be there afterwards, so
    // reading adds to the generator and doesn't clear it.
    readStoryText(story, "Extra.txt", "StoryGenerator { entityForms = { 'Hermit' : { names = [ 'Agna' ] } } }");
    EXPECT_NE(story.entityForms.find("Villager"), nullptr);
    EXPECT_NE(story.entityForms.find("Hermit"), nullptr);
    EXPECT_NE(story.words.find("Adjective"), nullptr);
    // Adding works across files but not within one: a second block in the same text is an error.
    EXPECT_THROW(readStoryText(story, "Twice.txt", "StoryGenerator { } StoryGenerator { }"), kj::ParseError);
    // A file that can't be opened is reported as an IOException, so callers can tell it from a
    // file with bad contents.
    EXPECT_THROW(readStoryFile(story, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Missing.txt", &disk), kj::IOException);
}

} // namespace
