// The expiration rule with 100 expired entities whose lights and last particles are still fading
// (so they stay) and 5,000 attachments spread over them and over 400 entities that have not expired: every expired
// entity walks all attachments twice per tick to find its own. The yardstick is a plain loop over
// a parent-to-children index doing the same work for the same children; the ratio of the two is
// the cost of having no such index.
#include "data/components/ComponentTypes.h"
#include "data/QuestStorage.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/MemoryStream.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/combat/Vitals.h"
#include "world/WorldParams.h"

#include "QuietStderr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kExpired = 100;
constexpr int32_t kWaiting = 400;
constexpr int32_t kAttachments = 5000;

class NamedText : public kj::MemoryInStream {
public:
    explicit NamedText(const char* text) : kj::MemoryInStream(text, int32_t(std::strlen(text))), m_name("bench.txt") {}
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

struct Child {
    AttachmentComponent* attachment;
    PointLightComponent* light;
    ParticleComponent* particle;
};

struct World {
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<EntityFactory> factory;
    QuestStorage quests;
    std::vector<Child> children;

    World()
    {
        QuietStderr quiet;
        NamedText text("Nothing { TransformComponent {} }\n");
        kj::EntityTemplateParser parser;
        library = parser.loadLibrary(text);
        factory.reset(new EntityFactory(library.get(), &config, &params, {1024.0f, 1024.0f}));
        kj::EntityDatabase::clear();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // Parents 1 to 500: the first 100 expired with a light still fading, the rest counting.
        for (int32_t id = 1; id <= kExpired + kWaiting; ++id) {
            kj::Entity* e = transaction.createEntity(id, nullptr);
            auto* expiration = new ExpirationComponent();
            expiration->seconds = id <= kExpired ? -1.0f : 1.0e9f;
            auto* light = new PointLightComponent();
            light->currentIntensity = 1.0f;
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(expiration));
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(light));
            // A last particle still alive keeps the entity waiting.
            auto* particle = new ParticleComponent();
            particle->store.grow(1);
            particle->store.count = 1;
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(particle));
        }
        for (int32_t i = 0; i < kAttachments; ++i) {
            kj::Entity* e = transaction.createEntity(10000 + i, nullptr);
            auto* attachment = new AttachmentComponent();
            attachment->parentEntityId = 1 + (i * 7) % (kExpired + kWaiting);
            auto* light = new PointLightComponent();
            light->intensity = 1.0f;
            light->currentIntensity = 0.0f;
            auto* particle = new ParticleComponent();
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(attachment));
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(light));
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(particle));
            children.push_back({attachment, light, particle});
        }
        transaction.commit();
    }
    ~World() { kj::EntityDatabase::clear(); }
};

void BM_ExpirationWithAttachments(benchmark::State& state)
{
    World world;
    for (auto _ : state) {
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            // No time passes: the entities stay expired and waiting.
            GameSystems::updateExpiration(transaction, 0.0f, *world.factory, world.quests);
        });
        benchmark::ClobberMemory();
    }
    // The children the rule put out: those of the expired parents.
    int32_t putOut = 0;
    for (const Child& child : world.children)
        putOut += child.light->intensity == 0.0f ? 1 : 0;
    state.counters["childrenPutOut"] = double(putOut);
    state.SetItemsProcessed(state.iterations() * kExpired);
}
BENCHMARK(BM_ExpirationWithAttachments)->Unit(benchmark::kMicrosecond);

// The yardstick: the expired entities' children found through an index from parent to children,
// each put out, stopped and tested as the rule does.
void BM_PlainParentIndexLoop(benchmark::State& state)
{
    World world;
    std::unordered_map<int32_t, std::vector<const Child*>> index;
    for (const Child& child : world.children)
        index[child.attachment->parentEntityId].push_back(&child);
    std::vector<ParticleComponent*> own;
    for (int32_t id = 1; id <= kExpired; ++id)
        own.push_back(kj::EntityDatabase::findEntity(id)->getComponent<ParticleComponent>());
    for (auto _ : state) {
        int32_t removable = 0;
        for (int32_t id = 1; id <= kExpired; ++id) {
            // The entity's own light is still fading, as in the rule's world.
            bool isDark = false;
            bool isSeen = own[std::size_t(id - 1)]->store.count > 0;
            const auto found = index.find(id);
            if (found == index.end())
                continue;
            for (const Child* child : found->second) {
                child->light->intensity = 0.0f;
                isDark = isDark && child->light->currentIntensity <= 0.0f;
            }
            for (const Child* child : found->second) {
                if (isDark)
                    child->particle->particleCountMultiplier = 0.0f;
                isSeen = isSeen || child->particle->store.count > 0;
            }
            removable += isSeen ? 0 : 1;
        }
        benchmark::DoNotOptimize(removable);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kExpired);
}
BENCHMARK(BM_PlainParentIndexLoop)->Unit(benchmark::kMicrosecond);

} // namespace
