// Random sequences of edits over many commits, against a model of the database kept with
// standard containers: after every commit the notices match the model's, in order, and every
// view matches a fresh look at the entities.
#include "support/EntityDatabaseSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kjtest;

// Type ids on both sides of every mask word boundary.
const uint32_t kTypes[] = {0, 3, 31, 32, 54, 64, 96, 98};
// Both ids also occur in kTypes; otherwise no generated entity would hold a hooked component.
const uint32_t kHookedTypes[] = {54, 98};

// The types set follows the object, not the queue: an added component enters it at once, while a
// removal through the transaction leaves it only when commit plays that edit.
struct ModelEntity {
    int id;
    kj::Entity* object;
    std::set<uint32_t> types;  // what the object holds now
    std::vector<int> views;    // registration indices, in joining order
    // At most one change edit per entity waits in the queue. Playing it resets the flag, so that
    // the next add queues a new one.
    bool changeQueued = false;
    bool objectAlive = true;   // false once the database deleted the object
};

// Codes: 0 creates, 1 marks a change, 2 removes an entity, 3 removes a component. Code 2 works by
// id alone and has a null entity; typeId counts for code 3 only.
struct ModelEdit {
    int code;
    ModelEntity* entity;
    int id;
    uint32_t typeId;
};

// The test makes each edit twice, on the database's transaction and in m_queue. commit plays the
// queue on the model to predict notices, hook calls and view lists, then commits the database and
// compares. Both sides must receive the edits in the same order, because the order of notices is
// compared.
class RandomEdits : public DatabaseTest {
protected:
    // Eight views that log their notices, registered while the database is empty.
    TestView<IdsCursor<0, 32>> m_all{0, kj::EntityFilter(), &m_log};
    TestView<IdsCursor<0, 3>> m_one{1, filterOf({0}), &m_log};
    // The cursor also names 98, which the filter does not require, so a listed entity may lack
    // that component.
    TestView<IdsCursor<0, 32, 98>> m_pairWithout{2, filterOf({0, 32}, {96}), &m_log};
    // Bits 31 and 64 fall in different mask words, with 32-bit as with 64-bit words.
    TestView<IdsCursor<31, 64>> m_acrossWords{3, filterOf({31, 64}), &m_log};
    TestView<IdsCursor<96>> m_exclusive{4, filterOf({96}, {0}), &m_log};
    // Type 3 is both required and excluded, so no set of types can pass.
    TestView<IdsCursor<3>> m_never{5, filterOf({3}, {3}), &m_log};
    TestView<IdsCursor<98, 54, 3>> m_triple{6, filterOf({98, 54, 3}), &m_log};
    // With nothing required, an entity without components passes too.
    TestView<IdsCursor<64>> m_excludedOnly{7, filterOf({}, {98}), &m_log};
    // Registered part-way through, while entities exist; it logs nothing.
    std::unique_ptr<TestView<IdsCursor<54, 31>>> m_late;

    // A view's position here must equal the number it was constructed with, since expected notices
    // carry the position and are compared with the logged ones.
    std::vector<CheckedView*> m_views{&m_all, &m_one, &m_pairWithout, &m_acrossWords,
                                      &m_exclusive, &m_never, &m_triple, &m_excludedOnly};
    // Runs parallel to m_views and must grow with it, because notice indexes it by view.
    std::vector<bool> m_logged = std::vector<bool>(8, true);

    // Holding the entities by pointer keeps the addresses in m_live and m_queue valid while the
    // vector grows. Removed entities stay here until the next seed.
    std::vector<std::unique_ptr<ModelEntity>> m_entities;
    // Holds an entity from the moment its create edit is played, not from when it is queued.
    std::map<int, ModelEntity*> m_live;
    std::vector<ModelEdit> m_queue;
    std::vector<Notice> m_expectedNotices;
    std::vector<std::pair<int, uint32_t>> m_expectedHooks;
    std::vector<std::pair<int, uint32_t>> m_hooks;
    // Lets a hook, which receives only a component pointer, tell which entity id and type it was
    // called for. An address used again overwrites its old entry.
    std::map<kj::ComponentBase*, std::pair<int, uint32_t>> m_owner;

    void installHooks()
    {
        for (uint32_t t : kHookedTypes)
            kj::EntityDatabase::installComponentHook(t, kj::ComponentHook([this](kj::ComponentBase* c) {
                // at throws for a component that was not made through component(), so test
                // components have to come from there.
                m_hooks.push_back(m_owner.at(c));
            }));
    }

    kj::AutoPtr<kj::ComponentBase> component(int id, uint32_t typeId)
    {
        kj::AutoPtr<kj::ComponentBase> c = makeComponent(typeId);
        m_owner[c.get()] = {id, typeId};
        return c;
    }

    // Tests each bit on its own, as a plain second opinion on the engine's filtering. For view 4
    // the set {96} passes, while {0, 96} does not.
    bool passes(int view, const std::set<uint32_t>& types) const
    {
        const kj::EntityFilter& filter = m_views[size_t(view)]->view()->m_filter;
        for (uint32_t t = 0; t < 128; ++t) {
            bool has = types.count(t) != 0;
            if ((filter.m_required.test(int(t)) && !has) || (filter.m_excluded.test(int(t)) && has))
                return false;
        }
        return true;
    }

    kj::Entity::ComponentMask maskOfSet(const std::set<uint32_t>& types) const
    {
        kj::Entity::ComponentMask mask;
        for (uint32_t t : types)
            mask.set(int(t));
        return mask;
    }

    // The mask is taken when the edit is played. If an entity is created with {0} and gains 32
    // before the commit, its Added notices already show {0, 32}, and the change edit then yields
    // Changed notices.
    void notice(NoticeKind kind, int view, const ModelEntity& e)
    {
        if (m_logged[size_t(view)])
            m_expectedNotices.push_back({kind, view, e.id, maskOfSet(e.types)});
    }

    void modelHooks(const ModelEntity& e)
    {
        // The set is asked first, so the pointer is dereferenced only for a type the object holds.
        // The test's hook does not set m_initialized, so the same component is expected again at
        // each later change until the test sets the flag.
        for (uint32_t t : kHookedTypes)
            if (e.types.count(t) && !e.object->getComponent(t)->m_initialized)
                m_expectedHooks.push_back({e.id, t});
    }

    void modelAddToViews(ModelEntity& e)
    {
        for (int v = 0; v < int(m_views.size()); ++v) {
            if (passes(v, e.types)) {
                notice(NoticeKind::Added, v, e);
                e.views.push_back(v);
            }
        }
    }

    // Joining appends, so an entity's list can leave index order. With {0, 32} it is in views 0,
    // 1, 2, 7; gaining 96 drops view 2, and losing 96 again puts it last: 0, 1, 7, 2.
    void modelUpdateViews(ModelEntity& e)
    {
        for (int v = 0; v < int(m_views.size()); ++v) {
            bool pass = passes(v, e.types);
            auto listed = std::find(e.views.begin(), e.views.end(), v);
            if (pass && listed != e.views.end()) {
                notice(NoticeKind::Changed, v, e);
            } else if (pass) {
                notice(NoticeKind::Added, v, e);
                e.views.push_back(v);
            } else if (listed != e.views.end()) {
                notice(NoticeKind::Removed, v, e);
                e.views.erase(listed);
            }
        }
    }

    // The id alone is not enough: after a removal it may belong to a newer entity, and edits aimed
    // at the old one must then be skipped.
    bool isLive(const ModelEntity* e) const
    {
        auto found = m_live.find(e->id);
        return found != m_live.end() && found->second == e;
    }

    // Plays the queue on the model, then commits the database and compares.
    void commit(const std::string& step)
    {
        // Edits queued behind a removal are skipped through isLive; objectAlive changes only after
        // the real commit below.
        std::vector<ModelEntity*> deleted;
        for (const ModelEdit& edit : m_queue) {
            switch (edit.code) {
            case 0:
                ASSERT_EQ(m_live.count(edit.id), 0u) << "the generator keeps ids unique";
                m_live[edit.id] = edit.entity;
                modelAddToViews(*edit.entity);
                modelHooks(*edit.entity);
                break;
            case 1:
                if (!isLive(edit.entity))
                    break;
                edit.entity->changeQueued = false;
                modelUpdateViews(*edit.entity);
                modelHooks(*edit.entity);
                break;
            case 2: {
                // The id is looked up when the edit is played, so a removal hits whoever holds the
                // id by then. With removal, create and removal queued for id 5, the second removal
                // takes the new entity. An unknown id does nothing.
                auto found = m_live.find(edit.id);
                if (found == m_live.end())
                    break;
                ModelEntity* e = found->second;
                // Notices of a removed entity follow its joining order, not the index order used
                // elsewhere.
                for (int v : e->views)
                    notice(NoticeKind::Removed, v, *e);
                m_live.erase(found);
                deleted.push_back(e);
                break;
            }
            case 3:
                // erase returns 0 for a type not held, which makes a repeated removal silent.
                // Losing a component calls no hooks, so modelHooks is left out here.
                if (!isLive(edit.entity) || !edit.entity->types.erase(edit.typeId))
                    break;
                modelUpdateViews(*edit.entity);
                break;
            }
        }
        m_queue.clear();

        transaction().commit();
        for (ModelEntity* e : deleted)
            e->objectAlive = false;

        SCOPED_TRACE(step);
        // Fatal, so that the loop below cannot index past the shorter list.
        ASSERT_EQ(m_log.size(), m_expectedNotices.size());
        for (size_t i = 0; i < m_log.size(); ++i)
            ASSERT_EQ(m_log[i], m_expectedNotices[i]) << "notice " << i << ": got " << describe(m_log[i])
                                                      << ", expected " << describe(m_expectedNotices[i]);
        // Hook calls are compared without regard to order, but sorted lists still reveal a missing
        // or doubled call.
        std::sort(m_hooks.begin(), m_hooks.end());
        std::sort(m_expectedHooks.begin(), m_expectedHooks.end());
        EXPECT_EQ(m_hooks, m_expectedHooks);
        m_log.clear();
        m_expectedNotices.clear();
        m_hooks.clear();
        m_expectedHooks.clear();
        expectDatabaseMatchesModel();
    }

    void expectDatabaseMatchesModel()
    {
        ASSERT_TRUE(transaction().edits().isEmpty());
        ASSERT_EQ(kj::EntityDatabase::entities().count(), int(m_live.size()));
        for (const auto& [id, e] : m_live) {
            // Compares pointers, so a different object under the same id is noticed.
            ASSERT_EQ(kj::EntityDatabase::findEntity(id), e->object) << "entity " << id;
            EXPECT_EQ(e->object->componentMask(), maskOfSet(e->types)) << "entity " << id;
            std::vector<kj::EntityView*> expected;
            for (int v : e->views)
                expected.push_back(m_views[size_t(v)]->view());
            EXPECT_EQ(std::vector<kj::EntityView*>(e->object->m_views.begin(), e->object->m_views.end()), expected)
                << "views of entity " << id << " in joining order";
        }
        for (CheckedView* view : m_views)
            view->expectConsistent("brute force");
    }

    // Includes entities whose create or removal is still queued, since their objects exist and can
    // be edited until the commit.
    std::vector<ModelEntity*> aliveObjects() const
    {
        std::vector<ModelEntity*> alive;
        for (const auto& e : m_entities)
            if (e->objectAlive)
                alive.push_back(e.get());
        return alive;
    }
};

TEST_F(RandomEdits, ViewsFollowEveryOrderOfEdits)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return int(random() % 100) < percent; };
        // Returns a reference into an array or vector. An empty container would mean a modulo by
        // zero, which is why a step without living objects always creates one.
        auto pick = [&](auto& items) -> decltype(auto) { return items[random() % std::size(items)]; };

        kj::EntityDatabase::clear();
        installHooks();
        m_entities.clear();
        m_live.clear();
        m_queue.clear();
        int nextId = 0;
        std::vector<int> reusableIds; // ids whose holder has a queued removal
        // Falls in steps 120 to 219. The view is made during the first seed only and stays in
        // m_views for the later ones.
        const int lateStep = 120 + int(random() % 100);

        for (int step = 0; step < 500; ++step) {
            std::string where = "step " + std::to_string(step);
            int roll = int(random() % 100);
            std::vector<ModelEntity*> alive = aliveObjects();

            if (step == lateStep && !m_late) {
                m_late = std::make_unique<TestView<IdsCursor<54, 31>>>(8, filterOf({54}));
                m_views.push_back(m_late.get());
                m_logged.push_back(false);
                // The model hands it the matching entities in address order.
                std::vector<ModelEntity*> matching;
                // Entities with a queued create are not in m_live yet and join at the commit.
                // Uncommitted adds already count, because they change the object at once.
                for (const auto& [id, e] : m_live)
                    if (passes(8, e->types))
                        matching.push_back(e);
                std::sort(matching.begin(), matching.end(),
                          [](const ModelEntity* a, const ModelEntity* b) { return a->object < b->object; });
                for (ModelEntity* e : matching)
                    e->views.push_back(8);
                for (size_t row = 1; row < matching.size(); ++row)
                    EXPECT_LT((*m_late)[int(row) - 1].entity, (*m_late)[int(row)].entity);
                m_late->expectConsistent(where + ", late registration");
                continue;
            }

            // Out of 100 rolls, 24 create, 24 add a component, 18 remove one, 12 remove an entity,
            // 6 set flags, 15 commit and 1 clears.
            if (roll < 24 || alive.empty()) {
                // Create, sometimes under the id of an entity whose removal is queued.
                int id = nextId++;
                if (!reusableIds.empty() && chance(30)) {
                    size_t k = random() % reusableIds.size();
                    id = reusableIds[k];
                    // An id is handed out once per queued removal; giving it out twice would break
                    // the uniqueness that commit asserts.
                    reusableIds.erase(reusableIds.begin() + long(k));
                }
                auto e = std::make_unique<ModelEntity>();
                e->id = id;
                e->object = transaction().createEntity(id, "random");
                for (uint32_t t : kTypes) {
                    if (chance(35)) {
                        // Goes straight to the object and not through the transaction, so the
                        // create edit covers it and no change edit is queued.
                        e->object->addComponent(component(id, t));
                        e->types.insert(t);
                    }
                }
                // An entity callback may drop a component before the commit.
                if (!e->types.empty() && chance(15)) {
                    uint32_t t = *e->types.begin();
                    e->object->removeComponent(t);
                    e->types.erase(t);
                }
                // Must come before the move below, which leaves e null.
                m_queue.push_back({0, e.get(), id, 0});
                m_entities.push_back(std::move(e));
            } else if (roll < 48) {
                ModelEntity* e = pick(alive);
                uint32_t t = pick(kTypes);
                if (e->types.count(t))
                    continue;
                transaction().addComponent(e->object, component(e->id, t));
                e->types.insert(t);
                // Adding 3 and then 31 queues a single change, at the place of the first add, and
                // playing it sees both types.
                if (!e->changeQueued) {
                    e->changeQueued = true;
                    m_queue.push_back({1, e, e->id, 0});
                }
            } else if (roll < 66) {
                ModelEntity* e = pick(alive);
                uint32_t t = pick(kTypes);
                // The type need not be held, and the same removal may be queued twice; the model
                // ignores what it cannot erase.
                transaction().removeComponent(e->object, t);
                m_queue.push_back({3, e, e->id, t});
            } else if (roll < 78) {
                // One time in ten the id is 1000000 to 1000009, which no entity has: nextId rises
                // at most once per step and stays within 500.
                int id = chance(10) ? 1000000 + int(random() % 10) : pick(alive)->id;
                transaction().removeEntity(id);
                m_queue.push_back({2, nullptr, id, 0});
                if (id < 1000000 && std::find(reusableIds.begin(), reusableIds.end(), id) == reusableIds.end())
                    reusableIds.push_back(id);
            } else if (roll < 84) {
                ModelEntity* e = pick(alive);
                for (uint32_t t : kHookedTypes)
                    if (e->types.count(t) && chance(50))
                        e->object->getComponent(t)->m_initialized = true;
            } else if (roll < 99) {
                commit(where);
                reusableIds.clear();
                // A fatal assertion leaves only the function it stands in, so the test has to ask
                // before going on.
                if (HasFatalFailure())
                    return;
            } else {
                // Clear: everything goes, queued edits unapplied, and the world installs its hook again.
                kj::EntityDatabase::clear();
                installHooks();
                for (const auto& e : m_entities)
                    e->objectAlive = false;
                m_live.clear();
                m_queue.clear();
                reusableIds.clear();
                for (CheckedView* view : m_views)
                    view->expectConsistent(where + ", after clear");
                ASSERT_EQ(kj::EntityDatabase::entities().count(), 0);
            }
        }
        // Plays the edits still queued after the last step, so that each seed ends with a full
        // comparison.
        commit("final commit");
        if (HasFatalFailure())
            return;
    }
}

} // namespace
