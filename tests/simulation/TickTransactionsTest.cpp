/*
 * Checks what the tick itself removes: finished particle effects, the components of finished
 * treasure locators and the item component of a king that wakes. A test commits entities, answers
 * one of the tick's questions with a lambda in world.tickRules, runs a tick and then looks at the
 * database or a view. Two tests also look from inside a later rule, which shows that the removal
 * is committed during the tick and not at its end.
 */
#include "simulation/TickViews.h"
#include "simulation/WorldTick.h"

#include "TickTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TickTransactions = kjtest::TickTest;

TEST_F(TickTransactions, FinishedFreeStandingParticleEffectsAreRemoved)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> types;
        bool isFinished;
        bool isRemoved;
    };
    const Case cases[] = {
        {"finished", {ParticleComponent::s_typeId, TransformComponent::s_typeId}, true, true},
        {"still running", {ParticleComponent::s_typeId, TransformComponent::s_typeId}, false, false},
        // Left to the despawn of particle effects.
        {"finished with a light",
         {ParticleComponent::s_typeId, TransformComponent::s_typeId, PointLightComponent::s_typeId}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::EntityDatabase::clear();
        kj::Entity* effect = commitEntity(c.types);
        const int32_t id = effect->m_id;
        kj::Entity* other = commitEntity({TransformComponent::s_typeId});
        const int32_t otherId = other->m_id;
        int32_t asked = 0;
        // Set anew for each case, since the lambda refers to locals of this pass of the loop.
        world.tickRules.isParticleEffectFinished = [&](const ParticleComponent& particle) {
            EXPECT_EQ(&particle, effect->getComponent<ParticleComponent>());
            ++asked;
            return c.isFinished;
        };
        bool isGoneForNextRule = false;
        world.tickRules[TickRule::Darting] = [&](TickContext&) {
            isGoneForNextRule = kj::EntityDatabase::findEntity(id) == nullptr;
        };
        tick();
        EXPECT_EQ(kj::EntityDatabase::findEntity(id) == nullptr, c.isRemoved);
        EXPECT_EQ(isGoneForNextRule, c.isRemoved);
        // An effect with a light is not even asked about: two types give one question, three give
        // none.
        EXPECT_EQ(asked, c.types.size() == 2 ? 1 : 0);
        EXPECT_NE(kj::EntityDatabase::findEntity(otherId), nullptr);
    }
}

TEST_F(TickTransactions, NoParticleEffectIsRemovedWithoutTheQuestion)
{
    kj::Entity* effect = commitEntity({ParticleComponent::s_typeId});
    const int32_t id = effect->m_id;
    // No answer to the question was set, and the tick has to take that as not finished.
    tick();
    EXPECT_NE(kj::EntityDatabase::findEntity(id), nullptr);
}

TEST_F(TickTransactions, AFinishedLocatorLosesItsComponentAndKeepsItsRow)
{
    kj::Entity* plain = commitEntity({TransformComponent::s_typeId});
    kj::Entity* done = commitEntity({TransformComponent::s_typeId, TreasureLocatorComponent::s_typeId});
    kj::Entity* searching = commitEntity({TransformComponent::s_typeId, TreasureLocatorComponent::s_typeId});
    const int32_t row = tick::treasureLocatorView().findRow(done->m_id);
    std::vector<int32_t> asked;
    // No transaction may be open yet while the locators are being asked; the removal comes after
    // the answer.
    world.tickRules.hasLocatorFinished = [&](TickContext& context, const tick::TreasureLocatorViewCursor& cursor) {
        EXPECT_EQ(context.transaction, nullptr);
        asked.push_back(cursor.entity->m_id);
        return cursor.entity == done;
    };
    tick();
    // The plain entity is in the view too, which requires just a transform, but without a locator
    // it is passed over.
    EXPECT_EQ(asked, (std::vector<int32_t>{done->m_id, searching->m_id}));
    EXPECT_EQ(done->getComponent<TreasureLocatorComponent>(), nullptr);
    EXPECT_NE(searching->getComponent<TreasureLocatorComponent>(), nullptr);
    // The locator is an optional member, so losing it empties the pointer in the row and leaves
    // the row where it was.
    EXPECT_EQ(tick::treasureLocatorView().findRow(done->m_id), row);
    EXPECT_EQ(tick::treasureLocatorView()[row].treasureLocator, nullptr);
    EXPECT_GE(tick::treasureLocatorView().findRow(plain->m_id), 0);

    asked.clear();
    // The row of the finished locator is still listed, so this tick has to skip its null member.
    tick();
    EXPECT_EQ(asked, (std::vector<int32_t>{searching->m_id}));
}

TEST_F(TickTransactions, AKingThatWakesIsNoLongerAnItem)
{
    kj::Entity* waking = commitEntity({TransformComponent::s_typeId, EldestKingComponent::s_typeId, ItemComponent::s_typeId});
    kj::Entity* sleeping = commitEntity({TransformComponent::s_typeId, EldestKingComponent::s_typeId, ItemComponent::s_typeId});
    world.tickRules.doesKingWake = [&](TickContext&, const tick::EldestKingViewCursor& cursor) {
        return cursor.entity == waking;
    };
    bool criticalHitsRan = false;
    bool sleepSawNoItem = false;
    world.tickRules[TickRule::CriticalHits] = [&](TickContext&) { criticalHitsRan = true; };
    world.tickRules[TickRule::Sleep] = [&](TickContext&) {
        const tick::EldestKingViewCursor* row = tick::eldestKingView().find(waking->m_id);
        // A missing row leaves the flag false, so the king must still be listed and have lost just
        // its item.
        sleepSawNoItem = row && !row->item;
    };
    tick();
    EXPECT_TRUE(criticalHitsRan);
    EXPECT_TRUE(sleepSawNoItem);
    EXPECT_EQ(waking->getComponent<ItemComponent>(), nullptr);
    EXPECT_NE(sleeping->getComponent<ItemComponent>(), nullptr);
}

} // namespace
