/*
 * Keeps each AI's list of entities it is wary of or fighting, and answers from it whom to fight,
 * with which action, and whether to flee. Sightings and hits add entries, and pruning drops those
 * that are dead, gone or expired. List order matters: a newly aggroed entity goes to the front,
 * and the enemy search takes the first match. An entry can be in the list without being aggroed,
 * as when a first hit merely starts a threat.
 */
#include "simulation/ai/AggroLists.h"

#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/animation/Actions.h"
#include "simulation/creatures/CreatureRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Lets reportHit test whether an AI's master is a defence point: the lookup gives null for a
// master without that component.
struct DefensePointViewCursor {
    DefensePointComponent* defensePoint;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { defensePoint = kj::requiredComponent<DefensePointComponent>(e); }
    using Fields = kj::CursorFields<DefensePointComponent>;
};
using DefensePointViewType = tick::RequiringView<DefensePointViewCursor, DefensePointComponent>;

int32_t findEntry(const kj::Array<AggroListItem>& list, int32_t entityId) noexcept
{
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i].entityId == entityId)
            return i;
    return -1;
}

// Puts item at the front, the others moving back one place in their order.
void insertFront(kj::Array<AggroListItem>& list, AggroListItem item)
{
    // Appending may move the storage, so references into the list taken before this call must not
    // be used after it.
    list.append(std::move(item));
    // Adding C to A, B gives A, B, C, then A, C, B, then C, A, B.
    for (int32_t i = list.count() - 1; i > 0; --i)
        std::swap(list[i], list[i - 1]);
}

bool intersects(const kj::BitSet<320>& a, const kj::BitSet<320>& b) noexcept { return (a & b).any(); }

} // namespace

EnemyViewType& enemyView() { return localView<EnemyViewType>(); }

// Returns true only when the entry changes from not aggroed to aggroed. The alert label, the
// "Alert" action and the far text hang on that change, so repeated sightings of the same enemy do
// not restart them.
bool addToAggroList(AIControlComponent& ai, LabelComponent* label, ActionComponent* action,
                    InteractionComponent* interaction, InventoryComponent* inventory, DialogueComponent* dialogue,
                    int32_t entityId, const kj::BitSet<320>& factions, bool aggro)
{
    kj::Array<AggroListItem>& list = ai.s.aggroList;
    const int32_t found = findEntry(list, entityId);
    if (found >= 1 && aggro) {
        // Copied out before the removal, which would otherwise destroy the entry and its hit count
        // and timers with it.
        AggroListItem moved = list[found];
        list.removeAt(found);
        insertFront(list, std::move(moved));
    } else if (found < 0) {
        AggroListItem item;
        item.entityId = entityId;
        item.factions = factions;
        // Decided once, when the entry is made, by whether the entity is in the player view at
        // that time.
        item.isPlayer = registeredView(shared::playerView).find(entityId) != nullptr;
        insertFront(list, std::move(item));
    }
    AggroListItem& front = list[0];
    front.removalTimer = kAggroRemovalSeconds;
    if (front.isAggroedAt || !aggro)
        return false;
    front.isAggroedAt = true;
    if (label)
        label->alertTimer = label->alertDuration;
    if (action)
        if (ActionDesc* alert = findActionDesc("Alert", *action))
            activateAction(*alert, inventory);
    if (interaction)
        interaction->focusChangeTimer = 0.0f;
    if (front.isPlayer && dialogue && !dialogue->farTextSets.isEmpty() && dialogue->isFarTextAllowedInAggro)
        dialogue->isFarTextEnabled = true;
    return true;
}

namespace GameSystems {

// Answers a hit by its source. A hostile attacker is aggroed at once, while another one is
// threatened on its first hit and aggroed on its second, or on the first with forceAggro.
void reportHit(int32_t /*hitEntityId*/, AIControlComponent& ai, FactionComponent& faction, LabelComponent* label,
               ActionComponent* action, InteractionComponent* interaction, InventoryComponent* inventory,
               DialogueComponent* dialogue, int32_t attackerId, const kj::BitSet<320>& attackerFactions,
               bool forceAggro)
{
    // Passing false adds the attacker without aggro, so the alert effects are not run here. The
    // flags are set further down, once the hit has been judged.
    addToAggroList(ai, label, action, interaction, inventory, dialogue, attackerId, attackerFactions, false);
    const int32_t index = findEntry(ai.s.aggroList, attackerId);
    if (index < 0) {
        print_message("Requested aggro list item not found\n");
        return;
    }
    AggroListItem& item = ai.s.aggroList[index];
    item.hitCount += 1;
    if (intersects(attackerFactions, faction.hostileFactionBits)) {
        item.isAggroedAt = true;
        ai.s.wasAttacked = true;
        // An AI serving a defence point passes the attack on, so the point holds the attacker's id
        // and factions for a retaliation with a 2 second start timer.
        if (const DefensePointViewCursor* point = localView<DefensePointViewType>().find(ai.s.masterEntity)) {
            DefensePointComponent& defense = *point->defensePoint;
            defense.retaliatorCount += defense.retaliatorCountIncrease;
            defense.retaliationTargetId = attackerId;
            defense.retaliationTargetFactions = attackerFactions;
            defense.retaliationStartTimer = 2.0f;
        }
    } else if (item.hitCount > 1 || forceAggro) {
        item.isAggroedAt = true;
        ai.s.wasAttacked = true;
        // Ends a threat begun by an earlier hit, since the AI now fights and no longer warns.
        item.threateningTimer = 0.0f;
    } else {
        // Clearing the flag makes updateAIThreaten turn the body towards the attacker at least
        // once before the head may follow alone.
        ai.s.isThreatenTurnedTowardsEnemy = false;
        item.threateningTimer = kThreatenSeconds;
    }
}

} // namespace GameSystems

void pruneAggroLists(float dt, const EntityFactory& factory)
{
    EnemyViewType& enemies = enemyView();
    for (const shared::AIViewCursor& row : registeredView(shared::aiView)) {
        kj::Array<AggroListItem>& list = row.aiControl->s.aggroList;
        for (int32_t i = 0; i < list.count();) {
            AggroListItem& item = list[i];
            // Tested first, so an entity that has despawned is dropped without a look at its
            // health.
            bool remove = item.entityId == -1 || !factory.getSpawnEntityInfo(item.entityId);
            if (!remove) {
                const EnemyViewCursor* enemy = enemies.find(item.entityId);
                const HealthComponent* health = enemy ? enemy->health : nullptr;
                // Damage still pending counts, so a killing blow clears the entry even before
                // isNowDead is set. An entity without health is never dropped for this reason.
                remove = health && (health->isNowDead || health->health - health->healthDamageTaken <= 0.0f);
            }
            // The removal timer stands still during a threat, so an entry cannot expire while the
            // AI is still warning it.
            if (!remove && item.threateningTimer <= 0.0f) {
                item.removalTimer -= dt;
                remove = item.removalTimer <= 0.0f;
            }
            // The index stays put after a removal because another entry now has that place;
            // advancing would skip it.
            if (remove)
                list.removeAt(i);
            else
                ++i;
        }
    }
}

// The larger horizontal half extent stands for the whole body: 0.4 by 0.6 at scale 2 gives 1.2.
// Without an instance the entity counts as a point.
float horizontalRadius(const TransformComponent& transform, const InstanceComponent* instance) noexcept
{
    if (!instance)
        return 0.0f;
    return std::max(instance->aabb.halfExtents.x, instance->aabb.halfExtents.y) * transform.scale;
}

float distanceBetweenEntities(const TransformComponent& a, const InstanceComponent* aInstance,
                              const TransformComponent& b, const InstanceComponent* bInstance) noexcept
{
    return entityGap(a, aInstance, b, bInstance);
}

// Takes the first aggroed entry within reach in list order, even if a later one is closer. The
// outputs are written for each candidate before the range test, so they belong to the returned
// enemy but mean nothing when the result is null.
const EnemyViewCursor* findAggroedEnemy(const kj::Array<AggroListItem>& list, const TransformComponent& transform,
                                        const InstanceComponent& instance, float maxDistance,
                                        kj::Vector3<float>* outDelta, float* outDistance)
{
    EnemyViewType& enemies = enemyView();
    const float ownRadius = horizontalRadius(transform, &instance);
    for (const AggroListItem& item : list) {
        if (!item.isAggroedAt)
            continue;
        const EnemyViewCursor* enemy = enemies.find(item.entityId);
        if (!enemy)
            continue;
        const kj::Vector3<float> delta = enemy->transform->position - transform.position;
        // The gap runs between the bodies' edges on the ground plane: centres 3 apart with radii
        // of 0.5 each give 2. It is negative when the bodies overlap, while the delta keeps its
        // height.
        const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y) - ownRadius -
                               horizontalRadius(*enemy->transform, enemy->instance);
        if (outDelta)
            *outDelta = delta;
        if (outDistance)
            *outDistance = distance;
        if (distance <= maxDistance)
            return enemy;
    }
    return nullptr;
}

// The first match in action order wins, either by name or as a right-hand action whose slot holds
// something that can hurt. The pointer refers into the action list and lasts only as long as that
// list is unchanged.
ActionDesc* findPrimaryAttack(ActionComponent& action, InventoryComponent* inventory)
{
    shared::ItemViewType& items = registeredView(shared::itemView);
    for (ActionDesc& desc : action.actions) {
        if (desc.name == "AttackPrimary")
            return &desc;
        if (desc.input != InputConfigAction::UseRightHand)
            continue;
        // With no inventory there is no held item to check, so the right-hand action itself counts
        // as the attack.
        if (!inventory)
            return &desc;
        for (const ItemSlot& slot : inventory->itemSlots) {
            if (slot.name != desc.useSlotName)
                continue;
            const shared::ItemViewCursor* item = items.find(slot.entityId);
            if (item && (item->item->damage > 0.0f || item->item->maxBulletCount > 0))
                return &desc;
        }
    }
    return nullptr;
}

ActionDesc* findSecondaryAttack(ActionComponent& action)
{
    for (ActionDesc& desc : action.actions)
        if (desc.name == "AttackSecondary")
            return &desc;
    return nullptr;
}

bool evaluateFleeing(AIControlComponent& ai, CharacterMotionComponent& motion, FactionComponent* faction,
                     ActionComponent* action, InventoryComponent* inventory, MageComponent* mage)
{
    if (!motion.aggroed)
        return false;
    // A mage counts as able to attack even without an attack action. An aggroed AI with no means
    // of attack flees from anyone, without using the jump or timer logic below.
    const bool canAttack = (action && (findPrimaryAttack(*action, inventory) || findSecondaryAttack(*action))) || mage;
    if (!canAttack)
        return true;
    if (!faction)
        return false;
    // The first feared entry settles the answer and returns, so several feared enemies do not
    // multiply the jump chance.
    for (const AggroListItem& item : ai.s.aggroList) {
        if (!item.isAggroedAt || !intersects(item.factions, faction->fleeFromFactionBits))
            continue;
        static kj::Random random;
        const float r = random.nextUnit();
        // Jumps can start in the last 2 seconds of a flight. The chance applies per call: at 60
        // calls a second, 0.002 comes to about 11% per second, while 0.8 is nearly immediate.
        if (motion.fleeingTimer <= 2.0f) {
            bool isChicken = false;
            if (faction->ownFactions)
                for (const kj::String& name : *faction->ownFactions)
                    isChicken = isChicken || name == "ChickenLarge";
            if (r < (isChicken ? 0.8f : 0.002f))
                motion.jumpRequested = true;
            if (motion.fleeingTimer <= 0.0f)
                motion.isFleeJumpFinished = true;
        }
        // A timer at 0 sets the flag just above and gets its new length, 1.5 to 8 seconds, in the
        // same call. Clearing the flag stops the length from being drawn again on each call.
        if (motion.isFleeJumpFinished) {
            motion.fleeingTimer = 1.5f + 6.5f * random.nextUnit();
            motion.isFleeJumpFinished = false;
        }
        return true;
    }
    return false;
}
