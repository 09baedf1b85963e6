#pragma once
// EntityFactory: the owner of one world's spawn descriptions. The description table holds one
// description per entity id, alive or waiting; only entities near the player are alive. A
// waiting description whose template has a HideComponent is filed into the cell of a coarse grid
// over the world (one cell per region, regionSize x tileScale world units) and is spawned when
// the player comes within its spawn distance, objectRenderDistanceMultiplier x hideMax; one
// without waits in the near queue, which is spawned without regard to distance.
//
//   factory.addToSpawnGrid(info, id);                        // waits in a cell or the near queue
//   factory.update(transaction, &playerPosition, false);     // spawns within the frame's budget
//   factory.despawnQueue.append(id);                         // despawned and filed again next update
//
// update spawns at most GameConfig::maxEntitySpawnCountPerFrame entities a frame, the near queue
// first, then the cells nearest the player. It examines only the cells within reach of the
// largest hide distance filed so far.
//
// Building an entity from a description and taking a live one apart are spawnEntity and
// despawnEntity, which a subclass provides.
#include "data/InventoryConfig.h"
#include "data/QuestStorage.h"
#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/entity/EntityProxy.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

namespace kj {
class Entity;
class EntityTransaction;
class InStream;
class OutStream;
class PhysicsContext;
} // namespace kj

class GameAudio;
class GameConfig;
class WorldParams;
class TransformComponent;
class PlayerComponent;
class PlayerControlComponent;
class NameComponent;
class HealthComponent;
class InventoryComponent;
class ItemComponent;
class DialogueComponent;
class ExperienceComponent;
class LevelUpComponent;
class StaminaComponent;
class CharacterMotionComponent;
class CharacterTransformationComponent;
class CharacterUndoTransformationComponent;
class AttachmentComponent;
class ExitPortalComponent;
class AIControlComponent;
class CycleComponent;
class DigSpotComponent;
class GrowthComponent;
class InteractionComponent;
class PhysicsComponent;
class LabelComponent;
class SpawnerComponent;
class ActionComponent;
class SpawnerInfo;
class InstanceComponent;
class StoryGenerator;
struct ResolvedTemplateAndForm;

// The graphics setting objectRenderDistanceMultiplier, copied here by the world's update every
// frame; 1 until the first copy.
inline float g_objectRenderDistanceMultiplier = 1.0f;

// Where the factory reads its inventory configuration, in the data archive.
inline constexpr const char* kInventoryConfigPath = "Mods/Trevinor/Config/Inventory.txt";

// One waiting description. The table slot owns the description; the entry only points at it.
struct SpawnQueueEntry {
    kj::Vector3<float> position;
    float radius = std::numeric_limits<float>::infinity();
    int32_t entityId = -1;
    SpawnEntityInfo* info = nullptr;
};

// A cell in reach of the player, keyed by its squared distance from the player's cell.
struct SpawnCellOrderEntry {
    int32_t x;
    int32_t y;
    float key;
};

// The scratch list of update's cells, shared by every factory of the process (one runs at a time,
// on the main thread) and reused from one update to the next.
kj::Array<SpawnCellOrderEntry>& spawnCellOrder();

// Whether the description's entity is attached: to its originator, or to a bone of it.
inline bool isAttachedSpawn(const SpawnEntityInfo& info) noexcept
{
    return info.attachToOriginator || !info.attachBoneName.isEmpty();
}

// The result of registering a description: its id and the description in the table, or -1 and
// null when it was refused.
struct SpawnRegistration {
    int32_t entityId = -1;
    SpawnEntityInfo* info = nullptr;
};

// Room a caller asks for in a new record's dialogue lists, for the choices and greetings it is
// about to add.
struct RecordDialogueRoom {
    int32_t choices = 0;
    int32_t greetings = 0;
    // The caller puts greetings of its own in place of the template's, which are then not copied.
    bool isReplacingGreetings = false;
};

class EntityFactory : kj::NoCopy {
public:
    using Cell = kj::Array<SpawnQueueEntry>;

    // Takes the region size and tile scale of worldParams; the grids cover worldSize (x and y, in
    // world units) from the origin. Reads the inventory configuration (kInventoryConfigPath) from
    // the data archive; a missing or broken file is logged ("WARNING: %s\n") and leaves no
    // entries. None of the pointers is owned; config and worldParams are never null. Throws
    // kj::Exception when a cell would have no width or depth, or the grid more than kMaxCells
    // cells.
    EntityFactory(kj::EntityTemplateLibrary* templateLibrary, const GameConfig* config, const WorldParams* worldParams,
                  const kj::Vector2<float>& worldSize);
    virtual ~EntityFactory();

    static constexpr int64_t kMaxCells = int64_t(1) << 24;

    // Builds the entity of the description under the id in the transaction; null when none was
    // made (an unknown template). An empty template name makes a bare entity. The entity is
    // placed, scaled, grown and, when its death flags are already set, made dead.
    virtual kj::Entity* spawnEntity(kj::EntityTransaction& transaction, const SpawnEntityInfo& info,
                                    int32_t entityId);
    // Takes the live entity apart, storing its state into its description, which it returns to
    // be filed again; null when the entity is not alive, is already being removed, or has no
    // description. removeEquippedItems removes the entities that show its equipped items.
    virtual SpawnEntityInfo* despawnEntity(kj::EntityTransaction& transaction, const int32_t& entityId,
                                           bool removeEquippedItems);
    // Removes an entity for good: undoes what ties it to others (while loaded), queues its
    // removal unless its description waits in a queue, takes it out of its named group and
    // empties its slot (after the next update for a waiting one; after the save while a dynamic
    // save is pending).
    void removeEntity(kj::EntityTransaction& transaction, const int32_t& entityId);
    // What removing a live entity undoes: its place with its master (a mage's defence point
    // gets its position to respawn at, a leader's formation frees its slot), its own formation's
    // members, its item's use effects (removed) and its water sounds (stopped, when audio is
    // given).
    static void runEntityRemovalSideEffects(kj::EntityTransaction& transaction, const int32_t& entityId,
                                            GameAudio* audio);
    // Lets go of the render instance of an entity that leaves the live world; the world
    // renderer's factory does it, this one has none.
    virtual void releaseRenderInstance(int32_t entityId) {}
    // Despawns every live entity, filing the descriptions that may be loaded again and emptying
    // the slots of the others, and marks the factory unloaded; false, changing nothing, while a
    // dynamic save is pending.
    bool unload(kj::EntityTransaction& transaction);
    // Whether a description survives loading and unloading: it may be loaded and is unattached,
    // or its chain of originators reaches an unattached one that may be loaded (a chain that
    // loops does not).
    bool isLoadable(const SpawnEntityInfo& info) const;

    // Copies a live entity's transform (unless it is a decoration) and a fresh persistent record
    // into its description.
    void storeEntityState(int32_t entityId, SpawnEntityInfo& info, const TransformComponent* transform);

    // The entity files (game/factory/EntityFiles.h). load rebuilds the table from a static and a
    // dynamic file, drops what may not be loaded, puts back up to resetLimit moved objects (the
    // largest first; none for 0) and spawns or files every description. Throws
    // kj::SerializationError or kj::IOException for a damaged or missing file, leaving the table
    // as it was.
    void load(kj::EntityTransaction& transaction, const char* staticPath, const char* dynamicPath, int32_t resetLimit);
    void load(kj::EntityTransaction& transaction, kj::InStream& staticFile, kj::InStream& dynamicFile,
              int32_t resetLimit);
    // Takes over, under new ids after the last slot, the descriptions of an old dynamic file whose
    // saved state floats on an area.
    void loadLevitatingItems(kj::EntityTransaction& transaction, const char* dynamicPath);
    void loadLevitatingItems(kj::EntityTransaction& transaction, kj::InStream& dynamicFile);
    // Empties the near queue, the grid cells, the description table and the named groups.
    void clearSpawnInfos() noexcept;
    // storeEntityState for a description saved as dynamic (nothing otherwise); one attached to a
    // parent that no longer exists is detached first.
    void storeDynamicEntityState(int32_t entityId, SpawnEntityInfo* info, const TransformComponent* transform,
                                 const AttachmentComponent* attachment);
    // Stores the state of every live dynamic entity, lists the dynamic ids, takes a snapshot of
    // the dynamic file (the listed descriptions, encoded) and marks a dynamic save pending until
    // saveDynamicEntities. The main thread may change the descriptions afterwards: the save
    // writes the state of this call. Throws kj::Exception while the previous save is still
    // pending, and kj::SerializationError, marking nothing, for ids beyond kEntityFileIdLimit.
    void collectDynamicEntities();
    // Writes the snapshot of collectDynamicEntities (on the save thread, which touches nothing
    // else of the factory), lets the snapshot go and clears the pending mark, also when the
    // write fails. The file is written whole (kj::writeFileWhole): a failed write leaves the one
    // that was there. Throws kj::Exception, writing nothing, when no collection is pending.
    void saveDynamicEntities(const char* path);
    void saveDynamicEntities(kj::OutStream& out);
    // Lists and writes the descriptions not saved as dynamic; the file is written whole.
    void saveStaticEntities(const char* path);
    void saveStaticEntities(kj::OutStream& out);
    // Whether the chain of physical originators from entityId reaches an unattached description
    // that may be loaded; an empty slot, an id outside the table and a chain that loops do not.
    bool isAttachmentChainLoadable(int32_t entityId) const;

    // The streaming step, once a frame with the player's position and unlimited false; other
    // callers pass unlimited true, which spawns every entry in reach at once.
    void update(kj::EntityTransaction& transaction, const kj::Vector3<float>* playerPosition, bool unlimited);
    // Files a description that is not alive into its cell, or into the near queue when its
    // template has no HideComponent (or is unknown), and records its original state. When the
    // template has a HideComponent and the position lies outside the grid, in x or in y, nothing
    // is filed and the description stays unchanged.
    void addToSpawnGrid(SpawnEntityInfo* info, int32_t entityId);

    // Marks the entity of a waiting description removed: the next update drops its entry and
    // empties its slot. Grid cells are purged only after such a mark (and cells in reach as they
    // are examined), so that an update without removals stays within the cells in reach.
    void markRemovedInSpawnQueue(SpawnEntityInfo& info) noexcept;

    // Registers a copy of the description: refused by its chance (a draw only below 100), under a
    // new id when entityId is -1, else into that slot, whose old description leaves its queues
    // and its named group first. A description that asks for persistent data and has none gets
    // it from the story generator (when there is one), and its template becomes the data's; when
    // the generator makes none, the slot is emptied and the description refused. Decides whether
    // it is saved as dynamic and may be loaded, and enters it in its named group. The caller's
    // description is not changed.
    SpawnRegistration addSpawnInfo(const SpawnEntityInfo& description);
    // The template and form a name stands for, through the world's name mapping and forms (the
    // story generator's, with random picks); without a story generator the name itself and no
    // form. The story generator's exceptions pass through.
    ResolvedTemplateAndForm resolveTemplateName(const kj::String& name);
    // Files a registered description and the attachment children of its template into the spawn
    // queues; description is the one passed to addSpawnInfo.
    void enqueueSpawn(const SpawnEntityInfo& description, const SpawnRegistration& registration);
    // Registers the description and spawns it now with its attachment children; null when it was
    // refused or its template is unknown. A filter (may be empty) sees the entity once it is
    // built; false removes it again in the transaction (its slot emptied) and gives null.
    kj::Entity* spawn(kj::EntityTransaction& transaction, const SpawnEntityInfo& description,
                      const std::function<bool(kj::EntityProxy)>& filter = {});
    // spawn with a step that sees the entity right after it is built from its template, before
    // the description's set-up (placement, saved state, body): what it changes there counts for
    // the rest. The attachment children do not run it.
    kj::Entity* spawnBuilt(kj::EntityTransaction& transaction, const SpawnEntityInfo& description,
                           const std::function<void(kj::Entity&)>& onBuilt);
    // A child description of a template placed on its registered parent and attached to it. A
    // child whose rider tag holds "<PlayerRider" becomes the player's shelved character (its
    // template and record, shared), riding.
    SpawnEntityInfo makeAttachmentChild(const SpawnEntityInfo& child, const SpawnEntityInfo& parent,
                                        int32_t parentId) const;
    // Enters a description in the group of its unique identifier (the template's name component's
    // when it has none); a description without either is in no group. One whose template's
    // dialogue is synced to a master dialogue first takes the dialogue state of the group's first
    // member with a record whose template holds the master dialogue.
    void registerInNamedGroup(SpawnEntityInfo* info);
    // After a spawn (now, or from the queues in update): whether the description is saved as
    // dynamic, from the live entity (unless forced); an entity the player picks up, or one with
    // a SensorParticleComponent, is no longer put back where it was spawned when a save loads.
    static void classify(SpawnEntityInfo& info, const kj::Entity& entity);

    // Whether a spawner may spawn: its timer has reached its interval (a one-shot only while it
    // has not spawned), its required flags are all set, none of its forbidden ones is, and its
    // template's "%s_PickedUp" flag is not set.
    static bool isSpawnerReady(const SpawnerInfo& spawner, const kj::Set<kj::String>& questFlags);
    // When the spawner is ready (by questStorage's flags): spawns a copy of its description at the
    // spawner's transform (when given; scattered when the description asks for random
    // positions), at once with a transaction, else filed into the queues; the copy keeps its
    // persistent data and is saved as dynamic. Resets the timer and marks the spawner spawned,
    // also when the chance dropped the spawn.
    void runSpawner(SpawnerInfo& spawner, kj::EntityTransaction* transaction, const TransformComponent* transform);
    // The same, ready by the given flags.
    void runSpawner(SpawnerInfo& spawner, kj::EntityTransaction* transaction, const TransformComponent* transform,
                    const kj::Set<kj::String>& questFlags);

    // The scale of an entity: 1 for -1; a live entity's transform scale (while loaded); else
    // its description's scaleFactor times its template's scale, times its originator's scale
    // when it uses that. An unknown id, an empty slot or an originator chain that loops gives 1.
    float getEntityScale(int32_t entityId) const;

    // The description of an entity that exists: null for -1, an id outside the table, an empty
    // slot, an id awaiting release in pendingRemovals, or a description of a removed entity.
    SpawnEntityInfo* getSpawnEntityInfo(int32_t entityId) const;
    // The description in the entity's slot, whatever its state: null for an id outside the
    // table or an empty slot.
    SpawnEntityInfo* spawnInfoAt(int32_t entityId) const
    {
        return entityId >= 0 && entityId < spawnInfos.count() ? spawnInfos[entityId].get() : nullptr;
    }
    // The ids of a named group; an empty list when there is none.
    const kj::Array<uint32_t>& findNamedGroup(const kj::String& uniqueIdentifier) const;
    // The template of that name, or null.
    kj::EntityTemplate* findTemplate(const kj::String& templateName) const;

    // The prototype of T in the named template (the template's own, for reading): null for an
    // unknown name or a template without T. The name is looked up as it is.
    template <class T>
    T* getTemplateComponent(const char* templateName) const
    {
        return static_cast<T*>(findTemplateComponent(templateName, T::s_typeId));
    }

    // The saved state of a live entity (the row of persistentDataView under its id); empty when
    // the factory is not loaded or the entity is unknown (both logged). Item statistics stay the
    // live ones; the configured required level and master-inventory permission are applied.
    // withAttachment captures the attachment's parent.
    kj::SharedPtr<PersistentEntityData> createPersistentEntityData(const int& entityId, bool withAttachment);
    // The state a fresh entity of the template would have, from its prototypes, with every
    // configured item statistic; empty for an unknown template.
    kj::SharedPtr<PersistentEntityData> createPersistentEntityDataFromTemplate(const kj::String& templateName);
    // The same for the template already found under that name, with room for that many more
    // dialogue entries.
    kj::SharedPtr<PersistentEntityData> createPersistentEntityDataFromTemplate(const kj::String& templateName,
                                                                                const kj::EntityTemplate& found,
                                                                                const RecordDialogueRoom& room = {});
    // Copies the state of the given components (any may be null) into a new record; empty when
    // a non-empty template name is not in the library.
    kj::SharedPtr<PersistentEntityData> createPersistentEntityDataFromComponents(
        const kj::String& templateName, TransformComponent* transform, PlayerComponent* player, NameComponent* name,
        HealthComponent* health, InventoryComponent* inventory, ItemComponent* item, DialogueComponent* dialogue,
        ExperienceComponent* experience, LevelUpComponent* levelUp, StaminaComponent* stamina,
        CharacterMotionComponent* characterMotion, CharacterTransformationComponent* transformation,
        CharacterUndoTransformationComponent* undoTransformation, AttachmentComponent* attachment,
        ExitPortalComponent* exitPortal, AIControlComponent* aiControl, CycleComponent* cycle, DigSpotComponent* digSpot,
        GrowthComponent* growth, InteractionComponent* interaction, PhysicsComponent* physics, LabelComponent* label,
        SpawnerComponent* spawner, ActionComponent* action, bool withAttachment);

    // Writes a record back into a freshly spawned entity's components (nothing for an empty
    // record). Equipment is queued as pending operations for the equipment rule.
    void applyPersistentEntityData(kj::EntityTransaction& transaction, kj::Entity*& entity,
                                   kj::SharedPtr<PersistentEntityData>& data);
    static void applyPersistentEntityDataToComponents(
        kj::EntityTransaction& transaction, kj::SharedPtr<PersistentEntityData>& data, EntityFactory& factory,
        QuestStorage& questStorage, TransformComponent* transform, PlayerComponent* player,
        PlayerControlComponent* playerControl, NameComponent* name, HealthComponent* health,
        InventoryComponent* inventory, ItemComponent* item, DialogueComponent* dialogue,
        ExperienceComponent* experience, LevelUpComponent* levelUp, StaminaComponent* stamina,
        CharacterMotionComponent* characterMotion, CharacterTransformationComponent* transformation,
        CharacterUndoTransformationComponent* undoTransformation, AttachmentComponent* attachment,
        ExitPortalComponent* exitPortal, AIControlComponent* aiControl, CycleComponent* cycle, DigSpotComponent* digSpot,
        GrowthComponent* growth, InteractionComponent* interaction, PhysicsComponent* physics, LabelComponent* label,
        SpawnerComponent* spawner, ActionComponent* action);

    // False for an empty item ("A null item") or one whose template is not in the library.
    bool hasItemTemplate(const kj::SharedPtr<PersistentEntityData>& item) const;
    // Fills op for the item: the first usable slot of its template's item component; false, op
    // untouched, when the template or its slot list is missing.
    bool getEquipOpForTemplate(const kj::SharedPtr<PersistentEntityData>& item, EquipOp& op) const;
    // During a save: moves the loose items waiting in the spawn grid, and the items they hold,
    // that may go to the master inventory into it. A moved item's description leaves the table.
    void moveItemsToMasterInventory();

    // The cell of a grid position, -1 outside the grid.
    int32_t cellIndexOf(const kj::Vector3<float>& position) const;
    int32_t cellsX() const noexcept { return m_cellsX; }
    int32_t cellsY() const noexcept { return m_cellsY; }
    int32_t cellCount() const noexcept { return m_cellsX * m_cellsY; }

    // Spawns still allowed in the current update; -1 is unlimited.
    int32_t spawnBudget = -1;
    kj::EntityTemplateLibrary* templateLibrary;
    // The description table: the index is the entity id; a slot may be empty.
    kj::Array<kj::SharedPtr<SpawnEntityInfo>> spawnInfos;
    kj::Array<int32_t> staticIds;
    kj::Array<int32_t> dynamicIds;
    // Waiting descriptions whose template has no HideComponent.
    Cell nearQueue;
    // Waiting descriptions with a HideComponent, by cell; characterSpawnGrid for templates that
    // also have a CharacterMotionComponent.
    kj::Array<Cell> spawnGrid;
    kj::Array<Cell> characterSpawnGrid;
    // The entries taken out of the queues by the current update.
    Cell spawnNow;
    // Ids to despawn at the next update; others append to it.
    kj::Array<int32_t> despawnQueue;
    // Ids whose slots are emptied only after a dynamic save.
    kj::Array<int32_t> pendingRemovals;
    kj::Hash<kj::String, kj::Array<uint32_t>> namedGroups;
    // Seeded from the clock: the factory's own draws (spawn chances, growth, names).
    kj::Random random;
    const GameConfig* config;
    const WorldParams* worldParams;
    // The world's quest flags and quests, which spawners, death flags and picked-up items are
    // tested against; not owned. Without one no flag is set.
    QuestStorage* questStorage = nullptr;
    // The world's quest state, or an empty one without it.
    QuestStorage& quests() noexcept { return questStorage ? *questStorage : m_noQuests; }
    // The world's physics, which builds the bodies of spawned entities; not owned. Without one
    // no body is built.
    kj::PhysicsContext* physics = nullptr;
    // The world's sounds, stopped for entities that leave; not owned, may be null.
    GameAudio* audio = nullptr;
    // The world's, for generated villager names; not owned. Without one a name keeps its tags.
    StoryGenerator* storyGenerator = nullptr;
    // The inventory configuration's entries, read at construction.
    kj::Array<GuiIconGridEntry> inventoryEntries;
    int32_t highestDynamicId = 0;
    float tileScale;
    int32_t regionSizeX;
    int32_t regionSizeY;
    kj::Vector2<float> worldSize;
    // The largest hideMax of any description filed into a grid so far; never lowered.
    float maxHideDistance = 0.0f;
    // Spawns of the current update; spawnEntity counts them.
    int32_t spawnedThisFrame = 0;
    // The world's clock, which the world's update copies here: growth starts from it.
    int32_t dayIndex = 0;
    float hourOfDay = 0.0f;
    // While set, update leaves the despawn queue and the pending removals alone. Set on the main
    // thread, cleared on the save thread once it is done with the snapshot.
    std::atomic<bool> isDynamicSavePending = false;
    bool isLoaded = true;

private:
    QuestStorage m_noQuests;
    // Gives the record the dialogue state of the group's master member, when it has one.
    void syncToMasterDialogue(PersistentEntityData& record, const kj::Array<uint32_t>& group) const;
    // Throws unless collectDynamicEntities left a snapshot for saveDynamicEntities.
    void requireDynamicCollection() const;
    // Puts moved objects back, at most limit of those moved noticeably, the largest first.
    void resetMovedObjects(int32_t limit);
    // Spawns a loaded description now or files it, unless it was removed.
    void spawnOrFile(kj::EntityTransaction& transaction, int32_t entityId);

    void captureInventory(PersistentEntityData& data, InventoryComponent& inventory);
    // The components a record is made from (any may be null), and the record made from them.
    struct CapturedComponents;
    kj::SharedPtr<PersistentEntityData> recordFromComponents(const kj::String& templateName,
                                                             const CapturedComponents& components, bool withAttachment,
                                                             const RecordDialogueRoom& room = {});
    static void applyInventory(kj::EntityTransaction& transaction, PersistentEntityData& data, EntityFactory& factory,
                               QuestStorage& questStorage, InventoryComponent& inventory, bool isPlayer);

    // The spawn steps that follow the template: placement, originators, saved state, scale,
    // static instance, growth, death flags.
    void setUpSpawned(kj::EntityTransaction& transaction, kj::Entity& entity, const SpawnEntityInfo& info,
                      int32_t entityId);
    void startGrowth(kj::Entity& entity, TransformComponent* transform);
    void applyDeathFlags(kj::Entity& entity);
    // The body of a spawned entity with its start impulse and velocities; whether it is dynamic.
    bool setUpPhysics(kj::Entity& entity, const SpawnEntityInfo& info, TransformComponent& transform,
                      const InstanceComponent* instance, bool isAttached, int32_t entityId);
    // The set-ups of riders, player heads, graves (with villager names), the revive action and
    // formations.
    void setUpRider(kj::Entity& entity, const SpawnEntityInfo& info);
    void setUpPlayerHead(kj::Entity& entity, InstanceComponent& instance);
    void setUpGrave(kj::Entity& entity, const SpawnEntityInfo& info);
    kj::String generateVillagerName();
    void setUpRevive(kj::Entity& entity);
    void setUpFormation(kj::Entity& entity, const SpawnEntityInfo& info, TransformComponent& transform,
                        AIControlComponent& ai, int32_t entityId);
    // Takes a description that is being replaced out of its queues and its named group.
    void unfile(SpawnEntityInfo& info, int32_t entityId);
    // Takes the entity out of the description's named group (swapping in the group's last).
    void leaveNamedGroup(const SpawnEntityInfo& info, int32_t entityId);
    // The attachment children of the template, in list order, for spawn and enqueueSpawn.
    template <class Visit>
    void forEachAttachmentChild(const SpawnEntityInfo& description, const SpawnEntityInfo& parent, int32_t parentId,
                                Visit&& visit);
    // A random fraction in [0, 1] from the factory's generator.
    float randomFraction() noexcept { return randomFraction(random); }
    // A random fraction in [0, 1] from the generator: its next 28 low bits over 2^28.
    static float randomFraction(kj::Random& generator) noexcept;

    kj::ComponentBase* findTemplateComponent(const char* templateName, uint32_t typeId) const;
    void loadInventoryConfig();
    // Moves the entries of the cell in reach and allowed to spawn into spawnNow, in list order,
    // within the budget; true when it took any.
    bool takeFromCell(Cell& cell, const kj::Vector3<float>& playerPosition);
    // Takes the entries of the cells in reach of the player, nearest cell first.
    void takeFromGrid(const kj::Vector3<float>& playerPosition);
    // Counts one spawn against a limited budget; true when the budget is used up.
    bool spendBudget() noexcept;

    // Drops the entries of descriptions marked removed, the last entry taking each one's place,
    // and empties their slots.
    void purge(Cell& cell);
    // Drops the entry at index of a cell, keeping the order, and empties its slot.
    void dropRemoved(Cell& cell, int32_t index);
    // Empties the slot of a removed description, unless it waits in pendingRemovals.
    void releaseSlot(int32_t entityId);

    // The dynamic file as collectDynamicEntities encoded it; the save thread's alone while a save
    // is pending.
    kj::Array<uint8_t> m_dynamicSnapshot;

    // spawnBuilt's step, for the one spawnEntity call it makes.
    const std::function<void(kj::Entity&)>* m_onBuilt = nullptr;

    int32_t m_cellsX = 0;
    int32_t m_cellsY = 0;
    // A description was marked removed since the last update.
    bool m_isPurgeDue = false;
};
