#pragma once
// What the factory tests' fixtures share: registering the views they need, and filing and
// spawning descriptions by template name.
#include "data/SpawnEntityInfo.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "game/factory/EntityFactory.h"

#include <initializer_list>

namespace kjtest {

// Registers each view that is not registered yet, then empties the database.
inline void registerViewsAndClear(std::initializer_list<kj::EntityView*> views)
{
    for (kj::EntityView* view : views)
        if (view->registrationIndex() < 0)
            kj::EntityDatabase::registerView(view);
    kj::EntityDatabase::clear();
}

// Files a description of the template under the factory's next id.
inline SpawnEntityInfo& addDescription(EntityFactory& factory, const char* templateName)
{
    kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
    info->templateName = templateName;
    info->entityId = factory.spawnInfos.count();
    factory.spawnInfos.append(info);
    return *info;
}

inline kj::Entity* spawnDescription(EntityFactory& factory, const SpawnEntityInfo& info)
{
    return factory.spawnEntity(kj::EntityDatabase::getTransaction(), info, info.entityId);
}

} // namespace kjtest
