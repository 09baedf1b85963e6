#include "game/WorldFlags.h"

#include "data/PersistentEntityData.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/ComponentTypes.h"
#include "data/components/InventoryComponent.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"
#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

kj::Array<kj::String> list(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> out;
    for (const char* name : names)
        out.append(kj::String(name));
    return out;
}

kj::Set<kj::String> flagSet(std::initializer_list<const char*> names)
{
    kj::Set<kj::String> out;
    for (const char* name : names)
        out.insert(kj::String(name));
    return out;
}

// Each change is logged once; a change that changes nothing logs nothing.
TEST(WorldFlags, OnlyRealChangesAreLogged)
{
    kj::Set<kj::String> flags;
    kjtest::StderrCapture log;
    setFlag(flags, kj::String("A"));
    setFlag(flags, kj::String("A"));
    removeFlag(flags, kj::String("B"));
    setFlags(flags, list({"A", "C", "C", "B"}));
    removeFlags(flags, list({"C", "C", "D"}));
    removeFlag(flags, kj::String("A"));
    EXPECT_EQ(log.take(), "Set flag \"A\".\nSet flag \"C\".\nSet flag \"B\".\nRemove flag \"C\".\nRemove flag \"A\".\n");
    EXPECT_EQ(flags.count(), 1);
    EXPECT_TRUE(flags.contains(kj::String("B")));
}

TEST(WorldFlags, ConditionsTestForbiddenAnyForbiddenAllRequiredAllAndRequiredAny)
{
    const struct {
        const char* name;
        std::initializer_list<const char*> requiredAll, requiredAny, forbiddenAny, forbiddenAll, set;
        bool expected;
    } cases[] = {
        {"all empty", {}, {}, {}, {}, {}, true},
        {"forbidden-all partly set", {}, {}, {}, {"A", "B"}, {"A"}, true},
        {"forbidden-all wholly set", {}, {}, {}, {"A", "B"}, {"A", "B"}, false},
        {"required-any unset", {"A"}, {"B", "C"}, {}, {}, {"A"}, false},
        {"required-any one set", {"A"}, {"B", "C"}, {}, {}, {"A", "C"}, true},
        {"required-all partly set", {"A", "B"}, {}, {}, {}, {"A"}, false},
        {"forbidden-any first", {"A"}, {"A"}, {"X"}, {}, {"A", "X"}, false},
    };
    for (const auto& c : cases) {
        const kj::Set<kj::String> flags = flagSet(c.set);
        EXPECT_EQ(areFlagConditionsMet(list(c.requiredAll), list(c.requiredAny), list(c.forbiddenAny),
                                       list(c.forbiddenAll), flags),
                  c.expected)
            << c.name;
    }
}

kj::SharedPtr<PersistentEntityData> item(const char* templateName)
{
    kj::SharedPtr<PersistentEntityData> data(new PersistentEntityData);
    data->templateName = templateName;
    return data;
}

// Equipped means held in an item slot; having an item means carrying or equipping it. Names are
// template names or patterns cut at their first '*'.
TEST(WorldFlags, ItemConditionsMatchTemplateNamesAndPatterns)
{
    InventoryComponent inventory;
    inventory.items.append(item("Apple"));
    inventory.itemSlots.emplace().item = item("SwordOfFire");
    const struct {
        const char* pattern;
        bool equipped, has;
    } cases[] = {
        {"SwordOfFire", true, true}, {"Sword*", true, true}, {"Sword", false, false}, {"*Fire", true, true},
        {"Apple", false, true},      {"App*le", false, true}, {"Pear", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isItemEquipped(kj::String(c.pattern), &inventory), c.equipped) << c.pattern;
        EXPECT_EQ(hasItem(kj::String(c.pattern), &inventory), c.has) << c.pattern;
        EXPECT_FALSE(hasItem(kj::String(c.pattern), nullptr)) << c.pattern;
    }
    EXPECT_TRUE(areEquippedItemConditionsMet(list({"Sword*"}), {}, list({"Apple"}), {}, &inventory));
    EXPECT_FALSE(areEquippedItemConditionsMet({}, list({"Pear", "Apple"}), {}, {}, &inventory));
    EXPECT_TRUE(areEquippedItemConditionsMet({}, {}, list({"Sword*"}), {}, nullptr)) << "nothing is equipped";
    EXPECT_FALSE(areEquippedItemConditionsMet(list({"Sword*"}), {}, {}, {}, nullptr));
}

// The player rides the wolf while its attachment's parent is an entity named "PlayerWolfRider".
TEST(WorldFlags, ThePlayerRidesTheWolfWhileTheWolfExists)
{
    if (shared::playerView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::playerView);
    kj::EntityDatabase::clear();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* wolf = transaction.createEntity(1, "PlayerWolfRider");
    kj::Entity* player = transaction.createEntity(2, "Player");
    for (uint32_t type : {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                          InteractionComponent::s_typeId, AttachmentComponent::s_typeId})
        player->addComponent(kjtest::makeComponent(type));
    transaction.commit();
    EXPECT_FALSE(isPlayerRidingWolf()) << "not attached";
    player->getComponent<AttachmentComponent>()->parentEntityId = wolf->m_id;
    EXPECT_TRUE(isPlayerRidingWolf());
    transaction.removeEntity(wolf->m_id);
    transaction.commit();
    EXPECT_FALSE(isPlayerRidingWolf()) << "the wolf is gone";
    kj::EntityDatabase::clear();
}

} // namespace
