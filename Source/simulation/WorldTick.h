#pragma once
// The rules of the world tick: one slot per rule, in the order the tick runs them. A slot holds
// the rule's body (empty until a rule is given one; an empty slot is passed over). The tick owns
// the order, the conditions between rules and the commits; a rule only fills its slot:
//
//   bubble.impl().tickRules[TickRule::Mage] = [](TickContext& tick) {
//       updateMage(tick.dt, *tick.world.entityFactory, *tick.transaction);
//   };
//
// A transaction rule runs on the entity database's current transaction (TickContext::
// transaction), which is committed as soon as the rule returns, so the next rule sees its
// entities, components and view rows. Every other rule changes component data in place and sees
// a null transaction.
#include "data/WorldChangeRequest.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "simulation/WorldBubble.h"

#include <array>
#include <cstdint>
#include <functional>

class ParticleComponent;
class PerspectiveCamera;
namespace kj {
class EntityTransaction;
class Random;
}
namespace tick {
struct EldestKingViewCursor;
struct TreasureLocatorViewCursor;
}

// The interaction update (focus, gaze, greetings and automatic talks) runs in WorldEvents (16),
// after the world events, with the tick's dt, before the talk input and the player's actions.
//
// X(rule, step, runs on a transaction)
#define KJ_TICK_RULES(X)                                                                                               \
    X(CharacterTransformations, 3, true)                                                                               \
    X(Cycling, 4, true)                                                                                                \
    X(OrphanedAttachments, 6, true)                                                                                    \
    X(DanglingItemSlots, 7, false)                                                                                     \
    X(SyncEntityState, 8, false)                                                                                       \
    X(PhysicsResults, 8, false)                                                                                        \
    X(Spawning, 9, false)                                                                                              \
    X(ClearItemTickFlags, 10, false)                                                                                   \
    X(InventoryFocusAndFlute, 11, false)                                                                               \
    X(TimeAndWeatherChanger, 12, false)                                                                                \
    X(GuardedAreas, 14, false)                                                                                         \
    X(FarTexts, 15, false)                                                                                             \
    X(WorldEvents, 16, false)                                                                                          \
    X(PlayerControl, 18, false)                                                                                        \
    X(PlayerActions, 19, false)                                                                                        \
    X(EnvironmentAfterMove, 19, false)                                                                                 \
    X(FactoryUpdateAfterMove, 19, true)                                                                                \
    X(AnimationAfterMove, 19, false)                                                                                   \
    X(SettleAfterMove, 19, false)                                                                                      \
    X(CameraCutAfterMove, 19, false)                                                                                   \
    X(CameraRoll, 20, false)                                                                                           \
    X(GroundWaterAndStamina, 21, false)                                                                                \
    X(IntroWakeUp, 22, false)                                                                                          \
    X(Drowning, 23, false)                                                                                             \
    X(HealthAndControl, 24, false)                                                                                     \
    X(Mage, 25, true)                                                                                                  \
    X(MinesHealerAndPickUp, 26, false)                                                                                 \
    X(Collision, 27, true)                                                                                             \
    X(CollisionDamage, 28, false)                                                                                      \
    X(Inventory, 29, true)                                                                                             \
    X(Experience, 29, true)                                                                                            \
    X(Life, 29, true)                                                                                                  \
    X(Expiration, 29, true)                                                                                            \
    X(Eating, 29, true)                                                                                                \
    X(Sounds, 29, true)                                                                                                \
    X(SensorParticles, 30, false)                                                                                      \
    X(WeaponTrailSpawns, 31, true)                                                                                     \
    X(DialogueOutcomes, 32, true)                                                                                      \
    X(SpawnersAndAreas, 33, false)                                                                                     \
    X(SnowPeakGhouls, 34, false)                                                                                       \
    X(RemoveFinishedParticles, 35, true)                                                                               \
    X(Darting, 36, false)                                                                                              \
    X(TreasureLocators, 37, false)                                                                                     \
    X(Growth, 38, false)                                                                                               \
    X(DefendedPoints, 39, false)                                                                                       \
    X(SwarmTargets, 40, false)                                                                                         \
    X(Swarms, 40, true)                                                                                                \
    X(CriticalHits, 41, false)                                                                                         \
    X(EldestKing, 42, false)                                                                                           \
    X(Sleep, 43, false)                                                                                                \
    X(SaveOnWakeUp, 43, false)                                                                                         \
    X(TransformationsOnWakeUp, 43, true)                                                                               \
    X(CollisionFilters, 44, false)                                                                                     \
    X(EndingSequence, 45, false)                                                                                       \
    X(EquipmentActionRequests, 46, false)                                                                              \
    X(SyncEntityStateAgain, 46, false)                                                                                 \
    X(AnimationSelection, 46, false)                                                                                   \
    X(Actions, 47, true)                                                                                               \
    X(CharacterMotion, 48, false)                                                                                      \
    X(Drunkenness, 49, false)                                                                                          \
    X(Equipment, 50, false)                                                                                            \
    X(ItemUse, 50, true)                                                                                               \
    X(Follow, 50, false)                                                                                               \
    X(WeaponTrailFrames, 51, false)                                                                                    \
    X(OrphanedAttachmentsAgain, 52, true)                                                                              \
    X(RemoveFinishedAnimations, 53, false)                                                                             \
    X(DespawnParticleEffects, 54, true)                                                                                \
    X(Hide, 55, false)                                                                                                 \
    X(EndOfTick, 56, false)

enum class TickRule : int32_t {
#define KJ_TICK_RULE_ENUM(rule, step, transaction) rule,
    KJ_TICK_RULES(KJ_TICK_RULE_ENUM)
#undef KJ_TICK_RULE_ENUM
};

inline constexpr int32_t kTickRuleCount = 0
#define KJ_TICK_RULE_COUNT(rule, step, transaction) +1
    KJ_TICK_RULES(KJ_TICK_RULE_COUNT)
#undef KJ_TICK_RULE_COUNT
    ;

// The tick's steps run 1 to kTickSteps; a step holds no rule, one or several.
inline constexpr int32_t kTickSteps = 56;

struct TickRuleInfo {
    const char* name;
    int32_t step;
    bool isTransaction;
};

// The name, step and kind of a rule.
const TickRuleInfo& tickRuleInfo(TickRule rule) noexcept;

struct TickContext;

// The rule slots and the questions the tick's own steps ask of later rules.
class TickRules {
public:
    using Rule = std::function<void(TickContext&)>;

    // Every slot empty but those of the tick's own steps: the removal of finished free-standing
    // particle effects (step 35) and of every finished effect (step 54), the end of finished
    // treasure locators and the waking of eldest kings; three of them ask the questions below.
    TickRules();

    Rule& operator[](TickRule rule) noexcept { return m_rules[std::size_t(rule)]; }
    const Rule& operator[](TickRule rule) const noexcept { return m_rules[std::size_t(rule)]; }

    // Whether a free-standing particle effect has finished: no live particles and no continuous
    // emitter. Finished effects are removed; while it is empty, none is.
    std::function<bool(const ParticleComponent&)> isParticleEffectFinished;
    // Whether a treasure locator has marked its dig spots; its locator component is then removed.
    std::function<bool(TickContext&, const tick::TreasureLocatorViewCursor&)> hasLocatorFinished;
    // Whether an eldest king wakes up this tick; its item component is then removed.
    std::function<bool(TickContext&, const tick::EldestKingViewCursor&)> doesKingWake;

private:
    std::array<Rule, kTickRuleCount> m_rules;
};

// What one tick hands to its rules. Rules of later steps read what earlier ones set here.
struct TickContext {
    explicit TickContext(WorldBubble::Impl& bubble) noexcept : world(bubble) {}

    WorldBubble::Impl& world;
    // Game time step (0 while the world is held still) and real frame time, in seconds.
    float dt = 0.0f;
    float frameDt = 0.0f;
    // The player gets no in-game control this tick.
    bool lockControl = false;
    // Handed unchanged to the sound update.
    float soundLevel = 0.0f;
    const PerspectiveCamera* camera = nullptr;
    // Shared by the random rules for the rest of the process.
    kj::Random* random = nullptr;
    // Selectable dialogue-option indices, kept per thread across ticks.
    kj::Array<int>* dialogueOptions = nullptr;

    // The current transaction while a transaction rule runs, else null.
    kj::EntityTransaction* transaction = nullptr;
    // A physics step was collected at the start of this tick.
    bool areResultsReady = false;
    // A quest dialogue is open (the first HUD's focused dialogue entity is not -1).
    bool isDialogueOpen = false;
    // Set by PlayerActions when the player was moved.
    bool wasPlayerMoved = false;
    // Set by Sleep when the player woke up.
    bool hasPlayerWokenUp = false;
    // Set by Sleep: the wake-up's save gathers the items left lying (not in an ending or a dream).
    bool isSaveGatheringLostItems = true;
    // Set by IntroWakeUp while the intro bonfire wakes the player up: nobody drowns then.
    bool isIntroWakingUp = false;
    // Set by EndingSequence to replace the bubble's pending world change.
    kj::Maybe<WorldChangeRequest> worldChangeRequest;
};

// World time in seconds as the character transformations take it: the day in double precision
// plus the hour's seconds computed in single precision.
double transformationWorldTime(int32_t dayIndex, float timeOfDay) noexcept;
