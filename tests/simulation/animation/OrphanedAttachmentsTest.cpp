// Attachments whose parent is gone, with entities the factory spawned: a whole chain goes in one
// run, an attachment that is to stay stays.
#include "simulation/animation/Attachments.h"

#include "data/components/AttachmentComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>


namespace {

// Runs removeOrphanedAttachments on entities spawned by a real EntityFactory and checks which of
// them survive. A test spawns its entities, links them by id through attach, calls run once and
// then asks the database what still exists. Each helper commits its own transaction, so the next
// step finds the result in the database.
class OrphanedAttachments : public testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText("Bead { TransformComponent {} }\n");
        // The archive with the inventory config is written and the template library loaded before
        // the factory is built.
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    int32_t spawn()
    {
        SpawnEntityInfo info;
        info.templateName = "Bead";
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        // The expectation records a failure without ending the test, so the return below still has
        // to handle null and gives -1.
        EXPECT_NE(entity, nullptr);
        return entity ? entity->m_id : -1;
    }
    // The child must already be committed, as it is looked up by id; the parent is only stored as
    // a number and may name no entity at all.
    void attach(int32_t id, int32_t parent, bool removeIfNoParent = true)
    {
        AttachmentComponent* attachment = new AttachmentComponent();
        attachment->parentEntityId = parent;
        attachment->removeIfNoParent = removeIfNoParent;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // The AutoPtr takes over the component allocated above.
        transaction.addComponent(kj::EntityDatabase::findEntity(id), kj::AutoPtr<kj::ComponentBase>(attachment));
        transaction.commit();
    }
    void run()
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        removeOrphanedAttachments(transaction, *factory);
        transaction.commit();
    }
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    // Declared last so that it is destroyed first, before the library, config and params whose
    // addresses it was given.
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(OrphanedAttachments, AChainWhoseRootLostItsParentGoesInOneRun)
{
    const int32_t root = spawn(), middle = spawn(), tip = spawn(), kept = spawn(), holder = spawn();
    // The view lists the tip first, its parents after it.
    attach(tip, middle);
    // Neither middle nor tip lacks a parent when the run starts. They go because root goes: 999 is
    // missing, so root is removed, then middle, then tip, all in the single run.
    attach(middle, root);
    attach(root, 999); // no such entity
    attach(kept, 998, false);
    // holder loses its parent during the run itself, while the parent of kept was missing from the
    // start; the cleared flag keeps both.
    attach(holder, root, false);
    run();
    EXPECT_FALSE(exists(root));
    EXPECT_FALSE(exists(middle));
    EXPECT_FALSE(exists(tip));
    EXPECT_TRUE(exists(kept)) << "not to be removed";
    EXPECT_TRUE(exists(holder)) << "not to be removed";
}

TEST_F(OrphanedAttachments, AnAttachmentWithItsParentStays)
{
    const int32_t parent = spawn(), child = spawn();
    // The flag is left at true here, so it is the existing parent alone that keeps the child.
    attach(child, parent);
    run();
    EXPECT_TRUE(exists(child));
    EXPECT_TRUE(exists(parent));
}

} // namespace
