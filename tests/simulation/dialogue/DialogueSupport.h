/*
 * Sets up a HUD, a player and a talking character in the entity database and gives tests short
 * calls that drive a conversation between them. SetUp runs the item rules' setup first, commits
 * the three entities and fills services with pointers to fixture members, so a test that changes
 * hour or day changes what the dialogue code reads. Tests append choices to dialogue(), open with
 * start and confirm with pick, then read npcLine, texts and modes, which take their answers from
 * the HUD component. A derived fixture may point npcId at another character, and the helpers
 * follow it.
 */
#pragma once
// A fixture for conversations: the item rules' factory and quest storage, a HUD with display
// messages, a player (money, experience, drunkenness, health, actions) and a character to talk to
// whose dialogue the test builds, the services at 8 o'clock of day 0, and helpers that open the
// conversation, pick options and read them.
#include "data/DialogueChoice.h"
#include "data/components/ComponentTypes.h"
#include "simulation/camera/CameraSlot.h"
#include "simulation/dialogue/Dialogue.h"

#include "../items/ItemRulesSupport.h"
#include "support/EntitySupport.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace kjtest {

// Passed to the base fixture through extraTemplates, so that record, carry and wear can name these
// items. Plum is the one that lists a usable slot, and it matches the default slot of wear.
inline constexpr const char* kDialogueTemplates = R"(
Plum {
    TransformComponent {}
    NameComponent { name = 'Plum' }
    ItemComponent { usableSlots = ['Weapon_R'] }
}
Gold { TransformComponent {} NameComponent { name = 'Gold' isProperNoun = true } ItemComponent {} }
Rope { TransformComponent {} NameComponent { name = 'Rope' } ItemComponent {} }
)";

// With no npcTexts the choice has an empty list of character lines. Nested options are added by
// the caller through choices, as the returned pointer is shared.
inline kj::SharedPtr<DialogueChoice> makeChoice(const char* playerText, std::initializer_list<const char*> npcTexts = {})
{
    kj::SharedPtr<DialogueChoice> choice(new DialogueChoice);
    choice->playerText = playerText;
    for (const char* text : npcTexts)
        choice->npcTexts.append(kj::String(text));
    return choice;
}

// Public members: the case tables reach them through a fixture reference.
class DialogueTest : public ItemRulesTest {
public:
    using ItemRulesTest::get;
    using ItemRulesTest::quests;
    using ItemRulesTest::record;

    // The base class asks for this text through a virtual call, so a fixture that overrides it
    // again replaces these templates instead of adding to them.
    std::string extraTemplates() const override { return kDialogueTemplates; }

    void SetUp() override
    {
        // The base setup has to come first, because the factory whose address goes into services
        // below is taken from it.
        ItemRulesTest::SetUp();
        // The views are registered before the first commit, so that they are in place when the
        // entities below appear.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::playerView, &shared::dialogueView, &shared::labelView, &shared::transitionView})
            registeredView(*view);
        hudId = commit({HUDComponent::s_typeId, DisplayMessageComponent::s_typeId});
        playerId = commit({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                           InteractionComponent::s_typeId, InventoryComponent::s_typeId,
                           CharacterMotionComponent::s_typeId, LevelUpComponent::s_typeId, HealthComponent::s_typeId,
                           ActionComponent::s_typeId});
        npcId = commit({InteractionComponent::s_typeId, TransformComponent::s_typeId, PhysicsComponent::s_typeId,
                        DialogueComponent::s_typeId, NameComponent::s_typeId, LabelComponent::s_typeId,
                        QuestComponent::s_typeId});
        get<NameComponent>(npcId)->name = "Boatman";
        get<TransformComponent>(npcId)->position = kj::Vector3<float>(3, 4, 0);
        // Services holds plain addresses, not copies. Whoever replaces the factory later must
        // store the new address here again, or the dialogue code keeps using the old one.
        services.factory = factory.get();
        services.physics = &physics;
        services.questStorage = &quests;
        services.cameraSlots = &cameraSlots;
        services.dissolvedTemplates = &dissolved;
        services.timeOfDay = &hour;
        services.timeJumpCount = &day;
    }

    // Creates an entity with default components of the given types and commits at once, so its
    // components can be fetched by the returned id straight away.
    int32_t commit(std::initializer_list<uint32_t> typeIds)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(nextId++, nullptr);
        for (uint32_t typeId : typeIds)
            entity->addComponent(makeComponent(typeId));
        transaction.commit();
        return entity->m_id;
    }

    HUDComponent& hud() { return *get<HUDComponent>(hudId); }
    DialogueComponent& dialogue() { return *get<DialogueComponent>(npcId); }
    InventoryComponent& inventory() { return *get<InventoryComponent>(playerId); }
    PlayerControlComponent& control() { return *get<PlayerControlComponent>(playerId); }

    void carry(const char* templateName) { inventory().items.append(record(templateName)); }
    // An equipped item: in a slot and among the items, as the equipment keeps it.
    void wear(const char* templateName, const char* slotName = "Weapon_R")
    {
        kj::SharedPtr<PersistentEntityData> item = record(templateName);
        ItemSlot& slot = inventory().itemSlots.emplace();
        slot.name = slotName;
        slot.item = item;
        inventory().items.append(item);
    }

    DialogueContext context(kj::EntityTransaction* transaction = nullptr)
    {
        return makeDialogueContext(npcId, playerId, services, transaction);
    }

    // No transaction is handed to startConversation, so one is obtained before the call and
    // committed after it, also when the result is false. An empty choiceId names no particular
    // choice.
    bool start(const char* choiceId = "")
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        const bool started = startConversation(playerId, npcId, kj::String(choiceId), services);
        transaction.commit();
        return started;
    }
    // Confirms option index as the player does (past the option delay).
    void pick(int32_t index)
    {
        hud().questDialogOptionTimer = 0.0f;
        hud().questDialogCurrentInteractionOption = index;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateDialogueScreen(transaction, playerId, npcId, services);
        });
    }
    // Runs choice actions that were left pending by an earlier pick, in a transaction of their
    // own.
    void processPending()
    {
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { processPendingDialogueChoiceActions(transaction, services); });
    }

    // Entries stay in HUD order, so an index found here is valid for modes and pick too.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const QuestDialogOption& option : hud().questDialogInteractionOptions)
            out.push_back(option.text.cStr());
        return out;
    }
    std::vector<QuestDialogOptionMode> modes()
    {
        std::vector<QuestDialogOptionMode> out;
        for (const QuestDialogOption& option : hud().questDialogInteractionOptions)
            out.push_back(option.mode);
        return out;
    }
    std::string npcLine() { return hud().questDialogMessageText.cStr(); }

    int32_t nextId = 5000;
    // The ids hold -1 until SetUp has committed the entities.
    int32_t hudId = -1;
    int32_t playerId = -1;
    int32_t npcId = -1;
    float hour = 8.0f;
    int32_t day = 0;
    kj::Array<CameraSlot> cameraSlots;
    kj::Hash<kj::String, bool> dissolved;
    DialogueServices services;
};

} // namespace kjtest
