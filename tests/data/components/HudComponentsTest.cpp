// The label, HUD, quest, name, expiration, crosshair and display message components and the text
// sequences: the component flag under clone and copy, the label's optional next text in a clone,
// the members no field table lists, showing a message, a template block of each component parsed
// into an entity and committed, the game's own Entities/Hud.txt and Config/TextSequences.txt
// from the packed data archive, and the catalogue's errors.
#include "data/TextSequence.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/Resource.h"

#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/FileSupport.h"
#include "support/PackedDataSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

TEST(HudComponents, AClonedLabelHoldsANextTextOnlyWhenTheSourceDoes)
{
    LabelComponent label;
    label.text.text = "Ferryman";
    kj::AutoPtr<kj::ComponentBase> bare = label.clone();
    EXPECT_FALSE(static_cast<LabelComponent*>(bare.get())->nextText.hasValue());
    EXPECT_EQ(static_cast<LabelComponent*>(bare.get())->text.text, "Ferryman");

    label.nextText.set().text = "Old Brannoc";
    label.nextText->subscriptText = "Ferryman";
    kj::AutoPtr<kj::ComponentBase> held = label.clone();
    const auto* copy = static_cast<LabelComponent*>(held.get());
    ASSERT_TRUE(copy->nextText.hasValue());
    EXPECT_EQ(copy->nextText->text, "Old Brannoc");
    EXPECT_EQ(copy->nextText->subscriptText, "Ferryman");
    // Changes the source after the clone was made: a clone that shared the optional's text would
    // now read "changed" instead of "Old Brannoc".
    label.nextText->text = "changed";
    EXPECT_EQ(copy->nextText->text, "Old Brannoc") << "the clone owns its text";

    // Assigning a label without a next text empties the destination's.
    LabelComponent empty;
    // The destination comes first and the source second, so empty is copied over label. Label held
    // a next text until here, which means the check proves that an absent optional clears the old
    // value rather than leaving it in place.
    kj::typeOf<LabelComponent>()->ops.copy(&label, &empty);
    EXPECT_FALSE(label.nextText.hasValue());
}

TEST(HudComponents, RunTimeMembersStartAtTheirDefaultsAndTravelWithCopies)
{
    DisplayMessageComponent messages;
    EXPECT_EQ(messages.timeScale, 1.0f);
    EXPECT_EQ(messages.age, 0.0f);
    EXPECT_TRUE(messages.isEnabled);

    // All three values differ from the defaults checked above, so a clone that built a fresh
    // component and skipped these members would fail: 0.3 against 1, 1.25 against 0 and false
    // against true.
    messages.timeScale = 0.3f;
    messages.age = 1.25f;
    messages.isEnabled = false;
    kj::AutoPtr<kj::ComponentBase> clone = messages.clone();
    const auto* copy = static_cast<DisplayMessageComponent*>(clone.get());
    EXPECT_EQ(copy->timeScale, 0.3f);
    EXPECT_EQ(copy->age, 1.25f);
    EXPECT_FALSE(copy->isEnabled);

    QuestComponent quest;
    EXPECT_EQ(quest.currentAreas.capacity(), 4);
    EXPECT_EQ(quest.visitedAreas.capacity(), 4);
    quest.visitedAreas.insert("Reed Marsh");
    kj::AutoPtr<kj::ComponentBase> questClone = quest.clone();
    EXPECT_TRUE(static_cast<QuestComponent*>(questClone.get())->visitedAreas.contains("Reed Marsh"));
}

// A message of priority p, as far along as the times say.
DisplayMessageComponent messageWith(int32_t priority, float fadeInTime, float showTime, float fadeOutTime)
{
    // The three times are what is left of each phase, not its length; the durations and the time
    // scale keep their defaults of 1. A fadeInTime of 0.25 therefore means a fade-in that is three
    // quarters done.
    DisplayMessageComponent messages;
    messages.message = "Ferry called.";
    messages.currentPriority = priority;
    messages.fadeInTime = fadeInTime;
    messages.showTime = showTime;
    messages.fadeOutTime = fadeOutTime;
    return messages;
}

// The phase in progress is the first one with time left, in the order fade-in, show, fade-out. The
// message on screen has priority 2 and the new one priority 1, so it is refused while fadeInTime
// or showTime is above 0 and accepted once only fadeOutTime remains. An accepted message also
// brings its own priority, which lowers currentPriority from 2 to 1.
TEST(DisplayMessage, AHigherPriorityHoldsTheScreenUntilItFadesOut)
{
    struct Case {
        const char* what;
        float fadeInTime, showTime, fadeOutTime;
        bool accepted;
    };
    const Case cases[] = {
        {"fading in", 0.5f, 1.0f, 1.0f, false},
        {"fully shown", 0.0f, 0.4f, 1.0f, false},
        {"fading out", 0.0f, 0.0f, 0.6f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayMessageComponent messages = messageWith(2, c.fadeInTime, c.showTime, c.fadeOutTime);
        messages.showMessageText("On the move!", 1);
        EXPECT_EQ(messages.message, c.accepted ? "On the move!" : "Ferry called.");
        EXPECT_EQ(messages.currentPriority, c.accepted ? 1 : 2);
    }

    // Nothing is on screen that could outrank priority 5, so the refusal comes from isEnabled
    // alone. The times must stay untouched along with the text: a showTime above 0 would mean that
    // a phase had started for a message that was turned down.
    DisplayMessageComponent disabled;
    disabled.isEnabled = false;
    disabled.showMessageText("On the move!", 5);
    EXPECT_EQ(disabled.message, "");
    EXPECT_EQ(disabled.showTime, 0.0f);
}

TEST(DisplayMessage, ShowingScalesThePhasesAndStartsFromTheOldMessagesVisibility)
{
    // Half faded out: the new fade-in starts half way.
    DisplayMessageComponent messages = messageWith(0, 0.0f, 0.0f, 0.5f);
    messages.age = 3.0f;
    // The old message has 0.5 left of a fade-out of length 1, so its visibility is 0.5. The new
    // fade-in has length 1 * 2, and the half already visible is taken off: (1 - 0.5) * 1 * 2 = 1.
    // The show and fade-out times are their durations of 1 times the scale 2. Visibility is still
    // 0.5 afterwards, so the text changes without a visible jump.
    messages.showMessage(kj::String("On the move, Fox!"), 1, 2.0f);
    EXPECT_EQ(messages.fadeInTime, 1.0f);
    EXPECT_EQ(messages.showTime, 2.0f);
    EXPECT_EQ(messages.fadeOutTime, 2.0f);
    EXPECT_EQ(messages.timeScale, 2.0f);
    EXPECT_EQ(messages.age, 0.0f);
    EXPECT_EQ(messages.visibility(), 0.5f);

    // A fade-in under way goes on at the new scale: a quarter left stays a quarter.
    messages.fadeInTime = 0.5f;
    // Priority 1 meets priority 1 in the middle of a fade-in and is accepted, so equal priorities
    // replace one another. The fade-in has 0.5 of its scaled length 2 left, which is a quarter,
    // hence a visibility of 0.75. At scale 0.5 that quarter becomes 0.25 * 1 * 0.5 = 0.125.
    messages.showMessage(kj::String("On the move!"), 1, 0.5f);
    EXPECT_EQ(messages.fadeInTime, 0.125f);
    EXPECT_EQ(messages.visibility(), 0.75f);

    // The plain text form shows at scale 1 whatever the last scale was.
    messages.showMessageText("Ferry called.", 1);
    EXPECT_EQ(messages.message, "Ferry called.");
    EXPECT_EQ(messages.timeScale, 1.0f);
    EXPECT_EQ(messages.showTime, 1.0f);
    EXPECT_EQ(messages.fadeOutTime, 1.0f);
}

// During the fade-in the visibility is 1 - fadeInTime / length, during the show phase 1, and
// during the fade-out fadeOutTime / length, where a length is the duration times the time scale.
// With lengths of 1, a fade-in with 0.25 left gives 0.75 and a fade-out with 0.25 left gives 0.25.
// Later times do not count while an earlier phase has time left, and with no time left at all the
// result is 0.
TEST(DisplayMessage, VisibilityRisesHoldsAndFallsOverItsPhases)
{
    struct Case {
        float fadeInTime, showTime, fadeOutTime, visibility;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0.0f}, {0.25f, 1.0f, 1.0f, 0.75f}, {0.0f, 0.5f, 1.0f, 1.0f},
        {0.0f, 0.0f, 0.25f, 0.25f}, {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        DisplayMessageComponent messages = messageWith(0, c.fadeInTime, c.showTime, c.fadeOutTime);
        EXPECT_EQ(messages.visibility(), c.visibility) << c.fadeInTime << " " << c.showTime << " " << c.fadeOutTime;
    }
}

// Templates may set a phase to 0: such a phase is over, and nothing divides by it.
TEST(DisplayMessage, AZeroDurationGivesThePhasesEndValueNeverANaN)
{
    DisplayMessageComponent instant;
    instant.fadeInDuration = 0.0f;
    instant.fadeOutDuration = 0.0f;
    instant.fadeOutTime = 0.4f; // left over from a message whose fade-out had no length
    // The left-over 0.4 belongs to a fade-out of length 0, so the old message counts as gone, with
    // visibility 0. The new fade-in is (1 - 0) * 0 = 0, and the message goes straight to its show
    // phase.
    instant.showMessageText("Ferry called.", 0);
    EXPECT_EQ(instant.fadeInTime, 0.0f) << "no fade-in at all";
    EXPECT_EQ(instant.showTime, 1.0f);
    EXPECT_EQ(instant.visibility(), 1.0f) << "fully shown at once";
    instant.showTime = 0.0f;
    EXPECT_EQ(instant.visibility(), 0.0f) << "a fade-out of no length is over";

    // A fade-in still running when its length was scaled to 0, and a fade-out of no length.
    DisplayMessageComponent scaledAway = messageWith(0, 0.3f, 0.0f, 0.0f);
    // A time scale of 0 makes the fade-in length 1 * 0 = 0 while 0.3 is still left of it. The
    // phase counts as finished, so visibility is its end value 1, and the next message, which
    // starts from full visibility, needs no fade-in: (1 - 1) * 1 * 1 = 0.
    scaledAway.timeScale = 0.0f;
    EXPECT_EQ(scaledAway.visibility(), 1.0f);
    scaledAway.showMessage(kj::String("On the move!"), 0, 1.0f);
    EXPECT_EQ(scaledAway.fadeInTime, 0.0f);
    // Scale 0 makes all phase lengths 0. The times are then set by hand to reach a state that
    // showing alone does not give: a fade-out with 0.2 left and no length, whose end value is 0.
    scaledAway.showMessage(kj::String("On the move!"), 0, 0.0f);
    scaledAway.fadeInTime = 0.0f;
    scaledAway.showTime = 0.0f;
    scaledAway.fadeOutTime = 0.2f;
    EXPECT_EQ(scaledAway.visibility(), 0.0f);
    for (float value : {scaledAway.fadeInTime, scaledAway.showTime, scaledAway.fadeOutTime, scaledAway.visibility()})
        EXPECT_FALSE(std::isnan(value));
}

using HudEntityTemplates = kjtest::DatabaseTest;

// One block per component, each naming fields of several kinds.
const char kEveryComponent[] = R"(
Everything {
    QuestComponent { addFlagsOnVisitAreas = [ { requiredVisitArea = 'Ferry Landing' addFlags = ['Landing Found'] } ] }
    LabelComponent {
        text = { text = 'Ferryman' subscriptText = 'Crossings' }
        nextText = { text = 'Old Brannoc' }
        labelTextColor = (10, 20, 30, 40)
        state = Visible
        textShowDuration = 2.5
        showOnlyInFocus = true
        healthBarScale = (0.5, 0.25)
        rayTestCacheIndex = 3
    }
    HUDComponent {
        labelTextLineLength = 30
        questDialogInteractionOptions = [ { mode = Unavailable action = QuestAccept text = 'Pay.' isQuestAdvancing = true } ]
        shouts = [ { entityId = 4 text = 'Ho there!' } ]
        isDreamWorld = true
        textSequence = [ { text = 'The river has no bridge.' fadeIn = 0.5 isOnSameScreen = true } ]
        setTimeOfDayAtTextSequenceEnd = 6
    }
    ExpirationComponent { startExpirationAllFlags = ['Ferry Called'] secondsRange = (2, 4) isSecondsRangeEnabled = true }
    NameComponent { name = 'Ferryman' nameInDialogue = 'Old Brannoc' isAllCaps = false }
    CrosshairComponent { size = 0.05 position = (0.5, 0.4) }
    DisplayMessageComponent { position = (640, 360) showDuration = 2 textSize = 36 currentPriority = 1 }
}
)";

// Fields named in the block must show its values, and fields it leaves out must keep the
// component's defaults, such as seconds at 60 or armorBarScale.x at 1. Both kinds are checked on
// the same entity.
TEST_F(HudEntityTemplates, ABlockOfEachComponentReachesTheCommittedEntity)
{
    auto library = kjtest::loadText(kEveryComponent);
    // The test picks the id 40 and passes it in, so that it can find the entity again. The lookup
    // comes after the commit because the checks are about the entity as the database holds it.
    library->getTemplate("Everything")->instantiate(transaction(), 40);
    transaction().commit();
    kj::Entity* entity = kj::EntityDatabase::findEntity(40);
    ASSERT_NE(entity, nullptr);
    // One component for each of the seven blocks in the template text; adding a block there means
    // raising this number.
    EXPECT_EQ(entity->componentCount(), 7);

    const auto* quest = entity->getComponent<QuestComponent>();
    ASSERT_NE(quest, nullptr);
    ASSERT_EQ(quest->addFlagsOnVisitAreas.count(), 1);
    EXPECT_EQ(quest->addFlagsOnVisitAreas[0].requiredVisitArea, "Ferry Landing");
    EXPECT_EQ(quest->addFlagsOnVisitAreas[0].addFlags[0], "Landing Found");
    EXPECT_EQ(quest->visitedAreas.count(), 0);

    const auto* label = entity->getComponent<LabelComponent>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text.text, "Ferryman");
    EXPECT_EQ(label->text.subscriptText, "Crossings");
    ASSERT_TRUE(label->nextText.hasValue());
    EXPECT_EQ(label->nextText->text, "Old Brannoc");
    // A color's four numbers are r, g, b and a in that order, so (10, 20, 30, 40) puts 40 in a.
    // The interaction color is not in the block and keeps its default, whose g is 85.
    EXPECT_EQ(label->labelTextColor.a, 40);
    EXPECT_EQ(label->interactionTextColor.g, 85);
    EXPECT_EQ(label->state, LabelState::Visible);
    ASSERT_TRUE(label->textShowDuration.hasValue());
    EXPECT_EQ(label->textShowDuration.value(), 2.5f);
    ASSERT_TRUE(label->showOnlyInFocus.hasValue());
    EXPECT_TRUE(label->showOnlyInFocus.value());
    EXPECT_EQ(label->healthBarScale.y, 0.25f);
    EXPECT_EQ(label->armorBarScale.x, 1.0f);
    // The block sets this field to 3, yet -1 is expected: of the fields checked here it is the one
    // whose written value must not reach the entity.
    EXPECT_EQ(label->rayTestCacheIndex, -1) << "a cache index of the template's run names no cache";
    EXPECT_FALSE(label->appearDistance.hasValue());

    const auto* hud = entity->getComponent<HUDComponent>();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelTextLineLength, 30);
    ASSERT_EQ(hud->questDialogInteractionOptions.count(), 1);
    const QuestDialogOption& option = hud->questDialogInteractionOptions[0];
    EXPECT_EQ(option.mode, QuestDialogOptionMode::Unavailable);
    EXPECT_EQ(option.action, QuestDialogOptionAction::QuestAccept);
    EXPECT_EQ(option.text, "Pay.");
    EXPECT_TRUE(option.isQuestAdvancing);
    ASSERT_EQ(hud->shouts.count(), 1);
    EXPECT_EQ(hud->shouts[0].entityId, 4);
    EXPECT_EQ(hud->shouts[0].text, "Ho there!");
    EXPECT_TRUE(hud->isDreamWorld);
    ASSERT_EQ(hud->textSequence.count(), 1);
    EXPECT_EQ(hud->textSequence[0].fadeIn, 0.5f);
    EXPECT_EQ(hud->textSequence[0].fadeOut, -1.0f);
    EXPECT_TRUE(hud->textSequence[0].isOnSameScreen);
    EXPECT_EQ(hud->setTimeOfDayAtTextSequenceEnd, 6.0f);
    EXPECT_EQ(hud->questDialogFocusedEntity, -1);

    const auto* expiration = entity->getComponent<ExpirationComponent>();
    ASSERT_NE(expiration, nullptr);
    EXPECT_EQ(expiration->startExpirationAllFlags[0], "Ferry Called");
    EXPECT_EQ(expiration->secondsRange.y, 4.0f);
    EXPECT_TRUE(expiration->isSecondsRangeEnabled);
    EXPECT_EQ(expiration->seconds, 60.0f);

    const auto* name = entity->getComponent<NameComponent>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->nameInDialogue, "Old Brannoc");
    EXPECT_FALSE(name->isAllCaps);
    EXPECT_TRUE(name->isDisplayedOnLabel);

    const auto* crosshair = entity->getComponent<CrosshairComponent>();
    ASSERT_NE(crosshair, nullptr);
    EXPECT_EQ(crosshair->size, 0.05f);
    EXPECT_EQ(crosshair->position.y, 0.4f);
    EXPECT_FALSE(crosshair->texture.hasValue());
    EXPECT_EQ(crosshair->texture.getName(), "");

    const auto* messages = entity->getComponent<DisplayMessageComponent>();
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->position.x, 640.0f);
    EXPECT_EQ(messages->showDuration, 2.0f);
    EXPECT_EQ(messages->fadeInDuration, 1.0f);
    EXPECT_EQ(messages->textSize, 36.0f);
    EXPECT_EQ(messages->currentPriority, 1);
    EXPECT_TRUE(messages->isEnabled);
}

TEST_F(HudEntityTemplates, TheHudTemplatesFromThePackedDataArchive)
{
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Hud.txt", "Entities/Dialogues.txt"});
    ASSERT_TRUE(library);
    // Ids follow the order of the names: Hud gets 300, Ferryman 301, PlayerView 302 and Flare 303.
    // The lookups below use these numbers, so a name added anywhere but at the end shifts the ones
    // after it.
    int id = 300;
    for (const char* name : {"Hud", "Ferryman", "PlayerView", "Flare"}) {
        kj::EntityTemplate* entityTemplate = library->getTemplate(name);
        ASSERT_NE(entityTemplate, nullptr) << name;
        entityTemplate->instantiate(transaction(), id++);
    }
    transaction().commit();

    const auto* hud = kj::EntityDatabase::findEntity(300)->getComponent<HUDComponent>();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->questDialogLineLength, 90);
    EXPECT_EQ(hud->questDialogSubTextColor.r, 200);
    EXPECT_EQ(hud->questDialogOptionAnchor.y, 0.45f);
    EXPECT_TRUE(hud->isPlayerHudDisplayed);

    kj::Entity* ferryman = kj::EntityDatabase::findEntity(301);
    EXPECT_EQ(ferryman->getComponent<NameComponent>()->uniqueIdentifier, "FerrymanOfTheLanding");
    EXPECT_TRUE(ferryman->getComponent<NameComponent>()->isProperNoun);
    const auto* label = ferryman->getComponent<LabelComponent>();
    EXPECT_EQ(label->labelOffsetZ, 2.1f);
    EXPECT_EQ(label->appearDistance.value(), 9.0f);
    EXPECT_EQ(label->text.subscriptText, "Crossings for a coin");
    EXPECT_FALSE(label->isHealthBarEnabled);

    kj::Entity* view = kj::EntityDatabase::findEntity(302);
    EXPECT_EQ(view->getComponent<CrosshairComponent>()->size, 0.03f);
    EXPECT_EQ(view->getComponent<DisplayMessageComponent>()->fadeOutDuration, 0.8f);
    const auto* quest = view->getComponent<QuestComponent>();
    ASSERT_EQ(quest->addFlagsOnVisitAreas.count(), 2);
    EXPECT_EQ(quest->addFlagsOnVisitAreas[0].addFlags[1], "Ferry Known");
    EXPECT_EQ(quest->addFlagsOnVisitAreas[1].requiredVisitArea, "Reed Marsh");

    const auto* flare = kj::EntityDatabase::findEntity(303)->getComponent<ExpirationComponent>();
    EXPECT_EQ(flare->startExpirationAnyFlag[0], "Ferry Called");
    EXPECT_TRUE(flare->removeOnlyWhenCulled);
    EXPECT_EQ(flare->secondsRange.x, 4.0f);
}

TEST(TextSequences, TheGamesCatalogueReadsFromThePackedDataArchive)
{
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    TextSequenceSet catalogue;
    readTextSequenceSet((std::string("Mods/Trevinor/") + kDefaultTextSequenceFile).c_str(), data.fileSystem(), &catalogue);

    EXPECT_EQ(catalogue.textSequencePoolsById.count(), 8);
    // A pool is an array of sequences and a sequence is an array of entries, so a line of text is
    // reached in three steps: pool id, sequence index, entry index. The null check has to come
    // before the pointer to the pool is used.
    const kj::Array<TextSequence>* intro = catalogue.textSequencePoolsById.find("Intro");
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->count(), 1);
    const kj::Array<TextSequenceEntry>& lines = (*intro)[0].textSequence;
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines[0].durationPerLetter, 0.04f);
    EXPECT_EQ(lines[0].wait, 1.0f);
    EXPECT_FALSE(lines[0].isOnSameScreen);
    EXPECT_TRUE(lines[1].isOnSameScreen);
    EXPECT_EQ(lines[1].fadeIn, -1.0f);

    const kj::Array<TextSequence>* farBank = catalogue.textSequencePoolsById.find("FarBank");
    ASSERT_NE(farBank, nullptr);
    ASSERT_EQ(farBank->count(), 3);
    const TextSequenceEntry& timeline = (*farBank)[0].textSequence[0];
    EXPECT_TRUE(timeline.isTimeline);
    EXPECT_EQ(timeline.normalAt, 1.5f);
    EXPECT_EQ(timeline.finishedAt, 7.0f);
    EXPECT_EQ((*farBank)[1].textSequence[0].fadeOut, 2.0f);
    EXPECT_EQ((*catalogue.textSequencePoolsById.find("Lantern"))[0].textSequence[0].tag, "<DREAM_TEXT>");

    ASSERT_EQ(catalogue.textSequenceTriggers.count(), 4);
    EXPECT_EQ(catalogue.textSequenceTriggers[0].resetOnFlag, "") << "fires once";
    EXPECT_EQ(catalogue.textSequenceTriggers[1].resetOnFlag, "Lantern Out");
    EXPECT_EQ(catalogue.textSequenceTriggers[1].textSequence, "Lantern");
    EXPECT_EQ(catalogue.textSequenceTriggers[2].flag, "Rested At Inn") << "the night after the inn's bed";
    // The trigger holds the id of a pool as text; this lookup proves that the id has a pool in the
    // same catalogue.
    ASSERT_NE(catalogue.textSequencePoolsById.find(catalogue.textSequenceTriggers[2].textSequence), nullptr);

    ASSERT_EQ(catalogue.dreams.count(), 2);
    EXPECT_EQ(catalogue.dreams[0].textSequence, "You stand in the boat.\\nThe water is black.\\nSomeone rows behind you.")
        << "the line breaks are the two characters backslash and n";
    EXPECT_EQ(catalogue.dreams[0].extraDurationIndex, 2);
    EXPECT_TRUE(catalogue.dreams[0].isStaggered);
    EXPECT_FALSE(catalogue.dreams[1].isStaggered);
    EXPECT_EQ(catalogue.dreams[1].extraDurationIndex, -1);
    EXPECT_TRUE(catalogue.bucketRandomIndicesTextSequences.isEmpty());
    EXPECT_TRUE(catalogue.bucketRandomIndicesDreams.isEmpty());
}

TEST(TextSequences, AMissingOrMalformedFileIsAnErrorAndNoCatalogueReadsNothing)
{
    kjtest::TempDir dir;
    kj::WinFileSystem disk;
    const std::string broken = dir.file("TextSequences.txt");
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before it is read. The text is well formed apart from the value perhaps, which is
    // no boolean, so the error has to come from that value.
    std::ofstream(broken) << "TextSequenceSet {\n    dreams = [ { isStaggered = perhaps } ]\n}\n";

    TextSequenceSet catalogue;
    EXPECT_THROW(readTextSequenceSet(dir.file("Missing.txt").c_str(), &disk, &catalogue), kj::IOException);
    // errorOf gives "<no error>" when nothing is thrown, so this asks for an error without fixing
    // its type or wording. The missing file is held to IOException instead.
    EXPECT_NE(kjtest::errorOf([&] { readTextSequenceSet(broken.c_str(), &disk, &catalogue); }), "<no error>");
    // Uses the same path that has just thrown. With a null catalogue the call must return before
    // it tries to open the file.
    EXPECT_NO_THROW(readTextSequenceSet(dir.file("Missing.txt").c_str(), &disk, nullptr));
}

} // namespace
