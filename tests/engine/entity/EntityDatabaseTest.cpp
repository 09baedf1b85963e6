// The entity database and its transaction: edits, commit and its notices, component hooks,
// clear, shutdown and registration.
#include "engine/core/Memory.h"
#include "engine/entity/EntityProxy.h"
#include "support/EntityDatabaseSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using namespace kjtest;
using Code = kj::EntityTransaction::EditCode;
using View = TestView<IdsCursor<0, 19, 37>>;

// Each builder spells out one expected log entry: what happened, the view's number, the entity's
// id and the mask the entity had when the view was told. The mask is part of the comparison, so a
// notice sent too early or too late fails even if the right view got it.
Notice added(int view, int id, std::initializer_list<uint32_t> mask) { return {NoticeKind::Added, view, id, maskOf(mask)}; }
Notice changed(int view, int id, std::initializer_list<uint32_t> mask) { return {NoticeKind::Changed, view, id, maskOf(mask)}; }
Notice removed(int view, int id, std::initializer_list<uint32_t> mask) { return {NoticeKind::Removed, view, id, maskOf(mask)}; }

// Copies the entity's own view list so that one comparison covers both membership and order.
std::vector<kj::EntityView*> viewsOf(const kj::Entity* entity)
{
    return std::vector<kj::EntityView*>(entity->m_views.begin(), entity->m_views.end());
}

// Three views: transform (0), transform and physics (1), health without static instance (2).
class Commit : public DatabaseTest {
protected:
    // The number given to a view is the one its notices carry. All three views write to one log,
    // so the order of notices across views can be compared too.
    View m_transform{0, filterOf({0}), &m_log};
    View m_physical{1, filterOf({0, 19}), &m_log};
    // The second list holds excluded types: an entity needs 37 and must lack 36, so {0, 37}
    // matches and {0, 36, 37} does not.
    View m_health{2, filterOf({37}, {36}), &m_log};

    void expectAllConsistent(const std::string& step)
    {
        m_transform.expectConsistent(step);
        m_physical.expectConsistent(step);
        m_health.expectConsistent(step);
    }

    // Counts hook calls per component.
    std::map<kj::ComponentBase*, int> m_hookCalls;
    // Counts by component address, so a test can tell which component a hook ran for. The hook
    // captures the fixture and must not be run after it is gone.
    void installCountingHook(uint32_t typeId)
    {
        kj::EntityDatabase::installComponentHook(typeId, kj::ComponentHook([this](kj::ComponentBase* c) { ++m_hookCalls[c]; }));
    }
};

TEST_F(Commit, ANewEntityJoinsTheTableAndItsViewsAtCommit)
{
    installCountingHook(54);
    // Creation only queues an edit, but the entity can be filled through the returned pointer
    // straight away.
    kj::Entity* seven = create(7, {0, 54}, "Lamp");
    EXPECT_EQ(kj::EntityDatabase::findEntity(7), nullptr) << "not before the commit";
    EXPECT_TRUE(seven->m_views.isEmpty());
    ASSERT_EQ(transaction().edits().count(), 1);
    EXPECT_EQ(transaction().edits()[0].code, Code::AddEntity);
    EXPECT_EQ(transaction().edits()[0].entity, seven);
    EXPECT_EQ(transaction().edits()[0].entityId, 7);
    EXPECT_TRUE(m_hookCalls.empty());

    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(7), seven);
    EXPECT_STREQ(seven->m_name.cStr(), "Lamp");
    // The mask {0, 54} satisfies view 0 alone: view 1 also needs 19 and view 2 needs 37.
    expectNotices({added(0, 7, {0, 54})}, "commit");
    EXPECT_EQ(viewsOf(seven), std::vector<kj::EntityView*>{&m_transform});
    EXPECT_EQ(m_hookCalls, (std::map<kj::ComponentBase*, int>{{seven->getComponent(54), 1}}));
    EXPECT_TRUE(transaction().edits().isEmpty());
    expectAllConsistent("after commit");

    // Applied edits have to leave the queue. If the AddEntity edit stayed, this commit would
    // announce the entity again and run its hook a second time.
    transaction().commit();
    expectNotices({}, "a second commit changes nothing");
    EXPECT_EQ(m_hookCalls[seven->getComponent(54)], 1);
}

TEST_F(Commit, AComponentAddedToANewEntityInItsTransactionGivesAddedThenChanged)
{
    installCountingHook(54);
    kj::Entity* entity = create(1, {0, 54});
    transaction().addComponent(entity, makeComponent(19));
    ASSERT_EQ(transaction().edits().count(), 2);
    // The AddEntity edit does not absorb the later addition; the change is queued as an edit of
    // its own.
    EXPECT_EQ(transaction().edits()[1].code, Code::ComponentsChanged);
    EXPECT_NE(entity->getComponent(19), nullptr) << "in place at once";
    transaction().commit();
    // Type 19 is already in the entity when the first edit is applied, so view 1 joins there with
    // the full mask. The second edit finds no membership to alter and reports a plain change to
    // both views.
    expectNotices({added(0, 1, {0, 19, 54}), added(1, 1, {0, 19, 54}), changed(0, 1, {0, 19, 54}),
                   changed(1, 1, {0, 19, 54})},
                  "added, then re-filtered");
    // The counting hook leaves m_initialized unset, so the component is still due for its hook
    // when the second edit is applied.
    EXPECT_EQ(m_hookCalls[entity->getComponent(54)], 2) << "hooks run at both edits";
}

TEST_F(Commit, TwoComponentsAddedToALiveEntityAreOneChange)
{
    kj::Entity* entity = create(1, {0});
    transaction().commit();
    m_log.clear();
    transaction().addComponent(entity, makeComponent(19));
    transaction().addComponent(entity, makeComponent(37));
    // The second addition finds a change already queued for this entity and adds none, so the
    // views are filtered once, with both types in place.
    ASSERT_EQ(transaction().edits().count(), 1);
    transaction().commit();
    // View 0 held the entity before and hears of a change; views 1 and 2 match for the first time.
    // The mask is the final one in all three notices.
    expectNotices({changed(0, 1, {0, 19, 37}), added(1, 1, {0, 19, 37}), added(2, 1, {0, 19, 37})}, "one re-filter");
    EXPECT_EQ(viewsOf(entity), (std::vector<kj::EntityView*>{&m_transform, &m_physical, &m_health}));

    // The next transaction queues a change of its own again.
    transaction().addComponent(entity, makeComponent(54));
    // The commit has to forget that this entity had a change queued. Otherwise this addition would
    // queue nothing and the views would never hear of type 54.
    EXPECT_EQ(transaction().edits().count(), 1);
    transaction().commit();
    expectNotices({changed(0, 1, {0, 19, 37, 54}), changed(1, 1, {0, 19, 37, 54}), changed(2, 1, {0, 19, 37, 54})},
                  "a change that concerns none of the views' components");
}

TEST_F(Commit, ARefusedComponentQueuesNothing)
{
    kj::Entity* entity = create(1, {0});
    transaction().commit();
    // Entity 1 already has type 0. The refusal must come before the pointer is emptied and before
    // an edit is queued, so that the caller still owns the component and the transaction is
    // unchanged.
    kj::AutoPtr<kj::ComponentBase> second = makeComponent(0);
    EXPECT_THROW(transaction().addComponent(entity, std::move(second)), kj::Exception);
    EXPECT_NE(second.get(), nullptr) << "the caller keeps it";
    EXPECT_TRUE(transaction().edits().isEmpty());
}

TEST_F(Commit, RemovingAComponentThenItsEntity)
{
    kj::Entity* entity = create(1, {0, 19, 37});
    transaction().commit();
    m_log.clear();
    kj::ComponentBase* physics = entity->getComponent(19);

    // Unlike an addition, which is in place at once, a removal waits in the queue until the
    // commit.
    transaction().removeComponent(entity, 19);
    EXPECT_EQ(entity->getComponent(19), physics) << "nothing changes before the commit";
    transaction().removeEntity(1);
    ASSERT_EQ(transaction().edits().count(), 2);
    EXPECT_EQ(transaction().edits()[0].code, Code::RemoveComponent);
    EXPECT_EQ(transaction().edits()[0].typeId, 19);
    EXPECT_EQ(transaction().edits()[1].code, Code::RemoveEntity);
    // A RemoveEntity edit carries only the id; the entity is looked up when the edit is applied.
    // That also lets a transaction remove an entity it has itself created.
    EXPECT_EQ(transaction().edits()[1].entity, nullptr);
    transaction().commit();
    // The physics component is gone before the views hear of it; the removal notices follow the
    // entity's own view order, while it still exists.
    expectNotices({changed(0, 1, {0, 37}), removed(1, 1, {0, 37}), changed(2, 1, {0, 37}), removed(0, 1, {0, 37}),
                   removed(2, 1, {0, 37})},
                  "remove component, then entity");
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), nullptr);
    EXPECT_EQ(kj::Entity::freeListHead(), entity) << "the entity went back to its pool";
    expectAllConsistent("after removal");
}

TEST_F(Commit, CreatingAndRemovingOneIdInATransaction)
{
    kj::Entity* entity = create(4, {0, 19});
    transaction().removeEntity(4);
    transaction().commit();
    // Edits are applied in order and do not cancel each other out, so the views take the entity in
    // and give it up again within one commit.
    expectNotices({added(0, 4, {0, 19}), added(1, 4, {0, 19}), removed(0, 4, {0, 19}), removed(1, 4, {0, 19})},
                  "in and out");
    EXPECT_EQ(kj::EntityDatabase::findEntity(4), nullptr);
    EXPECT_EQ(kj::Entity::freeListHead(), entity);
}

// An absent component, a type id past the mask and an unknown entity id must all pass without an
// exception or a notice.
TEST_F(Commit, RemovalsOfWhatIsNotThereDoNothing)
{
    kj::Entity* entity = create(1, {0});
    transaction().removeEntity(2); // before anything: not in the table
    transaction().commit();
    m_log.clear();
    transaction().removeComponent(entity, 37);
    transaction().removeComponent(entity, 200); // beyond the mask
    transaction().removeEntity(99);
    transaction().commit();
    expectNotices({}, "nothing to remove");
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), entity);
    EXPECT_TRUE(transaction().edits().isEmpty());
}

TEST_F(Commit, ExcludedComponentsMakeAnEntityLeaveAndJoinAgainAtTheEnd)
{
    kj::Entity* entity = create(1, {0, 19, 37});
    transaction().commit();
    ASSERT_EQ(viewsOf(entity), (std::vector<kj::EntityView*>{&m_transform, &m_physical, &m_health}));
    m_log.clear();

    transaction().addComponent(entity, makeComponent(36));
    transaction().commit();
    // View 2 excludes type 36, so the entity leaves it, and the removal notice already shows the
    // new mask. Views 0 and 1 do not filter on 36 and hear of an ordinary change.
    expectNotices({changed(0, 1, {0, 19, 36, 37}), changed(1, 1, {0, 19, 36, 37}), removed(2, 1, {0, 19, 36, 37})},
                  "excluded component added");
    EXPECT_EQ(viewsOf(entity), (std::vector<kj::EntityView*>{&m_transform, &m_physical}));

    transaction().removeComponent(entity, 0);
    transaction().commit();
    // Both remaining views require type 0. The entity stays in the database without any view and
    // can join again later.
    expectNotices({removed(0, 1, {19, 36, 37}), removed(1, 1, {19, 36, 37})}, "required component removed");
    EXPECT_TRUE(entity->m_views.isEmpty());

    transaction().addComponent(entity, makeComponent(0));
    // The addition above takes effect at once while this removal waits, so the first edit is still
    // filtered with 36 present. View 2 can therefore join only at the second edit, when the mask
    // has become {0, 19, 37}.
    transaction().removeComponent(entity, 36);
    transaction().commit();
    // Two re-filters: after the addition (transform views join), after the removal (health joins).
    expectNotices({added(0, 1, {0, 19, 36, 37}), added(1, 1, {0, 19, 36, 37}), changed(0, 1, {0, 19, 37}),
                   changed(1, 1, {0, 19, 37}), added(2, 1, {0, 19, 37})},
                  "rejoin");
    EXPECT_EQ(viewsOf(entity), (std::vector<kj::EntityView*>{&m_transform, &m_physical, &m_health}));

    transaction().removeComponent(entity, 19);
    transaction().commit();
    EXPECT_EQ(viewsOf(entity), (std::vector<kj::EntityView*>{&m_transform, &m_health}))
        << "leaving the middle view keeps the others' order";
    expectAllConsistent("end");
}

TEST_F(Commit, JoinOrderIsKeptInTheEntitysViewList)
{
    // The entity joins health first, transform views later: its list is in joining order,
    // while every commit still notifies in registration order.
    kj::Entity* entity = create(1, {37});
    transaction().commit();
    transaction().addComponent(entity, makeComponent(0));
    transaction().addComponent(entity, makeComponent(19));
    transaction().commit();
    EXPECT_EQ(viewsOf(entity), (std::vector<kj::EntityView*>{&m_health, &m_transform, &m_physical}));
    m_log.clear();
    transaction().removeEntity(1);
    transaction().commit();
    // The joining order gives views 2, 0, 1; notices in registration order would come as 0, 1, 2.
    expectNotices({removed(2, 1, {0, 19, 37}), removed(0, 1, {0, 19, 37}), removed(1, 1, {0, 19, 37})},
                  "removal follows the entity's list");
}

TEST_F(Commit, HooksRunOncePerHookedComponentAndSkipInitialisedOnes)
{
    installCountingHook(54);
    installCountingHook(19);
    kj::Entity* both = create(1, {0, 19, 54});
    kj::Entity* neither = create(2, {0, 37});
    kj::Entity* ready = create(3, {54});
    // This flag is what makes the commit pass a component over, whether or not its type has a
    // hook.
    ready->getComponent(54)->m_initialized = true;
    transaction().commit();
    // The maps must be equal, so the initialised component of entity 3 and the components without
    // a hook have to be absent, not merely counted as zero.
    EXPECT_EQ(m_hookCalls, (std::map<kj::ComponentBase*, int>{{both->getComponent(19), 1}, {both->getComponent(54), 1}}));

    // A later addition runs the hooks again on every uninitialised hooked component.
    both->getComponent(19)->m_initialized = true;
    transaction().addComponent(both, makeComponent(37));
    transaction().addComponent(neither, makeComponent(19));
    transaction().addComponent(ready, makeComponent(19));
    transaction().commit();
    // The type 54 component of the first entity reaches 2: once at its creation and once after
    // type 37 was added. Its type 19 component stays at 1 because the flag was set between the two
    // commits.
    EXPECT_EQ(m_hookCalls, (std::map<kj::ComponentBase*, int>{{both->getComponent(19), 1},
                                                              {both->getComponent(54), 2},
                                                              {neither->getComponent(19), 1},
                                                              {ready->getComponent(19), 1}}));

    // Removals run no hooks; initialised components never get one.
    transaction().removeComponent(both, 37);
    transaction().commit();
    EXPECT_EQ(m_hookCalls[both->getComponent(54)], 2);
    // Uses count because operator[] would insert a zero entry and so blur the difference between
    // no call and no entry.
    EXPECT_EQ(m_hookCalls.count(ready->getComponent(54)), 0u);
}

TEST_F(Commit, AnEmptyHookThrowsAndTheCommitKeepsWhatItHasNotApplied)
{
    // An empty hook throws std::bad_function_call when it is run. This makes the commit fail in
    // its second edit, with one edit complete before it and one not yet reached after it.
    kj::EntityDatabase::installComponentHook(54, kj::ComponentHook());
    create(1, {0});
    kj::Entity* second = create(2, {0, 54});
    kj::Entity* third = create(3, {0, 19});
    EXPECT_THROW(transaction().commit(), std::bad_function_call);
    // The first two edits are applied; the third waits for the next commit.
    EXPECT_NE(kj::EntityDatabase::findEntity(1), nullptr);
    // The second entity is in the table although its hook threw, and its edit is not kept for
    // another try: an edit that fails in a hook counts as used up.
    EXPECT_EQ(kj::EntityDatabase::findEntity(2), second);
    EXPECT_EQ(kj::EntityDatabase::findEntity(3), nullptr);
    ASSERT_EQ(transaction().edits().count(), 1);
    EXPECT_EQ(transaction().edits()[0].entity, third);
    expectAllConsistent("after the throw");

    kj::EntityDatabase::m_componentHooks.clear();
    m_log.clear();
    transaction().commit();
    // Entities 1 and 2 must not be announced again; only the edit that was never reached is left
    // to apply.
    expectNotices({added(0, 3, {0, 19}), added(1, 3, {0, 19})}, "the rest");
    EXPECT_EQ(kj::EntityDatabase::findEntity(3), third);
    expectAllConsistent("after the second commit");
}

TEST_F(Commit, AComponentEditAfterItsEntityWasRemovedIsSkipped)
{
    kj::Entity* entity = create(1, {0, 19});
    create(2, {0});
    transaction().commit();
    m_log.clear();

    transaction().removeEntity(1);
    transaction().addComponent(entity, makeComponent(37)); // still alive until the commit
    transaction().removeComponent(entity, 19);
    transaction().commit();
    // The removal is applied first, so the two later edits find their entity gone. Its notices
    // still show 37, because the addition took effect at once, and 19, because that removal was
    // only queued.
    expectNotices({removed(0, 1, {0, 19, 37}), removed(1, 1, {0, 19, 37})}, "only the removal");
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), nullptr);
    expectAllConsistent("after the skipped edits");

    // The id of a removed entity taken by a new one in the same transaction: the old entity's
    // edits still do not reach the new one.
    kj::Entity* old = kj::EntityDatabase::findEntity(2);
    transaction().removeEntity(2);
    kj::Entity* fresh = create(2, {0, 19});
    // Two entities share id 2 within this transaction, so an edit has to be tied to the entity it
    // was made for. Matching by id alone would take type 0 from the new entity and put it out of
    // both its views.
    transaction().removeComponent(old, 0);
    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(2), fresh);
    EXPECT_NE(fresh->getComponent(0), nullptr);
    EXPECT_EQ(viewsOf(fresh), (std::vector<kj::EntityView*>{&m_transform, &m_physical}));
    expectAllConsistent("after the id was reused");
}

TEST_F(Commit, AnEditLeftByAFailedCommitWhoseEntityItRemovedIsSkipped)
{
    kj::Entity* doomed = create(1, {0});
    transaction().commit();
    m_log.clear();

    kj::EntityDatabase::installComponentHook(54, kj::ComponentHook());
    transaction().removeEntity(1);
    create(2, {0, 54});
    // The order of the three edits matters: entity 1 is removed, entity 2 throws in its hook, and
    // this change stays queued although its entity no longer exists.
    transaction().addComponent(doomed, makeComponent(19));
    EXPECT_THROW(transaction().commit(), std::bad_function_call);
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), nullptr) << "removed before the throw";
    ASSERT_EQ(transaction().edits().count(), 1);
    // Compares addresses only; the entity behind the pointer has been deleted and must not be
    // read.
    EXPECT_EQ(transaction().edits()[0].entity, doomed);

    // A new entity may take the removed one's place in the pool: the left edit must not reach it.
    kj::EntityDatabase::m_componentHooks.clear();
    m_log.clear();
    kj::Entity* fresh = create(3, {0});
    transaction().commit();
    // If the left edit were applied to a new entity at the same address, a changed notice would
    // follow the added one.
    expectNotices({added(0, 3, {0})}, "only the new entity joins");
    EXPECT_EQ(kj::EntityDatabase::findEntity(3), fresh);
    EXPECT_EQ(viewsOf(fresh), std::vector<kj::EntityView*>{&m_transform});
    expectAllConsistent("after the left edit");
}

TEST_F(Commit, ClearDeletesEveryEntityAndQueuedCreationWithoutNotices)
{
    installCountingHook(54);
    kj::Entity* live = create(1, {0, 19});
    transaction().commit();
    m_log.clear();
    kj::EntityTransaction* before = &transaction();

    // The queue now gets a change, two creations and a removal. The two new entities are not in
    // the table, so clear has to delete them by way of their edits, while entity 1 is in the
    // table, is named by two edits as well, and must be freed only once.
    transaction().addComponent(live, makeComponent(37));
    kj::Entity* pendingA = create(2, {0, 98});
    kj::Entity* pendingB = create(3, {54});
    kj::ComponentBase* particle = pendingA->getComponent(98);
    transaction().removeEntity(1);
    kj::EntityDatabase::clear();

    expectNotices({}, "clear tells no view");
    EXPECT_EQ(m_transform.count(), 0);
    EXPECT_EQ(m_physical.count(), 0);
    EXPECT_EQ(kj::EntityDatabase::entities().count(), 0);
    // clear empties the tables but leaves room reserved in them, whereas shutdown brings their
    // capacity down to 0.
    EXPECT_GE(kj::EntityDatabase::entities().capacity(), 32768);
    EXPECT_GE(kj::EntityDatabase::views().capacity(), 128);
    EXPECT_TRUE(kj::EntityDatabase::m_componentHooks.isEmpty());
    EXPECT_TRUE(transaction().edits().isEmpty()) << "queued edits are dropped";
    EXPECT_EQ(&transaction(), before) << "references to the transaction stay good";
    EXPECT_EQ(ParticleComponent::freeListHead(), particle) << "components of a queued creation are freed";

    // The queued creations and the live entity all went back to the pool: the next three
    // entities are those three.
    std::set<kj::Entity*> reused;
    std::vector<kj::Entity*> made;
    for (int i = 0; i < 3; ++i) {
        // All three are kept until the loop is over; deleting each one at once could hand out the
        // same address three times.
        made.push_back(new kj::Entity);
        reused.insert(made.back());
    }
    // The pool hands out freed entities again, so an entity that clear did not free would be
    // missing from this set. The order does not matter here.
    EXPECT_EQ(reused, (std::set<kj::Entity*>{live, pendingA, pendingB}));
    for (kj::Entity* e : made)
        delete e;

    // Nothing of the dropped transaction comes back.
    transaction().commit();
    expectNotices({}, "commit after clear");
    // The only hooked component belonged to the third entity, whose creation was dropped before
    // any commit reached it.
    EXPECT_TRUE(m_hookCalls.empty());
}

TEST_F(Commit, ShutdownReleasesAndForgetsTheViewsAndDeletesEverything)
{
    create(1, {0, 19});
    transaction().commit();
    kj::Entity* pending = create(2, {0});
    m_log.clear();
    kj::EntityDatabase::shutdown();
    expectNotices({}, "shutdown tells no view");
    EXPECT_EQ(kj::EntityDatabase::views().count(), 0);
    // Looks at capacity, not only at count: shutdown makes the forgotten views give their memory
    // back as well.
    EXPECT_EQ(m_transform.cursors().capacity(), 0);
    EXPECT_EQ(m_transform.rows().capacity(), 0);
    EXPECT_EQ(kj::EntityDatabase::entities().capacity(), 0);
    EXPECT_EQ(kj::EntityDatabase::m_componentHooks.capacity(), 0);
    EXPECT_TRUE(transaction().edits().isEmpty());
    // This entity was never committed, so its return to the pool shows that shutdown also deletes
    // queued creations.
    EXPECT_EQ(kj::Entity::freeListHead(), pending);

    // A forgotten view can be registered again.
    kj::EntityDatabase::clear();
    // Only this view is registered again. The transform view would match entity 3 as well but must
    // stay empty, since shutdown made the database forget it.
    kj::EntityDatabase::registerView(&m_physical);
    create(3, {0, 19});
    transaction().commit();
    expectNotices({added(1, 3, {0, 19})}, "after registering again");
    EXPECT_EQ(m_transform.count(), 0);
}

TEST_F(Commit, ClearFreesEntitiesSoThatThePoolHandsThemOutInAscendingOrder)
{
    std::vector<kj::Entity*> made;
    for (int id = 0; id < 50; ++id)
        made.push_back(create(id, {0, 19}));
    transaction().commit();
    // The entities need not have been created in address order, so the expected sequence is sorted
    // first and then compared element by element with what the pool hands out.
    std::sort(made.begin(), made.end());
    kj::EntityDatabase::clear();
    std::vector<kj::Entity*> again;
    for (size_t i = 0; i < made.size(); ++i)
        again.push_back(new kj::Entity);
    EXPECT_EQ(again, made);
    for (kj::Entity* e : again)
        delete e;
}

// A test that fails part-way (an allocation fails and kj::BadAlloc unwinds it) frees the views it
// holds; the database must not list them for the tests that follow.
void commitEntity(int id, std::initializer_list<uint32_t> typeIds)
{
    // The components go straight into the entity while its creation is still queued. The commit
    // then sees one AddEntity edit with the full mask, where additions through the transaction
    // would queue a change too.
    kj::EntityTransaction& t = kj::EntityDatabase::getTransaction();
    kj::Entity* entity = t.createEntity(id, "");
    for (uint32_t typeId : typeIds)
        entity->addComponent(makeComponent(typeId));
    t.commit();
}

// After a failed test: nothing listed, and a new view and commit work on a clear database.
void expectUsableAfterwards()
{
    // Both counts are read before clear is called, because clear would delete leftover entities
    // and hide them.
    EXPECT_EQ(kj::EntityDatabase::views().count(), 0);
    EXPECT_EQ(kj::EntityDatabase::entities().count(), 0);
    kj::EntityDatabase::clear();
    View next{9, filterOf({0})};
    commitEntity(3, {0, 19});
    ASSERT_EQ(kj::EntityDatabase::views().count(), 1);
    // Compares the address, so a stale pointer to a view freed by the failed test cannot pass for
    // the new view.
    EXPECT_EQ(kj::EntityDatabase::views()[0], &next);
    EXPECT_EQ(next.count(), 1);
    next.expectConsistent("after the failed test");
    // The local view is destroyed when this function returns. shutdown makes the database forget
    // it first, since freeing a view that is still listed counts as a failure.
    kj::EntityDatabase::shutdown();
}

TEST(ViewsOfAFailedTest, ABodyThatThrowsLeavesNoViewListed)
{
    kj::EntityDatabase::clear();
    auto failPartWay = [] {
        // Three views are alive when the exception is thrown: a local one, one owned by a pointer,
        // and one registered after the commit, which takes in the entity that is already there.
        // Unwinding has to take all three off the list.
        View local{0, filterOf({0})};
        auto owned = std::make_unique<View>(1, filterOf({0, 19}));
        commitEntity(1, {0, 19});
        View late{2, filterOf({19})};
        EXPECT_EQ(late.count(), 1);
        throw kj::BadAlloc();
    };
    EXPECT_THROW(failPartWay(), kj::BadAlloc);
    expectUsableAfterwards();
}

struct RefusedMember {
    RefusedMember() { throw kj::BadAlloc(); }
};

// Views made as members, then a member that fails, as in a fixture whose construction throws:
// its TearDown never runs.
struct PartlyMadeFixture {
    std::vector<Notice> log;
    View transform{0, filterOf({0}), &log};
    View physical{1, filterOf({0, 19}), &log};
    // This member has to stay last. Members are built in declaration order, so both views are
    // registered before it throws; C++ then destroys those finished members, although the
    // destructor of the struct itself does not run.
    RefusedMember refused;
};

TEST(ViewsOfAFailedTest, AFixtureWhoseConstructionThrowsLeavesNoViewListed)
{
    kj::EntityDatabase::clear();
    // Entity 1 exists before the views do, so the transform view already holds a row when the
    // construction fails.
    commitEntity(1, {0});
    EXPECT_THROW(PartlyMadeFixture(), kj::BadAlloc);
    expectUsableAfterwards();
}

void freeAListedView()
{
    View dropped{0, filterOf({0})};
}

TEST(ViewsOfAFailedTest, FreeingAListedViewWithoutAFailureFailsTheTest)
{
    kj::EntityDatabase::clear();
    // No exception is under way when this view goes out of scope, and that is what separates a
    // forgotten view from a test being unwound. The macro demands exactly one nonfatal failure
    // with this text, and the view must still be off the list afterwards.
    EXPECT_NONFATAL_FAILURE(freeAListedView(), "view 0 is freed while the database lists it");
    expectUsableAfterwards();
}

// More views than one 64-bit word of the match sets, and a view registered while the masks of
// live entities have been matched before.
TEST(CommitManyViews, ViewsBeyondTheFirstWordsAreToldAndNewViewsAreSeen)
{
    // The 130 views made from these eight types fill two 64-bit words and start a third (64 + 64 +
    // 2).
    const uint32_t types[] = {0, 3, 19, 37, 54, 64, 96, 98};
    kj::EntityDatabase::clear();
    {
        std::vector<std::unique_ptr<View>> views;
        for (int i = 0; i < 130; ++i) {
            kj::EntityFilter filter = filterOf({types[i % 8]});
            // Every third view also excludes the type three places further on, which can never be
            // the one it requires. View 1, for example, requires type 3 and excludes type 54.
            if (i % 3 == 1)
                filter.exclude(types[(i + 3) % 8]);
            views.push_back(std::make_unique<View>(i, filter));
        }
        kj::EntityTransaction& t = kj::EntityDatabase::getTransaction();
        std::vector<kj::Entity*> entities;
        for (int id = 0; id < 24; ++id) {
            kj::Entity* e = t.createEntity(id, "");
            // The second condition gives each entity at least one type; the bits of the id add the
            // others. For id 5, bits 0 and 2 are set, so k is 0, 2, 5 and 7 and the types are 0,
            // 19, 64 and 98.
            for (int k = 0; k < 8; ++k)
                if ((id >> (k % 5)) & 1 || k == id % 8)
                    e->addComponent(makeComponent(types[k]));
            entities.push_back(e);
        }
        t.commit();
        for (auto& view : views)
            view->expectConsistent("after creation");

        for (int id = 0; id < 24; id += 3) {
            kj::Entity* e = entities[size_t(id)];
            // Switches one type on or off for every third entity. Id 3 gives types[1], which is
            // type 3; entity 3 has it and so loses it.
            uint32_t type = types[(id / 3) % 8];
            if (e->hasComponent(type))
                t.removeComponent(e, type);
            else
                t.addComponent(e, makeComponent(type));
        }
        t.commit();
        for (auto& view : views)
            view->expectConsistent("after changes");

        // A late view over a type the entities already have; a change to an entity whose mask
        // was matched before must reach it, and so must a new entity of a known mask.
        views.push_back(std::make_unique<View>(130, filterOf({0})));
        kj::Entity* known = entities[1];
        // No filter here names 41 or 42, so the entity gets a mask not seen before while its
        // memberships stay the same.
        t.addComponent(known, makeComponent(known->hasComponent(41) ? 42 : 41));
        kj::Entity* twin = t.createEntity(99, "");
        // Entity 3 still has type 0, so its twin must reach the late view. A match remembered from
        // before that view was registered would leave the twin out.
        for (int k = 0; k < 8; ++k)
            if (entities[3]->hasComponent(types[k]))
                twin->addComponent(makeComponent(types[k]));
        t.commit();
        for (auto& view : views)
            view->expectConsistent("after the late view");
        EXPECT_NE(views.back()->find(99), nullptr);
        EXPECT_NE(views.back()->find(1), nullptr);

        // Removals move other entities' rows, in views with row hints (the first 64) and without.
        for (int id : {0, 5, 10, 99})
            t.removeEntity(id);
        t.commit();
        // These edits concern entities whose rows the removals may have moved, so a row number
        // remembered from before would show up as an inconsistency.
        t.addComponent(entities[7], makeComponent(entities[7]->hasComponent(41) ? 42 : 41));
        t.removeComponent(entities[11], 0);
        t.commit();
        for (auto& view : views)
            view->expectConsistent("after removals");
        // Has to run before the block ends and the vector frees its views, because a view must not
        // be freed while it is listed.
        kj::EntityDatabase::shutdown();
    }
}

TEST_F(Commit, RegisteringAViewHandsItTheMatchingEntitiesByAddress)
{
    // Ids divisible by 3, 14 of the 40, get type 98 alone and the rest also get type 0. All 40
    // match the late view; entity 100 does not.
    for (int id = 0; id < 40; ++id)
        create(id, id % 3 ? std::initializer_list<uint32_t>{0, 98} : std::initializer_list<uint32_t>{98});
    create(100, {54});
    transaction().commit();
    auto& late = makeView<TestView<IdsCursor<0, 98>>>(7, filterOf({98}));
    // The late view is listed after the others and holds all 40, in ascending address order.
    ASSERT_EQ(kj::EntityDatabase::views().count(), 4);
    EXPECT_EQ(kj::EntityDatabase::views()[3], &late);
    ASSERT_EQ(late.count(), 40);
    for (int row = 1; row < late.count(); ++row)
        EXPECT_LT(late[row - 1].entity, late[row].entity);
    late.expectConsistent("after registration");
    // Entity 1 has types 0 and 98 and was already in the transform view, so the late view comes
    // last in its list.
    EXPECT_EQ(kj::EntityDatabase::findEntity(1)->m_views.last(), &late);

    // A repeated registration is reported on stderr and does not throw. The capture proves that
    // the message was written.
    testing::internal::CaptureStderr();
    kj::EntityDatabase::registerView(&late);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kj::EntityDatabase::views().count(), 4) << "a second registration is ignored";
    EXPECT_EQ(late.count(), 40);
}

// A cursor over the transform whose fetch fails for entity 5, as a view's growth fails when
// memory runs out.
struct RefusingCursor {
    static constexpr uint32_t kIds[] = {0};
    // Static because the view makes its cursors itself and the test has none to ask. The count
    // therefore carries over and must be reset before use.
    static inline int fetches = 0;
    kj::ComponentBase* components[1];
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        // Counted before the throw, so the failing call is included: a count above 1 means that at
        // least one entity was handed over first.
        ++fetches;
        if (e.m_id == 5)
            throw kj::BadAlloc();
        components[0] = e.getComponent(0);
    }
};

TEST_F(Commit, AViewThatFailsWhileTakingTheEntitiesIsNotListed)
{
    for (int id = 0; id < 10; ++id)
        create(id, {0});
    transaction().commit();
    m_log.clear();

    // Some entities were handed over before entity 5 failed; the view is freed as it throws.
    RefusingCursor::fetches = 0;
    EXPECT_THROW(makeView<TestView<RefusingCursor>>(7, filterOf({0})), kj::BadAlloc);
    EXPECT_GT(RefusingCursor::fetches, 1) << "entities before the failing one were handed over";
    ASSERT_EQ(kj::EntityDatabase::views().count(), 3);
    // No entity may keep the failed view in its list, or a later commit would reach a view that
    // has been freed.
    for (int id = 0; id < 10; ++id)
        EXPECT_EQ(viewsOf(kj::EntityDatabase::findEntity(id)), std::vector<kj::EntityView*>{&m_transform})
            << "entity " << id;

    // The database goes on: a commit tells the listed views only, and the next view is listed in
    // the freed place.
    create(20, {0});
    transaction().commit();
    expectNotices({added(0, 20, {0})}, "commit after the failed registration");
    auto& late = makeView<View>(8, filterOf({0}));
    ASSERT_EQ(kj::EntityDatabase::views().count(), 4);
    EXPECT_EQ(kj::EntityDatabase::views()[3], &late);
    late.expectConsistent("after registering again");
    expectAllConsistent("after registering again");
}

TEST_F(Commit, TransactRunsTheFunctionThenCommits)
{
    kj::EntityDatabase::transact([](kj::EntityTransaction& t) {
        kj::Entity* e = t.createEntity(1, "one");
        e->addComponent(makeComponent(0));
    });
    EXPECT_NE(kj::EntityDatabase::findEntity(1), nullptr);
    expectNotices({added(0, 1, {0})}, "transact");

    EXPECT_THROW(kj::EntityDatabase::transact(std::function<void(kj::EntityTransaction&)>()), std::bad_function_call);
    EXPECT_TRUE(transaction().edits().isEmpty());

    // The exception passes through transact before its commit. Nothing is rolled back, so the
    // removal stays in the shared transaction and the next commit applies it.
    EXPECT_THROW(kj::EntityDatabase::transact([](kj::EntityTransaction& t) {
                     t.removeEntity(1);
                     throw std::runtime_error("rule failed");
                 }),
                 std::runtime_error);
    EXPECT_NE(kj::EntityDatabase::findEntity(1), nullptr) << "no commit";
    EXPECT_EQ(transaction().edits().count(), 1) << "the edit stays queued";
    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), nullptr);
}

TEST_F(Commit, EditsQueuedWhileCommittingWaitForTheNextCommit)
{
    // A hook that misbehaves: it queues a creation and tries a nested commit.
    bool nestedRefused = false;
    kj::EntityDatabase::installComponentHook(54, kj::ComponentHook([&](kj::ComponentBase*) {
        // Once entity 50 is in the table the hook does nothing, so it does not create the same id
        // again.
        if (kj::EntityDatabase::findEntity(50))
            return;
        kj::Entity* e = transaction().createEntity(50, "late");
        e->addComponent(makeComponent(0));
        try {
            // A commit started from within a commit is refused with an exception; otherwise it
            // would work on the queue that the outer one is still going through.
            transaction().commit();
        } catch (const kj::Exception&) {
            nestedRefused = true;
        }
    }));
    create(1, {54});
    // Queued behind the misbehaving hook, so its presence after the commit shows that the outer
    // commit went on.
    create(2, {0});
    transaction().commit();
    EXPECT_TRUE(nestedRefused);
    EXPECT_NE(kj::EntityDatabase::findEntity(2), nullptr);
    EXPECT_EQ(kj::EntityDatabase::findEntity(50), nullptr);
    // The one edit left is the creation of entity 50: a commit applies only the edits that were
    // queued when it began.
    ASSERT_EQ(transaction().edits().count(), 1);
    kj::EntityDatabase::m_componentHooks.clear();
    transaction().commit();
    EXPECT_NE(kj::EntityDatabase::findEntity(50), nullptr);
    expectAllConsistent("after both commits");
}

TEST_F(Commit, AnEntityCallbackChangesTheUncommittedEntityThroughItsProxy)
{
    kj::Entity* entity = create(1, {0, 19, 37});
    std::function<bool(kj::EntityProxy&)> callback = [](kj::EntityProxy& proxy) {
        if (proxy->hasComponent(19))
            proxy->removeComponent(19);
        proxy.getEntity()->addComponent(makeComponent(54));
        return true;
    };
    kj::EntityProxy proxy(entity);
    ASSERT_TRUE(callback(proxy));
    EXPECT_EQ(proxy.getEntity(), entity);
    transaction().commit();
    // The callback works on the entity directly and queues nothing, which suits an entity no view
    // has met yet. One AddEntity edit sees the final mask, so there are no changed notices, and
    // view 1 hears nothing because 19 is already gone.
    expectNotices({added(0, 1, {0, 37, 54}), added(2, 1, {0, 37, 54})}, "the views meet the final entity");
}

} // namespace
