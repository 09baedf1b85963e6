// Sounds and asset records come from per-class pools whose chunks are freed at process exit, and
// their registries are destroyed at exit too, in an order that depends on which the tests touched
// first. What tests left registered is dropped once they have all run, so no registry destroys
// an object whose chunk is gone.
#include "data/AssetData.h"
#include "engine/sound/Sound.h"

#include <gtest/gtest.h>

namespace {

class PooledResources : public testing::Environment {
public:
    void TearDown() override
    {
        kj::clearResources<Sound>();
        kj::clearResources<AssetData>();
    }
};

const testing::Environment* const kPooledResources = testing::AddGlobalTestEnvironment(new PooledResources);

} // namespace
