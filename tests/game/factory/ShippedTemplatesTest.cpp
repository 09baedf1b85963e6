// Every template the game ships, spawned from a plain description now and through the queues:
// none of them throws or is refused.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/PersistentDataView.h"
#include "world/WorldParams.h"

#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ShippedTemplates, EverySpawnsFromAPlainDescriptionNowAndFromTheQueues)
{
    kjtest::GameDir dir;
    dir.packGameData();
    int32_t files = 0;
    kj::AutoPtr<kj::EntityTemplateLibrary> library = loadEntityTemplates(*mountDataArchive(), &files);
    // With an empty library the loops below would run zero times and the test would pass without
    // checking a single template.
    ASSERT_GT(library->count(), 0);
    kjtest::registerViewsAndClear({&persistentDataView, &shared::transformView, &shared::dummyView});
    GameConfig config;
    WorldParams params;
    EntityFactory factory(library.get(), &config, &params, {4096.0f, 4096.0f});

    // Sorting makes failures come in the same order on each run, whatever order the library
    // iterates in.
    std::vector<std::string> names;
    for (const auto& entry : library->templates())
        names.emplace_back(entry.key.cStr());
    std::sort(names.begin(), names.end());
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SpawnEntityInfo info;
        info.templateName = name.c_str();
        info.position = {10.0f, 10.0f, 0.0f};
        // The catch sits inside the loop, so a template that throws is reported under its own name
        // and the ones after it are still tried.
        try {
            EXPECT_NE(factory.spawn(transaction, info), nullptr);
            transaction.commit();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    // One description per name is the least there can be; the check leaves room for spawns that
    // add descriptions of their own.
    EXPECT_GE(factory.spawnInfos.count(), int32_t(names.size()));

    // Once more through the queues, as the per-frame update spawns what comes near.
    const int32_t spawnedBefore = factory.spawnInfos.count();
    for (const std::string& name : names) {
        SpawnEntityInfo info;
        info.templateName = name.c_str();
        // The same point as the player's below, so distance gives no reason to hold an entry back.
        info.position = {20.0f, 20.0f, 0.0f};
        factory.enqueueSpawn(info, factory.addSpawnInfo(info));
    }
    const kj::Vector3<float> player{20.0f, 20.0f, 0.0f};
    // A throw here ends both updates; whatever is still queued then is named by the loop at the
    // end.
    try {
        // A cell gives its characters in an update after the one that gave its other entries.
        for (int32_t update = 0; update < 2; ++update) {
            factory.update(transaction, &player, true);
            transaction.commit();
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    // Ids from spawnedBefore on belong to the second pass, so a flag still set means that the two
    // updates left that description waiting.
    for (int32_t id = spawnedBefore; id < factory.spawnInfos.count(); ++id)
        EXPECT_FALSE(factory.spawnInfos[id]->isEntityInSpawnQueue) << factory.spawnInfos[id]->templateName.cStr();
    kj::EntityDatabase::clear();
}

} // namespace
