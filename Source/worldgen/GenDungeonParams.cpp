/*
 * Holds the copy rules of the dungeon parameters and the reflection tables that tie their fields,
 * and those of the commands, to names. Copy construction goes through the assignment operator,
 * which copies the plain values and hands the commands over to the new owner. The command list has
 * its own type description, so that a copy made through reflection moves the commands as well.
 * Each command class reports its own type through a virtual method, which lets code holding only a
 * base pointer find the fields of the actual class.
 */
#include "worldgen/GenDungeonParams.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"
#include "worldgen/OwnedListType.h"

GenRoomDesc::~GenRoomDesc() = default;

kj::String GenRoomDesc::checkParsed() const
{
    return checkIntRange("countRange", countRange);
}
GenDungeonCmd::~GenDungeonCmd() = default;

void GenDungeonCmd::run(BspDungeonGenerator&) const {}

const char* GenDungeonCmd::name() const
{
    return "Unknown";
}

const kj::RTTITypeClass* GenDungeonCmd::getType() const
{
    return kj::typeOf<GenDungeonCmd>();
}

GenDungeonParams::GenDungeonParams(const GenDungeonParams& other)
{
    *this = other;
}

GenDungeonParams& GenDungeonParams::operator=(const GenDungeonParams& other)
{
    // Self-assignment has to stop here, or moveOwnedList below would get the same list as source
    // and target.
    if (this == &other)
        return *this;
    // The fields are copied by hand, and the copy constructor relies on this too: a new field left
    // out here would keep its default value in a copied object.
    roomFloorHeight = other.roomFloorHeight;
    corridorFloorHeight = other.corridorFloorHeight;
    roofHeight = other.roofHeight;
    form = other.form;
    snapScale = other.snapScale;
    roomDoorOffset = other.roomDoorOffset;
    roomDoorChance = other.roomDoorChance;
    corridorMinLen = other.corridorMinLen;
    corridorMaxLen = other.corridorMaxLen;
    corridorWidth = other.corridorWidth;
    placementTries = other.placementTries;
    poolChance = other.poolChance;
    roomDescs = other.roomDescs;
    // The commands are owned through AutoPtr, so they are moved, and the const_cast is needed
    // because that changes the source. A caller must not expect to run the commands of other
    // afterwards, even though it was passed as const.
    moveOwnedList(socketCommands, const_cast<GenDungeonParams&>(other).socketCommands);
    return *this;
}

using CommandList = kj::Array<kj::AutoPtr<GenDungeonCmd>>;

// A command list moves its commands.
const kj::RTTITypeClass* kj::TypeGetter<CommandList>::get()
{
    // Built once, on the first call, and kept until the program ends, so the returned pointer
    // stays valid and is the same for each caller.
    static const kj::RTTITypeClass type = makeOwnedListType<GenDungeonCmd>();
    return &type;
}

GenDungeonParams::~GenDungeonParams() = default;

KJ_REGISTER_ENUM(GenDungeonForm, KJ_ENUM_VALUE(Cluster), KJ_ENUM_VALUE(Tunnel), KJ_ENUM_VALUE(Last));

KJ_REGISTER_CLASS(GenRoomDesc, kj::RTTINoParent,
                  KJ_FIELD(countRange),
                  KJ_FIELD(minSize),
                  KJ_FIELD(maxSize),
                  KJ_FIELD(name),
                  KJ_FIELD(contentFile),
                  KJ_FIELD(biome));

KJ_REGISTER_CLASS(GenDungeonCmd, kj::RTTINoParent,
                  ::kj::makeField<&Self::m_name>("name", ::kj::nameId("name")),
                  KJ_FIELD(selfBlocking),
                  KJ_FIELD(debug));

// A new command class needs a line with this macro and a KJ_REGISTER_CLASS entry below, besides
// its declarations in the header. Without the getType definition the override declared by
// KJ_DUNGEON_CMD would be missing at link time.
#define KJ_DUNGEON_CMD_TYPE(Class)                                                                                     \
    const kj::RTTITypeClass* Class::getType() const { return kj::typeOf<Class>(); }

KJ_DUNGEON_CMD_TYPE(GenCmdAddSocketDependency)
KJ_DUNGEON_CMD_TYPE(GenCmdClearSocketDependencies)
KJ_DUNGEON_CMD_TYPE(GenCmdCorridorDoors)
KJ_DUNGEON_CMD_TYPE(GenCmdCorridorWalls)
KJ_DUNGEON_CMD_TYPE(GenCmdCorridorCenter)
KJ_DUNGEON_CMD_TYPE(GenCmdRoomCenter)
KJ_DUNGEON_CMD_TYPE(GenCmdRoomCenterCluster)
KJ_DUNGEON_CMD_TYPE(GenCmdRoomGrid)
KJ_DUNGEON_CMD_TYPE(GenCmdRoomWalls)
KJ_DUNGEON_CMD_TYPE(GenCmdRoomCorners)
KJ_DUNGEON_CMD_TYPE(GenCmdRoofGrid)

KJ_REGISTER_CLASS(GenCmdAddSocketDependency, GenDungeonCmd);
KJ_REGISTER_CLASS(GenCmdClearSocketDependencies, GenDungeonCmd, KJ_FIELD(radius));
KJ_REGISTER_CLASS(GenCmdCorridorDoors, GenDungeonCmd, KJ_FIELD(radius), KJ_FIELD(offset));
KJ_REGISTER_CLASS(GenCmdCorridorWalls, GenDungeonCmd, KJ_FIELD(radius), KJ_FIELD(step), KJ_FIELD(offset));
KJ_REGISTER_CLASS(GenCmdCorridorCenter, GenDungeonCmd, KJ_FIELD(radius), KJ_FIELD(step), KJ_FIELD(offset));
KJ_REGISTER_CLASS(GenCmdRoomCenter, GenDungeonCmd, KJ_FIELD(radius));
KJ_REGISTER_CLASS(GenCmdRoomCenterCluster, GenDungeonCmd, KJ_FIELD(clusterRadius), KJ_FIELD(radius), KJ_FIELD(count));
KJ_REGISTER_CLASS(GenCmdRoomGrid, GenDungeonCmd, KJ_FIELD(inset), KJ_FIELD(gridMax), KJ_FIELD(radius));
KJ_REGISTER_CLASS(GenCmdRoomWalls, GenDungeonCmd, KJ_FIELD(radius), KJ_FIELD(step), KJ_FIELD(offset));
KJ_REGISTER_CLASS(GenCmdRoomCorners, GenDungeonCmd, KJ_FIELD(radius), KJ_FIELD(placementRadius), KJ_FIELD(count));
KJ_REGISTER_CLASS(GenCmdRoofGrid, GenDungeonCmd, KJ_FIELD(step), KJ_FIELD(ignoreContentBlocking));

KJ_REGISTER_CLASS(GenDungeonParams, kj::RTTINoParent,
                  KJ_FIELD(roomFloorHeight),
                  KJ_FIELD(corridorFloorHeight),
                  KJ_FIELD(roofHeight),
                  KJ_FIELD(form),
                  KJ_FIELD(snapScale),
                  KJ_FIELD(roomDoorOffset),
                  KJ_FIELD(roomDoorChance),
                  KJ_FIELD(corridorMinLen),
                  KJ_FIELD(corridorMaxLen),
                  KJ_FIELD(corridorWidth),
                  KJ_FIELD(placementTries),
                  KJ_FIELD(poolChance),
                  KJ_FIELD(roomDescs),
                  KJ_FIELD(socketCommands));
