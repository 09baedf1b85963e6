#pragma once
// A fixture for the inventory screen's world side: the item rules' factory and templates, a
// player, containers and a bare bubble state over them.
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/InventoryContents.h"
#include "worldgen/WorldMap.h"

#include "ItemRulesSupport.h"

#include <string>
#include <vector>

namespace kjtest {

inline constexpr const char* kInventoryTemplates = R"(
Wanderer {
    TransformComponent {}
    PlayerComponent {}
    PlayerControlComponent {}
    InteractionComponent {}
    InventoryComponent {}
    HealthComponent { health = 100 }
    StaminaComponent { stamina = 80 }
    StatComponent { damageBase = 7 }
    LevelUpComponent {}
    CharacterMotionComponent {}
    FactionComponent { ownFactions = ['Wanderers'] }
}
Trader {
    TransformComponent {}
    InventoryComponent { stealingChance = 0.3 }
    NameComponent { name = 'bob' }
    InteractionComponent { selectInventoryTab = 'Food' filterPlayerItemsAllowed = ['Apple'] }
    AIControlComponent {}
}
Box { TransformComponent {} InventoryComponent {} }
Basket {
    TransformComponent {}
    InventoryComponent {}
    NameComponent { name = 'Basket' }
    InteractionComponent { replaceableItems = [ { requiredItem = 'Flour' resultItem = 'Loaf' } ] }
}
Flour { TransformComponent {} ItemComponent {} }
Loaf { TransformComponent {} ItemComponent {} }
Pumpkin { TransformComponent {} ItemComponent {} }
BigPumpkin { TransformComponent {} ItemComponent {} }
Onion { TransformComponent {} ItemComponent {} }
GuildMasterToad { TransformComponent {} ItemComponent {} }
Steam { TransformComponent {} }
Feather { TransformComponent {} PhysicsComponent {} ItemComponent {} }
Message { DisplayMessageComponent {} }
Hud { HUDComponent {} }
)";

class InventoryTest : public ItemRulesTest {
protected:
    void SetUp() override
    {
        ItemRulesTest::SetUp();
        registeredView(shared::playerView);
        registeredView(shared::physicsView);
        world.physics = &physics;
        world.entityFactory = factory.get();
        world.worldMap = &map;
        world.questStorage = &quests;
    }
    std::string extraTemplates() const override { return kInventoryTemplates; }

    // An empty world again, with a new factory.
    void restart()
    {
        kj::EntityDatabase::clear();
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->questStorage = &quests;
        world.entityFactory = factory.get();
        world.takenItem = {};
    }
    // The player, at the origin.
    int32_t addPlayer()
    {
        playerId = spawn("Wanderer");
        return playerId;
    }
    InventoryComponent& playerInventory() { return *get<InventoryComponent>(playerId); }
    // Opens the player's access of the kind on the entity.
    void access(int32_t entityId, InventoryAccess kind)
    {
        playerInventory().accessedEntity = entityId;
        playerInventory().accessKind = kind;
    }
    // Removes a live entity through the factory, as the world does.
    void removeLive(int32_t id)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        factory->removeEntity(transaction, id);
        transaction.commit();
    }
    // The template names of the items, in order, space separated.
    static std::string names(const kj::Array<kj::SharedPtr<PersistentEntityData>>& items)
    {
        std::string out;
        for (const kj::SharedPtr<PersistentEntityData>& item : items)
            out += std::string(out.empty() ? "" : " ") + item->templateName.cStr();
        return out;
    }
    // The live entities of the template.
    static std::vector<kj::Entity*> live(const char* templateName)
    {
        std::vector<kj::Entity*> found;
        for (const shared::TransformViewType::Cursor& row : registeredView(shared::transformView))
            if (row.entity->m_name == templateName)
                found.push_back(row.entity);
        return found;
    }

    WorldMap map;
    WorldBubble::Impl world;
    int32_t playerId = -1;
};

} // namespace kjtest
