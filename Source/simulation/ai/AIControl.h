#pragma once
// The AI rule: once per world tick every AI-controlled character decides where it wants to be
// (its origin: a master's slot or post, its aggroed enemy, a road, its home, or where it stands),
// sees, threatens and fights (AIPerception.h), idles or wanders near its origin, and hands the
// motion rule a speed, a move direction and a look direction through its motion component.
//
//   initAIControlStatus();                              // new AIs, before their first update
//   updateAIControl(dt, factory, physics, worldMap->roads);
//
// Every random draw of the AI rules comes from one generator with a fixed start state, shared by
// all AIs in view order, so a scene plays out the same every run. Main thread only.
#include "engine/core/Array.h"
#include "engine/math/Random.h"

#include <cstdint>

class EntityFactory;
class TickRules;
struct WorldMapRoad;
namespace kj {
class PhysicsContext;
}
namespace shared {
struct AIViewCursor;
}

// The AI generator, and a draw in [0, 1) from it (the low 28 bits of an output over 2^28).
kj::Random& aiRandom() noexcept;
inline float aiUnit(kj::Random& random) noexcept
{
    return float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
}
// Puts the AI generator back to its start state (for scenes that replay from the start).
void resetAIRandom() noexcept;

// Each AI not yet set up takes its heading from its face direction and its origin and facing
// from its transform, its origin being a point to stand on.
void initAIControlStatus();

// The whole rule; roads are the current world map's.
void updateAIControl(float dt, EntityFactory& factory, kj::PhysicsContext& physics,
                     const kj::Array<WorldMapRoad>& roads);

// The steps of the rule with names of their own.
void updateAIFollowMaster(const shared::AIViewCursor& ai);
void updateAIWander(const shared::AIViewCursor& ai, const kj::Array<WorldMapRoad>& roads);
void updateAIIdleMovement(const shared::AIViewCursor& ai, bool isThreatening);

// Logs the roads no AI can walk (fewer than two points) and the connections that name no point;
// the road walk skips both.
void logUnwalkableRoads(const kj::Array<WorldMapRoad>& roads);

// The AI rule in its slot, before what the slot held (the camera collision), and the recruiting
// rule in its own.
void installAIRules(TickRules& rules);
