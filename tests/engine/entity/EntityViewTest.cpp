// Entity filters and the cursor-view mechanics: rows, the id map, growth, clear and release.
#include "support/EntityDatabaseSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kjtest;

// An entity passes when its mask has all the required bits and none of the excluded ones. A bit in
// both sets lets nothing through: with it the exclusion fails the entity, without it the
// requirement does.
TEST(EntityFilter, MatchesRequiredAndExcludedBitsInEveryWord)
{
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> required;
        std::initializer_list<uint32_t> excluded;
        std::initializer_list<uint32_t> mask;
        bool passes;
    };
    // Bits 63 and 65 surround the required 64 without containing it, so an index that is off by
    // one would pass an entity that must fail.
    const Case cases[] = {
        {"empty filter, empty entity", {}, {}, {}, true},
        {"empty filter, any entity", {}, {}, {0, 40, 127}, true},
        {"all required present", {0, 37}, {}, {0, 5, 37}, true},
        {"one required missing", {0, 37}, {}, {0, 5}, false},
        {"required in word 3", {127}, {}, {127}, true},
        {"required in word 2 missing", {64}, {}, {63, 65}, false},
        {"excluded absent", {0}, {36}, {0, 35}, true},
        {"excluded present", {0}, {36}, {0, 36}, false},
        {"excluded only, present in word 3", {}, {98}, {98}, false},
        {"excluded only, absent", {}, {98}, {0, 97}, true},
        {"required and excluded share a bit", {5}, {5}, {5}, false},
        {"shared bit, entity without it", {5}, {5}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterOf(c.required, c.excluded).matches(maskOf(c.mask)), c.passes) << c.what;
}

TEST(EntityFilter, BuildsMasksFromComponentClasses)
{
    kj::EntityFilter filter;
    // The classes stand for their type ids: transform is 0, physics 19 and static instance 36.
    // Both calls can be chained on the same filter.
    filter.require<TransformComponent, PhysicsComponent>().exclude<StaticInstanceComponent>();
    EXPECT_EQ(filter.m_required, maskOf({0, 19}));
    EXPECT_EQ(filter.m_excluded, maskOf({36}));
    EXPECT_TRUE(kj::EntityFilter().m_required.none());
    EXPECT_TRUE(kj::EntityFilter().m_excluded.none());
}

TEST(EntityView, RequiredComponentFindsItsSlotAtWordBoundaries)
{
    kj::Entity entity(1, "many");
    // The ids lie on both sides of the word borders at 32, 64 and 96, so a count over the wrong
    // words would return a neighbour. Type 32 has 0, 3 and 31 below it and sits in slot 3; type 96
    // has eight ids below it and sits in slot 8.
    for (uint32_t t : {0u, 3u, 31u, 32u, 33u, 63u, 64u, 95u, 96u, 98u})
        entity.addComponent(makeComponent(t));
    EXPECT_EQ(kj::requiredComponent<TransformComponent>(entity), entity.getComponent(0));
    EXPECT_EQ(kj::requiredComponent<InventoryIconComponent>(entity), entity.getComponent(31));
    EXPECT_EQ(kj::requiredComponent<HeadTrackingComponent>(entity), entity.getComponent(32));
    EXPECT_EQ(kj::requiredComponent<ExitPortalComponent>(entity), entity.getComponent(64));
    EXPECT_EQ(kj::requiredComponent<ParticleLocalForceComponent>(entity), entity.getComponent(96));
    EXPECT_EQ(kj::requiredComponent<ParticleComponent>(entity), entity.getComponent(98));
    // Health is not on this entity. The optional lookup answers null for an absent class, while
    // requiredComponent is called here only for classes the entity holds.
    EXPECT_EQ(kj::optionalComponent<HealthComponent>(entity), nullptr);
}

using ViewMechanics = DatabaseTest;
using PairView = TestView<IdsCursor<0, 37>>; // required transform, optional health

TEST_F(ViewMechanics, ConstructionReservesAndRegisters)
{
    // Room for 1024 cursors and 1024 id map entries is there before the first entity arrives.
    PairView& view = makeView<PairView>(0, filterOf({0}));
    EXPECT_EQ(view.cursors().capacity(), 1024);
    EXPECT_EQ(view.rows().capacity(), 1024);
    ASSERT_EQ(kj::EntityDatabase::views().count(), 1);
    EXPECT_EQ(kj::EntityDatabase::views()[0], &view);
}

TEST_F(ViewMechanics, AnEmptyFilterHoldsEveryEntityWithOptionalPointers)
{
    auto& all = makeView<TestView<IdsCursor<0, 98>>>(0, kj::EntityFilter());
    // An entity without components still passes the empty filter, so it gets a row in which both
    // pointers are null.
    create(1, {});
    create(2, {98});
    create(3, {0, 54});
    transaction().commit();
    all.expectConsistent("after commit");
    ASSERT_EQ(all.count(), 3);
    EXPECT_EQ(all.find(1)->components[0], nullptr);
    EXPECT_EQ(all.find(1)->components[1], nullptr);
    EXPECT_NE(all.find(2)->components[1], nullptr);
    EXPECT_NE(all.find(3)->components[0], nullptr);
}

TEST_F(ViewMechanics, AnOptionalComponentIsFilledInAndClearedInPlace)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    create(1, {0});
    kj::Entity* two = create(2, {0});
    create(3, {0});
    transaction().commit();
    // Rows follow the order of creation here, so entity 2 starts in row 1.
    ASSERT_EQ(view.findRow(2), 1);
    EXPECT_EQ(view.find(2)->components[1], nullptr);

    // Type 37 is not part of the filter, so the entity matches before and after the commit. Its
    // cursor is refreshed where it stands instead of leaving and joining again.
    transaction().addComponent(two, makeComponent(37));
    transaction().commit();
    EXPECT_EQ(view.findRow(2), 1) << "the row stays";
    EXPECT_EQ(view.find(2)->components[1], two->getComponent(37));
    // Needed beside the comparison above, which would also pass if both sides were null.
    EXPECT_NE(view.find(2)->components[1], nullptr);

    transaction().removeComponent(two, 37);
    transaction().commit();
    EXPECT_EQ(view.findRow(2), 1);
    EXPECT_EQ(view.find(2)->components[1], nullptr);
    view.expectConsistent("after the optional component left");
}

TEST_F(ViewMechanics, LosingARequiredComponentMovesTheLastCursorIntoTheRow)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    create(1, {0});
    kj::Entity* two = create(2, {0});
    // Carries the optional component so that a move which failed to bring the cursor's pointers
    // along would show.
    kj::Entity* three = create(3, {0, 37});
    transaction().commit();
    ASSERT_EQ(view.findRow(3), 2);

    // Rows stay dense. Entities 1, 2 and 3 have rows 0, 1 and 2; when row 1 is freed, entity 3
    // moves there from row 2 and the id map must follow. A row number is therefore not stable
    // across a commit.
    transaction().removeComponent(two, 0);
    transaction().commit();
    EXPECT_EQ(view.count(), 2);
    EXPECT_EQ(view.findRow(2), -1);
    EXPECT_EQ(view.find(2), nullptr);
    EXPECT_EQ(view.findRow(3), 1) << "the last cursor took the freed row";
    EXPECT_EQ(view[1].entity, three);
    EXPECT_EQ(view[1].components[1], three->getComponent(37));
    view.expectConsistent("after the move");
}

TEST_F(ViewMechanics, RemovingTheLastRowMovesNothingAndTheOnlyRowLeavesTheCapacity)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    kj::Entity* one = create(1, {0});
    create(2, {0});
    transaction().commit();
    // Entity 2 has the last row, so it can simply be dropped and entity 1 stays in row 0.
    transaction().removeEntity(2);
    transaction().commit();
    EXPECT_EQ(view.count(), 1);
    EXPECT_EQ(view[0].entity, one);
    EXPECT_EQ(view.findRow(1), 0);

    // Now the freed row is also the last one. The view ends empty but keeps its reserved storage
    // for later entities.
    transaction().removeEntity(1);
    transaction().commit();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(view.cursors().capacity(), 1024);
    EXPECT_EQ(view.rows().count(), 0);
}

TEST_F(ViewMechanics, The1025thEntityGrowsRowsAndMapTo2048)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    std::vector<kj::Entity*> entities;
    // Ids start at 0 and rows follow creation order, so id and row are equal, which the final loop
    // relies on. These 1024 entities fill the reserved room exactly.
    for (int id = 0; id < 1024; ++id)
        entities.push_back(create(id, {0}));
    transaction().commit();
    EXPECT_EQ(view.cursors().capacity(), 1024);
    EXPECT_EQ(view.rows().capacity(), 1024);

    entities.push_back(create(1024, {0}));
    transaction().commit();
    EXPECT_EQ(view.cursors().capacity(), 2048);
    EXPECT_EQ(view.rows().capacity(), 2048);
    // Growth must carry over the old rows and map entries as well as add the new one, so all 1025
    // are looked up again.
    for (int id = 0; id <= 1024; ++id) {
        ASSERT_EQ(view.findRow(id), id);
        ASSERT_EQ(view[id].entity, entities[size_t(id)]);
    }
}

// Entities keep row hints below 65,535 only; rows from there on are found through the id map.
TEST_F(ViewMechanics, RowsPastTheHintRangeChangeAndLeaveThroughTheIdMap)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    // Rows run from 0 to 65539, which puts the last five, from 65535 on, past the hint range.
    constexpr int kCount = 65540;
    std::vector<kj::Entity*> entities;
    for (int id = 0; id < kCount; ++id)
        entities.push_back(create(id, {0}));
    transaction().commit();
    ASSERT_EQ(view.findRow(65537), 65537);

    kj::Entity* far = entities[65537];
    // This entity sits in row 65537 and has no usable hint, so the commit must reach its cursor
    // through the id map.
    transaction().addComponent(far, makeComponent(37));
    transaction().commit();
    EXPECT_EQ(view.find(65537)->components[1], far->getComponent(37));

    // The last row moves into a hinted row, then a hinted entity moves past the range.
    transaction().removeComponent(entities[10], 0);
    transaction().commit();
    // Entity 65539 held the last row and has taken over row 10, which entity 10 gave up.
    EXPECT_EQ(view.findRow(kCount - 1), 10);
    transaction().removeComponent(entities[65536], 0);
    transaction().commit();
    // With 65,539 rows left, the last was row 65538; its entity has moved into row 65536.
    EXPECT_EQ(view.findRow(kCount - 2), 65536);
    // Two changes in one commit, in neighbouring rows past the hints: row 65536 gains a health
    // pointer while row 65537 loses its own.
    transaction().addComponent(entities[kCount - 2], makeComponent(37));
    transaction().removeComponent(far, 37);
    transaction().commit();
    EXPECT_EQ(view.find(kCount - 2)->components[1], entities[kCount - 2]->getComponent(37));
    EXPECT_EQ(view.find(65537)->components[1], nullptr);
    view.expectConsistent("after changes past the hints");
}

// Every view holds the same entities; a row leaving moves the last row into it in each.
TEST_F(ViewMechanics, ViewsPastThe64thKeepListedBitsUpToTheLimit)
{
    // Four views more than an entity can list, so the last four must work without a listed bit.
    constexpr int kViewCount = kj::Entity::kListedViews + 4;
    std::vector<PairView*> views;
    for (int v = 0; v < kViewCount; ++v)
        views.push_back(&makeView<PairView>(v, filterOf({0})));
    std::vector<kj::Entity*> entities;
    for (int id = 0; id < 3; ++id)
        entities.push_back(create(id, {0}));
    transaction().commit();
    // Entity 0 frees row 0 in each view, and entity 2 moves there from row 2. Entity 1 stays in
    // row 1 and gains a health pointer in the same commit.
    transaction().removeComponent(entities[0], 0);
    transaction().addComponent(entities[1], makeComponent(37));
    transaction().commit();

    // Samples both ends and the borders: the last listed view, the first unlisted one, and the
    // indexes around 64.
    for (int index : {0, 63, 64, 129, kj::Entity::kListedViews - 1, kj::Entity::kListedViews, kViewCount - 1}) {
        SCOPED_TRACE("view " + std::to_string(index));
        PairView& view = *views[size_t(index)];
        ASSERT_EQ(view.registrationIndex(), index);
        const bool listed = index < kj::Entity::kListedViews;
        const bool hinted = index < kj::Entity::kRowHints;
        EXPECT_FALSE(entities[0]->isListedIn(index));
        // The row and the pointers must be right whether or not the view is listed; only the
        // entity's own record of its views differs.
        EXPECT_EQ(view.findRow(2), 0);
        EXPECT_EQ(view.find(1)->components[1], entities[1]->getComponent(37));
        for (int id : {1, 2}) {
            EXPECT_EQ(entities[size_t(id)]->isListedIn(index), listed);
            // Beyond kRowHints the hint is -1 although the entity does have a row, so -1 alone
            // does not mean that it is absent from the view.
            EXPECT_EQ(entities[size_t(id)]->rowHint(index), hinted ? view.findRow(id) : -1);
        }
        view.expectConsistent("after a removal and a change");
    }
}

// Views from the 65th on keep their hints in a block of the entity's own, exact as the first 64
// are; the block an entity leaves behind comes to the next one reset.
TEST_F(ViewMechanics, FarViewsFindRowsByHintAndAFreedHintBlockStartsEmpty)
{
    constexpr int kViewCount = 130;
    constexpr int kFirstHealthView = 100;
    std::vector<PairView*> views;
    for (int v = 0; v < kViewCount; ++v)
        views.push_back(&makeView<PairView>(v, v < kFirstHealthView ? filterOf({0}) : filterOf({37})));
    for (int id = 0; id < 4; ++id)
        create(id, {0});
    // The only entity in both groups of views: it has row 4 in the transform views and row 0 in
    // the health views.
    create(4, {0, 37});
    transaction().commit();

    // Three answers are compared for each entity and view: whether the filter accepts the entity,
    // which row the id map gives, and which row the entity's hint gives.
    auto expectHints = [&](const char* step, std::initializer_list<int> ids) {
        SCOPED_TRACE(step);
        for (int index : {0, 63, 64, 99, kFirstHealthView, kViewCount - 1}) {
            PairView& view = *views[size_t(index)];
            for (int id : ids) {
                const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
                ASSERT_NE(entity, nullptr);
                const int row = view.findRow(id);
                EXPECT_EQ(row >= 0, view.m_filter.matches(entity->componentMask())) << "view " << index << " entity " << id;
                if (row >= 0) {
                    EXPECT_EQ(view[row].entity, entity);
                    EXPECT_EQ(entity->rowHint(index), row) << "view " << index << " entity " << id;
                }
            }
            view.expectConsistent("view " + std::to_string(index));
        }
    };
    expectHints("committed", {0, 1, 2, 3, 4});

    // The last row moves into the freed one in every view on transform.
    transaction().removeEntity(0);
    transaction().commit();
    // Entity 4 was last, in row 4, and has taken the row that entity 0 left.
    EXPECT_EQ(views[99]->findRow(4), 0);
    expectHints("one removed", {1, 2, 3, 4});

    // The healthy entity's block, with hint 0 for the health views, goes back and is handed to the
    // next entity joining a far view, which is in no health view.
    transaction().removeEntity(4);
    transaction().commit();
    kj::Entity* next = create(5, {0});
    transaction().commit();
    // A leftover hint of 0 would place entity 5 in row 0 of the health views, which it never
    // joined.
    for (int index = kFirstHealthView; index < kViewCount; ++index) {
        EXPECT_EQ(next->rowHint(index), -1) << "view " << index;
        EXPECT_EQ(views[size_t(index)]->findRow(5), -1) << "view " << index;
    }
    expectHints("a block reused", {1, 2, 3, 5});
}

TEST_F(ViewMechanics, ChangedRewritesTheWholeCursorIncludingTheEntity)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    // Two entities share id 5 and are passed to the view directly, without the database. The view
    // finds the row by id, so a change reported for the second lands on the row of the first, and
    // each field must then come from the second.
    kj::Entity first(5, "first");
    first.addComponent(makeComponent(0));
    kj::Entity second(5, "second");
    second.addComponent(makeComponent(0));
    second.addComponent(makeComponent(37));
    view.onEntityAdded(&first);
    view.onEntityChanged(&second);
    ASSERT_EQ(view.count(), 1);
    EXPECT_EQ(view[0].entity, &second);
    EXPECT_EQ(view[0].components[0], second.getComponent(0));
    EXPECT_EQ(view[0].components[1], second.getComponent(37));
    view.onEntityRemoved(&second);
    EXPECT_EQ(view.count(), 0);
}

TEST_F(ViewMechanics, AnUnknownEntityIsLoggedOnceAndChangesNothing)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    create(1, {0});
    transaction().commit();
    // It would pass the filter, but the view was never told of it, so the failed lookup is what
    // must stop both calls.
    kj::Entity stranger(9, "stranger");
    stranger.addComponent(makeComponent(0));

    for (bool removal : {false, true}) {
        // Capturing around each call separately lets the exact comparison below prove that the
        // message came once and nothing else was written.
        testing::internal::CaptureStderr();
        if (removal)
            view.onEntityRemoved(&stranger);
        else
            view.onEntityChanged(&stranger);
        std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged, "Entity not found") << (removal ? "removed" : "changed");
        EXPECT_EQ(view.count(), 1);
        EXPECT_EQ(view.findRow(1), 0);
        EXPECT_EQ(view.findRow(9), -1);
    }

    // An empty view as well.
    PairView& empty = makeView<PairView>(1, filterOf({98}));
    testing::internal::CaptureStderr();
    // With no rows at all, the removal must stop at the failed lookup before it reaches for a last
    // row to move.
    empty.onEntityRemoved(&stranger);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Entity not found");
}

// A cursor that names its fields' classes: a commit fetches again only the pointers of the
// classes that came or went, the others still being right.
struct FieldsCursor {
    TransformComponent* transform;
    HealthComponent* health;
    ParticleComponent* particle;
    // Not set by fetch: the view fills it in, as the checks on row->entity below require.
    kj::Entity* entity;
    // The required lookup for transform relies on the view's filter demanding type 0; the other
    // two may be null. The Fields list names the same three classes and has to stay in step with
    // this method.
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        particle = kj::optionalComponent<ParticleComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, HealthComponent, ParticleComponent>;
};

TEST_F(ViewMechanics, ACursorNamingItsFieldsStaysFreshThroughComponentChanges)
{
    auto& view = makeView<kj::EntityCursorView<FieldsCursor>>(filterOf({0}));
    kj::Entity* a = create(1, {0});
    kj::Entity* b = create(2, {0, 37});
    kj::Entity* c = create(3, {0, 98});
    transaction().commit();
    // Each row is compared with what the entity itself returns, so a null is expected wherever the
    // component is absent.
    auto expectFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        for (kj::Entity* e : {a, b, c}) {
            const FieldsCursor* row = view.find(e->m_id);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->entity, e);
            EXPECT_EQ(row->transform, e->getComponent<TransformComponent>());
            EXPECT_EQ(row->health, e->getComponent<HealthComponent>());
            EXPECT_EQ(row->particle, e->getComponent<ParticleComponent>());
        }
    };
    expectFresh("created");

    transaction().addComponent(a, makeComponent(37));
    // Entity b swaps health for particle within one commit, so two pointers of the same row must
    // be refreshed together, one to null and one to the new component.
    transaction().removeComponent(b, 37);
    transaction().addComponent(b, makeComponent(98));
    transaction().commit();
    expectFresh("one added; one removed and another added");

    // Added and removed within one commit; a class the cursor does not hold changes nothing.
    transaction().addComponent(c, makeComponent(37));
    // The health component comes and goes before the commit ends, so the row must finish with null
    // and not with a pointer to the deleted component.
    transaction().removeComponent(c, 37);
    transaction().addComponent(a, makeComponent(19));
    transaction().commit();
    expectFresh("added then removed");

    // Every other notice fetches the whole row: a told change outside a commit as well.
    transaction().removeComponent(a, 37);
    // Without its transform, entity a no longer matches and leaves the view, so two rows remain.
    transaction().removeComponent(a, 0);
    transaction().commit();
    EXPECT_EQ(view.find(1), nullptr);
    EXPECT_EQ(view.count(), 2);
    kj::AutoPtr<kj::ComponentBase> stray = makeComponent(37);
    // Plants a wrong pointer in b's row by hand. Entity b lost its health component earlier, so
    // the notice below must fetch that field again to bring the null back, although no component
    // has changed.
    const_cast<FieldsCursor&>(*view.find(2)).health = static_cast<HealthComponent*>(stray.get());
    view.onEntityChanged(b);
    EXPECT_EQ(view.find(2)->health, nullptr);
}

TEST_F(ViewMechanics, ClearKeepsStorageAndReleaseFreesIt)
{
    PairView& view = makeView<PairView>(0, filterOf({0}));
    // 1500 entities push the capacity from 1024 to 2048, so the checks after clear can tell kept
    // storage from a fresh reserve.
    for (int id = 0; id < 1500; ++id)
        create(id, {0});
    transaction().commit();
    ASSERT_EQ(view.cursors().capacity(), 2048);

    // The rows and the id map are emptied, but both keep the capacity they grew to.
    kj::EntityDatabase::clear();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(view.find(3), nullptr);
    EXPECT_EQ(view.rows().count(), 0);
    EXPECT_EQ(view.cursors().capacity(), 2048);
    EXPECT_EQ(view.rows().capacity(), 2048);

    // Shutdown goes further: it frees the storage and takes the view off the database's list. The
    // view object itself outlives this call, which the reads below depend on.
    kj::EntityDatabase::shutdown();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(view.cursors().capacity(), 0);
    EXPECT_EQ(view.rows().capacity(), 0);
    EXPECT_EQ(kj::EntityDatabase::views().count(), 0);
}

} // namespace
