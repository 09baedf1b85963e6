#pragma once
// The collision groups of physics shapes. Every shape carries a group word (the groups it belongs
// to) and a mask word (the groups it collides with); a reflected enum names the groups, so data
// files list them by name (a sensor's masks) and binary archives by the CRC-32 of the name:
//
//   uint32_t mask = uint32_t(kj::CollisionFilter::Environment) | uint32_t(kj::CollisionFilter::Objects);
//
// Bits with no name are set by value by the body code; the ones the filters test are below.
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

enum class CollisionFilter : uint32_t {
    None = 0,
    Characters = 0x1,
    CharactersGiant = 0x2,
    Environment = 0x8,
    Objects = 0x10,
    Interactions = 0x20,
    Collectables = 0x40,
    Damages = 0x80,
    Damageables = 0x100,
    Waveables = 0x200,
    StompSensors = 0x400,
    Sensors = 0x800,
    SightSensors = 0x1000,
    LootDrop = 0x2000,
    // Every bit but 0x80000.
    All = 0xFFF7FFFF,
    // Every bit but 0x4, the four sensor and loot groups, 0x4000, 0x20000, 0x80000 and 0x80000000.
    AllReal = 0x7FF583FB,
};

// Group bits without a name.
// A collision shape that sensors detect.
inline constexpr uint32_t kCollisionSensed = 0x4;
// A shape whose trigger touches are reported.
inline constexpr uint32_t kCollisionReportsTriggers = 0x4000;
inline constexpr uint32_t kCollisionProjectile = 0x8000;
inline constexpr uint32_t kCollisionWater = 0x10000;
inline constexpr uint32_t kCollisionGhost = 0x20000;
// Contacts with this shape push along the engine's up axis, unless the other shape is the player.
inline constexpr uint32_t kCollisionPushesUp = 0x100000;
// The terrain's height field, and nothing else: a ray of this mask meets the ground alone.
inline constexpr uint32_t kCollisionTerrain = 0x40000;
inline constexpr uint32_t kCollisionPlayer = 0x200000;

static_assert(uint32_t(CollisionFilter::AllReal) ==
              (0xFFFFFFFFu & ~(kCollisionSensed | uint32_t(CollisionFilter::StompSensors) |
                               uint32_t(CollisionFilter::Sensors) | uint32_t(CollisionFilter::SightSensors) |
                               uint32_t(CollisionFilter::LootDrop) | kCollisionReportsTriggers | kCollisionGhost |
                               0x80000u | 0x80000000u)));

} // namespace kj

KJ_DECLARE_ENUM(kj::CollisionFilter);
