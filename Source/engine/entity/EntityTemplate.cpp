/*
 * Builds entities by cloning prototype components, and keeps the templates holding those
 * prototypes findable by name. Templates take entries from bases as clones or merge them field by
 * field through the reflection tables, using the set marks to decide what to copy. Instantiating
 * first writes parameter values into the prototypes through the bindings, then clones the
 * prototypes into an entity of the given transaction. The library keeps two tables over the same
 * templates: one owns them, the other, keyed by a SipHash of the name, is asked first.
 */
#include "engine/entity/EntityTemplate.h"

#include "engine/core/Exception.h"
#include "engine/core/SipHash.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"

#include <cstring>
#include <utility>

namespace kj {

namespace {

// The offset of a field of the class or of one of its parents inside an object of the class;
// false when the field belongs to none of them.
bool offsetInClass(const RTTITypeClass* type, const RTTIField* field, uint32_t& offset) noexcept
{
    // Sums the parent offsets on the way up: a field at offset 8 of a parent that starts 16 bytes
    // into the class gives 24.
    uint32_t base = 0;
    for (const RTTITypeClass* owner = type; owner; owner = owner->parent) {
        const RTTIFieldList& fields = owner->fields();
        if (fields.count() > 0 && field >= &fields[0] && field < &fields[0] + fields.count()) {
            offset = base + field->offset;
            return true;
        }
        base += owner->parentOffset;
    }
    return false;
}

} // namespace

EntityTemplate::EntityTemplate(const char* templateName) : name(templateName ? templateName : "") {}

EntityTemplate::~EntityTemplate() = default;

unsigned char* EntityTemplate::objectOf(const ComponentEntry& entry) noexcept
{
    // A dynamic_cast to void* yields the start of the most-derived object, which can differ from
    // the ComponentBase address when that base is not placed first.
    return static_cast<unsigned char*>(dynamic_cast<void*>(entry.prototype.get()));
}

EntityTemplate::ComponentEntry* EntityTemplate::findComponent(uint32_t typeId) noexcept
{
    for (ComponentEntry& entry : components)
        if (entry.prototype->getTypeId() == typeId)
            return &entry;
    return nullptr;
}

const EntityTemplate::ComponentEntry* EntityTemplate::findComponent(uint32_t typeId) const noexcept
{
    return const_cast<EntityTemplate*>(this)->findComponent(typeId);
}

// The returned reference points into the components array, so a later append or removal can
// invalidate it.
EntityTemplate::ComponentEntry& EntityTemplate::addComponent(const ComponentEntry& entry)
{
    ComponentEntry added;
    added.type = entry.type;
    added.prototype = entry.prototype->clone();
    for (int i = 0; i < 4; ++i)
        added.setFields[i] = entry.setFields[i];
    // Read before the move below hands the prototype over to the array.
    const int typeId = int(added.prototype->getTypeId());
    components.append(std::move(added));
    int32_t removed = removedTypeIds.indexOf(typeId);
    if (removed >= 0) {
        removedTypeIds[removed] = removedTypeIds.last();
        removedTypeIds.removeLast();
    }
    return components.last();
}

void EntityTemplate::removeComponent(uint32_t typeId)
{
    for (int32_t i = 0; i < components.count(); ++i) {
        if (components[i].prototype->getTypeId() != typeId)
            continue;
        // Bindings into the prototype go with it.
        const unsigned char* start = objectOf(components[i]);
        const unsigned char* end = start + components[i].type->size;
        // Compacts the kept bindings in order: of A, B, C with B inside the prototype, C moves to
        // slot 1, kept ends at 2 and one removeLast drops the tail. This must precede the removal
        // of the entry, while its address range is still known.
        int32_t kept = 0;
        for (int32_t b = 0; b < bindings.count(); ++b) {
            const unsigned char* target = static_cast<const unsigned char*>(bindings[b].target);
            if (target < start || target >= end)
                bindings[kept++] = bindings[b];
        }
        while (bindings.count() > kept)
            bindings.removeLast();
        if (i != components.count() - 1)
            components[i] = std::move(components.last());
        components.removeLast();
        break;
    }
    // Recorded even when no entry was found; inheritFrom passes the removal on to templates that
    // take this one as a later base.
    removedTypeIds.appendUnique(int(typeId));
}

// Fields are compared by address, so the field must come from the type's own table, not from a
// copy of it.
void EntityTemplate::markField(ComponentEntry& entry, const RTTIField* field)
{
    const RTTIFieldList& own = entry.type->fields();
    for (int32_t i = 0; i < own.count(); ++i) {
        if (&own[i] != field)
            continue;
        if (i >= kMaxMarkedFields) {
            print_message("field %s of %s is past the %d fields a template marks\n", field->name, entry.type->name,
                          kMaxMarkedFields);
            return;
        }
        // Field 37 sets bit 5 of word 1.
        entry.setFields[i >> 5] |= 1u << (i & 31);
        return;
    }
    print_message("field not found: %s\n", field->name);
}

// Both entries must be of one component type, since one field table supplies the offsets for both
// objects. A field set on both sides takes the value of from.
void EntityTemplate::merge(ComponentEntry& into, const ComponentEntry& from)
{
    unsigned char* destination = objectOf(into);
    const unsigned char* source = objectOf(from);
    const RTTIFieldList& own = into.type->fields();
    for (int32_t i = 0; i < own.count() && i < kMaxMarkedFields; ++i) {
        if (!from.isFieldSet(i))
            continue;
        const RTTIField& field = own[i];
        field.type->ops.copy(destination + field.offset, source + field.offset);
        into.setFields[i >> 5] |= 1u << (i & 31);
    }
    // Runs once after the last copy, so the callback sees the fully merged prototype.
    into.type->ops.onLoaded(destination);
}

// The base must be another template: the loops walk its arrays while this template's arrays
// change.
void EntityTemplate::inheritFrom(const EntityTemplate& base)
{
    if (components.isEmpty()) {
        for (const ComponentEntry& entry : base.components)
            addComponent(entry);
        return;
    }
    for (int typeId : base.removedTypeIds)
        removeComponent(uint32_t(typeId));
    for (const ComponentEntry& entry : base.components) {
        if (ComponentEntry* own = findComponent(entry.prototype->getTypeId()))
            merge(*own, entry);
        else
            addComponent(entry);
    }
}

void EntityTemplate::addBinding(const ParamBinding& binding)
{
    bindings.append(binding);
}

Entity* EntityTemplate::instantiate(EntityTransaction& transaction, int32_t id, const void* params)
{
    if (components.count() > Entity::kMaxComponents)
        throw Exception(String::format("template %s has %d components, more than an entity holds (%d)", name.cStr(),
                                       components.count(), Entity::kMaxComponents));
    // Values go into the prototypes themselves and stay there, so a later call without params
    // clones the values copied last. A binding whose field lies outside paramsType and its parents
    // is skipped.
    if (params && paramsType) {
        const unsigned char* values = static_cast<const unsigned char*>(params);
        for (const ParamBinding& binding : bindings) {
            uint32_t offset = 0;
            if (offsetInClass(paramsType, binding.paramField, offset))
                binding.fieldType->ops.copy(binding.target, values + offset);
        }
    }
    Entity* entity = transaction.createEntity(id, name.cStr());
    for (const ComponentEntry& entry : components)
        entity->addComponent(entry.prototype->clone());
    return entity;
}

EntityTemplateLibrary::EntityTemplateLibrary()
{
    m_templates.rehash(kInitialCapacity);
    m_latest.rehash(kInitialCapacity);
}

EntityTemplateLibrary::~EntityTemplateLibrary()
{
    // Templates superseded by a later one of the same name are still listed here, so they are
    // deleted too; m_latest only repeats these pointers.
    for (auto& entry : m_templates)
        delete entry.value;
    m_templates = Hash<String, EntityTemplate*>();
}

uint64_t EntityTemplateLibrary::nameKey(const char* name, int32_t length) noexcept
{
    return sipHash24(name, length, processSipKey());
}

namespace {

// The keys of the names a thread looked up last, by a cheap hash of the name: a few names are
// looked up again and again (the templates of generated characters and their items), and the
// key of a name never changes within a process.
struct RecentNameKey {
    static constexpr int32_t kMaxLength = 47;
    // No name has length -1, so an empty slot never matches, not even for the empty name, and its
    // unset text is not read.
    int32_t length = -1; // -1: empty slot
    char text[kMaxLength];
    uint64_t key = 0;
};

constexpr int32_t kRecentNameKeys = 16;
thread_local RecentNameKey t_recentNameKeys[kRecentNameKeys];

} // namespace

uint64_t EntityTemplateLibrary::recentNameKey(const char* name, int32_t length) noexcept
{
    if (length > RecentNameKey::kMaxLength)
        return nameKey(name, length);
    // The unsigned cast keeps the index within 0 to 15 for a negative hash. Names sharing a slot
    // replace each other; the length and text comparison decides a hit.
    RecentNameKey& recent = t_recentNameKeys[uint32_t(hashString(name, length)) % kRecentNameKeys];
    if (recent.length == length && std::memcmp(recent.text, name, std::size_t(length)) == 0)
        return recent.key;
    recent.key = nameKey(name, length);
    std::memcpy(recent.text, name, std::size_t(length));
    recent.length = length;
    return recent.key;
}

void EntityTemplateLibrary::add(AutoPtr<EntityTemplate> entityTemplate)
{
    if (m_templates.count() >= kMaxTemplates)
        throw Exception(String::format("too many entity templates (at most %d)", int(kMaxTemplates)));
    EntityTemplate* added = entityTemplate.get();
    const uint64_t key = nameKey(added->name.cStr(), added->name.length());
    m_templates.insert(added->name, added);
    try {
        // One entry per name; two names of one SipHash both stay, the later heading the chain.
        EntityTemplate** latest = m_latest.find(key);
        if (latest && (*latest)->name == added->name)
            *latest = added;
        else
            m_latest.insert(key, added);
    } catch (...) {
        m_templates.remove(added->name); // the entry just made heads its chain
        throw;
    }
    // Ownership passes only once both tables hold the template; on any earlier throw the AutoPtr
    // still deletes it.
    entityTemplate.detach();
}

EntityTemplate* EntityTemplateLibrary::getTemplate(const char* templateName) const
{
    const char* name = templateName ? templateName : "";
    EntityTemplate* const* found = m_latest.find(recentNameKey(name, int32_t(std::strlen(name))));
    // The name is compared because a key match alone does not prove the same name.
    if (found && (*found)->name == name)
        return *found;
    // A key absent from m_latest skips this step, so an unknown name usually costs no walk of an
    // m_templates chain, which colliding names could make long.
    if (found) {
        // Another name of the same SipHash came later (or the template was renamed): the
        // chain of m_templates decides.
        found = m_templates.find(name);
        if (found)
            return *found;
    }
    debugPrint("EntityTemplateLibrary::getTemplate(): unknown template '%s'", name);
    return nullptr;
}

} // namespace kj
