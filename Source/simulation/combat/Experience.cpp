/*
 * Pays out the experience of entities that ask for it and turns collected experience into levels.
 * updateExperience runs both parts in order: grantExperience adds to the LevelUpComponent of each
 * listed earner, then a second loop spends that experience against experienceThreshold, refills
 * the entity and shows the effects. growStats comes last for each row and follows level through
 * levelOfCharacterStats, so stat growth does not depend on the level having been gained in the
 * same call. In quiet mode the numbers change the same way, without effects.
 */
#include "simulation/combat/Experience.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/String.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"

#include <algorithm>
#include <cmath>

namespace {

struct ExperienceViewCursor {
    ExperienceComponent* experience;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { experience = kj::requiredComponent<ExperienceComponent>(e); }
    using Fields = kj::CursorFields<ExperienceComponent>;
};

struct LevelUpGrantViewCursor {
    LevelUpComponent* levelUp;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { levelUp = kj::requiredComponent<LevelUpComponent>(e); }
    using Fields = kj::CursorFields<LevelUpComponent>;
};

// Only levelUp is certain to be set, as the view requires just that component. The other component
// pointers may be null and are tested before use.
struct LevelUpViewCursor {
    LevelUpComponent* levelUp;
    HealthComponent* health;
    StaminaComponent* stamina;
    ActionComponent* action;
    TransformComponent* transform;
    FactionComponent* faction;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        levelUp = kj::requiredComponent<LevelUpComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<LevelUpComponent, HealthComponent, StaminaComponent, ActionComponent,
                                    TransformComponent, FactionComponent, InventoryComponent>;
};

using ExperienceViewType = tick::RequiringView<ExperienceViewCursor, ExperienceComponent>;
using LevelUpGrantViewType = tick::RequiringView<LevelUpGrantViewCursor, LevelUpComponent>;
using LevelUpViewType = tick::RequiringView<LevelUpViewCursor, LevelUpComponent>;

void grantExperience(kj::EntityTransaction& transaction)
{
    for (const ExperienceViewCursor& row : localView<ExperienceViewType>()) {
        const ExperienceComponent& granted = *row.experience;
        if (!granted.isExperienceGrantingRequested)
            continue;
        for (const LevelUpGrantViewCursor& earner : localView<LevelUpGrantViewType>()) {
            const int32_t id = earner.entity->m_id;
            // Membership is all that counts: an id listed twice earns once, and each listed earner
            // gets the full amount rather than a share.
            if (std::find(granted.fingerprints.begin(), granted.fingerprints.end(), id) != granted.fingerprints.end())
                earner.levelUp->experience += granted.experience;
        }
        // Removed after the payout, even when no earner was found, so that the same request is not
        // paid again in a later tick.
        transaction.removeComponent(row.entity, ExperienceComponent::s_typeId);
    }
}

void spawnLevelUpEffects(const LevelUpViewCursor& row, EntityFactory& factory)
{
    const LevelUpComponent& levelUp = *row.levelUp;
    if (!levelUp.levelUpSpawns || !row.transform)
        return;
    const TransformComponent& transform = *row.transform;
    for (const SpawnEntityInfo& spawn : *levelUp.levelUpSpawns) {
        // The spawn list belongs to the component and is used again at the next level, so
        // originators and placement are written to a copy.
        SpawnEntityInfo copy(spawn);
        copy.setOriginators(row.entity->m_id, transform, row.faction);
        // The entity's orientation is not passed on: effects follow its position and scale, but do
        // not turn with it.
        copy.placeRelativeTo(transform.position, kj::Quaternion(), transform.scale);
        const SpawnRegistration registration = factory.addSpawnInfo(copy);
        // An id of -1 means the spawn was not registered, and it is then not queued.
        if (registration.entityId != -1)
            factory.enqueueSpawn(copy, registration);
    }
}

// Raises health and stamina for every level the stats lag behind; each step uses the current
// level as its exponent.
void growStats(const LevelUpViewCursor& row)
{
    LevelUpComponent& levelUp = *row.levelUp;
    while (levelUp.levelOfCharacterStats < levelUp.level) {
        // With level 3 and stats at level 1 the loop runs twice, both times with exponent 3. A
        // base of 10 and a multiplier of 2 then add 80 per step, 160 in all.
        const float level = float(levelUp.level);
        if (HealthComponent* health = row.health)
            health->health += levelUp.levelUpMaxHealthIncrease * std::pow(levelUp.maxHealthIncreaseMultiplierOnLevelUp, level);
        // A stamina of 0 or less has no share to keep: it is left as it is.
        if (StaminaComponent* stamina = row.stamina; stamina && stamina->stamina > 0.0f) {
            // Kept because stamina is overwritten below, while the ratio still needs the old
            // value. With stamina 100, 50 spent and an increase of 20, spent becomes 60 of 120,
            // still half, and both regeneration rates are multiplied by 1.2.
            const float before = stamina->stamina;
            const float increase =
                levelUp.levelUpMaxStaminaIncrease * std::pow(levelUp.maxStaminaIncreaseMultiplierOnLevelUp, level);
            stamina->staminaSpent += (1.0f / before) * stamina->staminaSpent * increase;
            stamina->stamina += increase;
            const float ratio = (increase + before) * (1.0f / before);
            stamina->regenerationPerSecond *= ratio;
            stamina->maxStaminaRegenerationPerSecond *= ratio;
        }
        ++levelUp.levelOfCharacterStats;
    }
}

} // namespace

int experienceThreshold(const LevelUpComponent& levelUp, int level)
{
    // A base of 100 with multiplier 1.5 gives 225 at level 2. The negated test below also catches
    // a NaN from the power and turns it into 1.
    const float threshold = std::floor(float(levelUp.experienceRequiredToLevelUp) *
                                           std::pow(levelUp.experienceRequiredMultiplierOnLevelUp, float(level)) +
                                       0.5f);
    // Below 1 the level loop would never end.
    if (!(threshold >= 1.0f))
        return 1;
    // 2147483520 is the largest float below 2 to the power 31; converting a larger one to int
    // would be undefined.
    return threshold >= 2147483520.0f ? 2147483520 : int(threshold);
}

namespace GameSystems {

void updateExperience(kj::EntityTransaction& transaction, EntityFactory& factory, bool quiet)
{
    // Goes first so that experience granted now already counts for the levels below.
    grantExperience(transaction);

    shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
    // Only the first row of the view shows messages; with no row the message is left out.
    DisplayMessageComponent* display = messages.isEmpty() ? nullptr : messages[0].displayMessage;

    for (const LevelUpViewCursor& row : localView<LevelUpViewType>()) {
        LevelUpComponent& levelUp = *row.levelUp;
        // The outer test wraps the loop so that healing, effects and message happen once, however
        // many levels are gained.
        if (levelUp.experience >= experienceThreshold(levelUp, levelUp.level)) {
            do {
                // The threshold is that of the level being left, so it is subtracted before the
                // level rises. With base 100, multiplier 2 and level 1, experience of 650 pays 200
                // and then 400, ending at level 3 with 50 left.
                levelUp.experience -= experienceThreshold(levelUp, levelUp.level);
                ++levelUp.level;
            } while (levelUp.experience >= experienceThreshold(levelUp, levelUp.level));

            if (row.health)
                row.health->healthDamageTaken = 0.0f;
            if (row.stamina)
                row.stamina->staminaSpent = 0.0f;
            if (!quiet) {
                spawnLevelUpEffects(row, factory);
                if (display)
                    display->showMessage(kj::String::format("You have reached level %d!", levelUp.level), 5, 1.0f);
                if (row.action && !levelUp.levelUpAction.isEmpty())
                    startActionByName(levelUp.levelUpAction.cStr(), *row.action, row.inventory);
            }
        }
        // Called for each row, levelled up or not, so an entity whose stats lag behind its level
        // catches up here.
        growStats(row);
    }
}

} // namespace GameSystems

void installExperienceRules(TickRules& rules)
{
    // Skipped for a tick without a transaction or entity factory. Quiet is false, so the tick
    // shows the effects.
    rules[TickRule::Experience] = [](TickContext& tick) {
        if (tick.transaction && tick.world.entityFactory)
            GameSystems::updateExperience(*tick.transaction, *tick.world.entityFactory, false);
    };
}
