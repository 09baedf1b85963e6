#pragma once
// The parameters of a generated dungeon (lengths in layout cells): its room descriptions and the
// dungeon commands that furnish it once the layout is final, each written in text as its class
// name and block:
//
//   paramsBspDungeon = { roomDescs = [ { countRange = (2, 4) } ]
//                        socketCommands = [ GenCmdRoomCenter { name = 'Chest' radius = 2 } ] }
//
// Copying a GenDungeonParams moves its commands: the copy owns them and the source keeps as many
// empty entries.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class BspDungeonGenerator;

enum class GenDungeonForm : int32_t { Cluster, Tunnel, Last };
KJ_DECLARE_ENUM(GenDungeonForm);

struct GenRoomDesc : public kj::ObjectPoolAllocated<GenRoomDesc, 256> {
    virtual ~GenRoomDesc();
    // Refuses a count range whose maximum is below its minimum.
    kj::String checkParsed() const;

    kj::Vector2<int32_t> countRange{1, 1}; // inclusive
    kj::Vector2<int32_t> minSize{4, 4};
    kj::Vector2<int32_t> maxSize{4, 4};
    kj::String name;
    kj::String contentFile; // below "Worlds/Rooms/"; empty: a plain room
    kj::String biome;       // written around the room; empty: left alone
};
KJ_DECLARE_CLASS(GenRoomDesc);

// A dungeon command: fills (or refers to) the socket list `name`. Commands are made zero-filled.
class GenDungeonCmd {
    KJ_ZERO_FILLED
public:
    GenDungeonCmd() = default;
    GenDungeonCmd(const GenDungeonCmd&) = default;
    GenDungeonCmd& operator=(const GenDungeonCmd&) = default;
    virtual ~GenDungeonCmd();

    // The command's effect on the generator's sockets; the base does nothing.
    virtual void run(BspDungeonGenerator& generator) const;
    // The class name; the base is "Unknown".
    virtual const char* name() const;
    virtual const kj::RTTITypeClass* getType() const;

    // Reflected as "name" (the class name is name()): the socket list, and the object placed at
    // each of its sockets.
    kj::String m_name;
    bool selfBlocking = true;
    bool debug = true;
};
KJ_DECLARE_CLASS(GenDungeonCmd);

#define KJ_DUNGEON_CMD(Class)                                                                                          \
public:                                                                                                                \
    void run(BspDungeonGenerator& generator) const override;                                                           \
    const char* name() const override { return #Class; }                                                               \
    const kj::RTTITypeClass* getType() const override;

// The commands. Running one whose count, gridMax or step would divide by zero (below 1) throws a
// kj::Exception that begins with its class name.
class GenCmdAddSocketDependency : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdAddSocketDependency)
};
class GenCmdClearSocketDependencies : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdClearSocketDependencies)
    float radius = 0.0f; // not consulted
};
class GenCmdCorridorDoors : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdCorridorDoors)
    float radius = 0.0f;
    float offset = 0.0f;
};
class GenCmdCorridorWalls : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdCorridorWalls)
    float radius = 0.0f;
    int32_t step = 1;
    float offset = 0.0f;
};
class GenCmdCorridorCenter : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdCorridorCenter)
    float radius = 0.0f;
    int32_t step = 1;
    float offset = 0.0f;
};
class GenCmdRoomCenter : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdRoomCenter)
    float radius = 0.0f;
};
class GenCmdRoomCenterCluster : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdRoomCenterCluster)
    float clusterRadius = 0.0f;
    float radius = 0.0f;
    int32_t count = 0;
};
class GenCmdRoomGrid : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdRoomGrid)
    int32_t inset = 0;
    int32_t gridMax = 0;
    float radius = 0.0f;
};
class GenCmdRoomWalls : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdRoomWalls)
    float radius = 0.0f;
    int32_t step = 1;
    float offset = 0.0f;
};
class GenCmdRoomCorners : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdRoomCorners)
    float radius = 0.0f;
    float placementRadius = 0.0f;
    int32_t count = 0;
};
class GenCmdRoofGrid : public GenDungeonCmd {
    KJ_DUNGEON_CMD(GenCmdRoofGrid)
    int32_t step = 0;
    bool ignoreContentBlocking = false;
};

// A command list ("Array" of "AutoPtr" entries): its copy moves the commands, leaving the
// source's entries empty.
template <>
struct kj::TypeGetter<kj::Array<kj::AutoPtr<GenDungeonCmd>>> {
    static const ::kj::RTTITypeClass* get();
};

KJ_DECLARE_CLASS(GenCmdAddSocketDependency);
KJ_DECLARE_CLASS(GenCmdClearSocketDependencies);
KJ_DECLARE_CLASS(GenCmdCorridorDoors);
KJ_DECLARE_CLASS(GenCmdCorridorWalls);
KJ_DECLARE_CLASS(GenCmdCorridorCenter);
KJ_DECLARE_CLASS(GenCmdRoomCenter);
KJ_DECLARE_CLASS(GenCmdRoomCenterCluster);
KJ_DECLARE_CLASS(GenCmdRoomGrid);
KJ_DECLARE_CLASS(GenCmdRoomWalls);
KJ_DECLARE_CLASS(GenCmdRoomCorners);
KJ_DECLARE_CLASS(GenCmdRoofGrid);

struct GenDungeonParams : public kj::ObjectPoolAllocated<GenDungeonParams, 256> {
    GenDungeonParams() = default;
    GenDungeonParams(const GenDungeonParams& other);
    GenDungeonParams& operator=(const GenDungeonParams& other);
    virtual ~GenDungeonParams();

    float roomFloorHeight = 0.0f;
    float corridorFloorHeight = 0.0f;
    float roofHeight = 10.0f; // output cells
    GenDungeonForm form = GenDungeonForm::Cluster;
    int32_t snapScale = 4; // output cells per layout cell
    kj::Vector2<float> roomDoorOffset{0.1f, 0.9f}; // fraction along a wall
    int32_t roomDoorChance = 100; // percent
    int32_t corridorMinLen = 2;
    int32_t corridorMaxLen = 8;
    int32_t corridorWidth = 2;
    int32_t placementTries = 5;
    int32_t poolChance = 50; // out of 101
    kj::Array<GenRoomDesc> roomDescs;
    kj::Array<kj::AutoPtr<GenDungeonCmd>> socketCommands;
};
KJ_DECLARE_CLASS(GenDungeonParams);
