// Placing the player at an entrance and the player's spawn step.
#include "session/PlayerPlacement.h"

#include "data/EquipOp.h"
#include "data/GameEnums.h"
#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ActionComponent.h"
#include "data/components/CameraComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/player/PlayerTeleports.h"
#include "world/SaveData.h"
#include "worldgen/GeneratorParams.h"

#include <algorithm>
#include <cmath>

// Holds until a camera template with a rig is spawned; createInitialEntities then stores that
// rig's default here.
float playerCameraFov = 60.0f;

namespace {

constexpr const char kPitHelmet[] = "ArmorGuardNorthernHelmetIngridTower";

PlayerConfigComponent* firstPlayerConfig()
{
    // Called for its effect on the shared view, which the next line reads; the returned view isn't
    // needed.
    registeredView(shared::playerConfigView);
    return shared::playerConfigView.isEmpty() ? nullptr : shared::playerConfigView[0].playerConfig;
}

float distance3(const kj::Vector3<float>& a, const kj::Vector3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The face mark of the story's flags on the spawn description; whether it was the pit's.
bool applyFaceMarks(SpawnEntityInfo& info, EntityFactory& factory, QuestStorage& quests)
{
    const kj::Set<kj::String>& flags = quests.questFlags;
    PlayerFace face = PlayerFace::Normal;
    const char* mark = nullptr;
    // The pit is tested first and one call applies one mark. With both "YouJumpedIntoPit" and
    // "YouWalkedOutIntoDesert" set and no marks yet, this spawn gives the mangled face and the
    // next one the removed face.
    if (flags.contains(kj::String("YouJumpedIntoPit")) && !flags.contains(kj::String("YourFaceIsMangledUp"))) {
        face = PlayerFace::Mangled;
        mark = "YourFaceIsMangledUp";
    } else if (flags.contains(kj::String("YouWalkedOutIntoDesert")) &&
               !flags.contains(kj::String("YourFaceIsRemoved"))) {
        face = PlayerFace::Removed;
        mark = "YourFaceIsRemoved";
    }
    if (!mark)
        return false;
    // A description made from the start template has no persistent data yet, and the face can only
    // be stored there.
    if (!info.persistentData)
        info.persistentData = factory.createPersistentEntityDataFromTemplate(info.templateName);
    if (info.persistentData)
        info.persistentData->playerFace = face;
    // The mark is itself the flag tested above, so setting it keeps the same face from being
    // applied again at the next spawn.
    setQuestFlag(quests, mark);
    // Only the pit's mark returns true; spawnPlayer then adds the helmet once the entity exists.
    return face == PlayerFace::Mangled;
}

// The helmet the fall into the pit leaves on the player.
void equipPitHelmet(kj::Entity& player, EntityFactory& factory)
{
    InventoryComponent* inventory = player.getComponent<InventoryComponent>();
    if (!inventory)
        return;
    kj::SharedPtr<PersistentEntityData> helmet = factory.createPersistentEntityDataFromTemplate(kj::String(kPitHelmet));
    if (!helmet)
        return;
    EquipOp op;
    op.baselineOpIndex = -1;
    op.isSlotWastingRequested = true;
    // The call completes op, including the slot name compared below; a helmet that can't be
    // equipped leaves the inventory untouched.
    if (!factory.getEquipOpForTemplate(helmet, op))
        return;
    // The loop runs backwards because removeAt shifts the later entries down; going forwards would
    // skip the one after each removal.
    for (int32_t i = inventory->baselineOps.count() - 1; i >= 0; --i)
        if (inventory->baselineOps[i].slotName == op.slotName)
            inventory->baselineOps.removeAt(i);
    // The index must be taken after the removals and before the append, so that it names the
    // operation's own place. With three operations and one of them in the helmet's slot, two
    // remain and the helmet gets index 2.
    op.baselineOpIndex = inventory->baselineOps.count();
    inventory->baselineOps.append(op);
    // The operation goes into the baseline and into the pending list, and the item itself has to
    // join the inventory as well.
    inventory->pendingOps.append(op);
    inventory->items.append(helmet);
}

} // namespace

// spawnPlayer asks this before it opens a transaction, so a refusal changes nothing. The reason is
// written only on refusal and only if the caller passed a string.
bool isSavedPlayerPlaceable(const SaveHeaderAndData& save, const kj::String& worldName, kj::String* reason)
{
    // In the tower the shelved character comes back and takes the saved player's dream items and
    // level, which only persistent data holds.
    const bool isShelvedReturning = worldName.contains("Interior-SnowPeakTower") &&
                                    !save.header.player.persistentData && save.data.shelvedPlayer.persistentData;
    // The two named worlds are exempt because chooseCharacter uses the start template there and
    // doesn't read the saved player's persistent data.
    if (!isShelvedReturning || worldName.contains("World-Intro-Bonfire") || worldName.contains("World-DreamDesert"))
        return true;
    if (reason)
        *reason = kj::String::format("The saved player in \"%s\" has no persistent data", worldName.cStr());
    return false;
}

namespace {

// The character the step spawns, from the save when there is one.
SpawnEntityInfo chooseCharacter(int32_t entityId, const GeneratorParams& generator, EntityFactory& factory,
                                SaveHeaderAndData* save, bool sleepsAfterWorld, const kj::String& worldName)
{
    // Only this description carries the caller's entityId; a character from the save keeps the
    // description stored there.
    SpawnEntityInfo fromTemplate;
    fromTemplate.templateName = generator.startPlayerEntity;
    fromTemplate.entityId = entityId;
    if (!save || worldName.contains("World-Intro-Bonfire"))
        return fromTemplate;
    PlayerConfigComponent* config = firstPlayerConfig();
    if (sleepsAfterWorld || worldName.contains("World-DreamDesert")) {
        // The saved character waits while the hero dreams.
        if (config)
            config->shelvedPlayer = save->header.player;
        return fromTemplate;
    }
    // The player is a copy but shelved is a reference, so the items and level merged below are
    // written into the save object in memory.
    SpawnEntityInfo player = save->header.player;
    SpawnEntityInfo& shelved = save->data.shelvedPlayer;
    const bool isAsleep = player.persistentData && player.persistentData->isSleeping;
    // The shelved character returns only if it has persistent data and the saved player is either
    // asleep or in the tower. In all other cases the saved player goes on and the shelved one is
    // kept in the configuration.
    if ((!isAsleep && !worldName.contains("Interior-SnowPeakTower")) || !shelved.persistentData) {
        if (config)
            config->shelvedPlayer = shelved;
        return player;
    }
    // The shelved character comes back with the dream's retrievable items and the higher level.
    for (const kj::SharedPtr<PersistentEntityData>& item : player.persistentData->inventoryItems) {
        // The player's persistent data was dereferenced without a test because it must exist here:
        // being asleep implies it, and for the tower isSavedPlayerPlaceable has refused a player
        // without it.
        if (!item)
            continue;
        const ItemComponent* rules = factory.getTemplateComponent<ItemComponent>(item->templateName.cStr());
        // The shared pointer is appended, so the item is not duplicated: both inventories refer to
        // the same data.
        if (rules && rules->isRetrievableFromDream)
            shelved.persistentData->inventoryItems.append(item);
    }
    // The higher level wins: a shelved character at 5 and a dreamer at 7 give 7.
    shelved.persistentData->level = std::max(shelved.persistentData->level, player.persistentData->level);
    return shelved;
}

// The saved companions, at their entrances or in a ring around the player.
void spawnCompanions(kj::EntityTransaction& transaction, EntityFactory& factory, const SaveHeaderAndData& save,
                     const kj::Vector3<float>& position, const kj::Quaternion& orientation, int32_t playerId)
{
    const int32_t n = save.data.entities.count();
    for (int32_t i = 0; i < n; ++i) {
        // Position and orientation are changed on a copy, which leaves the save's own entry as it
        // was.
        SpawnEntityInfo copy = save.data.entities[i];
        int32_t master = playerId;
        if (!copy.entranceName.isEmpty()) {
            // A companion with an entrance name gets no master, even when no such entrance is
            // found; it then also keeps its saved position.
            master = -1;
            const kj::Array<const shared::EntrancePortalViewCursor*> found = findEntrancesByName(copy.entranceName);
            if (found.count() > 0) {
                copy.position = found[0]->transform->position;
                copy.orientation = found[0]->transform->orientation;
                copy.isLoadingAllowed = true;
            }
        } else {
            // The angle depends on the place in the whole list: with four entities, index 1 gives
            // 90 degrees and an offset of (0, 0.5). Entities that have an entrance still take up
            // their angle, so the ring may have gaps.
            const double a = double(i) * 360.0 / double(n) * M_PI / 180.0;
            copy.position = {position.x + float(0.5 * std::cos(a)), position.y + float(0.5 * std::sin(a)), position.z};
            copy.orientation = orientation;
        }
        kj::Entity* companion = factory.spawn(transaction, copy);
        // A companion that can't be spawned is skipped and the others still follow.
        if (!companion)
            continue;
        if (AIControlComponent* ai = companion->getComponent<AIControlComponent>())
            ai->s.masterEntity = master;
    }
}

} // namespace

// The result tells whether the flag is new: true when it was added now, false when it was already
// there.
bool setQuestFlag(QuestStorage& quests, const char* flag)
{
    const kj::String name(flag);
    if (quests.questFlags.contains(name))
        return false;
    setFlag(quests.questFlags, name);
    return true;
}

// An empty name matches every entrance. The pointers refer to rows of the shared view, so callers
// should copy what they need before entities change; placePlayerAtEntrance copies position and
// orientation before it spawns the player.
kj::Array<const shared::EntrancePortalViewCursor*> findEntrancesByName(const kj::String& name)
{
    registeredView(shared::entrancePortalView);
    kj::Array<const shared::EntrancePortalViewCursor*> rows;
    for (const shared::EntrancePortalViewCursor& row : shared::entrancePortalView)
        if (name.isEmpty() || row.name->name == name)
            rows.append(&row);
    return rows;
}

float playerHeading(const kj::Quaternion& q)
{
    return cameraYawOf(q);
}

void setCameraYawFromOrientation(const kj::Quaternion& orientation)
{
    registeredView(shared::cameraView);
    if (shared::cameraView.isEmpty())
        return;
    ThirdPersonCameraComponent* rig = shared::cameraView[0].thirdPersonCamera;
    // The first camera may have no third-person rig, and then there is nothing to turn.
    if (!rig)
        return;
    // The turn about the vertical axis lies in z and w. When both are close to zero, as in (1, 0,
    // 0, 0), no heading can be read from them, so the old yaw is kept; the pitch is reset either
    // way.
    const float l = orientation.z * orientation.z + orientation.w * orientation.w;
    if (l > 0.00001f)
        rig->yaw = playerHeading(orientation);
    rig->pitch = -14.0f;
}

// An empty result means that the save was refused or the template could not be spawned. On success
// entityId is overwritten with the id of the new entity. The save is not const because
// chooseCharacter may merge items and level into it.
kj::Maybe<kj::Entity*> spawnPlayer(int32_t& entityId, const GeneratorParams& generator, EntityFactory& factory,
                                   QuestStorage& quests, const kj::Vector3<float>& position,
                                   const kj::Quaternion& orientation, SaveHeaderAndData* save,
                                   bool sleepsAfterWorld, const kj::String& worldName)
{
    kj::Maybe<kj::Entity*> result;
    kj::String refusal;
    // The check is left out when the hero sleeps after this world, because chooseCharacter then
    // spawns the start template and only shelves the saved player.
    if (save && !sleepsAfterWorld && !isSavedPlayerPlaceable(*save, worldName, &refusal)) {
        print_message("%s!\n", refusal.cStr());
        return result;
    }
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    SpawnEntityInfo info = chooseCharacter(entityId, generator, factory, save, sleepsAfterWorld, worldName);
    // The place chosen by the caller replaces whatever position the save held.
    info.position = position;
    info.orientation = orientation;
    // The face is part of the persistent data that spawn receives, so it has to be set before the
    // spawn, while the helmet needs the finished entity and waits until after it.
    const bool isPitMark = applyFaceMarks(info, factory, quests);

    kj::Entity* player = factory.spawn(transaction, info);
    if (!player) {
        print_message("Unable to create player entity template \"%s\"!", info.templateName.cStr());
        // The transaction is committed on this path too, so it isn't left open.
        transaction.commit();
        return result;
    }
    result = player;
    entityId = player->m_id;
    const TransformComponent* transform = player->getComponent<TransformComponent>();
    // The orientation the entity actually has is preferred to the requested one, and camera and
    // motion below both use it.
    const kj::Quaternion placed = transform ? transform->orientation : orientation;
    setCameraYawFromOrientation(placed);
    // A player that carries the configuration is not in the view before the commit.
    PlayerConfigComponent* config = firstPlayerConfig();
    if (!config)
        config = player->getComponent<PlayerConfigComponent>();
    if (config) {
        const int32_t index = config->playerTemplateNames.indexOf(info.templateName);
        // A template missing from the list gives -1, and the current index then stays as it was.
        if (index >= 0)
            config->currentPlayerIndex = index;
    }
    if (save) {
        if (CharacterMotionComponent* motion = player->getComponent<CharacterMotionComponent>()) {
            motion->m_initialized = true;
            // All the directions, the previous one included, start from the same facing, so a
            // loaded player doesn't begin with a turn left over from old values.
            const kj::Vector3<float> facing = placed.rotateUnitX();
            motion->moveDirection = facing;
            motion->lookDirection = facing;
            motion->faceDirection = facing;
            motion->faceDirectionPrev = facing;
        }
        PlayerControlComponent* control = player->getComponent<PlayerControlComponent>();
        if (control && player->getComponent<ActionComponent>() && info.persistentData &&
            info.persistentData->isSleeping && !sleepsAfterWorld)
            control->dreamType = "<DREAM_DORMANT_TEXT>";
    }
    if (isPitMark)
        equipPitHelmet(*player, factory);
    // The companions need entityId as their master, so they come after the player, within the same
    // transaction.
    if (save)
        spawnCompanions(transaction, factory, *save, position, orientation, entityId);
    transaction.commit();
    return result;
}

// The place is chosen in strict order: a given entrance name, else a given position, else any
// entrance. A position passed along with a name is ignored.
bool placePlayerAtEntrance(const GeneratorParams& generator, EntityFactory& factory, QuestStorage& quests,
                           const kj::Maybe<kj::Vector3<float>>& position,
                           const kj::Maybe<kj::Quaternion>& orientation, const kj::String& entranceName,
                           const kj::Maybe<kj::Vector3<float>>& referencePosition, SaveHeaderAndData* save,
                           bool sleepsAfterWorld, const kj::String& worldName)
{
    // The origin and the identity rotation remain in force when no entrance matches.
    kj::Vector3<float> place{0.0f, 0.0f, 0.0f};
    kj::Quaternion turn(0.0f, 0.0f, 0.0f, 1.0f);
    bool isPlaced = false;
    kj::Array<const shared::EntrancePortalViewCursor*> matches;
    if (!entranceName.isEmpty()) {
        matches = findEntrancesByName(entranceName);
    } else if (position.hasValue()) {
        place = position.value();
        if (orientation.hasValue())
            turn = orientation.value();
        isPlaced = true;
    } else {
        matches = findEntrancesByName(kj::String());
    }
    if (!isPlaced && matches.count() > 0) {
        // Without a reference point the first match is taken.
        const shared::EntrancePortalViewCursor* chosen = matches[0];
        if (referencePosition.hasValue()) {
            float best = distance3(chosen->transform->position, referencePosition.value());
            for (const shared::EntrancePortalViewCursor* row : matches) {
                const float d = distance3(row->transform->position, referencePosition.value());
                // The strict comparison keeps the earlier row on a tie: entrances at distances 5,
                // 3 and 3 give the second.
                if (d < best) {
                    best = d;
                    chosen = row;
                }
            }
        }
        place = chosen->transform->position;
        turn = chosen->transform->orientation;
    }
    int32_t entityId = -1;
    kj::Maybe<kj::Entity*> player =
        spawnPlayer(entityId, generator, factory, quests, place, turn, save, sleepsAfterWorld, worldName);
    // Only a failed spawn makes the result false.
    if (!player.hasValue())
        return false;
    if (CharacterMotionComponent* motion = player.value()->getComponent<CharacterMotionComponent>())
        motion->noiseTimer = 1.0f;
    return true;
}
