#pragma once
// The saved state of one entity: the values of its components that change while the game runs,
// flattened into one pooled record (256 objects per chunk). A spawn description holds it through
// a shared pointer, and an entity that is not in the world (an item in an inventory or being
// crafted, the entity a transformation is undone to, the one a cycle stores) exists only as one.
// Inventories and those entities are records of this type again, so a stored inventory nests.
//
// A field whose component the entity lacks keeps its default. A copy copies the arrays element
// by element and shares the records held through shared pointers.
#include "data/AggroListItem.h"
#include "data/EquipOp.h"
#include "data/GameEnums.h"
#include "data/SpawnerInfo.h"
#include "data/WorldId.h"
#include "data/components/DialogueComponents.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class PersistentEntityData : public kj::ObjectPoolAllocated<PersistentEntityData, 256> {
public:
    virtual ~PersistentEntityData();

    // The inventory and its crafting. The recipe is named by its unique id, 0 for none.
    kj::Array<kj::SharedPtr<PersistentEntityData>> inventoryItems;
    bool inventoryIsInited = false;
    int32_t inventoryStolenItemCount = 0;
    uint32_t craftingCurrentRecipeUniqueId = 0;
    double craftingStartWorldTime = 0.0;
    kj::Array<kj::SharedPtr<PersistentEntityData>> craftingItems;
    bool isCraftingProductReady = false;
    // Per quick-equip slot, the index of its item in inventoryItems, -1 for an empty slot.
    kj::Array<int32_t> quickEquipSlotItemInventoryIndices;
    int32_t activeQuickEquipSlot = -1;
    kj::Array<EquipOp> carriedItemOps;
    kj::Array<PersistentEquipOp> baselineOps;

    // Experience, level and stamina.
    kj::Array<int32_t> experienceFingerprints;
    int32_t experience = 0;
    int32_t level = 1;
    int32_t levelOfCharacterStats = 1;
    float staminaSpent = 0.0f;
    float stamina = 0.0f;
    float regenerationPerSecond = 0.0f;
    float maxStaminaRegenerationPerSecond = 0.0f;
    int32_t autoEquipItemCount = 0;
    int32_t inventoryMoney = 0;

    // The entity's template, name and scale.
    kj::String templateName;
    kj::String name;
    kj::String description;
    float scale = 1.0f;

    // Health; with isAllowedToBeSpawnedDead an entity without health left spawns dead.
    float health = 0.0f;
    float armor = 0.0f;
    float healthDamageTaken = 0.0f;
    float armorDamageTaken = 0.0f;
    float deathTimer = 0.0f;
    bool isAllowedToBeSpawnedDead = true;
    bool isDrowning = false;
    // The entity had a name component; description is given back only then.
    bool hasDescription = false;
    bool isHiddenItem = false;
    bool isAggroed = false;

    // The dialogue's progress.
    kj::Array<kj::SharedPtr<DialogueChoice>> dialogueChoices;
    kj::Array<DialogueNpcGreetingInfo> dialogueNpcGreetings;
    kj::Array<FarTextSet> dialogueFarTextSets;
    int32_t dialogueCurrentFarTextSetIndex = -1;
    float dialogueFarTextChangeTimer = 0.0f;

    // The item: the area it levitates over (empty for none) and what the rules change of it.
    kj::String itemLevitatingOnArea;
    float itemDamage = 0.0f;
    float itemDamageByPlayer = 0.0f;
    float itemDamageBaseChange = 0.0f;
    float itemUseStaminaCost = 0.0f;
    float itemCarryStaminaCost = 0.0f;
    int32_t itemPrice = 0;
    int32_t itemBulletCount = 0;
    int32_t itemRequiredLevel = 1;
    bool itemIsMovableToMasterInventory = false;
    bool itemIsAllowedInMasterInventory = false;
    bool itemIsAllowedInInventory = false;
    bool itemIsOpenable = false;
    bool hasPlayerSeenThisInInventory = false;

    // Stored entities: the one undoing a transformation brings back, the one a cycle holds; and
    // the attachment's parent, -1 for none.
    bool isCycleEnabled = true;
    kj::SharedPtr<PersistentEntityData> undoTransformationEntity;
    int32_t attachmentParentId = -1;
    kj::SharedPtr<PersistentEntityData> cycledEntity;

    // Where an exit portal leads.
    WorldId exitPortalWorldId;
    kj::String exitPortalEntranceName;
    kj::Maybe<kj::Vector3<float>> exitPortalEntrancePosition;
    kj::String exitPortalNameMappingType;
    kj::Array<CompoundWorldDesc> exitPortalCompoundWorldDescs;

    // What the AI remembers.
    kj::Array<AggroListItem> aiAggroList;
    kj::Maybe<kj::Vector2<float>> aiOriginalPosition;
    int32_t aiRoadWalkingDirection = 0;
    bool aiWander = true;

    int32_t digSpotDigCount = 0;
    kj::Array<double> transformationStartWaitTimes;

    // Growth.
    double growthDuration = 0.0;
    double growthElapsedTime = 0.0;
    double growthStartWorldTime = 0.0;
    kj::Vector2<float> growthStartStateRange{0.0f, 1.0f};

    // Interaction, label and physics.
    bool isAwareOfPlayer = false;
    bool isAwareOfPlayerPrev = false;
    bool isAnimalPartygoerChosen = false;
    bool isInteractionEnabled = true;
    bool isLabelEnabled = true;
    bool physicsIsDynamicOnTouch = false;
    bool physicsIsDynamicOnPickUpCarry = false;
    bool physicsHasBeenPreSimulated = false;

    kj::Array<SpawnerInfo> spawners;
    float drunkenness = 0.0f;
    kj::Array<bool> hasTalkedAutomatically;
    kj::Array<bool> hasGuardedInteractionHappened;
    PlayerFace playerFace = PlayerFace::Normal;
    kj::Array<kj::String> playerConsumedItems;
    // An action named "Sleep" of the entity was playing.
    bool isSleeping = false;
};
KJ_DECLARE_CLASS(PersistentEntityData);
