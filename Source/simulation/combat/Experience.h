#pragma once
// Experience and levels. An entity with an ExperienceComponent remembers who hit it; once its
// health ran out every listed entity with a LevelUpComponent gets its experience, and the
// component is removed. Collected experience turns into levels, each level heals the entity and
// raises its health and stamina.
//
//   GameSystems::updateExperience(transaction, factory, false);   // the tick: effects and message
//   GameSystems::updateExperience(transaction, factory, true);    // a wake-up: levels only
class EntityFactory;
class LevelUpComponent;
class TickRules;
namespace kj {
class EntityTransaction;
}

namespace GameSystems {

// quiet: levels, healing and stat growth, but no spawn, message or action.
void updateExperience(kj::EntityTransaction& transaction, EntityFactory& factory, bool quiet);

} // namespace GameSystems

// The experience needed to leave level: the base times the multiplier to the power level,
// rounded half up; never below 1.
int experienceThreshold(const LevelUpComponent& levelUp, int level);

// Fills the experience slot of the tick (step 29).
void installExperienceRules(TickRules& rules);
