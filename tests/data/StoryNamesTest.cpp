// Names through the story generator's mappings to forms and templates, word tags in its texts,
// and the forms' weighted lists as preparing the generator makes them.
#include "data/DialogueChoice.h"
#include "engine/core/Exception.h"
#include "world/StoryGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The unnamed namespace keeps this helper local to its file, so a helper of the same name in
// another test file does not clash with it when linking.
kj::Array<kj::String> listOf(std::initializer_list<const char*> texts)
{
    kj::Array<kj::String> list;
    for (const char* text : texts)
        list.append(kj::String(text));
    return list;
}

TEST(StoryNames, MappingsAreFollowedUntilANameMapsNoFurtherAndALoopIsAnError)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> mapping;
        const char* resolved; // null: circular
    };
    // A to B to C to D ends at D, which has no mapping. A to B to A comes back to a name already
    // passed, and A to A does so in one step. X resolves although the table holds a loop, since
    // only names on its own path matter.
    const Case cases[] = {
        {"A", {}, "A"},
        {"A", {{"A", "B"}}, "B"},
        {"A", {{"A", "B"}, {"B", "C"}, {"C", "D"}}, "D"},
        {"A", {{"A", "B"}, {"B", "A"}}, nullptr},
        {"A", {{"A", "A"}}, nullptr},
        {"X", {{"A", "B"}, {"B", "A"}}, "X"},
    };
    for (const Case& c : cases) {
        StoryGenerator story(1);
        for (const auto& [from, to] : c.mapping)
            story.nameMapping.insert(from, kj::String(to));
        story.prepareBuckets();
        SCOPED_TRACE(c.name);
        if (!c.resolved) {
            try {
                story.resolveMappedName(c.name);
                ADD_FAILURE() << "no error";
            } catch (const kj::Exception& error) {
                // Both circular cases start at A, so the one message with "A" fits them both.
                EXPECT_STREQ(error.what(), "Circular reference while resolving name \"A\"!");
            }
            // Resolving to a form follows the same mappings, so a loop has to surface there too
            // and not end in an empty result.
            EXPECT_THROW(story.resolveNameAndForm(c.name, true), kj::Exception);
            // There is no resolved name to compare with here, and the null pointer must not reach
            // the comparisons below.
            continue;
        }
        EXPECT_EQ(story.resolveMappedName(c.name), c.resolved);
        EXPECT_EQ(story.resolveNameAndForm(c.name, false).name, c.resolved);
    }
}

TEST(StoryNames, ANameReachesAFormThroughTheMappingsAndTheFormGivesTheTemplate)
{
    StoryGenerator story(4);
    // The path is Tree to Stranger by the plain mapping, then Stranger to Pilgrim by the weighted
    // one, where Ghost has weight 0, and finally to Pilgrim's form.
    story.nameMapping.insert("Tree", kj::String("Stranger"));
    story.entityNameMapping.insert("Stranger", listOf({"Pilgrim", "Ghost", "0"}));
    // This pointer is used again after another insert and after preparing, so the form has to stay
    // at its address in the table.
    EntityForm* pilgrim = story.entityForms.insert("Pilgrim", EntityForm());
    pilgrim->entityTemplates = listOf({"Pilgrim-Old", "Pilgrim-Young"});
    story.entityForms.insert("Bare", EntityForm());
    story.prepareBuckets();
    // Preparing turns the lists into buckets and leaves the source lists empty, so lists have to
    // be filled in before the call.
    EXPECT_TRUE(story.entityNameMapping.isEmpty());
    EXPECT_TRUE(pilgrim->entityTemplates.isEmpty());
    EXPECT_EQ(pilgrim->weightedEntityTemplates.startWeight, 2u);

    ResolvedNameAndForm form = story.resolveNameAndForm("Tree", true);
    EXPECT_EQ(form.name, "Pilgrim") << "the ghost weighs nothing";
    EXPECT_EQ(form.form, pilgrim);

    std::set<std::string> templates;
    // Two templates of weight 1 make a round of two draws, so both turn up whatever the order.
    for (int i = 0; i < 2; ++i) {
        ResolvedTemplateAndForm resolved = story.resolveTemplateAndForm("Tree", true);
        EXPECT_EQ(resolved.formName, "Pilgrim");
        templates.insert(resolved.templateName.cStr());
    }
    EXPECT_EQ(templates, (std::set<std::string>{"Pilgrim-Old", "Pilgrim-Young"})) << "one round draws both";
    // With false the first listed template comes back, whatever a draw would have given.
    EXPECT_EQ(story.resolveTemplateAndForm("Tree", false).templateName, "Pilgrim-Old");

    ResolvedTemplateAndForm bare = story.resolveTemplateAndForm("Bare", true);
    EXPECT_EQ(bare.templateName, "Bare") << "a form without templates names its template";
    // The form name stays empty although a form called "Bare" exists, because the template did not
    // come from a form's list.
    EXPECT_EQ(bare.formName, "");
    ResolvedTemplateAndForm plain = story.resolveTemplateAndForm("Rock", true);
    EXPECT_EQ(plain.templateName, "Rock");
    EXPECT_EQ(plain.formName, "");

    // A mapping on from a form's name goes on past the form.
    story.nameMapping.insert("Pilgrim", kj::String("Rock"));
    // The plain mapping added after preparing takes effect at once. The path now runs Tree,
    // Stranger, Pilgrim, Rock, and Rock has no form, so the form is null.
    EXPECT_EQ(story.resolveNameAndForm("Tree", false).form, nullptr);
    EXPECT_EQ(story.resolveNameAndForm("Tree", false).name, "Rock");
}

TEST(StoryWords, TagsWithAListBecomeWordsNestedAtMostTenDeep)
{
    StoryGenerator story(3);
    story.words.insert("<Adjective>", listOf({"grim"}));
    // This key has no angle brackets, yet "<Trade>" finds it below, so a list may be named with or
    // without them.
    story.words.insert("Trade", listOf({"fisher"}));
    story.words.insert("<Title>", listOf({"<Adjective> <Trade>"}));
    story.words.insert("<Empty>", kj::Array<kj::String>());
    // Each expansion adds one x and another tag. Depths 0 to 10 give eleven x's, and the tag left
    // over stays as text, which is what ends the recursion.
    story.words.insert("<Loop>", listOf({"x<Loop>"}));
    story.words.insert("<>", listOf({"nothing"}));
    story.words.insert("<TheNameOfAWordListLongerThanMostOfThem>", listOf({"long"}));
    story.prepareBuckets();
    EXPECT_TRUE(story.words.isEmpty());
    struct Case {
        const char* text;
        const char* want;
    };
    // A tag without a list, with an empty list or without a closing bracket is left as it was
    // written. Each list that can be drawn from has one word, so the results do not depend on the
    // random state.
    const Case cases[] = {
        {"<Adjective> <Trade>", "grim fisher"},
        {"the <Title>", "the grim fisher"},
        {"<Unknown> and <Empty>", "<Unknown> and <Empty>"},
        {"a < b and <Adjective", "a < b and <Adjective"},
        {"<a <Adjective>>", "<a grim>"}, // the first '<' finds no list and stays a character
        {"<Loop>", "xxxxxxxxxxx<Loop>"},   // depths 0 to 10
        {"<> and <TheNameOfAWordListLongerThanMostOfThem>.", "nothing and long."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(story.expandWords(c.text, 0).cStr()), c.want) << c.text;
}

TEST(StoryWords, EveryLineOfADialogueTreeIsExpanded)
{
    StoryGenerator story(3);
    story.words.insert("<Name>", listOf({"Ole", "3"}));
    story.prepareBuckets();
    DialogueChoice root;
    root.playerText = "Are you <Name>?";
    root.npcTexts.append(kj::String("I am <Name>."));
    root.npcTextsFirstTime.append(kj::String("<Name>!"));
    root.npcTextsMidConversation.append(kj::String("Still <Name>."));
    root.narratorTextChoices.append(kj::String("<Name> nods."));
    kj::SharedPtr<DialogueChoice> sub(new DialogueChoice());
    sub->playerText = "<Name>?";
    root.choices.append(sub);
    // A null choice in the tree must be passed over without being followed.
    root.choices.append(kj::SharedPtr<DialogueChoice>());
    // Expansion rewrites the tree in place, so the change to the child is visible through sub,
    // which points to the same object.
    story.expandDialogueChoiceWords(root);
    EXPECT_EQ(root.playerText, "Are you Ole?");
    EXPECT_EQ(root.npcTexts[0], "I am Ole.");
    EXPECT_EQ(root.npcTextsFirstTime[0], "Ole!");
    EXPECT_EQ(root.npcTextsMidConversation[0], "Still Ole.");
    EXPECT_EQ(root.narratorTextChoices[0], "Ole nods.");
    EXPECT_EQ(sub->playerText, "Ole?");
}

TEST(StoryWords, ACloneOwnsEveryChoiceOfTheTree)
{
    kj::SharedPtr<DialogueChoice> leaf(new DialogueChoice());
    leaf->npcTexts.append(kj::String("leaf"));
    kj::SharedPtr<DialogueChoice> root(new DialogueChoice());
    root->choices.append(leaf);
    // The same leaf is appended twice, to show what cloning does with a choice that can be reached
    // by two paths.
    root->choices.append(leaf);
    // At first this is only a second handle to the same tree. The call below replaces what it
    // points to and leaves root alone.
    kj::SharedPtr<DialogueChoice> copy = root;
    cloneDialogueChoiceTree(copy);
    ASSERT_NE(copy.get(), root.get());
    ASSERT_EQ(copy->choices.count(), 2);
    EXPECT_NE(copy->choices[0].get(), leaf.get());
    // The shared leaf becomes two separate objects, so sharing inside the tree is not preserved.
    // Changing one clone then affects neither the original leaf nor the other clone.
    EXPECT_NE(copy->choices[0].get(), copy->choices[1].get());
    copy->choices[0]->npcTexts[0] = "changed";
    EXPECT_EQ(leaf->npcTexts[0], "leaf");
    EXPECT_EQ(copy->choices[1]->npcTexts[0], "leaf");
}

} // namespace
