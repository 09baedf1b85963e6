// The hiding rule over 50,000 entities that are hidden and stay far from the camera: each costs
// one squared-distance test per tick. Target: within twice the yardstick, a plain loop over the
// same entities' positions (their transform components) doing the same test.
#include "data/components/CameraComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/population/Hiding.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kEntities = 50000;

// A camera at the origin and the entities on a grid 500 to 1,500 units away, hidden.
std::vector<TransformComponent*> commitFarEntities()
{
    if (shared::cameraView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::cameraView);
    hideView();
    kj::EntityDatabase::clear();
    std::vector<TransformComponent*> transforms;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* camera = transaction.createEntity(0, nullptr);
    camera->addComponent(kj::AutoPtr<kj::ComponentBase>(new CameraComponent()));
    for (int32_t i = 0; i < kEntities; ++i) {
        kj::Entity* e = transaction.createEntity(i + 1, nullptr);
        auto* transform = new TransformComponent();
        transform->position = kj::Vector3<float>(500.0f + float(i % 250) * 4.0f, float(i / 250) * 4.0f, 0.0f);
        auto* instance = new InstanceComponent();
        instance->isHidden = true;
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(transform));
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(new HideComponent()));
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(instance));
        transforms.push_back(transform);
    }
    transaction.commit();
    return transforms;
}

void BM_HideFarEntities(benchmark::State& state)
{
    commitFarEntities();
    WorldBubble::Impl world;
    for (auto _ : state) {
        world.updateHide();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_HideFarEntities)->Unit(benchmark::kMicrosecond);

// The yardstick: the same squared-distance test against the far cutoff, over the same positions.
void BM_PlainDistanceLoop(benchmark::State& state)
{
    std::vector<TransformComponent*> transforms = commitFarEntities();
    const kj::Vector3<float> camera(0.0f, 0.0f, 0.0f);
    const float cutoff = (55.0f + 10.0f) * (55.0f + 10.0f);
    for (auto _ : state) {
        int32_t far = 0;
        for (const TransformComponent* transform : transforms) {
            const kj::Vector3<float> d = transform->position - camera;
            far += d.x * d.x + d.y * d.y + d.z * d.z >= cutoff ? 1 : 0;
        }
        benchmark::DoNotOptimize(far);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_PlainDistanceLoop)->Unit(benchmark::kMicrosecond);

} // namespace
