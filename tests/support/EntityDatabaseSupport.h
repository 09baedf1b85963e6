#pragma once
// Views and a fixture for tests of the entity database: cursor views over component type ids
// that log every notice, and a check of a view against a fresh look at the database.
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <exception>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kjtest {

enum class NoticeKind { Added, Changed, Removed };

struct Notice {
    NoticeKind kind;
    int view;           // the view's label
    int entityId;
    kj::Entity::ComponentMask mask; // the entity's mask when told
    bool operator==(const Notice& other) const
    {
        return kind == other.kind && view == other.view && entityId == other.entityId && mask == other.mask;
    }
};

inline std::string describe(const Notice& n)
{
    const char* kinds[] = {"added", "changed", "removed"};
    return std::string(kinds[int(n.kind)]) + " view " + std::to_string(n.view) + " entity " + std::to_string(n.entityId);
}

inline kj::Entity::ComponentMask maskOf(std::initializer_list<uint32_t> typeIds)
{
    kj::Entity::ComponentMask mask;
    for (uint32_t t : typeIds)
        mask.set(int(t));
    return mask;
}

inline kj::EntityFilter filterOf(std::initializer_list<uint32_t> required, std::initializer_list<uint32_t> excluded = {})
{
    kj::EntityFilter filter;
    for (uint32_t t : required)
        filter.require(t);
    for (uint32_t t : excluded)
        filter.exclude(t);
    return filter;
}

// A cursor over the components of the listed type ids, each null while absent.
template <uint32_t... Ids>
struct IdsCursor {
    static constexpr uint32_t kIds[] = {Ids...};
    kj::ComponentBase* components[sizeof...(Ids)];
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        int i = 0;
        ((components[i++] = e.getComponent(Ids)), ...);
    }
};

// What the tests ask of every view they make.
class CheckedView {
public:
    virtual ~CheckedView() = default;
    virtual kj::EntityView* view() = 0;
    // The view holds exactly the committed entities passing its filter, each once, with fresh
    // pointers, and each entity lists the view exactly when it passes.
    virtual void expectConsistent(const std::string& step) = 0;
};

// A cursor view that logs its notices (when given a log) before handling them.
template <class Cursor>
class TestView : public kj::EntityCursorView<Cursor>, public CheckedView {
    using Base = kj::EntityCursorView<Cursor>;

public:
    TestView(int label, const kj::EntityFilter& filter, std::vector<Notice>* log = nullptr)
        : Base(filter), m_label(label), m_log(log)
    {
    }

    // A view must be forgotten (shutdown) before it is freed. A test that throws part-way frees
    // its views while the database still lists them: the first one freed shuts the database
    // down, while every listed view is still alive, so no freed view stays listed for the tests
    // that follow. Outside such unwinding, a test that frees a listed view fails.
    ~TestView() override
    {
        if (this->registrationIndex() < 0)
            return;
        if (std::uncaught_exceptions() == 0 && !testing::Test::HasFailure())
            ADD_FAILURE() << "view " << m_label << " is freed while the database lists it";
        kj::EntityDatabase::shutdown();
    }

    kj::EntityView* view() override { return this; }

    void onEntityAdded(kj::Entity* entity) override
    {
        record(NoticeKind::Added, entity);
        Base::onEntityAdded(entity);
    }
    void onEntityChanged(kj::Entity* entity) override
    {
        record(NoticeKind::Changed, entity);
        Base::onEntityChanged(entity);
    }
    void onEntityRemoved(kj::Entity* entity) override
    {
        record(NoticeKind::Removed, entity);
        Base::onEntityRemoved(entity);
    }

    void expectConsistent(const std::string& step) override
    {
        SCOPED_TRACE(step + ", view " + std::to_string(m_label));
        std::set<int> expected;
        for (const auto& entry : kj::EntityDatabase::entities()) {
            kj::Entity* entity = entry.value;
            bool passes = passesByBits(*entity);
            int listed = 0;
            for (kj::EntityView* v : entity->m_views)
                listed += v == this;
            EXPECT_EQ(listed, passes ? 1 : 0) << "entity " << entity->m_id << " lists the view";
            const int index = this->registrationIndex();
            if (index < kj::Entity::kListedViews) {
                EXPECT_EQ(int(entity->isListedIn(index)), listed)
                    << "entity " << entity->m_id << " marks the view in its listed views";
            }
            if (passes)
                expected.insert(entity->m_id);
        }
        ASSERT_EQ(this->count(), int(expected.size()));
        EXPECT_EQ(this->rows().count(), this->count());
        std::set<int> seen;
        for (int row = 0; row < this->count(); ++row) {
            const Cursor& cursor = (*this)[row];
            int id = cursor.entity->m_id;
            EXPECT_TRUE(seen.insert(id).second) << "entity " << id << " has one row";
            EXPECT_TRUE(expected.count(id)) << "entity " << id << " belongs to the view";
            EXPECT_EQ(this->findRow(id), row);
            EXPECT_EQ(kj::EntityDatabase::findEntity(id), cursor.entity);
            for (size_t k = 0; k < std::size(Cursor::kIds); ++k)
                EXPECT_EQ(cursor.components[k], cursor.entity->getComponent(Cursor::kIds[k]))
                    << "entity " << id << " type id " << Cursor::kIds[k];
        }
    }

    // The filter test spelt out bit by bit.
    bool passesByBits(const kj::Entity& entity) const
    {
        for (int t = 0; t < 128; ++t) {
            bool has = entity.componentMask().test(t);
            if (this->m_filter.m_required.test(t) && !has)
                return false;
            if (this->m_filter.m_excluded.test(t) && has)
                return false;
        }
        return true;
    }

    int label() const { return m_label; }

private:
    void record(NoticeKind kind, kj::Entity* entity)
    {
        if (m_log)
            m_log->push_back({kind, m_label, entity->m_id, entity->componentMask()});
    }

    int m_label;
    std::vector<Notice>* m_log;
};

// Each test starts with an empty database and ends with a shut-down one, so that the views it
// made (destroyed after TearDown) are forgotten. A test that throws before TearDown, or a
// fixture whose construction throws, is put right by the TestView destructor.
class DatabaseTest : public testing::Test {
protected:
    void SetUp() override { kj::EntityDatabase::clear(); }
    void TearDown() override { kj::EntityDatabase::shutdown(); }

    static kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // A view that lives until after TearDown's shutdown, when the database has forgotten it.
    template <class V, class... Args>
    V& makeView(Args&&... args)
    {
        auto view = std::make_unique<V>(std::forward<Args>(args)...);
        V& made = *view;
        m_madeViews.push_back(std::move(view));
        return made;
    }

    // Creates an entity with components of the type ids in the current transaction.
    static kj::Entity* create(int id, std::initializer_list<uint32_t> typeIds, const char* name = "")
    {
        kj::Entity* entity = transaction().createEntity(id, name);
        for (uint32_t t : typeIds)
            entity->addComponent(makeComponent(t));
        return entity;
    }

    void expectNotices(const std::vector<Notice>& expected, const std::string& step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(m_log.size(), expected.size());
        for (size_t i = 0; i < std::min(m_log.size(), expected.size()); ++i)
            EXPECT_EQ(m_log[i], expected[i]) << "notice " << i << ": got " << describe(m_log[i]) << ", expected "
                                             << describe(expected[i]);
        m_log.clear();
    }

    std::vector<Notice> m_log;

private:
    std::vector<std::unique_ptr<kj::EntityView>> m_madeViews;
};

} // namespace kjtest
