#pragma once
// The vitals between the events that change them: spent stamina comes back after its delay, and
// entities with an expiration count down, fade out (lights, one-shot sounds, particles, also of
// their attachments) and then go: removed, or killed when they have health, so that their death
// runs through the life rule.
//
//   GameSystems::updateStamina(dt);
//   GameSystems::updateExpiration(transaction, dt, factory, quests);
class EntityFactory;
class QuestStorage;
class TickRules;
namespace kj {
class EntityTransaction;
}

namespace GameSystems {

void updateStamina(float dt);

// Component and entity removals go through the transaction.
void updateExpiration(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, QuestStorage& quests);

} // namespace GameSystems

// Adds the stamina to the ground-and-water slot (step 21, after what it holds) and fills the
// expiration slot (step 29).
void installVitalsRules(TickRules& rules);
