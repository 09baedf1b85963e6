/*
 * Picks the next primary clip of each animated entity by going down a ladder: death, swimming,
 * levitation, floating, being carried, combat motion, eating, locomotion and finally the standing
 * poses. A step either settles the choice and ends the pass or hands on to the one below. Names
 * become clips through getAnimation, which applies held-item overrides and reads the last index of
 * a per-name bag that refillVariantBag shortens and refills. The result waits in the
 * AnimationComponent; only the pass for new entities may start it here. Actions are started and
 * stopped through two function pointers that may be unset.
 */
#include "simulation/animation/AnimationSelection.h"

#include "data/QuestStorage.h"
#include "data/components/ActionComponent.h"
#include "data/components/AnimationComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PlayerComponents.h"
#include "engine/math/Random.h"
#include "game/SharedViews.h"

#include <cmath>
#include <cstring>

namespace {

struct AnimationSelectionCursor {
    AnimationComponent* animation;
    ActionComponent* action;
    HeadTrackingComponent* headTracking;
    CharacterMotionComponent* characterMotion;
    PlayerControlComponent* playerControl;
    PhysicsComponent* physics;
    HealthComponent* health;
    EatComponent* eat;
    InventoryComponent* inventory;
    ItemComponent* item;
    kj::Entity* entity;
    // Only the animation is mandatory, matching the view's filter; the other components may be
    // null and are tested before use.
    void fetch(const kj::Entity& e)
    {
        animation = kj::requiredComponent<AnimationComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        eat = kj::optionalComponent<EatComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
    }
    using Fields = kj::CursorFields<AnimationComponent, ActionComponent, HeadTrackingComponent,
                                    CharacterMotionComponent, PlayerControlComponent, PhysicsComponent,
                                    HealthComponent, EatComponent, InventoryComponent, ItemComponent>;
};

class AnimationSelectionViewType : public kj::EntityCursorView<AnimationSelectionCursor> {
public:
    using Cursor = AnimationSelectionCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<AnimationComponent>(); }
    AnimationSelectionViewType() : EntityCursorView(makeFilter()) {}
};

// Kept apart from selectionRandom, so shuffling bags does not shift the sequence of clip speeds.
kj::Random& bagRandom()
{
    static kj::Random random;
    return random;
}

kj::Random& selectionRandom()
{
    static kj::Random random;
    return random;
}

// Maps a unit random number onto 0.9 to 1.1; a draw of 0.5 gives 1.0.
float randomSpeed()
{
    return 0.9f + 0.20000005f * selectionRandom().nextUnit();
}

// Null when the slot's entity has no row in the shared item view; callers treat that as an empty
// slot.
const ItemComponent* slotItem(const ItemSlot& slot)
{
    const shared::ItemViewType::Cursor* row = shared::itemView.find(slot.entityId);
    return row ? row->item : nullptr;
}

// The first action of that name wins; a missing component reads as having no such action.
const ActionDesc* findAction(const ActionComponent* actions, const char* name)
{
    if (!actions)
        return nullptr;
    for (const ActionDesc& action : actions->actions)
        if (action.name == name)
            return &action;
    return nullptr;
}

bool isPlaying(const ActionDesc* action)
{
    return action && action->animationPlayback;
}

// slots must not be null; findCarryAndAim tests both lists before it calls this.
bool holdsAny(const kj::SharedPtr<kj::Array<kj::String>>& slots, const kj::String& a, const kj::String& b)
{
    return slots->contains(a) || slots->contains(b);
}

struct SlotNames {
    kj::String weaponRight{"Weapon_R"};
    kj::String weaponLeft{"Weapon_L"};
    kj::String shieldRight{"Shield_R"};
    kj::String shieldLeft{"Shield_L"};
};

// The carry action and aim clip the held items ask for; empty when none.
void findCarryAndAim(const InventoryComponent& inventory, bool aggro, const char*& carry, const char*& aim)
{
    // Built once, so the slot comparisons do not construct strings for each entity on each tick.
    static const SlotNames names;
    carry = nullptr;
    aim = nullptr;
    // Overrides come from the right weapon slot alone. The pointers handed out lead into the
    // item's own strings, so they hold only while that item stays unchanged.
    for (const ItemSlot& slot : inventory.itemSlots) {
        if (!(slot.name == names.weaponRight))
            continue;
        const ItemComponent* item = slotItem(slot);
        if (!item)
            continue;
        if (!item->carryActionOverride.isEmpty() && (aggro || item->isCarryActionOverrideAllowedOutsideAggro))
            carry = item->carryActionOverride.cStr();
        // Unlike the carry action, the aim clip is taken whether or not the character is aggroed.
        if (!item->aimAnimationOverride.isEmpty())
            aim = item->aimAnimationOverride.cStr();
    }
    // An explicit override beats the two-handed rule below.
    if (carry)
        return;
    for (const ItemSlot& slot : inventory.itemSlots) {
        const ItemComponent* item = slotItem(slot);
        if (!item || !item->usableSlots || !item->wastedSlots)
            continue;
        if (!(aggro || item->isCarryActionOverrideAllowedOutsideAggro))
            continue;
        // A two-handed item is recognised by its slots: usable on the right and taking up one on
        // the left. usableSlots with Weapon_R and wastedSlots with Shield_L qualify, for example.
        if (holdsAny(item->usableSlots, names.weaponRight, names.shieldRight) &&
            holdsAny(item->wastedSlots, names.weaponLeft, names.shieldLeft)) {
            carry = "CarryTwoHandedWeapon";
            return;
        }
    }
}

bool isTargetingRefused(const InventoryComponent* inventory)
{
    if (!inventory)
        return false;
    // One held item that disables targeting is enough; slots without an item do not count.
    for (const ItemSlot& slot : inventory->itemSlots)
        if (const ItemComponent* item = slotItem(slot); item && !item->isTargetingInAggroEnabled)
            return true;
    return false;
}

// Makes clip the next one when it differs from it, at a random speed.
void chooseIdle(AnimationComponent& animation, AnimationInfo* clip)
{
    // An unchanged clip keeps the speed this pass has already set, normally the 1.0 from run(), so
    // a random speed comes only with a switch of clips.
    if (clip != animation.nextPrimaryAnimation) {
        animation.nextPrimaryAnimation = clip;
        animation.nextPrimaryAnimationSpeed = randomSpeed();
    }
}

// One pass over one entity. It keeps references to the cursor row and the quest storage, so it
// must not outlive the loop step that builds it; update() runs it as a temporary.
class Selection {
public:
    Selection(const AnimationSelectionCursor& row, kj::PhysicsContext* physics, const QuestStorage& quests,
              bool dialogueOpen, bool onlyNewEntities)
        : m_row(row), m_a(*row.animation), m_physics(physics), m_quests(quests), m_dialogueOpen(dialogueOpen),
          m_onlyNew(onlyNewEntities)
    {
    }

    void run();

private:
    AnimationInfo* clip(const char* name);
    // Stores null when the clip is not found, so callers that depend on a clip test
    // nextPrimaryAnimation afterwards.
    void setNext(const char* name) { m_a.nextPrimaryAnimation = clip(name); }
    bool runMotion(bool& aggro);
    bool runLocomotion(bool aggro, bool& onIce, bool& sliding);
    void runStanding(bool aggro, bool onIce, bool sliding);

    const AnimationSelectionCursor& m_row;
    AnimationComponent& m_a;
    kj::PhysicsContext* m_physics;
    const QuestStorage& m_quests;
    bool m_dialogueOpen;
    bool m_onlyNew;
};

// The calmer clip of the same motion, for a model that lacks the combat or backward one.
const char* fallbackClipName(const char* name)
{
    // clip() applies this repeatedly, so entries chain: WalkAggroBackward leads to WalkBackward
    // and then to Walk. The table must stay free of cycles, or that search might not end.
    static const char* const fallbacks[][2] = {{"IdleAggro", "Idle"},
                                               {"WalkAggro", "Walk"},
                                               {"WalkAggroBackward", "WalkBackward"},
                                               {"WalkBackward", "Walk"},
                                               {"JumpAggro", "Jump"}};
    for (const auto& entry : fallbacks)
        if (std::strcmp(entry[0], name) == 0)
            return entry[1];
    return nullptr;
}

// A clip the model lacks is none, and the queue keeps what it plays. A figure that plays nothing
// yet (just spawned, or loaded) would stand in its bind pose: it takes the clip its model has,
// without the held items' overrides, or the calmer clip of the same motion.
AnimationInfo* Selection::clip(const char* name)
{
    AnimationInfo* found = getAnimation(m_a, m_row.inventory, name);
    if (found || !m_a.primaryAnimationPlaybackQueue.items.isEmpty())
        return found;
    for (const char* next = name; next; next = fallbackClipName(next)) {
        // The overridden lookup of the first name was already tried above, so it is skipped here.
        // For IdleAggro the order is the model's own IdleAggro, the overridden Idle, then the
        // model's own Idle.
        if (next != name && (found = getAnimation(m_a, m_row.inventory, next)))
            return found;
        if ((found = getAnimation(m_a, nullptr, next)))
            return found;
    }
    return nullptr;
}

void Selection::run()
{
    HeadTrackingComponent* tracking = m_row.headTracking;
    // Reset first, because many branches set only a clip and would otherwise inherit the speed of
    // an earlier walk.
    m_a.nextPrimaryAnimationSpeed = 1.0f;
    // A player-controlled entity keeps animating during a dialogue. Others are paused unless a
    // later branch lifts the pause, as the flagged, aggro and idle poses do.
    m_a.isAnimationAllowedToPlayback = m_row.playerControl || !m_dialogueOpen;

    // Damage is counted separately from health, so 100 health with 100 damage taken is dead. This
    // comes first because a later branch would replace the clip.
    if (const HealthComponent* health = m_row.health; health && health->health - health->healthDamageTaken <= 0.0f) {
        m_a.isSignatureAnimationEnabled = false;
        setNext("Death");
        // Starting at the full duration puts the playback at the clip's end straight away.
        if (m_a.nextPrimaryAnimation && health->isDeathAnimationSkipped)
            m_a.nextPrimaryAnimationStartTime = m_a.nextPrimaryAnimation->getDuration();
        if (tracking)
            tracking->headTracking.set(false);
        return;
    }
    // Returning here also skips runMotion, so a swimmer gets no aim, threat or jump clip and no
    // carry action.
    if (m_row.characterMotion && m_row.characterMotion->isSwimming) {
        setNext("Idle");
        return;
    }
    // The amount is a position within the clip: 0.25 with a duration of 2 starts it at 0.5. It is
    // used up here, so it must be set again before each pass that should levitate.
    if (m_a.levitationAmount > 0.0f) {
        setNext("Levitate");
        if (m_a.nextPrimaryAnimation)
            m_a.nextPrimaryAnimationStartTime = m_a.nextPrimaryAnimation->getDuration() * m_a.levitationAmount;
        m_a.levitationAmount = 0.0f;
        return;
    }
    // A one-shot request, cleared when honoured; it stays pending while death, swimming or
    // levitation wins.
    if (m_a.isFloatingInAirRequested) {
        m_a.isFloatingInAirRequested = false;
        setNext("FloatInAir");
        return;
    }
    // A parentId of -1 means the item has no parent. When no Carried clip is found, the choice
    // goes on below.
    if (m_row.item && m_row.item->parentId != -1) {
        setNext("Carried");
        if (m_a.nextPrimaryAnimation)
            return;
    }
    // While a dialogue pauses the entity, an action that already plays a clip ends the pass, and
    // no further primary clip is looked for.
    if (!m_a.isAnimationAllowedToPlayback && m_row.action)
        for (const ActionDesc& action : m_row.action->actions)
            if (action.animationPlayback)
                return;

    // runMotion fills this in, and both locomotion and standing depend on it, so it has to run
    // before them. Without character motion it stays false.
    bool aggro = false;
    if (m_row.characterMotion && runMotion(aggro))
        return;
    // Eating ranks above walking but below aiming, threatening and jumping.
    if (m_row.eat && m_row.eat->timer > 0.0f) {
        m_a.isSignatureAnimationEnabled = false;
        setNext("Eat");
        return;
    }
    bool onIce = false;
    bool sliding = false;
    // An open dialogue skips locomotion, so onIce and sliding stay false and the entity gets a
    // standing clip even if it still moves.
    if (m_row.characterMotion && !m_dialogueOpen && runLocomotion(aggro, onIce, sliding))
        return;
    runStanding(aggro, onIce, sliding);
}

// Aiming, carrying, threatening and jumping; true when a clip was chosen.
bool Selection::runMotion(bool& aggro)
{
    CharacterMotionComponent& motion = *m_row.characterMotion;
    aggro = motion.aggroed;
    // Set before aiming may change it, so that the look-direction stance ends with the aiming.
    motion.orientation = OrientationType::MoveStandDirection;
    const char* carry = nullptr;
    const char* aim = nullptr;
    if (m_row.inventory)
        findCarryAndAim(*m_row.inventory, aggro, carry, aim);

    // Aiming needs a ranged weapon, an aim clip from the held item, and either a request or a
    // right-hand use that is pending or playing. A playing Dodge takes precedence.
    if (const PlayerControlComponent* player = m_row.playerControl; player && player->isRangedWeaponEquipped && aim) {
        const ActionDesc* useRight = findAction(m_row.action, "UseRightHand");
        const bool isUsingRight = useRight && (useRight->isUseRequested || useRight->animationPlayback);
        if (!isPlaying(findAction(m_row.action, "Dodge")) && (player->isAimingRequested || isUsingRight)) {
            setNext(aim);
            motion.orientation = OrientationType::LookDirection3D;
            motion.forcedMaxSpeed = 0.0f;
            if (m_row.headTracking)
                m_row.headTracking->headTracking.set(false);
            return true;
        }
    }
    // Runs on each pass that gets here, so the hook is also called for an action that may already
    // be running. An aiming character has returned above and does not start its carry action.
    if (carry && m_row.action && AnimationSelector::s_startActionByName)
        AnimationSelector::s_startActionByName(carry, *m_row.action, m_row.inventory);
    if (motion.isThreatening) {
        setNext("Threaten");
        return true;
    }
    // A fall counts only after fallDelay without ground contact, so small steps do not bring up
    // the jump clip: with a delay of 0.2, 0.1 since the last contact is not yet a fall. A real
    // jump counts at once.
    const bool falling = m_a.fallDelay <= motion.sinceLastGroundHit && motion.previousVelocity.z < 0.0f &&
                         motion.submergedAmount <= 0.0f;
    if (falling || motion.jumpsSinceLastGroundHit > 0) {
        setNext(aggro ? "JumpAggro" : "Jump");
        return true;
    }
    return false;
}

// Walking in its variants and the upper-body targeting; true when the entity walks.
bool Selection::runLocomotion(bool aggro, bool& onIce, bool& sliding)
{
    const CharacterMotionComponent& motion = *m_row.characterMotion;
    onIce = m_row.physics && m_row.physics->groundMaterialName == "Ice";
    sliding = motion.slidingTimer > 0.0f && motion.previousVelocity.z < 0.0f;

    const float vx = motion.previousVelocity.x;
    const float vy = motion.previousVelocity.y;
    const float speed = std::sqrt(vx * vx + vy * vy);
    // Share of the top speed, capped at 1: speed 3 of 4 gives 0.75. A maximum of zero gives 0
    // instead of a division by zero.
    const float s = motion.currentMaxSpeed > 0.0f ? std::fmin(speed / motion.currentMaxSpeed, 1.0f) : 0.0f;
    bool moving;
    // On ice a figure can glide without stepping, so it walks only while it is steered. Elsewhere
    // steered movement counts from almost nothing, but unsteered movement must exceed a fifth of
    // the top speed.
    if (onIce)
        moving = motion.controlSpeed > 0.0f && s > 0.0001f;
    else
        moving = motion.controlSpeed <= 0.0f ? s > 0.2f : s > 0.0001f;

    if (moving) {
        float dx = 0.0f;
        float dy = 0.0f;
        // Close to a standstill the direction stays zero, which avoids dividing by a tiny speed.
        if (vx * vx + vy * vy > 1e-5f) {
            dx = vx / speed;
            dy = vy / speed;
        }
        // fabs makes backward count like forward. With a unit faceDirection, moving along it plays
        // at s and moving straight sideways at 0.7 of s: at half speed 0.5 and 0.35.
        const float along = std::fabs(dx * motion.faceDirection.x + dy * motion.faceDirection.y);
        m_a.nextPrimaryAnimationSpeed = std::fmax(along * 0.3f + 0.7f, 0.0f) * s;
        if (motion.isSprinting) {
            setNext("Sprint");
        } else if (motion.isSneaking) {
            setNext("Sneak");
            // The tracker set named here stays in force until another branch names a different
            // one, as idling does.
            if (HeadTrackingComponent* tracking = m_row.headTracking) {
                tracking->currentTracker = "Sneaking";
                tracking->headTracking.set(tracking->isEnabled);
            }
        } else if (aggro) {
            setNext(motion.isMoveDirectionBackwards ? "WalkAggroBackward" : "WalkAggro");
        } else {
            setNext(motion.isMoveDirectionBackwards ? "WalkBackward" : "Walk");
        }
        m_a.isSignatureAnimationEnabled = false;
    }

    if (m_row.action) {
        // The targeting action runs only while walking aggroed with items that permit it. Any
        // other pass through here stops it, standing still included, so it does not outlast the
        // walk.
        if (moving && aggro && !isTargetingRefused(m_row.inventory)) {
            if (AnimationSelector::s_startActionByName)
                AnimationSelector::s_startActionByName("TargetUpperBody", *m_row.action, m_row.inventory);
        } else if (AnimationSelector::s_stopActionsByName) {
            AnimationSelector::s_stopActionsByName(m_physics, "TargetUpperBody", m_row.entity->m_id,
                                                   m_row.characterMotion, m_row.headTracking, m_a, *m_row.action,
                                                   true);
        }
    }
    // A sliding figure is not reported as walking even though a walk clip may just have been set,
    // so that runStanding can replace it.
    return moving && !sliding;
}

void Selection::runStanding(bool aggro, bool onIce, bool sliding)
{
    // Slide is for player-controlled entities; others on ice or sliding take the ordinary standing
    // clips.
    if ((onIce || sliding) && m_row.playerControl) {
        m_a.isSignatureAnimationEnabled = false;
        AnimationInfo* slide = clip("Slide");
        // A walk clip set just before differs from Slide, so its scaled speed is put back to 1
        // here.
        if (slide != m_a.nextPrimaryAnimation) {
            m_a.nextPrimaryAnimation = slide;
            m_a.nextPrimaryAnimationSpeed = 1.0f;
        }
    } else if (m_a.isRiding) {
        chooseIdle(m_a, clip(m_a.rideAnimationName.cStr()));
    } else {
        const kj::String* flagged = nullptr;
        // The first entry whose quest flag is set wins, in the map's own order; further active
        // flags have no effect.
        if (m_a.animationsActivatedByFlags)
            for (const auto& entry : *m_a.animationsActivatedByFlags)
                if (m_quests.questFlags.contains(entry.key)) {
                    flagged = &entry.value;
                    break;
                }
        if (flagged) {
            chooseIdle(m_a, clip(flagged->cStr()));
            m_a.isAnimationAllowedToPlayback = true;
        } else if (aggro) {
            m_a.isSignatureAnimationEnabled = false;
            chooseIdle(m_a, clip("IdleAggro"));
            m_a.isAnimationAllowedToPlayback = true;
        } else {
            bool isSignature = false;
            // Walking, eating, aggro, sliding and death clear this flag, and no step of the
            // selection sets it again. A model without a Signature clip goes on to Idle.
            if (m_a.isSignatureAnimationEnabled) {
                setNext("Signature");
                isSignature = m_a.nextPrimaryAnimation != nullptr;
            }
            if (!isSignature)
                chooseIdle(m_a, clip("Idle"));
            m_a.isAnimationAllowedToPlayback = true;
            if (HeadTrackingComponent* tracking = m_row.headTracking) {
                tracking->currentTracker = isSignature ? "Signature" : "";
                tracking->headTracking.set(tracking->isEnabled);
            }
        }
    }
    // Starting at once spares a new entity the wait for the next animation update. Choices that
    // returned earlier in run() do not get here and stay in nextPrimaryAnimation.
    if (m_onlyNew && m_a.nextPrimaryAnimation)
        m_a.primaryAnimationPlaybackQueue.play(m_a.nextPrimaryAnimation, m_a.nextPrimaryAnimationSpeed,
                                               m_a.nextPrimaryAnimationStartTime, 0.0f);
}

} // namespace

const char* getAnimationNameOverride(const InventoryComponent& inventory, const char* name)
{
    // The result is name itself or a pointer into an item's table, so it must not be kept past a
    // change to the held items.
    for (const ItemSlot& slot : inventory.itemSlots) {
        const ItemComponent* item = slotItem(slot);
        if (!item)
            continue;
        if (item->isInUse && item->useOwnerAnimationOverrides)
            if (const kj::String* value = item->useOwnerAnimationOverrides->find(name))
                return value->cStr();
        if (item->equipOwnerAnimationOverrides)
            if (const kj::String* value = item->equipOwnerAnimationOverrides->find(name))
                return value->cStr();
    }
    return name;
}

int32_t refillVariantBag(AnimationComponent& animation, const InventoryComponent* inventory, const char* name,
                         bool shuffle)
{
    // Bags are kept under the overridden name, so a replacement clip has its own progress through
    // its variants.
    if (inventory)
        name = getAnimationNameOverride(*inventory, name);
    if (!animation.animations)
        return 0;
    const kj::Array<AnimationInfo>* variants = animation.animations->find(name);
    if (!variants)
        return 0;
    kj::Array<uint32_t>* bag = animation.animationIndices.find(name);
    if (!bag)
        bag = animation.animationIndices.insert(kj::String(name));
    // Drops the current variant. A bag with one entry left is refilled instead of emptied, so
    // getAnimation still finds a last element: three variants give counts 3, 2, 1, 3.
    if (bag->count() > 1) {
        bag->removeLast();
        return bag->count();
    }
    const int32_t n = variants->count();
    bag->resize(n);
    // Descending, because the bag is read from its end: three variants give 2, 1, 0, so variant 0
    // comes first.
    for (int32_t j = 0; j < n; ++j)
        (*bag)[j] = uint32_t(n - 1 - j);
    if (shuffle && n > 0) {
        // Swapping keeps the bag a permutation, so each variant appears once per round, though a
        // new round may open with the variant that closed the last one.
        for (int32_t j = 0; j < n; ++j) {
            const uint32_t k = bagRandom().nextU32() % uint32_t(n);
            const uint32_t held = (*bag)[j];
            (*bag)[j] = (*bag)[int32_t(k)];
            (*bag)[int32_t(k)] = held;
        }
    }
    return bag->count();
}

AnimationInfo* getAnimation(AnimationComponent& animation, const InventoryComponent* inventory, const char* name)
{
    const char* wanted = inventory ? getAnimationNameOverride(*inventory, name) : name;
    if (!animation.animations)
        return nullptr;
    kj::Array<AnimationInfo>* variants = animation.animations->find(wanted);
    if (!variants)
        return nullptr;
    const kj::Array<uint32_t>* bag = animation.animationIndices.find(wanted);
    if (!bag) {
        // Gets the original name because refillVariantBag applies the overrides itself; passing
        // wanted would apply them twice.
        refillVariantBag(animation, inventory, name, false);
        bag = animation.animationIndices.find(wanted);
    }
    // The index is checked against the present variants, in case the bag was filled when the clip
    // had more of them. A clip with no variants leaves its bag empty and yields null.
    if (!bag || bag->isEmpty() || int32_t(bag->last()) >= variants->count())
        return nullptr;
    return &(*variants)[int32_t(bag->last())];
}

void AnimationSelector::update(kj::PhysicsContext* physics, const QuestStorage& quests, bool onlyNewEntities)
{
    static AnimationSelectionViewType view;
    // A dialogue is open when the first HUD row focuses an entity; -1, or no HUD at all, means
    // none.
    const bool dialogueOpen = !shared::hudView.isEmpty() && shared::hudView[0].hud->questDialogFocusedEntity != -1;
    for (const AnimationSelectionCursor& row : view) {
        AnimationComponent& animation = *row.animation;
        // Both kinds of pass set isInited, so the pass for new entities skips whatever either has
        // handled.
        if (onlyNewEntities && animation.isInited)
            continue;
        animation.isInited = true;
        Selection(row, physics, quests, dialogueOpen, onlyNewEntities).run();
    }
}
