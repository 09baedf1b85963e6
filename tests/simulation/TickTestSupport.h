/*
 * Runs a test against an entity database that is emptied before and after it. The helpers put each
 * change in a transaction and commit it before they return, so a test can look at the views
 * straight away. A test then fills in rules in world.tickRules and calls tick(), which runs the
 * world tick over the committed entities.
 */
#pragma once
// A fixture for tests of the world tick: an empty entity database, a bare bubble state and
// helpers that commit small entities.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "simulation/WorldBubbleImpl.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kjtest {

class TickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These views are globals that outlive a test, so one is registered only while its index
        // is still negative.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::hudView, &shared::playerView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // Commits an entity of the next id holding the component types.
    kj::Entity* commitEntity(std::initializer_list<uint32_t> typeIds)
    {
        // The explicit vector picks the other overload; passing the list on as it is would call
        // this one again without end.
        return commitEntity(std::vector<uint32_t>(typeIds));
    }
    kj::Entity* commitEntity(const std::vector<uint32_t>& typeIds)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // Ids keep rising within a test even when it clears the database, so an id of an earlier
        // entity cannot turn up again on a later one.
        kj::Entity* entity = transaction.createEntity(nextId++, nullptr);
        for (uint32_t typeId : typeIds)
            entity->addComponent(makeComponent(typeId));
        transaction.commit();
        return entity;
    }
    void addComponent(kj::Entity* entity, uint32_t typeId)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.addComponent(entity, makeComponent(typeId));
        transaction.commit();
    }
    void removeComponent(kj::Entity* entity, uint32_t typeId)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.removeComponent(entity, typeId);
        transaction.commit();
    }
    void removeEntity(kj::Entity* entity)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.removeEntity(entity->m_id);
        transaction.commit();
    }

    void tick(float dt = 0.1f) { world.updateTick(dt, 0.016f, false, 1.0f, camera); }

    int32_t nextId = 1;
    WorldBubble::Impl world;
    PerspectiveCamera camera;
};

} // namespace kjtest
