/*
 * Checks the branch order of getInteractionType with one table of small scenes. A row switches
 * parts of a Scene on, and target() and seeker() turn that Scene into the pointer structs the
 * function takes, with null for a part that is off. The fixture supplies what belongs to neither
 * party: world parameters, a two-cell landscape and the quest flags. Each row starts from a new
 * Scene, an emptied entity database and no quest flags, then compares both the returned type and
 * the enabled flag.
 */
#include "simulation/interaction/InteractionTypes.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include "../TickTestSupport.h"

#include <functional>

namespace {

// The components of one target and one seeker, each part present only when switched on.
struct Scene {
    // The components are held by value, so a row can fill them in directly; target() and seeker()
    // only lend out their addresses.
    InteractionComponent interaction;
    TransformComponent transform;
    LabelComponent label;
    DialogueComponent dialogue;
    InventoryComponent inventory;
    SleepComponent sleep;
    ItemComponent item;
    ExitPortalComponent portal;
    CharacterMotionComponent motion;
    // A part whose switch is off reaches the decision as a null pointer, whatever its component
    // holds, so a row has to set both. The label is the one target part that is on by default.
    // isFar is no switch for a part: decide() hands it on as the first argument.
    bool hasLabel = true, hasDialogue = false, hasInventory = false, hasSleep = false, hasItem = false,
         hasPortal = false, hasMotion = false, isFar = false;
    InventoryComponent seekerInventory;
    AttachmentComponent seekerAttachment;
    PlayerComponent seekerPlayer;
    // By default the seeker is the player on foot. Setting isSeekerAttached turns the bed and the
    // map teleport from their own types into FocusOnly.
    bool isSeekerPlayer = true, isSeekerAttached = false;

    // The pointers lead into this Scene, so the result is valid only while the Scene lives, and
    // later changes to a component show through it. Interaction and transform are passed every
    // time; the rest depend on their switches.
    InteractionTarget target() const
    {
        InteractionTarget t;
        t.interaction = &interaction;
        t.transform = &transform;
        t.label = hasLabel ? &label : nullptr;
        t.dialogue = hasDialogue ? &dialogue : nullptr;
        t.inventory = hasInventory ? &inventory : nullptr;
        t.sleep = hasSleep ? &sleep : nullptr;
        t.item = hasItem ? &item : nullptr;
        t.exitPortal = hasPortal ? &portal : nullptr;
        t.characterMotion = hasMotion ? &motion : nullptr;
        return t;
    }
    // A null player means that a character is seeking, a null attachment that the seeker is on no
    // mount. The inventory is passed even when nothing was put in it, so the rows about a missing
    // key or torch test an inventory without the item, not a null one.
    InteractionSeeker seeker() const
    {
        InteractionSeeker s;
        s.inventory = &seekerInventory;
        s.attachment = isSeekerAttached ? &seekerAttachment : nullptr;
        s.player = isSeekerPlayer ? &seekerPlayer : nullptr;
        return s;
    }
};

// Only the template name is set, since the rows' patterns are compared with it: "Torch*" accepts
// "TorchLit" and "Key*" accepts "KeyOfTheMill".
kj::SharedPtr<PersistentEntityData> itemNamed(const char* templateName)
{
    kj::SharedPtr<PersistentEntityData> item = kj::makeShared<PersistentEntityData>();
    item->templateName = templateName;
    return item;
}

// Sets the switch as well as the choice, because without hasDialogue target() would hide the
// dialogue. Rows in which another offer should win, such as arrest or stealing, call this too, so
// that there is a talk to be outranked.
void addTalk(Scene& s)
{
    s.hasDialogue = true;
    kj::SharedPtr<DialogueChoice> choice = kj::makeShared<DialogueChoice>();
    choice->playerText = "Hello.";
    s.dialogue.choices.append(choice);
}

// decide() reads the three fields at the end. params and map stay the same for the whole table,
// while the loop empties quests before each row.
class InteractionTypesTest : public kjtest::TickTest {
public:
    void SetUp() override
    {
        TickTest::SetUp();
        // A registration outlasts a single test, so a view is registered only while its index is
        // still negative. It happens here, ahead of the item entities that carry() commits.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::itemView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        // One cell of snow around the origin, grass beside it.
        params.tileScale = 10.0f;
        // Two columns and one row of cells, each 10 units wide. A guard at x = 5 stands in column
        // 0 on snow and can be arrested; at x = 15 he stands in column 1 on grass, and the same
        // scene ends in Talk.
        map.landscape = Grid16(2, 1);
        map.landscape.at(0, 0) = uint16_t(LandscapeId::Snow);
        map.landscape.at(1, 0) = uint16_t(LandscapeId::Grass);
    }

    // Puts a live item that may not enter the inventory (a log) in the seeker's first slot.
    void carry(Scene& s)
    {
        // The slot stores just an id, so the log has to be a live entity whose item component can
        // be looked up from it.
        kj::Entity* log = commitEntity({ItemComponent::s_typeId, TransformComponent::s_typeId});
        kj::requiredComponent<ItemComponent>(*log)->isAllowedInInventory = false;
        s.seekerInventory.itemSlots.emplace().entityId = log->m_id;
    }

    // Sets enabled to true before the call, so a false afterwards comes from the decision itself
    // and the caller's earlier value does not count.
    InteractionType decide(const Scene& s, bool& enabled)
    {
        enabled = true;
        return getInteractionType(s.isFar, s.target(), s.seeker(), quests, 12.0f, &params, &map, enabled);
    }

    WorldParams params;
    WorldMap map;
    QuestStorage quests;
};

// The order of the tests, one case per branch that ends the decision.
TEST_F(InteractionTypesTest, TheDecisionFollowsItsOrder)
{
    // Neighbouring rows often differ in one setting, which shows what tips the decision. For the
    // crafting bench, recipe index -1 gives Craft, index 0 gives FocusOnly, and index 0 with
    // isCraftingProductReady gives TakeCraftingProduct.
    const struct Case {
        const char* name;
        // The fixture is passed along because some rows need more than the Scene: they commit a
        // log through carry() or insert a quest flag.
        std::function<void(Scene&, InteractionTypesTest&)> setUp;
        InteractionType expected;
        // False in three rows: the exchange without its item, the bed where sleep is refused and
        // the locked door without its key. The type is still reported there, and only this flag
        // tells that the action is not available.
        bool enabled;
    } cases[] = {
        {"nothing to offer", [](Scene&, InteractionTypesTest&) {}, InteractionType::Last, true},
        {"an aggroed character, far and unlabelled",
         [](Scene& s, InteractionTypesTest&) { s.hasMotion = s.isFar = true; s.motion.aggroed = true; s.hasLabel = false; },
         InteractionType::FocusOnly, true},
        {"a far target the player may focus",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.isFar = true; s.interaction.isPlayerFocusAllowed = true; },
         InteractionType::FocusOnly, true},
        {"a far target a character seeks",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.isFar = true; s.interaction.isPlayerFocusAllowed = true; s.isSeekerPlayer = false; },
         InteractionType::Last, true},
        {"a disabled label", [](Scene& s, InteractionTypesTest&) { addTalk(s); s.label.isEnabled = false; },
         InteractionType::Last, true},
        {"loot", [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isLootingEnabled = true; },
         InteractionType::Loot, true},
        {"a merchant turned away",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isTradingEnabled = true; s.inventory.isStealingForcedDisabled = false; },
         InteractionType::Steal, true},
        {"a merchant who sees the player",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isTradingEnabled = true; s.inventory.isStealingForcedDisabled = false; s.interaction.isAwareOfPlayer = true; },
         InteractionType::Trade, true},
        {"a merchant who never is stolen from",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isTradingEnabled = true; },
         InteractionType::Trade, true},
        {"repair", [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isRepairEnabled = true; },
         InteractionType::Repair, true},
        {"an idle crafting bench",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isCraftingEnabled = true; s.inventory.craftingCurrentRecipeIndex = -1; },
         InteractionType::Craft, true},
        {"a bench at work",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isCraftingEnabled = true; s.inventory.craftingCurrentRecipeIndex = 0; },
         InteractionType::FocusOnly, true},
        {"a bench whose product is ready",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.isCraftingEnabled = true; s.inventory.craftingCurrentRecipeIndex = 0; s.inventory.isCraftingProductReady = true; },
         InteractionType::TakeCraftingProduct, true},
        {"levitating items",
         [](Scene& s, InteractionTypesTest&) { s.hasInventory = true; s.inventory.accessLevitatingItemsOnArea = "Altar"; },
         InteractionType::AccessLevitatingItems, true},
        {"a bench while carrying",
         [](Scene& s, InteractionTypesTest& t) { s.hasInventory = true; s.inventory.isCraftingEnabled = true; s.inventory.craftingCurrentRecipeIndex = -1; t.carry(s); },
         InteractionType::Craft, true},
        {"a chest while carrying",
         [](Scene& s, InteractionTypesTest& t) { s.hasInventory = true; s.inventory.isLootingEnabled = true; t.carry(s); },
         InteractionType::FocusOnly, true},
        {"someone to talk to while carrying", [](Scene& s, InteractionTypesTest& t) { addTalk(s); t.carry(s); },
         InteractionType::FocusOnly, true},
        {"an exchange without the item",
         [](Scene& s, InteractionTypesTest&) { s.interaction.replaceableItems.emplace().requiredItem = "Torch*"; },
         InteractionType::ReplaceItems, false},
        {"an exchange with the item",
         [](Scene& s, InteractionTypesTest&) { s.interaction.replaceableItems.emplace().requiredItem = "Torch*"; s.seekerInventory.items.append(itemNamed("TorchLit")); },
         InteractionType::ReplaceItems, true},
        {"an arrestable guard in the snow with a frying pan",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.interaction.isArrestable = true; s.transform.position = {5, 5, 0}; s.seekerInventory.items.append(itemNamed("FryingPan")); },
         InteractionType::Arrest, true},
        {"the same guard on grass",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.interaction.isArrestable = true; s.transform.position = {15, 5, 0}; s.seekerInventory.items.append(itemNamed("FryingPan")); },
         InteractionType::Talk, true},
        {"the same guard once the mask is done",
         [](Scene& s, InteractionTypesTest& t) { addTalk(s); s.interaction.isArrestable = true; s.transform.position = {5, 5, 0}; s.seekerInventory.items.append(itemNamed("FryingPan")); t.quests.questFlags.insert(kj::String("Mask and Mirror Completed")); },
         InteractionType::Talk, true},
        {"forced stealing",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.hasInventory = true; s.inventory.isStealingForcedEnabled = true; },
         InteractionType::Steal, true},
        {"a pocket to pick",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.hasInventory = true; s.inventory.isStealingForcedDisabled = false; },
         InteractionType::Steal, true},
        {"talk", [](Scene& s, InteractionTypesTest&) { addTalk(s); }, InteractionType::Talk, true},
        {"a bed where sleep is refused",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.hasSleep = true; s.sleep.isPlayerAbleToSleep = false; },
         InteractionType::Sleep, false},
        {"a bed from a mount",
         [](Scene& s, InteractionTypesTest&) { addTalk(s); s.hasSleep = true; s.isSeekerAttached = true; },
         InteractionType::FocusOnly, true},
        {"a locked door without its key",
         [](Scene& s, InteractionTypesTest&) { s.hasPortal = true; s.interaction.unlockItems.append(kj::String("Key*")); },
         InteractionType::Unlock, false},
        {"a locked door with a key of its pattern",
         [](Scene& s, InteractionTypesTest&) { s.hasPortal = true; s.interaction.unlockItems.append(kj::String("Key*")); s.seekerInventory.items.append(itemNamed("KeyOfTheMill")); },
         InteractionType::Unlock, true},
        {"a closed openable door",
         [](Scene& s, InteractionTypesTest&) { s.hasItem = s.hasPortal = true; s.item.isOpenable = true; s.portal.isOpen = false; },
         InteractionType::Open, true},
        {"an item to pick up", [](Scene& s, InteractionTypesTest&) { s.hasItem = true; }, InteractionType::PickUp, true},
        {"an item in the cobold cave dream",
         [](Scene& s, InteractionTypesTest& t) { s.hasItem = true; t.quests.questFlags.insert(kj::String("PlayerEntersCoboldCaveDream")); },
         InteractionType::Last, true},
        {"a log to carry",
         [](Scene& s, InteractionTypesTest&) { s.hasItem = true; s.item.isAllowedInInventory = false; },
         InteractionType::Carry, true},
        {"a map teleport", [](Scene& s, InteractionTypesTest&) { s.interaction.teleportOnMapType = "Boat"; },
         InteractionType::TeleportOnMap, true},
        {"a map teleport from a mount",
         [](Scene& s, InteractionTypesTest&) { s.interaction.teleportOnMapType = "Boat"; s.isSeekerAttached = true; },
         InteractionType::FocusOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logs committed by carry() for an earlier row would otherwise stay in the database.
        kj::EntityDatabase::clear();
        // quests belongs to the fixture, so without this the cobold cave dream flag would still be
        // set when the next row, the log to carry, is decided.
        quests.questFlags.clear();
        Scene s;
        // Has to come before setUp, because the rows about stealing switch it back to false. The
        // merchant rows depend on it: with trading enabled and nothing else set, true gives Trade
        // and false gives Steal.
        s.inventory.isStealingForcedDisabled = true;
        c.setUp(s, *this);
        bool enabled = true;
        // The casts make a failure print plain numbers; the trace above adds the name of the row.
        EXPECT_EQ(int32_t(decide(s, enabled)), int32_t(c.expected));
        EXPECT_EQ(enabled, c.enabled);
    }
}

} // namespace
