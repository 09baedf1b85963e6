// Thinning crowded graves: which map objects are graves (their template's dig spot), and the
// greedy rule in list order that keeps a grave unless an earlier kept grave stands within 2 units.
#include "game/factory/CrowdedGraves.h"

#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"
#include "worldgen/MapObject.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char kTemplates[] = "Grave { DigSpotComponent { isGrave = true } }\n"
                          "TreasureSpot { DigSpotComponent { isGrave = false } }\n"
                          "Rock { TransformComponent {} }\n";

struct PlacedObject : MapObjectBase {
    PlacedObject(const char* name_, const kj::Vector3<float>& position_, bool allowed)
        : MapObjectBase(position_, kj::Quaternion()), name(name_)
    {
        isGraveAllowed = allowed;
    }
    kj::String getName() const override { return name; }
    kj::AutoPtr<MapObjectBase> clone() override { return kj::AutoPtr<MapObjectBase>(new PlacedObject(*this)); }
    int32_t spawn(kj::EntityTransaction*, EntityFactory&, bool, bool, SpawnFilter) override { return -1; }
    AABB getBounds() const override { return AABB{position, {}}; }
    bool hasBounds() const override { return false; }
    PersistentEntityData* getSource() const override { return nullptr; }
    kj::String name;
};

class CrowdedGraves : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

struct Placement {
    const char* name;
    kj::Vector3<float> position;
    bool allowedBefore;
    bool allowedAfter;
};

TEST_F(CrowdedGraves, EarlierKeptGravesWithdrawThePermissionOfCloseOnes)
{
    struct Case {
        const char* name;
        std::vector<Placement> objects;
    };
    const std::vector<Case> cases = {
        {"three in a row 1.5 apart",
         {{"Grave", {0.0f, 0.0f, 0.0f}, true, true},
          {"Grave", {1.5f, 0.0f, 0.0f}, true, false},
          {"Grave", {3.0f, 0.0f, 0.0f}, true, true}}},
        {"exactly 2 apart is not too close",
         {{"Grave", {0.0f, 0.0f, 0.0f}, true, true}, {"Grave", {0.0f, 2.0f, 0.0f}, true, true}}},
        {"the distance is taken in 3D",
         {{"Grave", {0.0f, 0.0f, 0.0f}, true, true},
          {"Grave", {0.0f, 0.0f, 1.9f}, true, false},
          {"Grave", {1.0f, 1.0f, 5.0f}, true, true}}},
        {"the list order decides, not the position",
         {{"Grave", {3.0f, 0.0f, 0.0f}, true, true},
          {"Grave", {1.5f, 0.0f, 0.0f}, true, false},
          {"Grave", {0.0f, 0.0f, 0.0f}, true, true}}},
        {"a grave that may not be one thins nothing",
         {{"Grave", {0.0f, 0.0f, 0.0f}, false, false}, {"Grave", {1.0f, 0.0f, 0.0f}, true, true}}},
        {"other objects are neither thinned nor thin",
         {{"TreasureSpot", {0.0f, 0.0f, 0.0f}, true, true},
          {"Rock", {0.5f, 0.0f, 0.0f}, true, true},
          {"NoSuchTemplate", {0.2f, 0.0f, 0.0f}, true, true},
          {"Grave", {1.0f, 0.0f, 0.0f}, true, true},
          {"TreasureSpot", {1.2f, 0.0f, 0.0f}, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Array<kj::AutoPtr<MapObjectBase>> objects;
        for (const Placement& p : c.objects)
            objects.emplace().reset(new PlacedObject(p.name, p.position, p.allowedBefore));
        removeCrowdedGraves(objects, *factory);
        ASSERT_EQ(objects.count(), int32_t(c.objects.size())) << "no object is removed";
        for (int32_t i = 0; i < objects.count(); ++i)
            EXPECT_EQ(objects[i]->isGraveAllowed, c.objects[size_t(i)].allowedAfter) << "object " << i;
    }
}

TEST_F(CrowdedGraves, EmptyEntriesAndAnEmptyListAreLeftAlone)
{
    kj::Array<kj::AutoPtr<MapObjectBase>> objects;
    removeCrowdedGraves(objects, *factory);
    objects.emplace();
    objects.emplace().reset(new PlacedObject("Grave", {0.0f, 0.0f, 0.0f}, true));
    removeCrowdedGraves(objects, *factory);
    EXPECT_TRUE(objects[1]->isGraveAllowed);
}

} // namespace
