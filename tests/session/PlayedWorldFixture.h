#pragma once
// A world over the game's own content that a test plays as the player: the player's keys bound,
// the configuration installed for the process as the game installs it at start-up (it takes a
// copy), and the models the build makes, so that the player gets the figure's box as in the game.
#include "data/AssetData.h"
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Geometry.h"
#include "engine/render/Camera.h"
#include "game/GameConfig.h"
#include "game/GameShell.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/Equipping.h"

#include "support/GameModelsSupport.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace kjtest {

class PlayedWorldTest : public InstalledWorldTest {
protected:
    // The keys bound and the models registered (meshes, when given, receives their meshes).
    void installPlayerControls(std::initializer_list<std::pair<InputConfigAction, kj::KeyCode>> keys,
                               ModelPoses poses = ModelPoses::Unposed, std::map<std::string, Mesh>* meshes = nullptr)
    {
        for (const auto& [action, code] : keys) {
            InputConfigEntry entry;
            entry.action = action;
            entry.keyboard = code;
            config.inputConfig.append(entry);
        }
        installGameConfig(new GameConfig(config));
        registerGameModels(poses, meshes);
    }
    void TearDown() override
    {
        installGameConfig(nullptr);
        InstalledWorldTest::TearDown();
        kj::clearResources<AssetData>();
    }
    static const shared::PlayerViewCursor& player() { return registeredView(shared::playerView)[0]; }
    // The key held down for the next update: pressed the first time (held false), then repeated
    // as a held key; held is set.
    void holdKey(kj::KeyCode code, bool& held)
    {
        kj::InputEvent event;
        event.type = kj::kInputKey;
        event.keyPhase = kj::kKeyPressed;
        event.keyCode = code;
        world->handleInput(event, held ? &event : nullptr);
        held = true;
    }
    // A new item of templateName in the player's bag, asked for in his right hand as the
    // inventory screen asks; frame (the test's own frame) runs until it is there, at most ten
    // times. The id of the item in the hand, -1 when it never came; taken, when given, holds the
    // item's data.
    template <class Frame>
    int32_t takeInRightHand(const char* templateName, Frame&& frame,
                            kj::SharedPtr<PersistentEntityData>* taken = nullptr)
    {
        kj::SharedPtr<PersistentEntityData> item =
            impl().entityFactory->createPersistentEntityDataFromTemplate(templateName);
        if (taken)
            *taken = item;
        if (!item)
            return -1;
        InventoryComponent& inventory = *player().inventory;
        inventory.items.append(item);
        EquipOp& equip = inventory.pendingOps.emplace();
        equip.slotName = "Weapon_R";
        equip.item = item;
        for (int i = 0; i < 10; ++i) {
            frame();
            for (const ItemSlot& slot : player().inventory->itemSlots)
                if (slot.item && slot.item->templateName == templateName)
                    return slot.entityId;
        }
        return -1;
    }
    // A new item of templateName equipped on the player at once, as equipping does; false when
    // it has no equip op or does not go on.
    bool equipAtOnce(const char* templateName)
    {
        WorldBubble::Impl& bubble = impl().bubble->impl();
        EquipOp op;
        const kj::SharedPtr<PersistentEntityData> item =
            bubble.entityFactory->createPersistentEntityDataFromTemplate(kj::String(templateName));
        return bubble.entityFactory->getEquipOpForTemplate(item, op) &&
               GameSystems::equipItem(op, player().entity->m_id, *bubble.entityFactory, *bubble.physics, -1) != nullptr;
    }
    // The lane wolf of the installed continent, with its mind; null when the world has none.
    static const shared::AIViewCursor* laneWolf()
    {
        for (const shared::AIViewCursor& row : registeredView(shared::aiView))
            if (row.entity->m_name == "OakfordLaneWolf")
                return &row;
        return nullptr;
    }
    // The lane wolf with its mind taken away, so that it stands where it is put and the blows
    // are the player's alone; null when the world has none.
    static kj::Entity* stillLaneWolf()
    {
        const shared::AIViewCursor* row = laneWolf();
        if (!row)
            return nullptr;
        kj::Entity* wolf = row->entity;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.removeComponent(wolf, AIControlComponent::s_typeId);
        transaction.commit();
        return wolf;
    }
    // One frame of the world with every instance marked as in view, as the renderer marks what
    // it draws, so that the clips run and what is held follows its bone. Nothing is drawn.
    void frameAllInView(float dt)
    {
        for (const shared::InstanceViewCursor& row : registeredView(shared::instanceView))
            row.instance->isCulled = false;
        world->update(dt);
    }
    // Whether the point projects into the window of the camera the world is drawn from.
    bool isInView(const kj::Vector3<float>& point)
    {
        const PerspectiveCamera& camera = *impl().frameCamera();
        const CameraClientSize& size = cameraClientSize();
        float x = 0.0f, y = 0.0f, depth = 0.0f;
        return kj::projectToScreen(point.x, point.y, point.z, camera.view, camera.projection,
                                   kj::Rect2i(0, 0, size.width, size.height), x, y, depth) &&
               x >= 0.0f && x <= float(size.width) && y >= 0.0f && y <= float(size.height) && depth >= 0.0f &&
               depth <= 1.0f;
    }
    // The key held by holdKey let go.
    void releaseKey(kj::KeyCode code, bool& held)
    {
        kj::InputEvent event;
        event.type = kj::kInputKey;
        event.keyPhase = kj::kKeyReleased;
        event.keyCode = code;
        world->handleInput(event, nullptr);
        held = false;
    }
};

} // namespace kjtest
