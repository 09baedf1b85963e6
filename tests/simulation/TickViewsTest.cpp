/*
 * Checks which entities the views of the tick list, and what their rows hold while entities and
 * components come and go. Entities are committed through the fixture, then looked up by id:
 * findRow gives an index or -1, find gives a row or null. Required components decide whether an
 * entity is listed, optional ones only fill or empty a pointer in its row, and the simple particle
 * view also excludes components. Rows are packed, so removing an entity can change the index of
 * another.
 */
#include "simulation/TickViews.h"

#include "TickTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using TickViews = kjtest::TickTest;

// A view reached without its cursor type: whether an entity id is listed, and its optional
// members when it is.
struct ViewProbe {
    const char* name;
    std::function<kj::EntityView&()> view;
    std::function<int32_t(int32_t)> findRow;
    // The component types an entity must have to be listed, used both to build a full entity and
    // to leave out one type at a time.
    std::vector<uint32_t> required;
};

// Both lambdas keep the getter and call it on use, so views with different cursor types fit into
// one array.
template <class View>
ViewProbe probe(const char* name, View& (*get)(), std::vector<uint32_t> required)
{
    return {name, [get]() -> kj::EntityView& { return get(); }, [get](int32_t id) { return get().findRow(id); },
            std::move(required)};
}

TEST_F(TickViews, EachViewListsExactlyTheEntitiesWithItsRequiredComponents)
{
    const ViewProbe views[] = {
        probe("far text", tick::farTextView, {DialogueComponent::s_typeId, LabelComponent::s_typeId}),
        probe("transition", tick::transitionView, {ScreenTransitionComponent::s_typeId}),
        probe("simple particle", tick::removeSimpleParticleView, {ParticleComponent::s_typeId}),
        probe("darting", tick::dartingView,
              {DartingComponent::s_typeId, TransformComponent::s_typeId, FactionComponent::s_typeId,
               PhysicsComponent::s_typeId, SightComponent::s_typeId}),
        probe("treasure locator", tick::treasureLocatorView, {TransformComponent::s_typeId}),
        probe("growth", tick::growthView, {GrowthComponent::s_typeId, TransformComponent::s_typeId}),
        probe("defended", tick::defendedView,
              {DefensePointComponent::s_typeId, TransformComponent::s_typeId, SightComponent::s_typeId,
               FactionComponent::s_typeId}),
        probe("swarm target", tick::swarmTargetView, {TransformComponent::s_typeId, SwarmTargetComponent::s_typeId}),
        probe("swarm", tick::swarmView, {SwarmComponent::s_typeId, TransformComponent::s_typeId}),
        probe("critical hit", tick::criticalHitView, {CharacterMotionComponent::s_typeId}),
        probe("eldest king", tick::eldestKingView, {TransformComponent::s_typeId, EldestKingComponent::s_typeId}),
        probe("sleep", tick::sleepView, {SleepComponent::s_typeId}),
        probe("action", tick::actionView, {ActionComponent::s_typeId}),
    };
    for (const ViewProbe& view : views) {
        SCOPED_TRACE(view.name);
        // The fixture registers just hudView and playerView, so these views must have an index by
        // the time they are first reached. Without one, no commit could bring them entities.
        ASSERT_GE(view.view().registrationIndex(), 0);
        kj::Entity* all = commitEntity(view.required);
        EXPECT_GE(view.findRow(all->m_id), 0);
        // Leaves out one required type at a time, so the darting view with its five types gets
        // five partial entities. For a view with a single type, such as sleep, the partial entity
        // has no components at all.
        for (std::size_t missing = 0; missing < view.required.size(); ++missing) {
            std::vector<uint32_t> others = view.required;
            others.erase(others.begin() + std::ptrdiff_t(missing));
            kj::Entity* partial = commitEntity(others);
            EXPECT_EQ(view.findRow(partial->m_id), -1) << "without type " << view.required[missing];
        }
    }
}

TEST_F(TickViews, OptionalMembersAreNullUntilTheEntityHasThem)
{
    kj::Entity* king = commitEntity({TransformComponent::s_typeId, EldestKingComponent::s_typeId});
    const tick::EldestKingViewType::Cursor* row = tick::eldestKingView().find(king->m_id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->transform, king->getComponent<TransformComponent>());
    EXPECT_EQ(row->eldestKing, king->getComponent<EldestKingComponent>());
    EXPECT_EQ(row->physics, nullptr);
    EXPECT_EQ(row->dialogue, nullptr);
    EXPECT_EQ(row->item, nullptr);
    EXPECT_EQ(row->entity, king);

    addComponent(king, ItemComponent::s_typeId);
    // The row is looked up again after the commit instead of trusting the earlier pointer into the
    // view.
    row = tick::eldestKingView().find(king->m_id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->item, king->getComponent<ItemComponent>());
    // The comparison above would also hold with null on both sides, so the pointer is checked by
    // itself.
    EXPECT_NE(row->item, nullptr);
    EXPECT_EQ(row->physics, nullptr);
}

TEST_F(TickViews, SimpleParticleViewExcludesEveryOtherComponent)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> types;
        bool isListed;
    };
    const Case cases[] = {
        {"particle alone", {ParticleComponent::s_typeId}, true},
        {"with a transform", {ParticleComponent::s_typeId, TransformComponent::s_typeId}, true},
        {"with all three allowed",
         {ParticleComponent::s_typeId, TransformComponent::s_typeId, HideComponent::s_typeId,
          StaticInstanceComponent::s_typeId},
         true},
        {"with a point light", {ParticleComponent::s_typeId, TransformComponent::s_typeId, PointLightComponent::s_typeId},
         false},
        {"with an attachment", {ParticleComponent::s_typeId, AttachmentComponent::s_typeId}, false},
        {"transform only", {TransformComponent::s_typeId}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entities of earlier cases stay in the database; each case asks about its own id, so they
        // do not disturb it.
        kj::Entity* entity = commitEntity(c.types);
        EXPECT_EQ(tick::removeSimpleParticleView().findRow(entity->m_id) >= 0, c.isListed);
    }
    // The highest type ids are excluded too: the mask covers all 128 bits.
    const kj::EntityFilter& filter = tick::removeSimpleParticleView().m_filter;
    // Bit 127 is the last of the mask. The bits of the types the view names have to stay clear, or
    // an effect would be excluded by its own particle component.
    EXPECT_TRUE(filter.m_excluded.test(127));
    EXPECT_FALSE(filter.m_excluded.test(int(ParticleComponent::s_typeId)));
    EXPECT_FALSE(filter.m_excluded.test(int(StaticInstanceComponent::s_typeId)));

    kj::Entity* effect = commitEntity({ParticleComponent::s_typeId, TransformComponent::s_typeId});
    // The exclusion is applied on later changes as well: the light takes a listed effect out of
    // the view, and taking the light away lists it again with its members filled.
    addComponent(effect, PointLightComponent::s_typeId);
    EXPECT_EQ(tick::removeSimpleParticleView().find(effect->m_id), nullptr);
    removeComponent(effect, PointLightComponent::s_typeId);
    const tick::RemoveSimpleParticleViewType::Cursor* row = tick::removeSimpleParticleView().find(effect->m_id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->transform, effect->getComponent<TransformComponent>());
    EXPECT_EQ(row->hide, nullptr);
}

TEST_F(TickViews, ALocatorComesAndGoesWithoutMovingItsRow)
{
    kj::Entity* first = commitEntity({TransformComponent::s_typeId});
    kj::Entity* second = commitEntity({TransformComponent::s_typeId});
    tick::TreasureLocatorViewType& view = tick::treasureLocatorView();
    const int32_t row = view.findRow(second->m_id);
    ASSERT_GE(row, 0);
    // Without a locator the entity is listed all the same, with a null member. Code that walks
    // this view must test the pointer before using it.
    EXPECT_EQ(view[row].treasureLocator, nullptr);

    // Neither this commit nor the removal below changes whether the entity is listed, so the row
    // index read earlier stays good through both.
    addComponent(second, TreasureLocatorComponent::s_typeId);
    EXPECT_EQ(view.findRow(second->m_id), row);
    EXPECT_EQ(view[row].treasureLocator, second->getComponent<TreasureLocatorComponent>());
    EXPECT_NE(view[row].treasureLocator, nullptr);

    removeComponent(second, TreasureLocatorComponent::s_typeId);
    EXPECT_EQ(view.findRow(second->m_id), row);
    EXPECT_EQ(view[row].treasureLocator, nullptr);
    EXPECT_GE(view.findRow(first->m_id), 0);
}

TEST_F(TickViews, RemovalMovesTheLastRowIntoTheHole)
{
    kj::Entity* a = commitEntity({SleepComponent::s_typeId});
    kj::Entity* b = commitEntity({SleepComponent::s_typeId});
    kj::Entity* c = commitEntity({SleepComponent::s_typeId});
    tick::SleepViewType& view = tick::sleepView();
    // The counts are asserted before rows are indexed, so a wrong count ends the test instead of
    // reading past the rows.
    ASSERT_EQ(view.count(), 3);
    ASSERT_EQ(view[0].entity, a);
    const int32_t cId = c->m_id;
    // Rows start as a, b, c. Removing a puts c, the last, into row 0 and leaves b in row 1, so row
    // order is not the order of creation and a stored index can go stale.
    removeEntity(a);
    ASSERT_EQ(view.count(), 2);
    EXPECT_EQ(view[0].entity, c);
    EXPECT_EQ(view[1].entity, b);
    EXPECT_EQ(view.findRow(cId), 0);
    // The component pointers travel with the row, not just the entity.
    EXPECT_EQ(view[0].sleep, c->getComponent<SleepComponent>());
}

TEST_F(TickViews, ClearingTheDatabaseEmptiesTheViewsAndLaterEntitiesJoinAgain)
{
    commitEntity({ActionComponent::s_typeId});
    ASSERT_EQ(tick::actionView().count(), 1);
    kj::EntityDatabase::clear();
    EXPECT_EQ(tick::actionView().count(), 0);
    kj::Entity* later = commitEntity({ActionComponent::s_typeId});
    // Row 0 shows that clearing left no old row behind and that the view still takes part in later
    // commits.
    EXPECT_EQ(tick::actionView().findRow(later->m_id), 0);
}

TEST_F(TickViews, RulesFindTheEntitiesCommittedBeforeTheTick)
{
    kj::Entity* growth = commitEntity({GrowthComponent::s_typeId, TransformComponent::s_typeId});
    kj::Entity* swarm = commitEntity({SwarmComponent::s_typeId, TransformComponent::s_typeId});
    // The start value -1 is also what findRow gives for an unlisted entity, so the test fails both
    // when a rule never runs and when it finds nothing.
    int32_t growthRow = -1;
    int32_t swarmRow = -1;
    world.tickRules[TickRule::Growth] = [&](TickContext&) { growthRow = tick::growthView().findRow(growth->m_id); };
    world.tickRules[TickRule::SwarmTargets] = [&](TickContext&) { swarmRow = tick::swarmView().findRow(swarm->m_id); };
    tick();
    // Each of the two views lists one entity here, hence row 0 in both.
    EXPECT_EQ(growthRow, 0);
    EXPECT_EQ(swarmRow, 0);
}

} // namespace
