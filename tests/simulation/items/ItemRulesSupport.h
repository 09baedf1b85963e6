/*
 * Puts a cleared entity database under each test and builds an entity factory from template text,
 * so the game's item functions can be called directly and their results read back from components.
 * A test either takes a template name through record() and equip(), or goes straight to a live
 * entity with spawn(), and then looks things up by id with get(). Subclasses add templates by
 * overriding extraTemplates(), which SetUp() reads before it builds the library. The entity
 * database is static and outlives a test, while config, quests and physics are members that start
 * new with each fixture object. spawn() commits its own transaction; equip() leaves the commit to
 * its caller.
 */
#pragma once
// A fixture for the item rules: a fresh entity database, an entity factory over a small template
// library (holders, a player, weapons, a shield, a crate, a coin, arrows and a quiver), a
// physics context without a scene, and helpers that spawn, find and equip.
#include "data/AssetData.h"
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsContext.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/items/Equipping.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace kjtest {

// GreatSpear and Pike both go in Weapon_R but claim the left hand differently: one is two-handed,
// the other lists Weapon_L as wasted. Pebble has an explicitly empty slot list.
inline constexpr const char* kItemTemplates = R"(
Holder { TransformComponent {} InventoryComponent {} }
Hero {
    TransformComponent {}
    InventoryComponent {}
    PlayerControlComponent {}
    PickUpThrowComponent { placeDownStrength = 3 }
    CharacterMotionComponent {}
}
Sword {
    TransformComponent {}
    ItemComponent {
        usableSlots = ['Weapon_R']
        equipPositionOffset = (0.1, 0, 0)
        equipOnBackPositionOffset = (0, -0.2, 0.3)
    }
}
GreatSpear {
    TransformComponent {}
    ItemComponent { usableSlots = ['Weapon_R'] isTwoHanded = true }
}
Buckler {
    TransformComponent {}
    ItemComponent { usableSlots = ['Weapon_L'] equipOnBackPositionOffset = (0, -0.25, 0.2) }
}
Pike {
    TransformComponent {}
    ItemComponent { usableSlots = ['Weapon_R'] wastedSlots = ['Weapon_L'] }
}
Hat {
    TransformComponent {}
    ItemComponent { usableSlots = ['Head'] npcEquipScale = 0.5 }
}
Pebble { TransformComponent {} ItemComponent { usableSlots = [] } }
Crate {
    TransformComponent {}
    PhysicsComponent { mass = 4 }
    InteractionComponent {}
    ItemComponent { usableSlots = ['Weapon_R'] isAllowedInInventory = false carryStaminaCost = 1 }
}
Coin {
    TransformComponent {}
    PhysicsComponent {}
    InteractionComponent {}
    NameComponent {}
    MoneyComponent { value = 7 }
    ItemComponent {}
}
Apple {
    TransformComponent {}
    PhysicsComponent {}
    InteractionComponent { setFlagsOnPlayerInteraction = ['AppleTaken'] }
    NameComponent {}
    ItemComponent { usableSlots = ['Weapon_R'] }
}
Arrows {
    TransformComponent {}
    PhysicsComponent {}
    InteractionComponent {}
    NameComponent {}
    ItemComponent { bulletCount = 5 maxBulletCount = 5 }
}
Quiver { TransformComponent {} ItemComponent { usableSlots = ['Back'] } }
Gate {
    TransformComponent {}
    PhysicsComponent {}
    InteractionComponent { setFlagsOnPlayerInteraction = ['GateOpened'] }
    ItemComponent { isOpenable = true }
    ExitPortalComponent { isOpen = false }
}
Chest {
    TransformComponent {}
    PhysicsComponent {}
    InteractionComponent {}
    ItemComponent { isOpenable = true }
    HealthComponent { health = 5 invulnerable = true }
}
)";

class ItemRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        // The archive is written before the factory exists, so the config is in place whenever
        // game code first reads it. Its one entry groups Arrows with Quiver.
        dir.writeArchive({{kInventoryConfigPath,
                           "InventoryConfig { entries = [ { templateNames = ['Arrows' 'Quiver'] } ] }"}});
        // The virtual call belongs here and not in a constructor, where the base version would run
        // and a subclass's templates would be missing.
        library = loadText(std::string(kItemTemplates) + extraTemplates());
        // The factory receives raw addresses of the library, config and params members, so they
        // have to outlive it.
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->questStorage = &quests;
        // Tests that also rely on the physics, faction or player view register it themselves,
        // before their first spawn.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::itemView, &shared::transformView, &shared::instanceView, &shared::interactionView,
                 &shared::inventoryView, &shared::hudView, &shared::displayMessageView})
            registeredView(*view);
    }
    // Runs before the members are destroyed, so no entity outlives the factory and the physics
    // context.
    void TearDown() override { kj::EntityDatabase::clear(); }
    virtual std::string extraTemplates() const { return {}; }

    // Commits at once, so the returned id can be looked up straight away. A failed spawn is
    // reported without stopping the test and gives -1.
    int32_t spawn(const char* templateName, const kj::Vector3<float>& position = {})
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        EXPECT_NE(entity, nullptr) << templateName;
        return entity ? entity->m_id : -1;
    }
    // Null means either that the entity is gone or that it lacks the component; use exists() to
    // tell the two apart.
    template <class T>
    static T* get(int32_t id)
    {
        kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        return entity ? entity->getComponent<T>() : nullptr;
    }
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }
    kj::SharedPtr<PersistentEntityData> record(const char* templateName)
    {
        kj::SharedPtr<PersistentEntityData> item = factory->createPersistentEntityDataFromTemplate(kj::String(templateName));
        EXPECT_TRUE(item) << templateName;
        return item;
    }
    // Equips a fresh record of the template into its first usable slot.
    ItemSlot* equip(int32_t owner, const kj::SharedPtr<PersistentEntityData>& item, bool freeing = true,
                    int32_t kept = -1)
    {
        // Two stages: the factory first fills the operation from the item's template, and a
        // refusal there returns null before the owner is touched; equipItem() then carries it out.
        EquipOp op;
        op.isSlotWastingRequested = freeing;
        if (!factory->getEquipOpForTemplate(item, op))
            return nullptr;
        return GameSystems::equipItem(op, owner, *factory, physics, kept);
    }
    // The names of the owner's slots, in order, as "name@bone".
    static std::string slots(int32_t owner)
    {
        // A weapon in the right hand reads "Weapon_R@Weapon_R". The owner must have an
        // InventoryComponent, as the pointer is not checked.
        std::string out;
        for (const ItemSlot& slot : get<InventoryComponent>(owner)->itemSlots)
            out += std::string(out.empty() ? "" : " ") + slot.name.cStr() + "@" + slot.attachBoneName.cStr();
        return out;
    }

    GameDir dir;
    // Declared ahead of the factory on purpose: members are destroyed in reverse order, so the
    // factory goes before the library, config, params and quests it points to.
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    QuestStorage quests;
    kj::AutoPtr<EntityFactory> factory;
    kj::PhysicsContext physics;
};

} // namespace kjtest
