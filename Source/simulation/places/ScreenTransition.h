#pragma once
// The screen transition of a change of world. An open exit portal that the player walks into (or
// one without an enter trigger, or an openable item) parks a world change request on the world's
// screen transition; the picture then fades out channel by channel, or waits while the heads-up
// display holds it black and its texts play out, and the request is carried out: its flags set and
// removed, the transformations and cycles brought up to date, the portal's open sound played, and
// the request handed back for the world to go. With nothing pending the picture fades back in
// once two covered frames have been drawn, unless the story holds it dark.
//
//   ScreenTransitionInputs in{dt, factory, physics, audio, map, quests, fade, sequences, rules};
//   if (kj::Maybe<WorldChangeRequest> request = updateScreenTransition(in))
//       bubble.pendingWorldChange = std::move(request);   // replaces the one pending
//
// Main thread, inside the world tick; the transformation and cycling rounds run on the database's
// current transaction, each committed before the function returns.
#include "data/WorldChangeRequest.h"
#include "engine/core/Maybe.h"
#include "simulation/LiveWorldHooks.h"

class EntityFactory;
class GameAudio;
class QuestStorage;
class TextSequenceSet;
class TickRules;
class WorldMap;
struct GameRuleHooks;
namespace kj {
class PhysicsContext;
}

struct ScreenTransitionInputs {
    float dt = 0.0f;
    // Any of these may be null: without physics no portal trigger sees the player, without audio
    // no open sound plays, without a map the world counts as unnamed, without text sequences a
    // portal's text does not start.
    EntityFactory* factory = nullptr;
    kj::PhysicsContext* physics = nullptr;
    GameAudio* audio = nullptr;
    const WorldMap* worldMap = nullptr;
    QuestStorage* quests = nullptr;
    // The heads-up display's screen fade and captions.
    HudFadeState fade;
    TextSequenceSet* textSequences = nullptr;
    // The transformation and cycling rules; an empty one is passed over.
    const GameRuleHooks* rules = nullptr;
};

// One tick of the portals and the fades; the request on the tick it is carried out, else none.
// Nothing happens without a screen transition component or quest storage.
kj::Maybe<WorldChangeRequest> updateScreenTransition(const ScreenTransitionInputs& in);

// Fills the ending-sequence slot of the tick (step 45) with updateScreenTransition on the real
// frame time; its request replaces the world's pending one.
void installScreenTransitionRules(TickRules& rules);
