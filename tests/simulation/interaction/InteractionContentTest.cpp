// The sample characters and places with the interaction rule, from the packed data: spawned
// with their bodies and sensors, the wanderer walking up to the ferryman focuses him for a talk,
// he turns his head to the wanderer and greets him; the shed door's label says what opens it.
#include "engine/entity/EntityTemplate.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/interaction/FloatingLabels.h"
#include "simulation/interaction/Interactions.h"

#include "support/GameDirSupport.h"

#include "../PackedContentSupport.h"

namespace {

using V3 = kj::Vector3<float>;

class InteractionContent : public kjtest::PackedContentTest {
public:
    // The interaction rule's tick, seen from behind the wanderer at (10, 10).
    void update() { updateInteractions(0.1f, interactionContext(camera, V3(7.0f, 10.0f, 1.8f), V3(12.0f, 10.0f, 1.2f))); }

    PerspectiveCamera camera;
};

TEST_F(InteractionContent, TheFerrymanTurnsToTheWandererAndGreetsHim)
{
    spawnGame("Hud", {});
    kj::Entity* wanderer = spawnGame("Wanderer", {10.0f, 10.0f, 0.0f});
    kj::Entity* ferryman = spawnGame("Ferryman", {12.0f, 10.0f, 0.0f}, 180.0f);
    ASSERT_TRUE(wanderer && ferryman);
    const SightComponent* sight = ferryman->getComponent<SightComponent>();
    ASSERT_NE(sight, nullptr);
    EXPECT_TRUE(sight->sensorShape && sight->interactionSensorShape);
    ASSERT_TRUE(wanderer->getComponent<SightComponent>()->sensorShape);
    // The label pass would have faded the near label in.
    ferryman->getComponent<LabelComponent>()->visibility = 1.0f;
    step();
    step();
    update();

    const InteractionComponent& player = *wanderer->getComponent<InteractionComponent>();
    const InteractionComponent& talker = *ferryman->getComponent<InteractionComponent>();
    EXPECT_EQ(player.focusedEntity, ferryman->m_id);
    EXPECT_EQ(talker.type, InteractionType::Talk);
    EXPECT_EQ(talker.focusedEntity, wanderer->m_id);
    EXPECT_TRUE(talker.isAwareOfPlayer);
    const LabelComponent& label = *ferryman->getComponent<LabelComponent>();
    ASSERT_TRUE(label.nextText);
    EXPECT_EQ(label.nextText->text, "Mind the reeds. They bite.");
    EXPECT_EQ(getInteractionVerb(ferryman->m_id, talker, &label, nullptr, ferryman->getComponent<DialogueComponent>(),
                                 nullptr, nullptr, player, wanderer->getComponent<InventoryComponent>(), nullptr,
                                 nullptr),
              "Talk");
    // His head turns to the wanderer, on the -x side of him.
    const HeadTrackingComponent& head = *ferryman->getComponent<HeadTrackingComponent>();
    EXPECT_LT(head.targetPoint.x, 12.0f);
    EXPECT_GT(head.wantedSystemBlend, 0.0f);
}

TEST_F(InteractionContent, TheShedDoorSaysWhatOpensItAndTheBedOffersSleep)
{
    spawnGame("Hud", {});
    kj::Entity* wanderer = spawnGame("Wanderer", {10.0f, 10.0f, 0.0f});
    kj::Entity* door = spawnGame("LockedShedDoor", {12.0f, 10.0f, 0.0f});
    ASSERT_TRUE(wanderer && door);
    door->getComponent<LabelComponent>()->visibility = 1.0f;
    step();
    step();
    update();
    const InteractionComponent& lock = *door->getComponent<InteractionComponent>();
    EXPECT_EQ(wanderer->getComponent<InteractionComponent>()->focusedEntity, door->m_id);
    EXPECT_EQ(lock.type, InteractionType::Unlock);
    EXPECT_FALSE(lock.isInteractionActionable);
    const LabelComponent& label = *door->getComponent<LabelComponent>();
    ASSERT_TRUE(label.nextText);
    EXPECT_EQ(label.nextText->text, "Opens with a Crypt Key.");

    kj::Entity* bed = spawnGame("StrawBed", {10.0f, 12.5f, 0.0f});
    ASSERT_TRUE(bed);
    bed->getComponent<LabelComponent>()->visibility = 1.0f;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) { transaction.removeEntity(door->m_id); });
    step();
    step();
    update();
    EXPECT_EQ(wanderer->getComponent<InteractionComponent>()->focusedEntity, bed->m_id);
    EXPECT_EQ(bed->getComponent<InteractionComponent>()->type, InteractionType::Sleep);
}

TEST_F(InteractionContent, TheFryingPanIsAnItem)
{
    kj::EntityTemplate* pan = game->getTemplate("FryingPan");
    ASSERT_NE(pan, nullptr);
    EXPECT_NE(pan->findComponent(ItemComponent::s_typeId), nullptr);
}

} // namespace
