#pragma once
// kj::EntityProxy: hands a freshly created, not yet committed entity to an entity callback
// (std::function<bool(kj::EntityProxy&)>). The callback may read, change and remove the
// entity's components directly, since no view has met it yet; the caller reads the entity
// pointer back from the proxy after the call.
#include "engine/entity/Entity.h"

namespace kj {

class EntityProxy {
public:
    explicit EntityProxy(Entity* entity = nullptr) noexcept : m_entity(entity) {}

    Entity* getEntity() const noexcept { return m_entity; }
    void setEntity(Entity* entity) noexcept { m_entity = entity; }

    Entity* operator->() const noexcept { return m_entity; }
    Entity& operator*() const noexcept { return *m_entity; }

private:
    Entity* m_entity;
};

} // namespace kj
