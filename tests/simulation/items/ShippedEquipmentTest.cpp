// The shipped huntress, whose template lists the ash spear among her default items, holds it in
// her right hand: the first equipment pass equips it on her "Weapon_R" bone, and the spear then
// rides that bone wherever her pose takes it.
#include "simulation/items/EquipmentOps.h"

#include "data/AssetData.h"
#include "data/Skeleton.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsContext.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/PersistentDataView.h"
#include "simulation/animation/Attachments.h"
#include "world/WorldParams.h"

#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

float distance(const V3& a, const V3& b)
{
    const V3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(ShippedEquipment, TheHuntressHoldsHerDefaultSpearInHerRightHand)
{
    // The packed archive has to exist before mountDataArchive opens it and the template library is
    // read from it.
    kjtest::GameDir dir;
    dir.packGameData();
    kj::AutoPtr<kj::EntityTemplateLibrary> library = loadEntityTemplates(*mountDataArchive(), nullptr);
    // The entity database is shared by the whole process, so the test starts from an empty one
    // whatever ran before it.
    kj::EntityDatabase::clear();
    // The views are registered before the first entity is committed, as the passes below find the
    // huntress, her inventory and the spear through them.
    for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
             &persistentDataView, &shared::transformView, &shared::itemView, &shared::inventoryView,
             &shared::attachmentView, &shared::instanceView})
        registeredView(*view);
    GameConfig config;
    WorldParams params;
    QuestStorage quests;
    // The factory is handed the addresses of the library, config and params, and of quests on the
    // next line. All four are declared before it and so outlive it.
    EntityFactory factory(library.get(), &config, &params, {4096.0f, 4096.0f});
    factory.questStorage = &quests;
    kj::PhysicsContext physics;

    SpawnEntityInfo info;
    info.templateName = "Huntress";
    info.position = {10.0f, 20.0f, 0.0f};
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* huntress = factory.spawn(transaction, info);
    ASSERT_NE(huntress, nullptr);
    // The id is kept because the checks look her up again after commits, and because the spear's
    // attachment names its parent by id.
    const int32_t id = huntress->m_id;
    // Her figure: animated (so no longer a static instance), a posed skeleton with a right hand.
    transaction.addComponent(huntress, kj::AutoPtr<kj::ComponentBase>(new InstanceComponent()));
    transaction.addComponent(huntress, kj::AutoPtr<kj::ComponentBase>(new AnimationComponent()));
    if (huntress->hasComponent<StaticInstanceComponent>())
        transaction.removeComponent(huntress, StaticInstanceComponent::s_typeId);
    // One commit covers the spawn and the changes to her components, so the equipment pass sees
    // her complete.
    transaction.commit();
    kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>);
    cell->resource = kj::Handle<AssetData>::createNew();
    cell->resource->staticSkeleton = kj::SharedPtr<StaticSkeleton>(new StaticSkeleton);
    // A bone is found by its place in this list: "Weapon_R" is index 1, so modelPoses[1] below is
    // the hand. The two lists have to keep the same length and order.
    cell->resource->staticSkeleton->boneNames.append(kj::String("Hips"));
    cell->resource->staticSkeleton->boneNames.append(kj::String("Weapon_R"));
    InstanceComponent& figure = *kj::EntityDatabase::findEntity(id)->getComponent<InstanceComponent>();
    figure.asset = kj::Handle<AssetData>("HuntressFigure", cell);
    figure.dynamicSkeleton.modelPoses.resize(2);
    // Poses are in world space here: the hand is 0.3 to the side of her position (10, 20, 0) and
    // 1.2 above it. The spear's world position is later compared with this value directly.
    figure.dynamicSkeleton.modelPoses[1].translation = {10.3f, 20.0f, 1.2f};
    figure.isPoseUpdated = true;

    // The test commits nothing after this call, so the spear has to be in the database by the time
    // it returns.
    updateEquipmentTransactions(factory, physics, quests);

    const InventoryComponent& inventory = *kj::EntityDatabase::findEntity(id)->getComponent<InventoryComponent>();
    ASSERT_EQ(inventory.itemSlots.count(), 1);
    const ItemSlot& hand = inventory.itemSlots[0];
    EXPECT_EQ(hand.name, "Weapon_R");
    EXPECT_EQ(hand.attachBoneName, "Weapon_R");
    ASSERT_TRUE(hand.item);
    EXPECT_EQ(hand.item->templateName, "AshSpear");
    // The slot refers to the spear in two ways: item describes it and entityId names the spawned
    // entity, so both are checked.
    kj::Entity* spear = kj::EntityDatabase::findEntity(hand.entityId);
    ASSERT_NE(spear, nullptr);
    EXPECT_EQ(spear->m_name, "AshSpear");
    const AttachmentComponent& attachment = *spear->getComponent<AttachmentComponent>();
    EXPECT_EQ(attachment.parentEntityId, id);
    EXPECT_EQ(attachment.boneName, "Weapon_R");

    // The spear keeps its equip offset from the hand, wherever the hand goes.
    const TransformComponent& transform = *spear->getComponent<TransformComponent>();
    // Only the length of the equip offset is compared, sqrt(0.0004 + 0.01) or about 0.102, so the
    // check does not depend on how the hand or the spear is turned.
    const float offset = std::sqrt(0.02f * 0.02f + 0.1f * 0.1f);
    updateAttachments();
    EXPECT_NEAR(distance(transform.position, figure.dynamicSkeleton.modelPoses[1].translation), offset, 1e-4f);
    const V3 before = transform.position;
    // The hand goes from (10.3, 20, 1.2) to (11.3, 18, 1.7) without turning, so the spear has to
    // shift by exactly the same amounts. The pose is changed in place, and updateAttachments has
    // to read it afresh.
    figure.dynamicSkeleton.modelPoses[1].translation = figure.dynamicSkeleton.modelPoses[1].translation + V3(1, -2, 0.5f);
    updateAttachments();
    EXPECT_NEAR(transform.position.x - before.x, 1.0f, 1e-4f);
    EXPECT_NEAR(transform.position.y - before.y, -2.0f, 1e-4f);
    EXPECT_NEAR(transform.position.z - before.z, 0.5f, 1e-4f);
    kj::EntityDatabase::clear();
}

} // namespace
