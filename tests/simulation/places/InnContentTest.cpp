// The sample world's inn: the innkeeper who keeps guests out of his cellar and the bed upstairs
// with the night after it, loaded from the packed data and run by the world tick.
#include "data/DialogueChoice.h"
#include "data/TextSequence.h"
#include "engine/entity/EntityTemplate.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/TickViews.h"

#include "support/GameDirSupport.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests start at 21:00 in the inn with a committed player; the innkeeper and the bed are
// spawned by the test that needs them. Requests for text are recorded rather than shown, so a test
// can read which sequence was asked for.
class InnContent : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        // Packing comes first because the templates and the text sequences are both read through
        // mountDataArchive().
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        readTextSequenceSet("Mods/Trevinor/Config/TextSequences.txt", mountDataArchive(), &sequences);
        world.textSequences = &sequences;
        // Answering true reports the text as started, while the name is kept for the test to
        // compare.
        world.hooks.startText = [this](const kj::String& name) {
            texts.emplace_back(name.cStr());
            return true;
        };
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId,
                               QuestComponent::s_typeId, HealthComponent::s_typeId});
        map.worldId = WorldId("Interior-Inn");
        // The sleep test counts on this hour: from 21:00 to the wake-up at 7:00 is ten hours.
        map.timeOfDay = 21.0f;
        // The inn's cellar, as its interior file places it on a floor 32 units wide.
        map.areas.append(kjtest::squareArea("Inn-Cellar", {26, 8}, 4, 0.0f, 4.0f));
    }
    // An unknown template name fails the test and returns null, so callers assert on the result
    // before they touch a component.
    kj::Entity* spawn(const char* name, const kj::Vector3<float>& position)
    {
        const kj::EntityTemplate* found = library->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        if (!found)
            return nullptr;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // The library hands out const templates but instantiate is called on a mutable one, hence
        // the cast. Raising nextId gives each spawn an id of its own.
        kj::Entity* entity = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
        transaction.commit();
        // Written after the commit, so it replaces whatever position the template brought along.
        component<TransformComponent>(entity).position = position;
        return entity;
    }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // The world holds a pointer to this set, so it has to live as long as the world is ticked.
    TextSequenceSet sequences;
    std::vector<std::string> texts;
    kj::Entity* player = nullptr;
};

TEST_F(InnContent, TheInnkeeperStopsAGuestWhoStepsIntoHisCellar)
{
    kj::Entity* innkeeper = spawn("Innkeeper", {21, 10, 0});
    ASSERT_NE(innkeeper, nullptr);
    std::vector<std::string> talks;
    // Returning false reports that no conversation opened; the test needs only the target and the
    // opening choice.
    world.gameRules.startTalkWithEntity = [&](int32_t, int32_t target, const kj::String& choice) {
        talks.push_back(std::to_string(target) + ":" + choice.cStr());
        return false;
    };
    component<TransformComponent>(player).position = kj::Vector3<float>(10, 10, 0);
    tick(0.1f);
    EXPECT_TRUE(talks.empty()) << "in the taproom";
    component<TransformComponent>(player).position = kj::Vector3<float>(25, 7, 0);
    tick(0.1f);
    // Comparing the whole list also proves that he spoke once and that nobody else did.
    ASSERT_EQ(talks, std::vector<std::string>{std::to_string(innkeeper->m_id) + ":InnkeeperCellarIsPrivate"});

    // His conversation has the choice he opens with, and it walks the guest back to the door.
    const DialogueComponent* dialogue = innkeeper->getComponent<DialogueComponent>();
    ASSERT_NE(dialogue, nullptr);
    const DialogueChoice* stop = nullptr;
    for (const kj::SharedPtr<DialogueChoice>& choice : dialogue->choices)
        if (choice->dialogueChoiceId == "InnkeeperCellarIsPrivate")
            stop = choice.get();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->teleportToEntrance, kj::String("Inn Door"));
}

TEST_F(InnContent, ANightInTheInnsBedRestsThePlayerAndTheNextNightRemembersIt)
{
    kj::Entity* bed = spawn("InnBed", {26, 22, 0});
    ASSERT_NE(bed, nullptr);
    commitEntity({HUDComponent::s_typeId});
    component<HealthComponent>(player).healthDamageTaken = 30.0f;
    component<SleepComponent>(bed).fadeStartTimer = 0.01f;
    tick(0.0f);
    HUDComponent& hud = *shared::hudView[0].hud;
    EXPECT_EQ(hud.fadeOutRequestDuration, 0.5f) << "the screen fades to black";
    // The request is cleared by hand, so the second tick starts without a pending fade; the new
    // hour, day and health are checked after that tick.
    hud.fadeOutRequestDuration = 0.0f;
    tick(0.0f);
    EXPECT_EQ(map.timeOfDay, 7.0f);
    EXPECT_EQ(map.dayIndex, 1);
    // Ten hours of sleep heal 100 * 10 / 48, about 20.83, so of 30 damage about 9.17 is left.
    EXPECT_NEAR(component<HealthComponent>(player).healthDamageTaken, 30.0f - 100.0f * 10.0f / 48.0f, 1e-3f);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Rested At Inn")));

    // The flag from the first night stays set; emptying the list makes sure the text found below
    // belongs to the second night.
    texts.clear();
    map.timeOfDay = 22.0f;
    component<SleepComponent>(bed).fadeStartTimer = 0.01f;
    tick(0.0f);
    EXPECT_EQ(texts, std::vector<std::string>{"InnNight"});
    // The name asked for must also exist in the packed sequences, or the request would lead to no
    // text.
    ASSERT_NE(sequences.textSequencePoolsById.find("InnNight"), nullptr);
}

} // namespace
