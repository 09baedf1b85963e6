#pragma once
// kj::EntityTemplate: one parsed entity template, a named list of prototype components with the
// fields the template set, the component types it removed and the bindings of its "#" parameter
// references. kj::EntityTemplateLibrary owns the templates of one load, by name; a lookup costs
// the same whatever the names, also when they all collide under the string hash.
//
//   kj::EntityTemplate* wolf = library->getTemplate("Wolf");
//   kj::Entity* entity = wolf->instantiate(kj::EntityDatabase::getTransaction(), id);
//   // the entity joins the database, its views and hooks at the transaction's commit
//
// Templates are built by kj::EntityTemplateParser (EntityTemplateParser.h).
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

class Entity;
class EntityTransaction;

class EntityTemplate : NoCopy {
public:
    // Bits of a class's own field table (without its parents' fields).
    static constexpr int32_t kMaxMarkedFields = 128;

    struct ComponentEntry {
        const RTTITypeClass* type = nullptr;
        // Owned; stays at one address for as long as the entry exists (bindings point into it).
        AutoPtr<ComponentBase> prototype;
        // Bit i: field i of type's own field table was set by the template or by a base.
        uint32_t setFields[4] = {0, 0, 0, 0};

        bool isFieldSet(int32_t index) const noexcept
        {
            return index >= 0 && index < kMaxMarkedFields && (setFields[index >> 5] >> (index & 31)) & 1u;
        }
    };

    // Copies the parameter field's value into target when the template is instantiated with
    // parameters.
    struct ParamBinding {
        const RTTIType* fieldType;
        void* target; // inside a prototype of this template
        const RTTIField* paramField;
    };

    // A null name gives the empty name.
    explicit EntityTemplate(const char* templateName);
    ~EntityTemplate();

    // The entry whose prototype has the type id, or null.
    ComponentEntry* findComponent(uint32_t typeId) noexcept;
    const ComponentEntry* findComponent(uint32_t typeId) const noexcept;
    // Appends an entry with the same type and marks and a clone of the entry's prototype, and
    // takes the type id out of removedTypeIds. Returns the new entry.
    ComponentEntry& addComponent(const ComponentEntry& entry);
    // Takes the entry of the type id out (the last entry takes its place), deletes its
    // prototype together with the bindings that point into it, and records the id as removed.
    void removeComponent(uint32_t typeId);
    // Marks the field as set in the entry; a field outside the class's own table is logged
    // ("field not found: %s\n") and not marked.
    void markField(ComponentEntry& entry, const RTTIField* field);
    // Takes the base's components: the first base gives whole prototypes; a later one removes
    // what it removed, adds what this template lacks and copies its set fields into the rest.
    void inheritFrom(const EntityTemplate& base);
    // Adds a "#" binding (made by the parser).
    void addBinding(const ParamBinding& binding);

    // A new entity in the transaction with the id and the template's name, holding a clone of
    // every prototype; it joins the database at the commit. With params (an object of
    // paramsType) and a parameter struct, the bindings first copy the parameter values into
    // the prototypes; without params the prototypes keep their values. Throws kj::Exception,
    // creating nothing, when the template holds more components than an entity can.
    Entity* instantiate(EntityTransaction& transaction, int32_t id, const void* params = nullptr);

    // The address of the prototype's most-derived object (the class's fields are relative to it).
    static unsigned char* objectOf(const ComponentEntry& entry) noexcept;

    String name;
    const RTTITypeClass* paramsType = nullptr;
    Array<ComponentEntry> components;
    Array<int> removedTypeIds;
    Array<ParamBinding> bindings;

private:
    // Copies the fields that from marks set into into, marks them there and runs the load callback.
    static void merge(ComponentEntry& into, const ComponentEntry& from);
};

class EntityTemplateLibrary : NoCopy {
public:
    static constexpr int32_t kInitialCapacity = 4096;
    static constexpr int64_t kMaxTemplates = Hash<String, EntityTemplate*>::kMaxEntries;

    EntityTemplateLibrary();
    // Deletes every template.
    ~EntityTemplateLibrary();

    // Takes the template and files it under its name; of two templates of one name lookups find
    // the later. Throws kj::Exception, deleting the template, past kMaxTemplates.
    void add(AutoPtr<EntityTemplate> entityTemplate);
    // The latest template of the name, or null.
    EntityTemplate* getTemplate(const char* templateName) const;

    int32_t count() const noexcept { return m_templates.count(); }
    const Hash<String, EntityTemplate*>& templates() const noexcept { return m_templates; }

private:
    static uint64_t nameKey(const char* name, int32_t length) noexcept;
    // nameKey through the calling thread's keys of recently looked-up names.
    static uint64_t recentNameKey(const char* name, int32_t length) noexcept;

    // Every template, under kj::String's hash: the order of the walk that callers see.
    Hash<String, EntityTemplate*> m_templates;
    // The latest template of each name, under the name's SipHash with the process key. Names
    // that share a kj::String hash share one chain of m_templates, and a walk of that chain per
    // lookup would make a load of such names quadratic; under a random key they spread out.
    // Never walked, so its order (which changes from run to run) reaches nothing.
    Hash<uint64_t, EntityTemplate*, int32_t> m_latest;
};

} // namespace kj
