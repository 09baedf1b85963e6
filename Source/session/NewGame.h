#pragma once
// The pieces of the new game that the load of a world uses too.
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

class EntityFactory;
class FactionComponent;
class ModConfig;
class QuestStorage;
struct NewWorld;
struct WorldMap;
namespace kj {
class Random;
}

// The world name of a world file: the text after the last "/" or "\", cut at its last "." (a
// name whose only "." is its first character stays whole).
kj::String worldNameOfFile(const kj::String& path);

// Whether the faction's own factions include "Undead" (false without a faction or a list).
bool isUndeadFaction(const FactionComponent* faction);

// Spawns the camera and configuration templates and the map objects of a freshly generated
// world, notes the undead of its snow peak in hostileIds and links road ends to exit portals.
// flag goes to every map object's spawn.
void createInitialEntities(NewWorld& record, kj::Array<int32_t>& hostileIds, QuestStorage& quests,
                           const ModConfig& mod, bool flag);
// The story's marks on a freshly populated world: the slaughtered port, the items picked up.
void applyStoryStateToWorld(EntityFactory* factory, WorldMap* map, QuestStorage* quests, kj::Random* random);
