/*
 * Turns one touch into its effects on one victim, with applyHealthChange as the path through which
 * the other functions are reached in a blow. It first settles who the victim is and lets early
 * returns refuse it, then handles parry, critical hit and knock-back, splits damage between armour
 * and health, and ends with reports, marks and sounds. State lives in the components: the change's
 * affectedEntities stops a second application to the same victim, and the victim's hitCounters
 * make later blows from one dealer stronger. Random draws come from the caller's generator, so
 * reordering them changes what a given seed produces.
 */
#include "simulation/combat/HealthChanges.h"

#include "data/AnimationPlayback.h"
#include "engine/core/String.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/animation/Actions.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/combat/CollisionDamage.h"
#include "simulation/combat/ImpactEffects.h"
#include "simulation/combat/LootDrops.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Kicks reach only these; the player's blows only those of the second list.
const FactionBits& kickableFactions()
{
    // A function-local static is built on the first call, not at program start, and every later
    // call returns the same set.
    static const FactionBits bits = makeFactionBitSet(
        kj::Array<kj::String>{"Faction_Kickable", "Chicken", "Dog", "Eaglen", "Sheep", "Pig"});
    return bits;
}

const FactionBits& playerTargetFactions()
{
    static const FactionBits bits = makeFactionBitSet(kj::Array<kj::String>{
        "Faction_Kickable", "BossFight", "Chicken", "Dog", "Eaglen", "Goblin", "Pig", "Undead", "Wolf"});
    return bits;
}

// True when the sets share at least one faction; an empty set intersects nothing, so callers for
// whom empty means "no restriction" must test for that first.
bool intersects(const FactionBits& a, const FactionBits& b) noexcept { return (a & b).any(); }

// Id -1 stands for no entity and is answered before the view is searched.
bool isPlayer(int32_t id) { return id != -1 && registeredView(shared::playerView).find(id) != nullptr; }

// The body is not changed here: the command is appended to the physics context's queue, and
// commands for one body keep the order in which they were queued.
void queueCommand(kj::PhysicsContext& physics, kj::ActorCommandCode code, kj::PhysicsBody* body,
                  const kj::Vector3<float>& vector)
{
    kj::PhysicsContext::ActorCommand& command = physics.queues.actorCommands.emplace();
    command.code = int32_t(code);
    command.actor = body;
    command.vector = vector;
}

// -1 names the static world in the collision filters: a pair with it would let the victim fall
// through the ground. Two characters keep touching: their bodies only push each other aside, so
// the one knocked away is never held by the other, and a pair let through would let a wolf that
// bites as it runs in run on into the man it bit and out behind him.
void ignoreFor(kj::PhysicsContext& physics, int32_t victimId, int32_t otherId, int32_t steps)
{
    if (otherId == -1)
        return;
    shared::CharacterMotionViewType& characters = registeredView(shared::characterMotionView);
    if (characters.find(victimId) && characters.find(otherId))
        return;
    physics.ignoreCollisionsBetween(victimId, otherId, steps);
}

// The live armour items worn in the inventory's slots, in slot order.
template <class F>
void forEachArmorItem(const InventoryComponent& inventory, F&& f)
{
    // A slot whose entity has no row in the armour view is skipped, so empty slots need no test.
    // The callback gets the item's own health component by reference, which lets
    // distributeArmorDamage write to it.
    tick::ArmorItemViewType& armor = registeredView(tick::armorItemView());
    for (const ItemSlot& slot : inventory.itemSlots)
        if (const tick::ArmorItemViewCursor* row = armor.find(slot.entityId))
            f(*row->health);
}

// The worn items of an inventory that its bearer may drop, and those of them it may not keep.
void dropItems(kj::EntityTransaction& transaction, InventoryComponent& inventory, float damageBefore,
               const HealthComponent& health, EntityFactory& factory, kj::PhysicsContext& physics,
               kj::Random& random)
{
    shared::ItemViewType& items = registeredView(shared::itemView);
    // The ids are copied out before anything is dropped, so no loop runs over the inventory's
    // slots while dropInventoryItem is at work.
    auto droppable = [&](bool carriedOnly) {
        std::vector<int32_t> ids;
        for (const ItemSlot& slot : inventory.itemSlots)
            if (const shared::ItemViewCursor* item = items.find(slot.entityId))
                if (item->item->isDroppable && (!carriedOnly || !item->item->isAllowedInInventory))
                    ids.push_back(slot.entityId);
        return ids;
    };
    // One draw decides for all the fractions together, and it is made even when there are none, so
    // the sequence of draws does not depend on that list being filled.
    if (random.nextUnit() <= 0.5f) {
        for (float fraction : inventory.randomFractions) {
            const float threshold = health.health * fraction;
            // True only for the blow that carries the damage across the threshold. With health 100
            // and fraction 0.5 the threshold is 50: going from 40 to 55 drops an item, while going
            // from 55 to 70 does not. An invulnerable victim's damage stays put, so it crosses
            // nothing.
            if (!(damageBefore < threshold && threshold <= health.healthDamageTaken))
                continue;
            const std::vector<int32_t> ids = droppable(false);
            // The emptiness test also keeps the modulo below from dividing by zero.
            if (!ids.empty())
                dropInventoryItem(transaction, ids[random.nextU32() % uint32_t(ids.size())], factory, physics);
        }
    }
    // These items go on every call, whatever the draw above gave and however small the damage was.
    for (int32_t id : droppable(true))
        dropInventoryItem(transaction, id, factory, physics);
}

} // namespace

HealthChangeViewType& healthChangeView() { return localView<HealthChangeViewType>(); }
AttackerViewType& attackerView() { return localView<AttackerViewType>(); }

float repeatHitFactor(int32_t count) noexcept
{
    // The clamp gives a count of 0 or less the factor of a first hit, and holds long series at the
    // top factor.
    const int32_t n = std::clamp(count, 1, 19);
    if (n <= 6)
        return 1.0f;
    if (n <= 12)
        return 1.5f;
    return n <= 18 ? 2.0f : 3.0f;
}

const AttackerViewCursor* findAttacker(const HealthChangeViewCursor& source)
{
    const int32_t id = source.item ? source.item->parentId : source.entity->m_id;
    return attackerView().find(id);
}

// applyHealthChange calls this after it has read the counter, so a blow is scaled by the hits
// before it: with 7 already counted, the eighth deals 1.5 times its damage.
void countHit(HealthComponent& health, int32_t dealerId)
{
    for (HitCounter& counter : health.hitCounters)
        if (counter.dealerId == dealerId) {
            counter.count += 1;
            counter.timer = 0.0f;
            return;
        }
    health.hitCounters.append(HitCounter{dealerId, 0.0f, 1});
}

int32_t countIntactArmorItems(const InventoryComponent& inventory)
{
    int32_t count = 0;
    forEachArmorItem(inventory, [&](const HealthComponent& item) {
        // An item with armour 0 is never intact, so it takes no share and cannot keep the
        // distribution loop running.
        if (item.armorDamageTaken < item.armor)
            ++count;
    });
    return count;
}

// Works in rounds, because an item that fills up leaves part of its share over. With 30 damage and
// two items that can still take 5 and 100, each share is 15: the first takes 5, the second 15, and
// 10 remain. The next round gives those 10 to the second item, and 0 is returned.
float distributeArmorDamage(float damage, HealthComponent& owner, InventoryComponent& inventory)
{
    for (int32_t intact = countIntactArmorItems(inventory); intact > 0 && damage > 0.0f;
         intact = countIntactArmorItems(inventory)) {
        const float share = damage / float(intact);
        // A tiny remainder can round to a share of 0, which would change nothing and repeat the
        // round forever.
        if (!(share > 0.0f))
            break;
        forEachArmorItem(inventory, [&](HealthComponent& item) {
            // Must be the same test as in countIntactArmorItems, since the share was divided by
            // that count.
            if (!(item.armorDamageTaken < item.armor))
                return;
            item.isDamaged = true;
            item.armorDamageTaken += share;
            if (item.armorDamageTaken > item.armor) {
                const float excess = item.armorDamageTaken - item.armor;
                item.armorDamageTaken = item.armor;
                // Only what the item really absorbed is taken off. The share itself stays fixed
                // for the whole round, although damage shrinks meanwhile.
                damage -= share - excess;
            } else {
                damage -= share;
            }
        });
    }
    // Runs even when no damage was spread, so the owner's totals match the worn items on return.
    updateArmorTotals(owner, inventory);
    return damage;
}

void updateArmorTotals(HealthComponent& owner, const InventoryComponent& inventory)
{
    // The old total has to be read before it is overwritten, as the timer depends on the
    // comparison. Taking off a damaged item lowers the sum and does not start it.
    const float before = owner.armorDamageTaken;
    float armor = 0.0f;
    float taken = 0.0f;
    forEachArmorItem(inventory, [&](const HealthComponent& item) {
        armor += item.armor;
        taken += item.armorDamageTaken;
    });
    owner.armor = armor;
    owner.armorDamageTaken = taken;
    if (taken > before)
        owner.armorHitTimer = 0.3f;
}

// The thresholds are compared with the blow before armour reduces it, as applyHealthChange passes
// its full scaled damage. With thresholds 0, 20 and 50, a blow of 30 picks the entry of 20; if no
// threshold is reached, nothing plays.
void playTakeDamageAction(float damage, ActionComponent& action, HealthComponent& health,
                          AnimationComponent& animation, InventoryComponent* inventory)
{
    if (!health.takeDamageActions)
        return;
    const kj::Array<TakeDamageAction>& entries = *health.takeDamageActions;
    // Indices are sorted instead of the entries, which leaves the list behind the pointer in its
    // own order. Entries with equal thresholds have no guaranteed order among themselves.
    std::vector<int32_t> order(size_t(entries.count()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return entries[a].damageThreshold > entries[b].damageThreshold; });
    const TakeDamageAction* chosen = nullptr;
    for (int32_t index : order)
        if (entries[index].damageThreshold <= damage) {
            chosen = &entries[index];
            break;
        }
    if (!chosen)
        return;
    for (ActionDesc& desc : action.actions) {
        if (desc.name != chosen->action)
            continue;
        const char* name = desc.defaultAnimationSequence.cStr();
        refillVariantBag(animation, inventory, name, true);
        // Playback is reset to its defaults before the new animation is set, so no state of the
        // previous one carries over.
        animation.randomPlayback = AnimationPlaybackInfo();
        animation.randomPlayback.animation = getAnimation(animation, inventory, name);
    }
}

// A false return does not mean that nothing happened: the touched body may already have turned
// dynamic and sounds may have played. The victim is then not recorded, so a later touch by the
// same change is examined again.
bool applyHealthChange(kj::EntityTransaction& transaction, int32_t targetId, const HealthChangeViewCursor& sourceRow,
                       const kj::Vector3<float>& hitPoint, EntityFactory& factory, kj::PhysicsContext& physics,
                       GameAudio& audio, kj::Random& random)
{
    shared::PhysicsViewType& bodies = registeredView(shared::physicsView);
    // Copies: a commit on the way (a dropped item) may move the rows, not the components.
    const HealthChangeViewCursor source = sourceRow;
    HealthChangeComponent& change = *source.healthChange;
    const shared::PhysicsViewCursor* targetRow = bodies.find(targetId);
    if (!targetRow)
        return false;
    const shared::PhysicsViewCursor target = *targetRow;
    // An amount of 0 counts as damage, so such a change still goes through the damage branch with
    // its reports and marks, though it takes no health.
    const bool isDamage = change.amount <= 0.0f;
    const int32_t victimId =
        isDamage && target.item && target.item->parentId != -1 ? target.item->parentId : targetId;
    // The check uses the bearer's id, not the struck item's. Once a blow has landed on a worn
    // item, a touch of the bearer's body or of another of its items by the same change ends here.
    if (change.affectedEntities.contains(victimId))
        return false;

    bool wasTouched = false;
    // Done before the faction tests below, so even a victim they refuse has its touched body
    // released.
    if (target.physics->isDynamicOnTouch) {
        makeDynamicOnTouch(target, physics);
        wasTouched = true;
    }
    playKickSound(change, target.physics->materialName, target.transform->position, audio, random);

    // The local copy is reused when the target is its own victim; otherwise the bearer has to be
    // looked up and may be gone from the view.
    const shared::PhysicsViewCursor* victimRow = victimId == targetId ? &target : bodies.find(victimId);
    if (!victimRow)
        return false;
    const shared::PhysicsViewCursor victim = *victimRow;
    const int32_t dealerId = change.logicalOriginatorId;

    if (victim.characterMotion) {
        playCharacterThud(change, audio, random);
        if (victim.faction) {
            // These gates apply to characters only; other entities pass untested. A character
            // without a faction passes the first two but fails the last when the change names
            // target factions.
            if (!change.isDamagingCharacters && !intersects(victim.faction->factionBits, kickableFactions()))
                return false;
            if (isPlayer(dealerId) && !intersects(victim.faction->factionBits, playerTargetFactions()))
                return false;
        }
        if (change.targetFactionBits.any() &&
            !(victim.faction && intersects(victim.faction->factionBits, change.targetFactionBits)))
            return false;
    }

    // A parry: the player's blocking item stops every action of the attacker for a while.
    if (target.item && target.item->isDamageBlocked && victim.playerControl)
        if (const AttackerViewCursor* attackerRow = findAttacker(source)) {
            // Copied because stopAction receives the transaction, and the row pointer should not
            // be relied on across a commit.
            const AttackerViewCursor attacker = *attackerRow;
            for (ActionDesc& desc : attacker.action->actions) {
                stopAction(transaction, desc, attacker.entity->m_id, attacker.characterMotion, attacker.headTracking,
                           attacker.animation, *attacker.action, true);
                // Taking the larger value keeps a longer cooldown that is already running.
                desc.cooldownTimer = std::max(desc.cooldownTimer, 0.5f);
            }
        }

    HealthComponent* health = victim.health;
    if (health && !health->isNowDead) {
        CharacterMotionComponent* motion = victim.characterMotion;
        const bool isFriend =
            victim.faction && intersects(change.logicalOriginatorFactions, victim.faction->friendFactionBits);
        bool damageApplies = isDamage && health->health - health->healthDamageTaken > 0.0f;
        // Friends are spared unless the change forces friendly fire or was aimed at this very
        // victim.
        if (damageApplies && isFriend && !change.isFriendlyFireForced && victimId != change.targetId)
            damageApplies = false;
        const bool healingApplies = !isDamage && health->healthDamageTaken > 0.0f;
        // The draw is the last operand, so it happens only when neither earlier condition holds: a
        // forced critical, or a character not yet aggroed, uses no random number.
        const bool isCritical = change.isCritical || (motion && !motion->aggroed) || random.nextUnit() < 0.05f;

        if (isCritical && motion) {
            if (motion->isImmuneToImpulses) {
                if (motion->isFullyMovableByCriticalHit) {
                    motion->criticallyHitTimer = 1.5f;
                } else if (victim.action) {
                    startActionByName("CriticalHit", *victim.action, victim.inventory);
                    motion->criticallyHitTimer = 0.0f;
                }
            }
            if (health->isLootDropEnabled && victim.instance)
                dropLoot(true, victimId, *victim.transform, *victim.instance, motion, victim.faction, factory,
                         physics, random);
        }

        bool isKnocked = false;
        PhysicsComponent& victimBody = *victim.physics;
        // While impactImpulseTimer runs, further changes cannot push the victim again, which keeps
        // several hits at nearly the same moment from stacking their impulses.
        if (change.knockback > 0.0f && victimBody.isDynamic && victimBody.mass > 0.0f &&
            victimBody.impactImpulseTimer <= 0.0f && !(motion && motion->isImmuneToImpulses)) {
            const kj::Vector3<float>& from = change.isImpactImpulseFromPhysicalOriginator
                                                 ? change.physicalOriginatorPosition
                                                 : change.logicalOriginatorPosition;
            float dx = victim.transform->position.x - from.x;
            float dy = victim.transform->position.y - from.y;
            const float squared = dx * dx + dy * dy;
            // A victim almost exactly at the origin has no usable direction. Skipping the division
            // avoids a huge or infinite factor, and the push is then purely along z.
            if (squared > 1e-5f) {
                const float inverse = 1.0f / std::sqrt(squared);
                dx *= inverse;
                dy *= inverse;
            } else {
                dx = dy = 0.0f;
            }
            const float m = motion ? motion->knockbackEffectMultiplier : 1.0f;
            const float f = isCritical && motion ? (motion->isFullyMovableByCriticalHit ? 1.4f : 0.7f) : 0.5f;
            // The z part does not depend on the knockback strength. With knockback 10, direction
            // (1, 0), multiplier 1 and an ordinary hit (factor 0.5), the velocity is (5, 0, 4).
            const kj::Vector3<float> velocity(change.knockback * dx * m * f, change.knockback * dy * m * f,
                                              8.0f * m * f);
            if (!isFriend && victimBody.body) {
                // A kinematic body follows its set poses and not velocities, so it has to become
                // dynamic before the command is queued.
                if (kj::isKinematic(*victimBody.body))
                    makeDynamicOnTouch(victim, physics);
                queueCommand(physics, kj::ActorCommandCode::SetLinearVelocity, victimBody.body.get(), velocity);
                // Light bodies that are not characters also tumble, each axis drawing its own spin
                // between -24 and 24.
                if (!motion && victimBody.mass < 30.0f) {
                    kj::Vector3<float> spin;
                    spin.x = (1.0f - 2.0f * random.nextUnit()) * 24.0f;
                    spin.y = (1.0f - 2.0f * random.nextUnit()) * 24.0f;
                    spin.z = (1.0f - 2.0f * random.nextUnit()) * 24.0f;
                    queueCommand(physics, kj::ActorCommandCode::AddAngularVelocityChange, victimBody.body.get(), spin);
                }
            }
            ignoreFor(physics, victimId, change.physicalOriginatorId, 5);
            ignoreFor(physics, victimId, dealerId, 5);
            victimBody.impactImpulseTimer = 0.1f;
            // The player's own knock-back is not reported as one in the recorded health change.
            isKnocked = !victim.playerControl;
            if (motion) {
                motion->sinceLastGroundHitKnockback = 0.0f;
                motion->isKnockbackActive = true;
            }
        }

        const kj::Vector3<float> changePosition = source.transform->position;
        const char* affector = change.hitSoundAffectorName.cStr();
        if (damageApplies) {
            if (motion)
                shakeCameraForHit(change, victim.playerControl != nullptr, isPlayer(dealerId));
            // A parried blow, or one that just set its target loose, marks the victim as damaged
            // but costs neither armour nor health. The steps after this branch, such as the report
            // to the AI, still run.
            if (wasTouched || (target.item && target.item->isDamageBlocked)) {
                health->isDamaged = true;
                health->lastDamagePosition = hitPoint;
            } else {
                float h = std::fabs(change.amount);
                if (isCritical)
                    h *= 1.5f;
                for (const HitCounter& counter : health->hitCounters)
                    if (counter.dealerId == dealerId) {
                        h *= repeatHitFactor(counter.count);
                        break;
                    }
                // A blow of -20 that is critical becomes 30: 24 go to armour and 6 straight to
                // health. If the armour of a victim that is not the player can take 10 more, 14
                // pass through and the health loss is 20.
                const float a = kArmorShare * h;
                if (a > 0.0f && health->armor - health->armorDamageTaken > 0.0f) {
                    health->isArmorDamaged = true;
                    health->lastDamagePosition = hitPoint;
                    if (change.isDamagingCharacters)
                        playImpactSound(affector, "metal", &changePosition, audio, random);
                }
                float passed = 0.0f;
                // The player's armour is the sum of worn items and is spread over them; other
                // bearers use the single pool in their own HealthComponent. Without an inventory,
                // or when invulnerable, armour is left unchanged.
                if (health->invulnerable || !victim.inventory) {
                    passed = a;
                } else if (victim.playerControl) {
                    passed = distributeArmorDamage(a, *health, *victim.inventory);
                } else {
                    health->armorDamageTaken += a;
                    if (health->armorDamageTaken >= health->armor) {
                        passed = health->armorDamageTaken - health->armor;
                        health->armorDamageTaken = health->armor;
                    }
                    health->armorHitTimer = 0.3f;
                }
                const float total = (h - a) + passed;
                const float damageBefore = health->healthDamageTaken;
                if (total > 0.0f) {
                    if (!health->invulnerable) {
                        // Damage taken stops at full health, while the recorded change keeps the
                        // whole blow: with 10 health left, a blow of 25 is recorded as -25.
                        health->healthDamageTaken = std::min(health->healthDamageTaken + total, health->health);
                        health->recordHealthChange(-total, hitPoint, isKnocked, dealerId, isCritical);
                        if (isPlayer(dealerId) || victim.playerControl)
                            print_message("Hit: \"%s\" loses %.1f health, %.1f left.\n", victim.entity->m_name.cStr(),
                                          double(total), double(health->health - health->healthDamageTaken));
                    }
                    // An invulnerable victim's counters grow too, so the series continues although
                    // no health is lost.
                    countHit(*health, dealerId);
                    health->isDamaged = true;
                    health->lastDamagePosition = hitPoint;
                    if (motion)
                        playImpactSound(affector, "flesh", &changePosition, audio, random);
                }
                if (!victim.playerControl && victim.inventory)
                    dropItems(transaction, *victim.inventory, damageBefore, *health, factory, physics, random);
                if (victim.action && victim.animation)
                    playTakeDamageAction(h, *victim.action, *health, *victim.animation, victim.inventory);
            }

            const bool isDead = health->health - health->healthDamageTaken <= 0.0f;
            // Blows without a dealer, blows to oneself and changes of amount 0 on an arrestable
            // victim do not reach any aggro handling.
            if (victim.faction && dealerId != -1 && dealerId != victimId &&
                !(victim.interaction && victim.interaction->isArrestable && change.amount == 0.0f)) {
                if (victim.aiControl) {
                    GameSystems::reportHit(victimId, *victim.aiControl, *victim.faction, victim.label, victim.action,
                                           victim.interaction, victim.inventory, victim.dialogue, dealerId,
                                           change.logicalOriginatorFactions, isDead);
                } else if (const shared::AIViewCursor* dealer = registeredView(shared::aiView).find(dealerId)) {
                    // When the victim has no AI but the dealer does, the hit uses up one of the
                    // dealer's retaliations against it. A countdown of 2 falls to 1 on the first
                    // hit, and the second removes the entry; one that already stands at 0 is left
                    // alone.
                    kj::Array<AggroListItem>& list = dealer->aiControl->s.aggroList;
                    for (int32_t i = 0; i < list.count();) {
                        if (list[i].entityId == victimId && list[i].retaliationCountdown > 0 &&
                            --list[i].retaliationCountdown == 0) {
                            list.removeAt(i);
                            // The next entry has moved into this index, so the index must not
                            // advance.
                            continue;
                        }
                        ++i;
                    }
                }
            }
            if (motion)
                motion->momentaryTractionScale = 0.0f;
            if (victim.waveAnimation)
                wobblePlant(*victim.waveAnimation, random);
            if (victim.experience) {
                // Each dealer is listed once, however often it hits.
                if (!victim.experience->fingerprints.contains(dealerId))
                    victim.experience->fingerprints.append(dealerId);
                if (isDead)
                    victim.experience->isExperienceGrantingRequested = true;
            }
        } else if (healingApplies && health->health - health->healthDamageTaken > 0.0f) {
            if (!health->unhealable) {
                // Healing cannot push the damage taken below 0: an amount of 50 on 30 damage heals
                // and records 30. The record names the change's own entity, not the logical
                // originator.
                const float healed = std::min(change.amount, health->healthDamageTaken);
                health->healthDamageTaken -= healed;
                health->recordHealthChange(healed, hitPoint, isKnocked, source.entity->m_id, false);
            }
            // Set for an unhealable victim as well, which gets the mark without regaining health.
            health->isHealed = true;
            health->lastHealPosition = hitPoint;
        }
    }

    // Reached also by entities without health, by the dead and by spared friends: they count as
    // hit, and this change will pass them over while they stay in the set.
    change.affectedEntities.insert(victimId);
    // The sound follows the material of what was struck, so a blow on a worn item sounds like the
    // item and not like its bearer.
    if (!target.physics->materialName.isEmpty()) {
        const kj::Vector3<float> changePosition = source.transform->position;
        playImpactSound(change.hitSoundAffectorName.cStr(), kj::toLower(target.physics->materialName.cStr()).cStr(),
                        &changePosition, audio, random);
    }
    return true;
}
