#pragma once
// Formations and following: leaders turn their formations, followers walk to their slots, a
// leader slows down or waits for a lagging follower, a follower that fights its own master or
// flees leaves the formation, and a carried item with a follow component recruits characters of
// its factions near it ("On the move, %s!").
//
//   turnFormations(dt);                           // the first step of the AI rule
//   GameSystems::updateFollow(factory, physics);  // once per tick, late
//
// Main thread, inside the world tick. Slot assignment and release are the factory's
// (game/factory/Formations.h).
#include "data/components/ComponentTypes.h"
#include "simulation/TickViews.h"

#include <cstdint>

class EntityFactory;
namespace kj {
class PhysicsContext;
}
namespace shared {
struct AIViewCursor;
struct FollowerViewCursor;
}

// Every entity with a transform, with what the formation steps read of it.
struct FormationViewCursor {
    TransformComponent* transform;
    HealthComponent* health;
    CharacterMotionComponent* characterMotion;
    ItemComponent* item;
    AIControlComponent* aiControl;
    InstanceComponent* instance;
    FormationComponent* formation;
    DefensePointComponent* defensePoint;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
        defensePoint = kj::optionalComponent<DefensePointComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, HealthComponent, CharacterMotionComponent, ItemComponent,
                                    AIControlComponent, InstanceComponent, FormationComponent, DefensePointComponent>;
};
using FormationViewType = tick::RequiringView<FormationViewCursor, TransformComponent>;
FormationViewType& formationView();

// Turns every formation towards its leader's wish (the AI's origin facing, the character's face
// direction, else the transform) at its angular speed, the shorter way; isTurning while short.
void turnFormations(float dt);

// The follower walks to its slot of the master's formation: its origin becomes the slot point
// (the master's origin and facing, or its pose, turned by the formation), the slot records how
// far the follower is from it (or from the master, when nearer). Without a slot the follower
// keeps the master's base point.
void targetFormationSlot(const shared::AIViewCursor& ai, const FormationViewCursor& master);

// A leader whose farthest follower lags m behind slows down (m from 2 to 4: speed 1 to 0.6) or,
// beyond 7, stops and looks back at it; only while the leader is nearer its own origin than m.
void paceFormationLeader(const shared::AIViewCursor& leader);

// Whether the candidate may follow the owner of the follow item (see the rules in the .cpp);
// checkFormation also asks for room in the owner's formation.
bool canJoinAsFollower(int32_t ownerId, const FollowComponent& follow, const shared::FollowerViewCursor& candidate,
                       bool checkFormation);

// An aggroed AI that fights its master (or the one carrying it), or a fleeing one, gives its slot
// back.
void leaveFormationOnConflict(const shared::AIViewCursor& ai, bool fleeing);

namespace GameSystems {
// The recruiting rule: each follow item in the active range makes the characters touching its
// sensor that may follow its carrier join the carrier's formation, built on the first recruit.
void updateFollow(EntityFactory& factory, kj::PhysicsContext& physics);
} // namespace GameSystems
