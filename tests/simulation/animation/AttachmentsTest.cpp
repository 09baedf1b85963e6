// Attachments: chains placed parents first in one run, bones of a posed parent, static parents,
// a parent cycle that ends, and the removal of orphaned chains.
#include "simulation/animation/Attachments.h"

#include "data/AssetData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

void expectNear(const V3& a, const V3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class Attachments : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::attachmentView),
                                     static_cast<kj::EntityView*>(&shared::transformView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kjtest::LiveWorldTest::SetUp();
    }
    // An entity of the next id attached to parent at offset, with a transform and the extras.
    kj::Entity* attach(int32_t parent, const V3& offset, std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types = {AttachmentComponent::s_typeId, TransformComponent::s_typeId};
        types.insert(types.end(), extra);
        kj::Entity* entity = commitEntity(types);
        AttachmentComponent& attachment = component<AttachmentComponent>(entity);
        attachment.parentEntityId = parent;
        attachment.positionOffset = offset;
        return entity;
    }
    V3 position(kj::Entity* entity) { return component<TransformComponent>(entity).position; }
};

// C on B on A, listed C, B, A: one run places each from its parent's pose of that run.
TEST_F(Attachments, AChainListedChildFirstIsPlacedParentsFirst)
{
    nextId = 1;
    kj::Entity* c = attach(2, {0, 1, 0});
    kj::Entity* b = attach(3, {1, 0, 0});
    kj::Entity* a = attach(4, {0, 0, 1});
    kj::Entity* root = commitEntity({TransformComponent::s_typeId});
    component<TransformComponent>(root).position = {10, 0, 0};
    component<TransformComponent>(root).scale = 2.0f;
    updateAttachments();
    expectNear(position(a), {10, 0, 2}); // the offset scaled by the parent's scale
    expectNear(position(b), {11, 0, 2});
    expectNear(position(c), {11, 1, 2});
    EXPECT_EQ(component<TransformComponent>(c).previousPosition, V3());

    // An attachment whose position another rule set keeps it and still follows the turn.
    component<AttachmentComponent>(c).isPositionAttached = false;
    component<TransformComponent>(c).position = {5, 5, 5};
    updateAttachments();
    expectNear(position(c), {5, 5, 5});
    EXPECT_TRUE(component<AttachmentComponent>(c).isPositionAttached);
}

// A child on the hand bone of a posed parent rides the bone's pose, turned into the items'
// frame; its own child follows it in the same run. A bone the skeleton lacks is dropped.
TEST_F(Attachments, ABoneOfAPosedParentCarriesItsChildAndTheChildsChild)
{
    kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>);
    cell->resource = kj::Handle<AssetData>::createNew();
    cell->resource->staticSkeleton = kj::SharedPtr<StaticSkeleton>(new StaticSkeleton);
    cell->resource->staticSkeleton->boneNames.append(kj::String("Root"));
    cell->resource->staticSkeleton->boneNames.append(kj::String("Hand"));
    nextId = 1;
    kj::Entity* holder = commitEntity({TransformComponent::s_typeId, InstanceComponent::s_typeId});
    InstanceComponent& instance = component<InstanceComponent>(holder);
    instance.asset = kj::Handle<AssetData>("figure", cell);
    instance.dynamicSkeleton.modelPoses.resize(2);
    instance.dynamicSkeleton.modelPoses[1].translation = {3, 4, 5};
    kj::Entity* sword = attach(holder->m_id, {0, 0, 0});
    component<AttachmentComponent>(sword).boneName = "Hand";
    kj::Entity* gem = attach(sword->m_id, {1, 0, 0});
    kj::Entity* lost = attach(holder->m_id, {0, 0, 0});
    component<AttachmentComponent>(lost).boneName = "Tail";

    updateAttachments();
    EXPECT_EQ(component<AttachmentComponent>(sword).boneName, "Hand") << "not posed yet: the transform serves";
    expectNear(position(sword), {0, 0, 0});

    instance.isPoseUpdated = true;
    updateAttachments();
    EXPECT_EQ(component<AttachmentComponent>(sword).boneIndex, 1);
    expectNear(position(sword), {3, 4, 5});
    kj::Quaternion aboutZ, aboutX;
    kj::Quaternion::fromAxisAngle(aboutZ, V3(0, 0, 1), float(M_PI) * 0.5f);
    kj::Quaternion::fromAxisAngle(aboutX, V3(1, 0, 0), float(M_PI) * 0.5f);
    const kj::Quaternion correction = (aboutZ * aboutX).normalized();
    const kj::Quaternion turned = component<TransformComponent>(sword).orientation;
    EXPECT_NEAR(std::fabs(kj::dot(turned, correction)), 1.0f, 1e-5f);
    expectNear(position(gem), V3(3, 4, 5) + kj::rotate(correction, V3(1, 0, 0)));
    EXPECT_TRUE(component<AttachmentComponent>(lost).boneName.isEmpty());
}

// The first run gives an attachment of a static parent a static instance of its own and places
// it; later runs leave it where it is.
TEST_F(Attachments, AStaticParentsAttachmentIsPlacedOnceAndBecomesStatic)
{
    nextId = 1;
    kj::Entity* wall = commitEntity({TransformComponent::s_typeId, StaticInstanceComponent::s_typeId});
    component<StaticInstanceComponent>(wall).isDynamic = false;
    kj::Entity* torch = attach(wall->m_id, {0, 0, 1});
    component<TransformComponent>(wall).position = {1, 1, 1};
    updateAttachments();
    expectNear(position(torch), {1, 1, 2});
    const StaticInstanceComponent* statics = torch->getComponent<StaticInstanceComponent>();
    ASSERT_NE(statics, nullptr);
    EXPECT_TRUE(statics->isDynamic);
    EXPECT_EQ(statics->cacheIndex, -1);
    component<TransformComponent>(wall).position = {9, 9, 9};
    updateAttachments();
    expectNear(position(torch), {1, 1, 2});
}

class OrphanedAttachmentChains : public Attachments {
protected:
    void SetUp() override
    {
        Attachments::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText("Thing { TransformComponent {} }\n");
        factory.reset(new EntityFactory(library.get(), &config, &params, {100.0f, 64.0f}));
        nextId = 0;
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        factory.reset();
        Attachments::TearDown();
    }
    // A description for the entity of that id, as the factory keeps one for every entity it made.
    void describe(int32_t id)
    {
        while (factory->spawnInfos.count() <= id)
            factory->spawnInfos.append(kj::SharedPtr<SpawnEntityInfo>());
        kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
        info->templateName = "Thing";
        info->entityId = id;
        factory->spawnInfos[id] = info;
    }
    void removeOrphans()
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        removeOrphanedAttachments(transaction, *factory);
        transaction.commit();
    }
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

// A chain of attachments that go with their parent goes in one run; one that stays survives
// its parent, and so do its own children.
TEST_F(OrphanedAttachmentChains, AChainGoesWithItsParentExceptWhatStays)
{
    // 0 the parent; 1 on 0 and 2 on 1 go with it; 3 on 0 stays, 4 on 3 goes only with 3.
    commitEntity({TransformComponent::s_typeId});
    attach(0, {});
    attach(1, {});
    kj::Entity* keeper = attach(0, {});
    component<AttachmentComponent>(keeper).removeIfNoParent = false;
    attach(3, {});
    for (int32_t id = 0; id < 5; ++id)
        describe(id);
    removeOrphans();
    for (int32_t id = 0; id < 5; ++id)
        EXPECT_TRUE(exists(id)) << id;

    factory->removeEntity(kj::EntityDatabase::getTransaction(), 0);
    kj::EntityDatabase::getTransaction().commit();
    removeOrphans();
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(2));
    EXPECT_TRUE(exists(3));
    EXPECT_TRUE(exists(4));
}

// Two attachments that name each other as parent end the run (no pass waits forever): they are
// left unplaced, then removed as orphans with a line each in the log.
TEST_F(OrphanedAttachmentChains, AParentCycleEndsTheRunAndGoesAsOrphans)
{
    kj::Entity* a = attach(1, {1, 0, 0});
    kj::Entity* b = attach(0, {1, 0, 0});
    const int32_t other = attach(5, {})->m_id;
    describe(0);
    describe(1);
    describe(2);
    updateAttachments();
    expectNear(position(a), {0, 0, 0});
    expectNear(position(b), {0, 0, 0});
    kjtest::StderrCapture log;
    removeOrphans();
    const std::string text = log.take();
    EXPECT_NE(text.find("Attachment 0 is in a cycle of parents"), std::string::npos) << text;
    EXPECT_NE(text.find("Attachment 1 is in a cycle of parents"), std::string::npos) << text;
    EXPECT_FALSE(exists(0));
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(other)) << "its parent 5 never existed";
}

} // namespace
