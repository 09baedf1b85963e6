/*
 * Turns entities fresh from a transaction into ones the tick can use, in one fixed pass over the
 * shared views. A flag on the component guards most set-ups, so the pass can run several times a
 * tick and skip what is done, while viewports, water level and the player's pose are written again
 * on each run. Quest flags, physics and the entity factory may be absent, and the helpers either
 * fall back or return early. The dialogue expansion stands apart from the views: it rewrites a
 * tree of shared pointers in place by a depth-first walk that remembers the ids above it.
 */
#include "simulation/EntityStateSync.h"

#include "data/DialogueChoice.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/ai/AIControl.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/items/EquipmentOps.h"

namespace {

// Copying the node copies its array of shared pointers, so the children still belong to the source
// at first. The loop then gives the copy children of its own, down to the leaves; otherwise
// expanding a reference inside one copy would change the tree it came from. Null children stay
// null.
kj::SharedPtr<DialogueChoice> deepCopy(const DialogueChoice& choice)
{
    kj::SharedPtr<DialogueChoice> copy = kj::makeShared<DialogueChoice>(choice);
    for (kj::SharedPtr<DialogueChoice>& child : copy->choices)
        if (child)
            child = deepCopy(*child);
    return copy;
}

// A depth-first walk whose path holds the ids of the choices open above the current one. topLevel
// is the very array being rewritten, so a reference to an earlier top-level choice copies that
// choice with its references already expanded.
struct ChoiceExpansion {
    const kj::Array<kj::SharedPtr<DialogueChoice>>& topLevel;
    kj::Array<kj::String> path;

    bool isOnPath(const kj::String& id) const
    {
        for (const kj::String& step : path)
            if (step == id)
                return true;
        return false;
    }

    const DialogueChoice* findTopLevel(const kj::String& id) const
    {
        for (const kj::SharedPtr<DialogueChoice>& choice : topLevel)
            if (choice && choice->dialogueChoiceId == id)
                return choice.get();
        return nullptr;
    }

    // False means that a cycle was met, and it travels up through all callers to end the walk.
    // Example: top-level A has a child that refers to A; the path is [A] when the child is
    // visited, so the result is false.
    bool visit(kj::SharedPtr<DialogueChoice>& choice)
    {
        if (!choice)
            return true;
        if (!choice->useDialogueChoiceId.isEmpty()) {
            // Tested before the copy is made: a copy of a choice on the path would contain the
            // same reference again, and the walk would never end.
            if (isOnPath(choice->useDialogueChoiceId))
                return false;
            if (const DialogueChoice* found = findTopLevel(choice->useDialogueChoiceId))
                choice = deepCopy(*found);
        }
        // Read after the replacement, so the path receives the id of the copied choice, not that
        // of the one which referred to it. Choices without an id are not pushed, hence the
        // remembered flag for the matching pop.
        const bool pushed = !choice->dialogueChoiceId.isEmpty();
        if (pushed)
            path.emplace(choice->dialogueChoiceId);
        bool ok = true;
        for (kj::SharedPtr<DialogueChoice>& child : choice->choices)
            if (!visit(child)) {
                ok = false;
                break;
            }
        if (pushed)
            path.removeLast();
        return ok;
    }
};

// During the cobold cave dream, an item with a levitating area counts as dissolved, once per
// entity name. The name map remembers this across passes, so a second item of the same name sets
// no flag.
void markDissolvedItems(WorldBubble::Impl& world)
{
    if (!world.questStorage)
        return;
    kj::Set<kj::String>& flags = world.questStorage->questFlags;
    if (!flags.contains(kj::String("PlayerEntersCoboldCaveDream")))
        return;
    for (const shared::ItemViewType::Cursor& row : shared::itemView) {
        if (row.item->levitatingOnArea.isEmpty())
            continue;
        const kj::String& key = row.entity->m_name;
        // A name can already be in the map with false; such an entry is switched to true and
        // handled like a new one.
        if (bool* dissolved = world.dissolvedTemplateNames.find(key)) {
            if (*dissolved)
                continue;
            *dissolved = true;
        } else {
            world.dissolvedTemplateNames.insert(kj::String(key), true);
        }
        const kj::String flag(row.item->endingAlignment == EndingAlignment::Last ? "CommonItemDissolved"
                                                                                 : "SignificantItemDissolved");
        setFlag(flags, flag);
    }
}

// The field of view must be chosen before setPerspective, which builds the projection from it.
// With both rigs present the third-person one wins; with neither, the camera keeps its own value.
void setUpNewCameras()
{
    for (const shared::CameraViewType::Cursor& row : shared::cameraView) {
        CameraComponent& camera = *row.camera;
        if (camera.isProjectionSetUp)
            continue;
        if (row.thirdPersonCamera)
            camera.fov = row.thirdPersonCamera->defaultFov;
        else if (row.firstPersonCamera)
            camera.fov = row.firstPersonCamera->defaultFov;
        const CameraViewport& viewport = camera.camera.viewport;
        camera.camera.setPerspective(viewport.x, viewport.y, viewport.width, viewport.height, camera.near, camera.far,
                                     camera.fov);
        camera.isProjectionSetUp = true;
    }
}

// New sensor particles start with their emitters off; the sensor rule switches them on.
void setUpNewSensorParticles()
{
    for (const shared::SensorParticleViewType::Cursor& row : shared::sensorParticleView) {
        SensorParticleComponent& sensor = *row.sensorParticle;
        if (sensor.isSetUp)
            continue;
        row.particle->setEmittersActive(false);
        sensor.isSetUp = true;
    }
}

// Repeated on each pass so that a resized screen or a changed scale takes effect. A 1920 x 1080
// screen at scale 0.5 gives a 960 x 540 viewport; the clip planes and the field of view are handed
// back unchanged.
void fitThirdPersonCameras(const WorldBubble::Impl& world)
{
    kj::Vector2<int32_t> screen = world.screenSize;
    if (screen.x <= 0 || screen.y <= 0)
        screen = kj::Vector2<int32_t>(cameraClientSize().width, cameraClientSize().height);
    const int32_t width = int32_t(float(screen.x) * world.backbufferScale);
    const int32_t height = int32_t(float(screen.y) * world.backbufferScale);
    // An empty viewport would give the cameras a projection of no numbers at all.
    if (width <= 0 || height <= 0)
        return;
    for (const shared::ThirdPersonCameraViewType::Cursor& row : shared::thirdPersonCameraView) {
        PerspectiveCamera& camera = row.camera->camera;
        camera.setPerspective(0, 0, width, height, camera.nearPlane, camera.farPlane, camera.fieldOfView);
    }
}

// New inventories are set up and the queued equipment operations applied.
void runEquipmentTransactions(WorldBubble::Impl& world)
{
    if (!world.entityFactory)
        return;
    // A world without physics still equips; what would go to the scene is dropped.
    static kj::PhysicsContext noPhysics;
    kj::PhysicsContext& physics = world.physics ? *world.physics : noPhysics;
    QuestStorage& quests = world.questStorage ? *world.questStorage : world.entityFactory->quests();
    updateEquipmentTransactions(*world.entityFactory, physics, quests);
    if (!world.physics) {
        noPhysics.queues.actorCommands.clear();
        noPhysics.ignoredPairs.clear();
    }
}

} // namespace

void expandDialogueChoiceReferences(kj::Array<kj::SharedPtr<DialogueChoice>>& choices)
{
    ChoiceExpansion expansion{choices, {}};
    for (kj::SharedPtr<DialogueChoice>& choice : choices)
        if (!expansion.visit(choice))
            return;
}

const QuestStorage& syncQuests(const WorldBubble::Impl& world)
{
    // Static because a reference is returned, which must stay valid after the call.
    static const QuestStorage none;
    if (world.questStorage)
        return *world.questStorage;
    return world.entityFactory ? world.entityFactory->quests() : none;
}

void initCharacterDirections()
{
    static kj::Random random;
    for (const shared::CharacterMotionViewCursor& row : registeredView(shared::characterMotionView)) {
        CharacterMotionComponent& motion = *row.characterMotion;
        if (motion.m_initialized)
            continue;
        const kj::Vector3<float> f = kj::rotate(row.transform->orientation, kj::Vector3<float>(1.0f, 0.0f, 0.0f));
        motion.faceDirection = motion.faceDirectionPrev = motion.lookDirection = motion.moveDirection = f;
        // The low 28 bits divided by 2^28 give a share from 0 to 1, then times 5. Example:
        // 0x08000000 is half the range and gives 2.5 seconds.
        motion.drunkennessTimer = float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f) * 5.0f;
        motion.m_initialized = true;
    }
}

void WorldBubble::Impl::syncEntityState()
{
    markDissolvedItems(*this);
    initCharacterDirections();
    runEquipmentTransactions(*this);
    initAIControlStatus();
    AnimationSelector::update(physics, syncQuests(*this), true);
    setUpNewCameras();
    setUpNewSensorParticles();
    for (const shared::DialogueViewType::Cursor& row : shared::dialogueView) {
        if (row.dialogue->isInited)
            continue;
        expandDialogueChoiceReferences(row.dialogue->choices);
        // Set even when the expansion stopped at a cycle, so the dialogue is not expanded a second
        // time.
        row.dialogue->isInited = true;
    }
    fitThirdPersonCameras(*this);
    for (const shared::WaterViewType::Cursor& row : shared::waterView)
        row.water->waterLevel = waterLevel;
    // The first player of the view counts. Without a player the bubble keeps the last recorded
    // pose.
    if (!shared::playerView.isEmpty()) {
        const TransformComponent& transform = *shared::playerView[0].transform;
        playerPosition = transform.position;
        playerRotation[0] = transform.orientation.x;
        playerRotation[1] = transform.orientation.y;
        playerRotation[2] = transform.orientation.z;
        playerRotation[3] = transform.orientation.w;
    }
}

void WorldBubble::syncEntityState() { m_impl->syncEntityState(); }
