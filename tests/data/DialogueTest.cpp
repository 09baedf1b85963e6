// Dialogues and quests: a choice tree through the archive, stored records that lack a field,
// copies that share their choices, the quest storage's order and flags, and dialogue templates
// parsed into committed entities, from text and from the packed data archive.
#include "data/DialogueChoice.h"
#include "data/QuestStorage.h"
#include "data/components/DialogueComponents.h"
#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/PackedDataSupport.h"
#include "support/ArchiveSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kjtest::Bytes;

// Builds one node of a choice tree. Nested calls run first, so the follow-up records exist before
// their parent, which takes shared pointers to them rather than copies. Without a second argument
// the node is a leaf.
kj::SharedPtr<DialogueChoice> choice(const char* playerText, std::initializer_list<kj::SharedPtr<DialogueChoice>> next = {})
{
    auto made = kj::makeShared<DialogueChoice>();
    made->playerText = playerText;
    for (const kj::SharedPtr<DialogueChoice>& follow : next)
        made->choices.append(follow);
    return made;
}

// The player texts of a tree, depth first: "a(b(c) d)".
std::string shapeOf(const kj::Array<kj::SharedPtr<DialogueChoice>>& choices)
{
    std::string text;
    for (const kj::SharedPtr<DialogueChoice>& c : choices) {
        // The separator goes in before every sibling but the first, so a list of one gives its
        // bare text and an empty list gives an empty string.
        if (!text.empty())
            text += " ";
        text += c->playerText.cStr();
        // Parentheses appear only around a non-empty list, and the recursion ends at the leaves.
        // For Cross with Pay and Work below it, the inner call returns "Pay(How long?) Work" and
        // this level wraps it as "Cross(Pay(How long?) Work)". A tree that led back to itself
        // would never end here.
        if (c->choices.count() > 0)
            text += "(" + shapeOf(c->choices) + ")";
    }
    return text;
}

// Fills records at each of the three levels, writes the component out, reads it into a fresh one,
// then compares the shape first and the single values after it. The shape check comes early
// because the lines below index into the tree by position.
TEST(DialogueChoice, AThreeLevelTreeRoundTripsWithItsShapeOrderAndValues)
{
    DialogueComponent dialogue;
    dialogue.choices.append(choice("Cross", {choice("Pay", {choice("How long?")}), choice("Work")}));
    dialogue.choices.append(choice("Rope"));
    // The arrays hold shared pointers, so this reference names the record in the tree itself and
    // the edits below land in what gets written.
    DialogueChoice& pay = *dialogue.choices[0]->choices[0];
    pay.choiceCost = 2;
    pay.addFlags.append("Ferry Paid");
    // An explicit false is not the same as unset: this choice must come back holding a value that
    // is false, while the deepest choice, which is never set, must come back holding none.
    pay.isHighlighted.set(false);
    DialogueChoice& deepest = *pay.choices[0];
    deepest.npcTexts.append("As long as the marsh wants.");
    deepest.npcTexts.append("Sometimes longer.");
    deepest.restartOnClose = false;
    deepest.rewardMultiplier = 3;
    DialogueChoice& work = *dialogue.choices[0]->choices[1];
    work.addQuest = kj::makeShared<QuestDesc>();
    work.addQuest->name = "Nets";
    work.addQuest->hasSeparateAcceptStep = false;
    // Only the template name is given, so the chance of 100 expected after reading is the default
    // of a spawn entry.
    work.spawns.emplace().templateName = "JumpingFish";
    work.requiredItemsOnShow.items.append("Rope*");
    work.requiredItemsOnShow.mode = RequiredItemComparisonMode::AtMost;
    // The current choice is a second pointer to a record already in the tree, not a record of its
    // own.
    dialogue.currentChoice = dialogue.choices[0];

    DialogueComponent back;
    kjtest::readValue(kjtest::writeValue(dialogue), back);
    EXPECT_EQ(shapeOf(back.choices), "Cross(Pay(How long?) Work) Rope");

    const DialogueChoice& backPay = *back.choices[0]->choices[0];
    EXPECT_EQ(backPay.choiceCost, 2);
    ASSERT_EQ(backPay.addFlags.count(), 1);
    EXPECT_EQ(backPay.addFlags[0], "Ferry Paid");
    ASSERT_TRUE(backPay.isHighlighted.hasValue());
    EXPECT_FALSE(backPay.isHighlighted.value());
    const DialogueChoice& backDeepest = *backPay.choices[0];
    ASSERT_EQ(backDeepest.npcTexts.count(), 2);
    EXPECT_EQ(backDeepest.npcTexts[1], "Sometimes longer.");
    EXPECT_FALSE(backDeepest.restartOnClose);
    EXPECT_EQ(backDeepest.rewardMultiplier, 3);
    EXPECT_FALSE(backDeepest.isHighlighted.hasValue());
    const DialogueChoice& backWork = *back.choices[0]->choices[1];
    ASSERT_TRUE(backWork.addQuest);
    EXPECT_EQ(backWork.addQuest->name, "Nets");
    EXPECT_FALSE(backWork.addQuest->hasSeparateAcceptStep);
    ASSERT_EQ(backWork.spawns.count(), 1);
    EXPECT_EQ(backWork.spawns[0].templateName, "JumpingFish");
    EXPECT_EQ(backWork.spawns[0].chance, 100);
    EXPECT_EQ(backWork.requiredItemsOnShow.mode, RequiredItemComparisonMode::AtMost);
    EXPECT_EQ(backWork.requiredItemsOnShow.items[0], "Rope*");
    ASSERT_TRUE(back.currentChoice);
    EXPECT_EQ(back.currentChoice->playerText, "Cross");
    // Equal text alone would also pass if the pointer still led to the source's record, so the
    // addresses are compared as well.
    EXPECT_NE(back.currentChoice.get(), dialogue.choices[0].get()) << "read into new records";
}

// A stored object with the record of one field taken out.
Bytes withoutField(const Bytes& object, const char* name)
{
    // Reads four bytes by copying them, since a field's payload can have any length and the next
    // record may start at an unaligned offset.
    auto u32At = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, object.data() + at, 4);
        return v;
    };
    // The first eight bytes are the object's header, with the number of field records in its
    // second half. That number is still the old one here and is corrected at the end.
    Bytes result(object.begin(), object.begin() + 8);
    const uint32_t count = u32At(4);
    uint32_t kept = 0;
    for (std::size_t at = 8, i = 0; i < count; ++i) {
        // A record is a four-byte hash of the field's name, a four-byte payload length and the
        // payload. A payload of 4 bytes therefore makes a record of 12, and one that starts at
        // offset 8 is followed by the next at 20.
        const std::size_t size = 8 + u32At(at + 4);
        if (u32At(at) != kj::crc32(name)) {
            result.insert(result.end(), object.begin() + std::ptrdiff_t(at), object.begin() + std::ptrdiff_t(at + size));
            ++kept;
        }
        // The offset moves on for the dropped record too, or the loop would read the same record
        // again.
        at += size;
    }
    // Exactly one record must have gone. If the name matched nothing, kept would equal count and
    // this fails, so a renamed field can't leave the callers testing a complete object.
    EXPECT_EQ(kept + 1, count) << name << " was stored";
    // The header must give the new number of records, otherwise a reader would look for one more
    // than the bytes hold.
    std::memcpy(result.data() + 4, &kept, 4);
    return result;
}

// Each block gives the dropped field a value other than its default, so a default after reading
// shows that the stored value did not get through. The other fields checked show that the records
// around the gap are still read correctly.
TEST(DialogueChoice, StoredRecordsWithoutAFieldKeepItsDefault)
{
    {
        DialogueChoiceAction action;
        action.choice = choice("Pay");
        action.questTakerId = 4;
        action.questGiverId = 9;
        DialogueChoiceAction back;
        kjtest::readValue(withoutField(kjtest::writeValue(action), "questGiverId"), back);
        // The source held 9, and -1 is what a new action starts with.
        EXPECT_EQ(back.questGiverId, -1);
        EXPECT_EQ(back.questTakerId, 4);
        ASSERT_TRUE(back.choice);
        EXPECT_EQ(back.choice->playerText, "Pay");
    }
    {
        DialogueComponent dialogue;
        // The default is true, so false is the value that would give away a field that was still
        // read.
        dialogue.isTogglableByPlayer = false;
        dialogue.currentFarTextSetIndex = 1;
        DialogueComponent back;
        kjtest::readValue(withoutField(kjtest::writeValue(dialogue), "isTogglableByPlayer"), back);
        EXPECT_TRUE(back.isTogglableByPlayer);
        EXPECT_EQ(back.currentFarTextSetIndex, 1);
    }
    {
        QuestDesc quest;
        quest.name = "Nets";
        quest.hasSeparateAcceptStep = false;
        quest.completionRewardMoney = 2;
        QuestDesc back;
        kjtest::readValue(withoutField(kjtest::writeValue(quest), "hasSeparateAcceptStep"), back);
        EXPECT_TRUE(back.hasSeparateAcceptStep);
        EXPECT_EQ(back.name, "Nets");
        EXPECT_EQ(back.completionRewardMoney, 2);
    }
}

// Cloning treats the members differently: choices and the current choice stay shared, far text
// sets are duplicated, and the initialized mark is not carried over.
TEST(DialogueComponent, ACopySharesItsChoicesAndCopiesItsLines)
{
    DialogueComponent source;
    source.choices.append(choice("Cross"));
    source.currentChoice = source.choices[0];
    source.farTextSets.emplace().farTexts.append("Ferry!");
    source.m_initialized = true;

    kj::AutoPtr<kj::ComponentBase> clone = source.clone();
    // The clone comes back as a pointer to the base class, which owns it. This reference is good
    // only as long as that pointer lives.
    auto& copy = static_cast<DialogueComponent&>(*clone);
    EXPECT_FALSE(copy.m_initialized);
    ASSERT_EQ(copy.choices.count(), 1);
    EXPECT_EQ(copy.choices[0].get(), source.choices[0].get());
    EXPECT_EQ(copy.currentChoice.get(), source.choices[0].get());
    // Four owners: the choice list and the current choice of the source, and the same two of the
    // copy. The temporary pointer that choice() returned is gone by now.
    EXPECT_EQ(source.choices[0].useCount(), 4);
    source.choices[0]->npcTexts.append("Two coins.");
    EXPECT_EQ(copy.choices[0]->npcTexts.count(), 1) << "a change to a shared choice shows through both";

    // Writing through the copy and reading from the source shows that the two do not share storage
    // for these lines.
    copy.farTextSets[0].farTexts[0] = "Changed";
    EXPECT_EQ(source.farTextSets[0].farTexts[0], "Ferry!") << "the far text sets are the copy's own";
}

TEST(QuestStorage, KeepsTheOrderOfItsQuestsAndEveryFlagThroughTheArchive)
{
    QuestStorage storage;
    EXPECT_EQ(storage.questFlags.capacity(), 4) << "room for four flags from the start";
    // The names are deliberately checked by position: sorted, Eels would come first, so finding
    // Nets at index 0 and Storm at index 2 shows that the order of insertion is kept.
    for (const char* name : {"Nets", "Eels", "Storm"}) {
        auto quest = kj::makeShared<QuestDesc>();
        quest->name = name;
        storage.activeQuests.append(quest);
    }
    for (const char* name : {"Ferry", "Herons"}) {
        auto quest = kj::makeShared<QuestDesc>();
        quest->name = name;
        storage.completedQuests.append(quest);
    }
    // The taker's id is left alone, so it must come back as its default of -1 next to the giver's
    // 12.
    DialogueChoiceAction& pending = storage.pendingDialogueChoiceActions.emplace();
    pending.choice = choice("Pay");
    pending.questGiverId = 12;
    // Five flags are one more than the initial capacity of four, so the set has to grow before it
    // is written.
    const std::vector<std::string> flags = {"Nets Accepted", "Ferry Completed", "Ferry Paid", "Rope_PickedUp",
                                            "Storm Choice Disabled"};
    for (const std::string& flag : flags)
        storage.questFlags.insert(flag.c_str());

    QuestStorage back;
    kjtest::readValue(kjtest::writeValue(storage), back);
    ASSERT_EQ(back.activeQuests.count(), 3);
    EXPECT_EQ(back.activeQuests[0]->name, "Nets");
    EXPECT_EQ(back.activeQuests[2]->name, "Storm");
    ASSERT_EQ(back.completedQuests.count(), 2);
    EXPECT_EQ(back.completedQuests[0]->name, "Ferry");
    EXPECT_EQ(back.completedQuests[1]->name, "Herons");
    ASSERT_EQ(back.pendingDialogueChoiceActions.count(), 1);
    EXPECT_EQ(back.pendingDialogueChoiceActions[0].choice->playerText, "Pay");
    EXPECT_EQ(back.pendingDialogueChoiceActions[0].questGiverId, 12);
    EXPECT_EQ(back.pendingDialogueChoiceActions[0].questTakerId, -1);
    // The flags are all different, so an equal count together with the lookups below means that
    // none was lost and none was added.
    EXPECT_EQ(back.questFlags.count(), int32_t(flags.size()));
    for (const std::string& flag : flags)
        EXPECT_TRUE(back.questFlags.contains(kj::String(flag.c_str()))) << flag;
}

using DialogueTemplates = kjtest::DatabaseTest;

// Follows one block of text through parser, template, instance and commit. It covers nested lists,
// records with and without their type name, enum names, a vector and values left out of the text.
TEST_F(DialogueTemplates, ATemplateBlockFillsTheDialogueOfACommittedEntity)
{
    // List entries here are separated by white space alone, and a choice may be written as bare
    // braces or with DialogueChoice in front. Both forms must give the same kind of record, which
    // the shape check below relies on.
    auto library = kjtest::loadText(R"(
Boatman {
    DialogueComponent {
        requiredAllEquippedItemsToEnable = ["Oar"]
        currentFarTextSetIndex = 0
        isMasterDialogue = true
        npcGreetings = [ { text = "Ahoy." isPlayerRidingWolfRequired = true } ]
        farTextSets = [ { farTexts = ["One." "Two."] farTextChangeDelay = 2.5 isFarTextCycling = false } ]
        choices = [
            {
                playerText = "Cross"
                isHighlighted = true
                requiredItemsOnShow = { items = ["Coin*"] mode = AtLeast count = 2 }
                requiredTimeRange = (22, 2)
                addQuest = { name = "Nets" requiredTakeItems = ["Rope*" "Rope*"] }
                spawns = [ { templateName = "JumpingFish" chance = 50 } ]
                choices = [ DialogueChoice { playerText = "Pay" choices = [ { playerText = "Sit" } ] } ]
            }
        ]
    }
}
)");
    kj::Entity* made = library->getTemplate("Boatman")->instantiate(transaction(), 7);
    // The lookup by id follows the commit, and it must find the very object that instantiate
    // returned, not another copy.
    transaction().commit();
    ASSERT_EQ(kj::EntityDatabase::findEntity(7), made);
    const auto* dialogue = made->getComponent<DialogueComponent>();
    ASSERT_NE(dialogue, nullptr);

    ASSERT_EQ(dialogue->requiredAllEquippedItemsToEnable.count(), 1);
    EXPECT_EQ(dialogue->requiredAllEquippedItemsToEnable[0], "Oar");
    EXPECT_EQ(dialogue->currentFarTextSetIndex, 0);
    EXPECT_TRUE(dialogue->isMasterDialogue);
    // Neither this flag nor the next is in the text, so both show defaults that survive a block
    // which sets other fields of the same component.
    EXPECT_TRUE(dialogue->isTogglableByPlayer);
    EXPECT_TRUE(dialogue->isFarTextEnabled);
    ASSERT_EQ(dialogue->npcGreetings.count(), 1);
    EXPECT_EQ(dialogue->npcGreetings[0].text, "Ahoy.");
    EXPECT_TRUE(dialogue->npcGreetings[0].isPlayerRidingWolfRequired);
    ASSERT_EQ(dialogue->farTextSets.count(), 1);
    EXPECT_EQ(dialogue->farTextSets[0].farTexts[1], "Two.");
    EXPECT_EQ(dialogue->farTextSets[0].farTextChangeDelay, 2.5f);
    EXPECT_FALSE(dialogue->farTextSets[0].isFarTextCycling);

    EXPECT_EQ(shapeOf(dialogue->choices), "Cross(Pay(Sit))");
    const DialogueChoice& cross = *dialogue->choices[0];
    ASSERT_TRUE(cross.isHighlighted.hasValue());
    EXPECT_TRUE(cross.isHighlighted.value());
    EXPECT_EQ(cross.requiredItemsOnShow.mode, RequiredItemComparisonMode::AtLeast);
    EXPECT_EQ(cross.requiredItemsOnShow.count, 2);
    // The range runs from 22 to 2 and is kept as written: the parser neither swaps nor sorts the
    // ends when the first is the larger.
    EXPECT_EQ(cross.requiredTimeRange, (kj::Vector2<float>{22.0f, 2.0f}));
    ASSERT_TRUE(cross.addQuest);
    // The same pattern is listed twice and both entries stay, so the list does not merge
    // duplicates.
    EXPECT_EQ(cross.addQuest->requiredTakeItems.count(), 2);
    EXPECT_TRUE(cross.addQuest->hasSeparateAcceptStep);
    ASSERT_EQ(cross.spawns.count(), 1);
    EXPECT_EQ(cross.spawns[0].chance, 50);
    EXPECT_EQ(cross.spawns[0].entityId, -1);
    // Not named in the text: the choice defaults.
    EXPECT_TRUE(cross.isDialogueCameraCut);
    EXPECT_EQ(cross.soundVolume, 1.0f);
    EXPECT_EQ(cross.sleepUntil, -1.0f);
    EXPECT_EQ(cross.rewardMultiplier, 1);

    // The entity's component is a clone of the template's: they share the choices.
    const DialogueComponent* prototype = kjtest::prototypeOf<DialogueComponent>(library->getTemplate("Boatman"));
    ASSERT_NE(prototype, nullptr);
    EXPECT_NE(prototype, dialogue);
    // Because the record is the same one, changing a choice through this entity would change it
    // for the template too, and for whatever else was cloned from it.
    EXPECT_EQ(prototype->choices[0].get(), dialogue->choices[0].get());
}

// The game's own dialogue templates, packed as the build packs them.
TEST_F(DialogueTemplates, TheDialoguesOfThePackedDataArchiveMakeEntities)
{
    kjtest::PackedData data;
    // Packing has to succeed before templates are loaded from the archive, so a failure stops the
    // test here.
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates({"Entities/Dialogues.txt"});
    ASSERT_TRUE(library);

    library->getTemplate("Ferryman")->instantiate(transaction(), 20);
    library->getTemplate("MarshHermit")->instantiate(transaction(), 21);
    transaction().commit();

    const auto* ferryman = kj::EntityDatabase::findEntity(20)->getComponent<DialogueComponent>();
    ASSERT_NE(ferryman, nullptr);
    // One opening choice leads to three answers, of which only the first goes on. The indexes 1
    // and 2 used below are the nets and the rope in this order, so reordering the choices in the
    // data breaks those checks too.
    EXPECT_EQ(shapeOf(ferryman->choices),
              "I need to cross.(Here are two coins.(How long does it take?) I have no coins, but I can mend nets. "
              "I have your rope.)");
    EXPECT_EQ(ferryman->npcGreetings.count(), 2);
    ASSERT_EQ(ferryman->farTextSets.count(), 2);
    EXPECT_EQ(ferryman->farTextSets[1].farTextSetId, "AfterTheStorm");
    const DialogueChoice& work = *ferryman->choices[0]->choices[1];
    ASSERT_TRUE(work.addQuest);
    EXPECT_EQ(work.addQuest->name, "The Ferryman's Nets");
    EXPECT_EQ(work.addQuest->completionRewardExperience, 15);
    const DialogueChoice& rope = *ferryman->choices[0]->choices[2];
    EXPECT_EQ(rope.requiredItemsOnShow.mode, RequiredItemComparisonMode::AtLeast);
    ASSERT_EQ(rope.spawns.count(), 1);
    EXPECT_EQ(rope.spawns[0].templateName, "JumpingFish");

    const auto* hermit = kj::EntityDatabase::findEntity(21)->getComponent<DialogueComponent>();
    ASSERT_NE(hermit, nullptr);
    // The default is true, so this value must come from the template's text.
    EXPECT_FALSE(hermit->isTogglableByPlayer);
    EXPECT_TRUE(hermit->isFarTextAllowedInAggro);
    // A dialogue without a single choice is a valid template, so code that walks the choices has
    // to cope with an empty list.
    EXPECT_EQ(hermit->choices.count(), 0);
}

} // namespace
