#include "engine/entity/Entity.h"

#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kj {

namespace {

constexpr int32_t kViewListBlocksPerChunk = 1024;
constexpr std::size_t kViewListBlockBytes = std::size_t(ArrayStorage<EntityView*>::kPooledCapacity) * sizeof(EntityView*);

// Free blocks are linked through their first word; each chunk ends with a link to the previous
// chunk, so every chunk stays reachable.
constinit void* s_freeViewLists = nullptr;
constinit void* s_viewListChunks = nullptr;

void* loadLink(const void* at) noexcept
{
    void* link;
    std::memcpy(&link, at, sizeof(link));
    return link;
}

void storeLink(void* at, void* link) noexcept { std::memcpy(at, &link, sizeof(link)); }

void addViewListChunk()
{
    const std::size_t blocksBytes = kViewListBlocksPerChunk * kViewListBlockBytes;
    char* chunk = static_cast<char*>(kj::allocate(blocksBytes + sizeof(void*)));
    storeLink(chunk + blocksBytes, s_viewListChunks);
    s_viewListChunks = chunk;
    // Handed out in ascending address order.
    for (int32_t i = kViewListBlocksPerChunk - 1; i >= 0; --i) {
        void* block = chunk + std::size_t(i) * kViewListBlockBytes;
        storeLink(block, s_freeViewLists);
        s_freeViewLists = block;
    }
}

} // namespace

EntityView** ArrayStorage<EntityView*>::allocate(int32_t capacity)
{
    if (capacity != kPooledCapacity)
        return static_cast<EntityView**>(kj::allocate(std::size_t(capacity) * sizeof(EntityView*)));
    if (!s_freeViewLists)
        addViewListChunk();
    void* block = s_freeViewLists;
    s_freeViewLists = loadLink(block);
    return static_cast<EntityView**>(block);
}

void ArrayStorage<EntityView*>::release(EntityView** data, int32_t capacity) noexcept
{
    if (capacity != kPooledCapacity) {
        kj::deallocate(data);
        return;
    }
    storeLink(data, s_freeViewLists);
    s_freeViewLists = data;
}

namespace {

// The far row hints of entities, in blocks of one size from a free list of their own, linked
// like the view lists.
constexpr int32_t kFarHintBlocksPerChunk = 1024;
constexpr std::size_t kFarHintBlockBytes = std::size_t(Entity::kFarHints) * sizeof(uint16_t);
constinit void* s_freeFarHints = nullptr;
constinit void* s_farHintChunks = nullptr;

void addFarHintChunk()
{
    const std::size_t blocksBytes = kFarHintBlocksPerChunk * kFarHintBlockBytes;
    char* chunk = static_cast<char*>(kj::allocate(blocksBytes + sizeof(void*)));
    storeLink(chunk + blocksBytes, s_farHintChunks);
    s_farHintChunks = chunk;
    for (int32_t i = kFarHintBlocksPerChunk - 1; i >= 0; --i) {
        void* block = chunk + std::size_t(i) * kFarHintBlockBytes;
        storeLink(block, s_freeFarHints);
        s_freeFarHints = block;
    }
}

} // namespace

void Entity::takeFarHints()
{
    if (!s_freeFarHints)
        addFarHintChunk();
    void* block = s_freeFarHints;
    s_freeFarHints = kj::loadLink(block);
    std::memset(block, 0xFF, kFarHintBlockBytes);
    m_farHints.hints = static_cast<uint16_t*>(block);
}

Entity::FarHints::~FarHints()
{
    if (hints) {
        kj::storeLink(hints, s_freeFarHints);
        s_freeFarHints = hints;
    }
}

// The listed bits and the far hints' link fit where the entity had room: it stays twelve cache
// lines.
static_assert(sizeof(Entity) == 768);

Entity::Entity(int id, const char* name) : m_id(id), m_name(name)
{
    clearRowHints();
    m_views.reserve(ArrayStorage<EntityView*>::kPooledCapacity);
}

// The members go in reverse order: the name, the slots from 47 down to 0, the view list.
Entity::~Entity() = default;

namespace {

const char* componentName(const ComponentBase& component)
{
    return component.getType()->name;
}

} // namespace

void Entity::addComponent(AutoPtr<ComponentBase>&& component)
{
    uint32_t typeId = component->getTypeId();
    int n = componentCount();
    if (n >= kMaxComponents)
        throw Exception(String::format("entity %d '%s': cannot add %s, it already holds %d components", m_id,
                                       m_name.cStr(), componentName(*component), kMaxComponents));
    if (hasComponent(typeId))
        throw Exception(String::format("entity %d '%s': cannot add %s, it already holds one", m_id, m_name.cStr(),
                                       componentName(*component)));
    int k = slotOf(m_componentMask, typeId);
    for (int i = n; i > k; --i)
        m_components[i] = std::move(m_components[i - 1]);
    m_components[k] = std::move(component);
    m_componentMask.set(int(typeId));
    m_changedTypes.set(int(typeId));
}

void Entity::removeComponent(uint32_t typeId)
{
    if (!hasComponent(typeId))
        return;
    int k = slotOf(m_componentMask, typeId);
    int last = componentCount() - 1;
    for (int i = k; i < last; ++i)
        m_components[i] = std::move(m_components[i + 1]);
    m_components[last].reset();
    m_componentMask.reset(int(typeId));
    m_changedTypes.set(int(typeId));
}

void Entity::sortComponentsAndBuildMask()
{
    ComponentMask mask;
    int count = 0;
    for (int slot = 0; slot < kMaxComponents; ++slot) {
        ComponentBase* component = m_components[slot].get();
        if (!component)
            continue;
        uint32_t typeId = component->getTypeId();
        const char* problem = nullptr;
        if (count != slot)
            problem = "after an empty slot";
        else if (typeId >= 128)
            problem = "with a type id beyond the mask";
        else if (mask.test(int(typeId)))
            problem = "a second time";
        if (problem) {
            m_componentMask = ComponentMask();
            throw SerializationError(String::format("entity %d '%s': component %s in slot %d %s", m_id, m_name.cStr(),
                                                    componentName(*component), slot, problem));
        }
        mask.set(int(typeId));
        ++count;
    }
    // Insertion sort by type id; the ids are distinct.
    for (int j = 1; j < count; ++j) {
        if (m_components[j]->getTypeId() >= m_components[j - 1]->getTypeId())
            continue;
        AutoPtr<ComponentBase> taken = std::move(m_components[j]);
        uint32_t typeId = taken->getTypeId();
        int i = j;
        for (; i > 0 && m_components[i - 1]->getTypeId() > typeId; --i)
            m_components[i] = std::move(m_components[i - 1]);
        m_components[i] = std::move(taken);
    }
    m_componentMask = mask;
}

// ---- Views and hooks, run by the commit (EntityTransaction.cpp).

namespace {

// A bit set over the registered views, on the stack for up to 1024 views.
class ViewBits {
public:
    explicit ViewBits(int32_t words) : m_data(m_inline)
    {
        if (words > kInlineWords) {
            m_heap.resize(words);
            m_data = m_heap.data();
        }
    }
    uint64_t* data() noexcept { return m_data; }
    uint64_t& operator[](int32_t word) noexcept { return m_data[word]; }

private:
    static constexpr int32_t kInlineWords = 16;
    uint64_t m_inline[kInlineWords];
    uint64_t* m_data;
    Array<uint64_t> m_heap;
};

} // namespace

void Entity::addToViews()
{
    const int32_t words = EntityDatabase::viewWords();
    ViewBits passing(words);
    EntityDatabase::matchViews(m_componentMask, passing.data());
    m_changedTypes = ComponentMask();
    // The commit has warmed the rows of these views (EntityTransaction::warmAhead).
    int32_t joining = 0;
    for (int32_t w = 0; w < words; ++w)
        joining += std::popcount(passing[w]);
    // Room first, so a view is never told without being listed.
    m_views.reserve(m_views.count() + joining);
    // Joining a view whose row hint is a far one takes the far hints first.
    uint64_t farHinted = 0;
    for (int32_t w = kNearHints / 64; w < std::min(words, kRowHints / 64); ++w)
        farHinted |= passing[w];
    if (farHinted)
        reserveRowHint(kNearHints);
    for (int32_t w = 0; w < words; ++w) {
        for (uint64_t bits = passing[w]; bits; bits &= bits - 1) {
            const int32_t index = (w << 6) + std::countr_zero(bits);
            EntityView* view = EntityDatabase::views()[index];
            view->onEntityAdded(this);
            listView(view, index);
        }
    }
}

// One registered view of index, given whether its filter names a changed type (filters), whether
// the entity is listed in it (member) and whether its rows read a changed type (reads). A view
// whose filter names none is asked about only as a member that reads one.
[[gnu::always_inline]] inline void Entity::tellView(int32_t index, bool filters, bool member, bool reads)
{
    EntityView* view = EntityDatabase::views()[index];
    // Such a member still passes: it is only told.
    if (!filters) {
        view->onEntityChanged(this);
        return;
    }
    const bool passes = EntityDatabase::passesView(index, m_componentMask);
    if (passes && member) {
        if (reads)
            view->onEntityChanged(this);
    } else if (passes) {
        m_views.reserve(m_views.count() + 1);
        reserveRowHint(index);
        view->onEntityAdded(this);
        listView(view, index);
    } else if (member) {
        view->onEntityRemoved(this);
        unlistView(view, index);
    }
}

void Entity::updateViews()
{
    const int32_t words = EntityDatabase::viewWords();
    if (words == 0)
        return;
    // Told to the member views through noticeTypes(), for the notices only.
    struct NoticeScope {
        Entity& entity;
        ~NoticeScope()
        {
            entity.m_noticeTypes = ComponentMask();
            entity.m_noticeType = -1;
        }
    } notice{*this};
    m_noticeType = int8_t(changedType());
    m_noticeTypes = m_changedTypes;
    m_changedTypes = ComponentMask();
    if (words > kListedWords) {
        tellViewWords(words);
        return;
    }
    // Only a view whose filter names a changed type can gain or lose the entity, and a member
    // view whose rows hold no pointer of a changed type is not told: its row is the same as a
    // fetch would make it. A change of one type reads its rows of views in place.
    const uint64_t* filtering;
    const uint64_t* reading;
    uint64_t matched[2 * kListedWords];
    if (m_noticeType < 0 || !EntityDatabase::changedTypeRows(m_noticeType, &filtering, &reading)) {
        EntityDatabase::matchChanged(m_noticeTypes, matched, matched + kListedWords);
        filtering = matched;
        reading = matched + kListedWords;
    }
    for (int32_t w = 0; w < words; ++w) {
        const uint64_t member = m_listedViews[w];
        const uint64_t f = filtering[w];
        const uint64_t r = reading[w];
        for (uint64_t bits = f | (member & r); bits; bits &= bits - 1) {
            const int bit = std::countr_zero(bits);
            tellView((w << 6) + bit, (f >> bit) & 1, (member >> bit) & 1, (r >> bit) & 1);
        }
    }
}

// updateViews past the listed bits' views, a word of views at a time.
void Entity::tellViewWords(int32_t words)
{
    ViewBits filtering(words);
    ViewBits reading(words);
    ViewBits listed(words);
    const uint64_t* filteringRow = nullptr;
    const uint64_t* readingRow = nullptr;
    if (m_noticeType < 0 || !EntityDatabase::changedTypeRows(m_noticeType, &filteringRow, &readingRow)) {
        EntityDatabase::matchChanged(m_noticeTypes, filtering.data(), reading.data());
        filteringRow = filtering.data();
        readingRow = reading.data();
    }
    const int32_t inBits = std::min(words, kListedWords);
    for (int32_t w = 0; w < inBits; ++w)
        listed[w] = m_listedViews[w];
    if (words > kListedWords) {
        // Views past the listed bits: from the view list.
        std::memset(listed.data() + kListedWords, 0, std::size_t(words - kListedWords) * sizeof(uint64_t));
        for (EntityView* view : m_views) {
            int32_t index = view->registrationIndex();
            if (index >= kListedViews && index < EntityDatabase::views().count())
                listed[index >> 6] |= uint64_t(1) << (index & 63);
        }
    }
    for (int32_t w = 0; w < words; ++w) {
        const uint64_t member = listed[w];
        const uint64_t f = filteringRow[w];
        const uint64_t r = readingRow[w];
        for (uint64_t bits = f | (member & r); bits; bits &= bits - 1) {
            const int bit = std::countr_zero(bits);
            tellView((w << 6) + bit, (f >> bit) & 1, (member >> bit) & 1, (r >> bit) & 1);
        }
    }
}

void Entity::runComponentHooks()
{
    if (EntityDatabase::m_componentHooks.isEmpty())
        return;
    for (const auto& entry : EntityDatabase::m_componentHooks) {
        const uint32_t typeId = uint32_t(entry.key);
        if (typeId >= 128 || !hasComponent(typeId))
            continue;
        ComponentBase* component = getComponent(typeId);
        if (component && !component->m_initialized)
            entry.value.invoke(component);
    }
}

} // namespace kj

// "Entity": fields m_id, m_components (48 slots of "AutoPtr"), m_name; reading one ends with
// sortComponentsAndBuildMask.
const kj::RTTITypeClass* kj::TypeGetter<kj::Entity>::get()
{
    static const kj::RTTITypeClass* const built = [] {
        kj::RTTITypeOps ops = kj::initTypeOps<kj::Entity>(false);
        ops.onLoaded = [](void* object) { static_cast<kj::Entity*>(object)->sortComponentsAndBuildMask(); };
        static const kj::RTTITypeClass type("Entity", uint32_t(sizeof(kj::Entity)), ops,
                                            kj::RTTIType::Registration::ByNameAndId, nullptr, 0,
                                            kj::classHooks<kj::Entity>());
        kj::registerDynamicType<kj::Entity>(&type);
        return kj::registered(type);
    }();
    return built;
}

template <>
const kj::RTTIFieldList* kj::fieldsOf<kj::Entity>()
{
    using Self = kj::Entity;
    static kj::RTTIField table[] = {KJ_FIELD(m_id), KJ_FIELD(m_components), KJ_FIELD(m_name)};
    static const kj::RTTIFieldList list(table, 3);
    return &list;
}

static const kj::TypeRegistrar s_entityType(kj::typeOf<kj::Entity>());
