// The floating labels of 1,000 labelled entities standing in view: the per-frame label update
// (distances, states, the screen test and the fades) and the label pass's choice (projection, the
// order and the quotas), without the drawing of the eleven labels it keeps. The physics context
// has no scene, so the sight rays cost nothing here.
// Against a plain loop that projects the same 1,000 anchors and sorts them with std::sort by the
// pass's keys. Target: within 3 times the plain loop.
#include "hud/HudLabels.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Geometry.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "simulation/interaction/FloatingLabels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Both benchmarks loop over and report this many labels, so their items per second can be compared
// directly.
constexpr int kLabels = 1000;
using V3 = kj::Vector3<float>;

// The entities go into the global entity database, where the label code finds them. The anchors
// vector keeps a copy of the same positions for the plain loop.
struct Scene {
    PerspectiveCamera camera;
    std::vector<V3> anchors;

    Scene()
    {
        cameraClientSize() = {1280, 720};
        camera.setPerspective(0, 0, 1280, 720, 0.3f, 300.0f, 60.0f);
        // The camera looks along +y at the height of the labels, which stand 10 to 18 units in
        // front of it, with x from -4 to 4.
        camera.position = V3(0.0f, -10.0f, 1.5f);
        camera.target = V3(0.0f, 0.0f, 1.5f);
        camera.updateView();
        // A negative index marks a view that is not registered yet; the test keeps a view from
        // being registered a second time.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::hudView),
                                     static_cast<kj::EntityView*>(&shared::playerView),
                                     static_cast<kj::EntityView*>(&shared::labelView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
        kj::EntityTransaction& t = kj::EntityDatabase::getTransaction();
        kj::Entity* hud = t.createEntity(1, "Hud");
        hud->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        kj::Entity* player = t.createEntity(2, "Player");
        for (kj::ComponentBase* c : {static_cast<kj::ComponentBase*>(new PlayerComponent()),
                                     static_cast<kj::ComponentBase*>(new PlayerControlComponent()),
                                     static_cast<kj::ComponentBase*>(new TransformComponent()),
                                     static_cast<kj::ComponentBase*>(new InteractionComponent())})
            player->addComponent(kj::AutoPtr<kj::ComponentBase>(c));
        // The fixed seed repeats the same crowd from run to run, so timings of the same build can
        // be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-4.0f, 4.0f);
        for (int i = 0; i < kLabels; ++i) {
            kj::Entity* e = t.createEntity(10 + i, "Villager");
            auto* label = new LabelComponent();
            // The farthest label is less than 19 units from the camera, well inside this distance.
            label->appearDistance.set(100.0f);
            auto* transform = new TransformComponent();
            // Setting both positions alike leaves the entity standing still, with no movement
            // between two frames.
            transform->position = transform->previousPosition = V3(u(random), 4.0f + u(random), 1.0f + 0.2f * u(random));
            auto* name = new NameComponent();
            name->name = "Villager";
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(label));
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(transform));
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(name));
            // Indices 0, 3, up to 999 pass, so 334 of the 1,000 entities also carry a motion
            // component.
            if (i % 3 == 0)
                e->addComponent(kj::AutoPtr<kj::ComponentBase>(new CharacterMotionComponent()));
            anchors.push_back(transform->position);
        }
        t.commit();
    }
};

Scene& scene()
{
    // Built on the first call and shared from then on. The library may call a benchmark function
    // several times, and label states carry over from one call to the next.
    static Scene s;
    return s;
}

void BM_LabelUpdateAndPass(benchmark::State& state)
{
    Scene& s = scene();
    kj::PhysicsContext physics;
    kj::Array<ProjectedLabel> projected;
    for (auto _ : state) {
        // The update comes first: it leaves its results in the shared label state, which the
        // projection below then works from. Each iteration stands for one frame at 60 Hz.
        updateFloatingLabels(1.0f / 60.0f, s.camera, -1000.0f, physics);
        projected.removeAll();
        projectLabels(s.camera, 1.0f, projected);
        // The selection is handed the list already in order, so this sort has to come before it.
        sortProjectedLabels(projected.data(), projected.count());
        const kj::Array<ProjectedLabel> selection = selectProjectedLabels(projected);
        benchmark::DoNotOptimize(selection.data());
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelUpdateAndPass);

// The two flags stay false in this benchmark, since entries are value-initialized and nothing sets
// them; they keep the comparison as long as the pass's.
struct Plain {
    float x, y, depth, distance;
    bool isFocused, isBold;
};

void BM_PlainProjectAndSort(benchmark::State& state)
{
    Scene& s = scene();
    const kj::Rect2i viewport(0, 0, 1280, 720);
    std::vector<Plain> projected;
    // At most kLabels entries are pushed and clear keeps the capacity, so the timed loop never
    // reallocates.
    projected.reserve(kLabels);
    for (auto _ : state) {
        projected.clear();
        for (const V3& p : s.anchors) {
            Plain e{};
            if (kj::projectToScreen(p.x, p.y, p.z, s.camera.view, s.camera.projection, viewport, e.x, e.y, e.depth)) {
                // Distance in pixels from the viewport's centre, 640 by 360: a point at (670, 400)
                // gives 50.
                e.distance = std::sqrt((e.x - 640.0f) * (e.x - 640.0f) + (e.y - 360.0f) * (e.y - 360.0f));
                projected.push_back(e);
            }
        }
        // Focused entries come first, then bold ones, then those nearest the centre. With both
        // flags false the distance decides.
        std::sort(projected.begin(), projected.end(), [](const Plain& a, const Plain& b) {
            if (a.isFocused != b.isFocused)
                return a.isFocused;
            if (a.isBold != b.isBold)
                return a.isBold;
            return a.distance < b.distance;
        });
        benchmark::DoNotOptimize(projected.data());
    }
    // Counts the anchors put in, including those that projectToScreen turned down.
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_PlainProjectAndSort);

} // namespace
