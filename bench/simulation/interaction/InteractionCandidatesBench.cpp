// One tick's interaction candidates of 50 sensing characters with 20 overlapping candidates each:
// every seeker's two sensor scans, noticing, the interaction decision per candidate and the
// ordering. Target: within 2x of the yardstick, a plain loop over the same overlap lists that
// looks each body up in the same view and keeps it sorted by distance; and no allocation in a
// tick once the lists have grown (the "allocations" counter, per tick).
#include "data/components/ComponentTypes.h"
#include "engine/core/Memory.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/interaction/InteractionCandidates.h"
#include "simulation/motion/CharacterMotion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The ids 1 to 50 are seekers and 51 to 250 targets, and a body's index in Scene::bodies is its id
// less one. Keep kCandidates at or below kTargets, or a seeker's target picks start to repeat.
constexpr int32_t kSeekers = 50;
constexpr int32_t kCandidates = 20;
constexpr int32_t kTargets = 200;

// The world both benchmarks run on: entities in the global database and overlap lists written by
// hand. No simulation step runs, so the lists stay as the constructor left them. Constructor and
// destructor both clear the one EntityDatabase, so two Scenes must not be alive at once: the
// second would wipe the first one's entities.
struct Scene {
    kj::PhysicsContext physics;
    std::vector<kj::PhysicsBody*> bodies;
    std::vector<kj::SharedPtr<kj::PhysicsShape>> sensors;
    std::vector<int32_t> seekerIds;

    Scene()
    {
        physics.createScene(kj::Vector3<float>(400.0f, 400.0f, 100.0f), kj::Vector3<float>(0.0f, 0.0f, -10.0f));
        // Set by hand, because no startSimulation and finishSimulation pair runs here.
        physics.hasResults = true;
        registeredView(shared::interactionView);
        kj::EntityDatabase::clear();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // Seekers first (ids 1..50), then the targets they overlap.
        for (int32_t i = 0; i < kSeekers + kTargets; ++i) {
            const int32_t id = i + 1;
            const bool isSeeker = i < kSeekers;
            kj::Entity* entity = transaction.createEntity(id, nullptr);
            // A grid of 20 columns, 3 units apart: index 53 stands at (39, 6, 0).
            const kj::Vector3<float> position(float(i % 20) * 3.0f, float(i / 20) * 3.0f, 0.0f);
            auto* transform = new TransformComponent();
            transform->position = position;
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(transform));
            auto* physicsComponent = new PhysicsComponent();
            // The body carries the entity's id, which the yardstick reads back with getPhysicsId
            // to find the row in the view. It is never queued in actorsToAdd, so it stays out of
            // the simulated scene.
            kj::PhysicsBody* body = kj::createBody(physics, false, position, kj::Quaternion(), id);
            physicsComponent->body = body;
            bodies.push_back(body);
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(physicsComponent));
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new InteractionComponent()));
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new CharacterMotionComponent()));
            if (isSeeker) {
                auto* sight = new SightComponent();
                sight->fieldOfVision = 120.0f;
                sight->sensorShape = kj::createShape(physics, kj::SphereGeometry(20.0f), kj::Vector3<float>(),
                                                     kj::Quaternion(), nullptr, true);
                sight->interactionSensorShape = kj::createShape(physics, kj::SphereGeometry(4.0f),
                                                                kj::Vector3<float>(), kj::Quaternion(), nullptr, true);
                // The order matters: seeker s has its far sensor at index 2s and its near one at
                // 2s + 1, and the overlap loop below picks them by that index.
                sensors.push_back(sight->sensorShape);
                sensors.push_back(sight->interactionSensorShape);
                entity->addComponent(kj::AutoPtr<kj::ComponentBase>(sight));
                seekerIds.push_back(id);
            } else {
                auto* label = new LabelComponent();
                label->visibility = 1.0f;
                entity->addComponent(kj::AutoPtr<kj::ComponentBase>(label));
                // Makes the targets uneven: 67 of the 200 also carry an inventory that can be
                // looted.
                if (i % 3 == 0) {
                    auto* inventory = new InventoryComponent();
                    inventory->isLootingEnabled = true;
                    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(inventory));
                }
            }
        }
        // The benchmarks dereference view.find for each seeker without a null check, so the
        // entities have to be committed before the constructor returns.
        transaction.commit();
        // Each seeker's near sensor touches 5 targets, its far one 15 more.
        for (int32_t s = 0; s < kSeekers; ++s) {
            for (int32_t c = 0; c < kCandidates; ++c) {
                // The step of 3 gives a seeker 20 different targets, and the step of 7 shifts the
                // set from one seeker to the next. For s = 2, c = 4 the sum is 26, so the body
                // index is 76 and the id 77.
                const int32_t target = kSeekers + (s * 7 + c * 3) % kTargets;
                kj::PhysicsContext::OverlapInfo info;
                info.shape = sensors[size_t(2 * s + (c < 5 ? 1 : 0))].get();
                info.otherActor = bodies[size_t(target)];
                // Several entries share one shape as their key, 5 for a near sensor and 15 for a
                // far one. They do not follow from the geometry: seeker 0 and its first near
                // target stand about 30.6 units apart, though that sensor's radius is 4.
                physics.triggerOverlaps.emplace(info.shape, info);
            }
        }
    }
    ~Scene()
    {
        // The entities go first, since their components hold the bodies and sensor shapes that are
        // given up next. The bodies are only queued for release, not for removal, as they were
        // never added to the scene.
        kj::EntityDatabase::clear();
        for (kj::PhysicsBody* body : bodies)
            physics.queues.actorsToRelease.append(body);
        sensors.clear();
        physics.releaseScene();
    }
};

void BM_InteractionCandidates(benchmark::State& state)
{
    Scene scene;
    GameSystemContext context;
    context.physics = &scene.physics;
    shared::InteractionViewType& view = registeredView(shared::interactionView);
    kj::Array<const shared::InteractionViewCursor*> targets;
    // One untimed pass grows the lists, so the counter made after it sees only what a settled tick
    // allocates. The same targets array is used again in the timed loop for this reason.
    for (int32_t id : scene.seekerIds)
        updateInteractionTargets(*view.find(id), context, targets);
    size_t found = 0;
    kj::AllocationCounter counter;
    for (auto _ : state) {
        for (int32_t id : scene.seekerIds) {
            updateInteractionTargets(*view.find(id), context, targets);
            found += size_t(targets.count());
        }
    }
    // Read before the counters below are filled, since adding an entry to state.counters can
    // itself allocate.
    const double allocations = double(counter.count());
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kSeekers * kCandidates);
    state.counters["allocations"] = allocations / double(state.iterations());
    // Tells a true zero in "allocations" (1 here) from a build that cannot count them (0 here).
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    state.counters["targets"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_InteractionCandidates)->Unit(benchmark::kMicrosecond);

// The yardstick: the same overlap lists walked, each body looked up in the same view, and kept
// in a fixed array sorted by horizontal distance.
void BM_PlainLoopOverTheOverlaps(benchmark::State& state)
{
    Scene scene;
    shared::InteractionViewType& view = registeredView(shared::interactionView);
    struct Entry {
        const shared::InteractionViewCursor* row;
        float distance;
    };
    // Filled without a bounds check. A seeker has 20 overlaps over both sensors, so at most half
    // of the 40 places are used; more hand-written overlaps per seeker need a larger array.
    Entry entries[kCandidates * 2];
    size_t found = 0;
    for (auto _ : state) {
        for (int32_t id : scene.seekerIds) {
            const shared::InteractionViewCursor& seeker = *view.find(id);
            // Reset per seeker and not per sensor, so the near and far lists merge into one sorted
            // run.
            int32_t count = 0;
            for (int32_t k = 0; k < 2; ++k) {
                kj::PhysicsShape* shape = k == 0 ? seeker.sight->interactionSensorShape.get()
                                                 : seeker.sight->sensorShape.get();
                const auto [first, last] = scene.physics.findTriggerOverlaps(shape);
                for (auto it = first; it != last; ++it) {
                    const shared::InteractionViewCursor* row = view.find(kj::getPhysicsId(*it->second.otherActor));
                    if (!row || !row->interaction->isEnabled)
                        continue;
                    const float dx = row->transform->position.x - seeker.transform->position.x;
                    const float dy = row->transform->position.y - seeker.transform->position.y;
                    const float distance = std::sqrt(dx * dx + dy * dy);
                    // Insertion sort from the back: with 3 and 7 held, a new 5 moves 7 to index 2
                    // and lands at index 1. The strict comparison leaves equal distances in the
                    // order they came.
                    int32_t at = count;
                    while (at > 0 && entries[at - 1].distance > distance) {
                        entries[at] = entries[at - 1];
                        --at;
                    }
                    entries[at] = Entry{row, distance};
                    ++count;
                }
            }
            found += size_t(count);
        }
        // Makes the sorted array count as used; otherwise the compiler could drop the sorting, as
        // only the count is read later.
        benchmark::DoNotOptimize(entries);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kSeekers * kCandidates);
}
BENCHMARK(BM_PlainLoopOverTheOverlaps)->Unit(benchmark::kMicrosecond);

} // namespace
