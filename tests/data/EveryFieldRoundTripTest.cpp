// The game's data types, in the binary archive with every field set away from its default: each
// field's stored record differs from a fresh object's, and the object read back is stored with the
// same bytes. The filler walks the type objects, so a field that the reader or the writer leaves
// out cannot hide.
// The spawn, saved-state, dialogue and quest types, the camera, player and head-tracking types,
// and the label, HUD, text-sequence, name, expiry, crosshair and message types, in the binary archive with every field set away from its default: each field's stored record differs from a fresh object's, and the
// object read back is stored with the same bytes. The filler walks the type objects, so a field
// that the reader or the writer leaves out cannot hide.
#include "data/AggroListItem.h"
#include "data/AnimationInfo.h"
#include "data/AssetData.h"
#include "data/DialogueChoice.h"
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/QuestDesc.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/SpawnerInfo.h"
#include "data/TextSequence.h"
#include "data/WorldId.h"
#include "world/SaveData.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/LandmarkVillageParams.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/GenTerrainLayer.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldMap.h"
#include "worldgen/WorldMapRecords.h"
#include "data/components/ActionComponent.h"
#include "data/components/AnimationComponents.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CameraComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/DialogueComponents.h"
#include "data/components/DigSpotComponents.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/HudComponents.h"
#include "data/components/InstanceComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/SoundComponents.h"
#include "data/components/TransformComponents.h"
#include "data/components/WeaponTrailComponent.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/reflection/Resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A geometry of the device, so that an asset's geometry can be made and read back.
class FilledGeometry : public kj::GeometryBase {
public:
    const kj::RTTITypeClass* getType() const override;
};
KJ_DECLARE_CLASS(FilledGeometry);
// No field is listed, so a geometry of this class adds nothing of its own to the records. The
// asset case needs it just as an object that can be made and put behind the pointer.
KJ_REGISTER_CLASS(FilledGeometry, kj::GeometryBase);

// Reports the concrete class to code that holds the object through a pointer to its base.
const kj::RTTITypeClass* FilledGeometry::getType() const
{
    return kj::typeOf<FilledGeometry>();
}

// A generator and a spawner with one field each, for the pointers to the two abstract bases.
class FilledGenWorld : public GenWorld {
public:
    const kj::RTTITypeClass* getType() const override;
    // This override and the two after it exist so that the class can be instantiated. The round
    // trip compares stored fields, so their fixed results play no part in it.
    uint32_t computeSeed(const WorldId&, uint32_t) const override { return 0; }
    bool generateMaps(WorldGenContext&, const kj::String&, WorldMap&, bool, bool, bool) override { return false; }
    kj::Array<kj::AutoPtr<MapObjectBase>>& populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, WorldGenContext&,
                                                    const Terrain&, EntityFactory&) override
    {
        // Hands back the caller's own array with nothing added.
        return objects;
    }
    // Starts at 0; the generator case sets it to 12, so a lost value shows up as a difference in
    // the stored bytes.
    int32_t size = 0;
};
KJ_DECLARE_CLASS(FilledGenWorld);
// The field must be listed here as well as declared in the class: field walks go by the registered
// list, so an unlisted member would be neither filled nor compared.
KJ_REGISTER_CLASS(FilledGenWorld, GenWorld, KJ_FIELD(size));

const kj::RTTITypeClass* FilledGenWorld::getType() const
{
    return kj::typeOf<FilledGenWorld>();
}

// Stands in wherever a case needs an element behind a pointer to the abstract spawner base. The
// cases set the template name by hand and put the object in place of what the filler left.
class FilledGenSpawner : public GenSpawner {
public:
    const kj::RTTITypeClass* getType() const override;
    kj::String templateName;
};
KJ_DECLARE_CLASS(FilledGenSpawner);
// Listing the template name ties it to the type object, which lets the stored bytes tell one
// filled spawner from a default one.
KJ_REGISTER_CLASS(FilledGenSpawner, GenSpawner, KJ_FIELD(templateName));

const kj::RTTITypeClass* FilledGenSpawner::getType() const
{
    return kj::typeOf<FilledGenSpawner>();
}

namespace {

using Bytes = std::vector<uint8_t>;

// The resources that filled handles name, and the box of the filled asset.
const char kFilledTexture[] = "every field texture";
// Shared by the registration and by the handle filler; both have to use the same name, or the
// handle would not find the resource.
const char kFilledAsset[] = "every field asset";
// Registered at the start of the test body and not together with the texture and the asset.
const char kFilledSound[] = "Filled chime";
// Used in two places that must agree: the registered asset gets this box, and the instance case
// sets it on the component, because reading that component takes the box over from its one part.
const AABB kFilledAssetBox{{1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 2.0f}};

// Has to run before the first fill, because the handle filler looks these resources up by name.
void registerFilledResources()
{
    kj::registerResource(kFilledTexture, kj::makeShared<kj::SubTexture2D>());
    kj::SharedPtr<AssetData> asset = kj::makeShared<AssetData>();
    // The box is set before the asset is registered. It differs from the filler's own results, so
    // the instance case overwrites the component's box with this same constant.
    asset->aabb = kFilledAssetBox;
    kj::registerResource(kFilledAsset, asset);
}

// Points a handle at the registered resource of its type made for filling.
void fillHandle(const kj::RTTITypeClass* type, void* value)
{
    // The handle's type object tells which resource it refers to. The branches compare type
    // objects by address, and a match is what makes the cast of the untyped value to that handle
    // type valid. A new kind of resource needs both a registration and a branch here, otherwise
    // the case fails with the resource's name.
    const kj::RTTIType* resource = type->findAttrib<kj::RTTIAttribSingleValueContainer>()->getValueType();
    if (resource == kj::typeOf<kj::SubTexture2D>())
        kj::getResource(*static_cast<kj::Handle<kj::SubTexture2D>*>(value), kFilledTexture);
    else if (resource == kj::typeOf<AssetData>())
        kj::getResource(*static_cast<kj::Handle<AssetData>*>(value), kFilledAsset);
    else if (resource == kj::typeOf<Sound>())
        kj::getResource(*static_cast<kj::Handle<Sound>*>(value), kFilledSound);
    else
        FAIL() << "no filler for a handle of " << resource->name;
}

// Objects behind shared pointers this many hops down are made but left at their defaults, so
// that records holding their own type end.
constexpr int kFilledHops = 2;

// Declared ahead because the two functions call each other: a class is filled field by field
// through this one, which comes back to the class filler for nested classes.
void fill(const kj::RTTIType* type, void* value, int hops, const std::string& name);

// Changes the value relative to what it holds and does not assign a constant, so the result
// differs from the default without knowing it. A flag is flipped, and a float of 2.0 becomes 3.5.
// Infinity is the exception, since adding to it changes nothing; a case with such a default sets
// the field in its finish.
void fillBasic(const kj::RTTIType* type, void* value)
{
    // Names are tested first because size alone cannot tell a bool from another one-byte type, or
    // a float from a four-byte integer. The size branches below then cover the remaining integers.
    const std::string name = type->name;
    if (name == "bool") {
        *static_cast<bool*>(value) = !*static_cast<bool*>(value);
    } else if (name == "float") {
        *static_cast<float*>(value) += 1.5f;
    } else if (name == "double") {
        *static_cast<double*>(value) += 2.25;
    } else if (name == "u64") {
        *static_cast<uint64_t*>(value) += 11;
    } else if (type->size == 1) {
        *static_cast<uint8_t*>(value) += 7;
    } else if (type->size == 4) {
        // Goes through an unsigned copy, so signed and unsigned fields share one path and
        // wrap-around is well defined: a signed default of -1 is read as 0xFFFFFFFF and becomes 6.
        uint32_t v;
        std::memcpy(&v, value, 4);
        v += 7;
        std::memcpy(value, &v, 4);
    } else {
        // A fatal failure returns from this function alone; the caller goes on with the next
        // field. The macro also requires the function to return void, as the fillers do.
        FAIL() << "no filler for " << name;
    }
}

// Picks the way to fill by the class's registered name: containers go through the attribute that
// gives access to their contents, and other classes go field by field. The path in the name
// argument grows on the way down and becomes the text of strings, so two string fields of one
// object get different texts, and a mix-up between them changes the bytes.
void fillClass(const kj::RTTITypeClass* type, void* value, int hops, const std::string& name)
{
    const std::string kind = type->name;
    if (kind == "String") {
        *static_cast<kj::String*>(value) = kj::String(("text of " + name).c_str());
    } else if (kind == "Array") {
        // Adds one default element and fills it in place. Several finish functions index element 0
        // and rely on this step having run before them.
        auto* array = type->findAttrib<kj::RTTIAttribValueContainer>();
        fill(array->getValueType(), array->appendDefault(value), hops, name + "[0]");
    } else if (kind == "Maybe") {
        // The value is built in a separate object first, since an empty one has nothing to fill.
        // The same hop count is passed on, because only smart pointers count as hops.
        auto* maybe = type->findAttrib<kj::RTTIAttribSingleValueContainer>();
        const kj::RTTIType* valueType = maybe->getValueType();
        void* temporary = valueType->ops.instantiate();
        fill(valueType, temporary, hops, name);
        maybe->setValue(value, temporary);
        // The temporary belongs to this function and ends here, after its value has been handed
        // over.
        valueType->ops.destroy(temporary);
    } else if (kind == "Handle") {
        fillHandle(type, value);
    } else if (kind == "SharedPtr" || kind == "AutoPtr") {
        // The object is made at every depth, but filled only while hops is below 2. From a case's
        // own object at 0, the first pointee is filled at 1 and the second at 2; a third is made
        // and keeps its defaults, which ends the recursion of types that refer to themselves.
        auto* pointer = type->findAttrib<kj::RTTIAttribSmartPtr>();
        const kj::RTTIType* pointee = pointer->getValueType();
        void* object = pointee->ops.instantiate();
        if (hops < kFilledHops)
            fill(pointee, object, hops + 1, name + "->");
        // Ownership moves to the smart pointer together with the function that destroys the
        // object, so nothing is destroyed here, unlike the temporaries of the other containers.
        pointer->reset(value, object, pointee->ops.destroy);
    } else if (kind == "Hash") {
        // Inserts one entry whose key and value are both filled, so a loss of either changes the
        // stored bytes.
        auto* table = type->findAttrib<kj::RTTIAttribKeyValueContainer>();
        const kj::RTTIType* keyType = table->getKeyType();
        const kj::RTTIType* valueType = table->getValueType();
        void* key = keyType->ops.instantiate();
        void* entry = valueType->ops.instantiate();
        // The key is complete before the insertion: a hash files an entry by its key, so the key
        // must not change afterwards.
        fill(keyType, key, hops, name + ".key");
        fill(valueType, entry, hops, name + ".value");
        table->insert(value, key, entry);
        // Key and value were temporaries of this function; each is destroyed through the type that
        // made it.
        valueType->ops.destroy(entry);
        keyType->ops.destroy(key);
    } else if (kind == "Set") {
        // Sets have no attribute to fill them through; the cases that hold one fill it.
    } else {
        // Walks from the class up through its parents, so inherited fields are filled too. Offsets
        // of a parent's fields are applied to the address of the whole object, which holds as long
        // as the parent part lies at its start.
        for (const kj::RTTITypeClass* level = type; level; level = level->parent)
            for (const kj::RTTIField& field : level->fields())
                fill(field.type, static_cast<char*>(value) + field.offset, hops, name + "." + field.name);
    }
}

// Sends a value to the filler for its kind. The caller passes the address of a constructed object
// of exactly this type; hops counts the smart pointers crossed so far, and name is the path used
// for texts and failure messages.
void fill(const kj::RTTIType* type, void* value, int hops, const std::string& name)
{
    switch (type->kind) {
    case kj::RTTIKind::Basic:
        fillBasic(type, value);
        break;
    case kj::RTTIKind::Enum: {
        // The next value, so that Last becomes the first one.
        const auto* enumType = static_cast<const kj::RTTITypeEnum*>(type);
        // Enums are read and written as four bytes, and their values are taken to run from 0
        // without gaps. With three values, 0 becomes 1 and 2 becomes 0. An enum with a single
        // value would keep it.
        int32_t current;
        std::memcpy(&current, value, 4);
        int32_t next = (current + 1) % enumType->values.count();
        std::memcpy(value, &next, 4);
        break;
    }
    case kj::RTTIKind::Class:
        fillClass(static_cast<const kj::RTTITypeClass*>(type), value, hops, name);
        break;
    case kj::RTTIKind::Array: {
        // A built-in array has a fixed length, so every element is filled in place, stepping by
        // the element size. The elements share one name, so strings in such an array all get the
        // same text.
        const auto* array = static_cast<const kj::RTTITypeArray*>(type);
        for (int32_t i = 0; i < array->count; ++i)
            fill(array->elementType, static_cast<char*>(value) + i * array->elementType->size, hops, name);
        break;
    }
    case kj::RTTIKind::Pointer:
        // Plain pointers point into the object's own tables: the case's finish sets them.
        break;
    default:
        // A kind without a branch fails the test by name instead of leaving the field silently at
        // its default.
        FAIL() << "no filler for " << name;
    }
}

// A class without a stored field at any level (not a container) reads and writes the same
// whatever it holds.
bool storesNothing(const kj::RTTIType* type)
{
    // A string has no registered fields either, yet it stores its text, so it is singled out here.
    // Anything that is not a class stores a value.
    if (!type->isClass() || std::string(type->name) == "String")
        return false;
    const auto* found = static_cast<const kj::RTTITypeClass*>(type);
    // Containers carry attributes and have no fields. They count as storing something, which keeps
    // them under the check that a filled field differs.
    if (found->attributes.count() > 0)
        return false;
    // One field at any parent level is enough for the type to store something.
    for (const auto* level = found; level; level = level->parent)
        if (level->fields().count() > 0)
            return false;
    return true;
}

// Writes one object into memory and returns a copy of the bytes. Filled, fresh and read-back
// objects all pass through here, so a difference in the bytes comes from the objects and not from
// the way they were written.
Bytes store(const kj::RTTITypeClass* type, const void* object)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeObject(type, object);
    // Flushed before the buffer is looked at, so that bytes still pending in the stream are part
    // of the result.
    out.flush();
    return Bytes(out.getArray().begin(), out.getArray().end());
}

// The field records of a stored object by field id: id, size and value bytes.
std::map<uint32_t, Bytes> recordsOf(const Bytes& object)
{
    // Copies the four bytes out because records have variable lengths and a number may start at an
    // unaligned position.
    auto u32At = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, object.data() + at, 4);
        return v;
    };
    std::map<uint32_t, Bytes> records;
    // The number of fields sits at offset 4 and the first record begins at 8, right after it.
    std::size_t at = 8;
    for (uint32_t i = 0; i < u32At(4); ++i) {
        // The stored size covers the value alone, so the id and the size itself add 8. A four-byte
        // value makes a record of 12 bytes: one that starts at 8 is followed by the next at 20.
        const std::size_t size = 8 + u32At(at + 4);
        records[u32At(at)] = Bytes(object.begin() + std::ptrdiff_t(at), object.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    // The walk has to end exactly at the last byte; stopping short or running past it would mean
    // that the layout assumed here does not match what was written.
    EXPECT_EQ(at, object.size());
    return records;
}

// One type to check, with what the filler needs help for. Both extras may be empty: the finish is
// then skipped, and the read-back object is compared as a whole.
struct Case {
    // Supplies the functions that make and destroy the objects, and the field list used for
    // filling and comparing.
    const kj::RTTITypeClass* type;
    // Fills what the type objects cannot reach.
    std::function<void(void*)> finish;
    // Fields that a read puts back to their defaults.
    std::vector<std::string> defaultAfterRead = {};
};

// Each case makes a default object and a filled one, stores both and compares them field by field,
// then reads the filled bytes into a third object and stores that again. The first comparison
// shows that a value really left its default, without which the second could pass for a field that
// was never read.
TEST(EveryField, SetAwayFromItsDefaultRoundTripsThroughTheArchive)
{
    // All resources are registered before the table is worked through, because filling a sound
    // handle looks this name up.
    kj::registerResource<Sound>(kFilledSound, kj::makeShared<Sound>());
    registerFilledResources();
    // A finish runs after the filler, so it can build on what the filler made, such as the first
    // element of an array, and it has the last word on a field.
    const Case cases[] = {
        {kj::typeOf<SpawnEntityInfoFormationSlot>(), {}},
        {kj::typeOf<SpawnEntityInfo>(), {}},
        {kj::typeOf<SpawnMultiEntityInfo>(), {}},
        {kj::typeOf<PersistentEquipOp>(), {}},
        {kj::typeOf<PersistentEntityData>(), {}},
        {kj::typeOf<AggroListItem>(), {}},
        {kj::typeOf<EquipOp>(), {}},
        {kj::typeOf<SpawnerInfo>(), {}},
        {kj::typeOf<QuestDesc>(), {}},
        {kj::typeOf<QuestStorage>(), [](void* object) { static_cast<QuestStorage*>(object)->questFlags.insert("Ferry Paid"); }},
        {kj::typeOf<RequiredItemDesc>(), {}},
        {kj::typeOf<DialogueChoice>(), {}},
        {kj::typeOf<DialogueChoiceAction>(), {}},
        {kj::typeOf<FarTextSet>(), {}},
        {kj::typeOf<DialogueNpcGreetingInfo>(), {}},
        {kj::typeOf<DialogueComponent>(), {}},
        {kj::typeOf<WorldId>(), {}},
        {kj::typeOf<CompoundWorldDesc>(), {}},
        {kj::typeOf<WorldModifier>(), {}},
        {kj::typeOf<LandmarkModifier>(), {}},
        {kj::typeOf<AreaModifier>(), {}},
        {kj::typeOf<RoadModifier>(), {}},
        {kj::typeOf<MinimapParams>(), {}},
        {kj::typeOf<TimeParams>(), {}},
        {kj::typeOf<DreamRecipe>(), {}},
        {kj::typeOf<WorldParams>(), {}},
        {kj::typeOf<GenBackgroundGroup>(), {}},
        {kj::typeOf<GenBackground>(), {}},
        {kj::typeOf<DisposableEntitySpawnDesc>(), {}},
        {kj::typeOf<DisposableEntityActiveSpawn>(), {}},
        {kj::typeOf<DisposableEntitySpawner>(), {}},
        {kj::typeOf<GeneratorParams>(),
         // The filler cannot make the abstract generator base.
         [](void* object) {
             // The smart pointer in the parameters takes over this object. The size of 12 sets it
             // apart from a default generator.
             auto* generator = new FilledGenWorld();
             generator->size = 12;
             static_cast<GeneratorParams*>(object)->worldGen.reset(generator);
         }},
        {kj::typeOf<FoliageSpawn>(), {}},
        {kj::typeOf<GenBiome>(), {}},
        {kj::typeOf<BiomeParams>(), {}},
        {kj::typeOf<GenLandmarkParams>(),
         [](void* object) {
             // Element 0 is there because the filler appended one. Assigning a new shared pointer
             // replaces whatever that element held with a spawner of a concrete class.
             auto* spawner = new FilledGenSpawner();
             spawner->templateName = "Wolf";
             static_cast<GenLandmarkParams*>(object)->spawners[0] = kj::SharedPtr<GenSpawner>(spawner);
         }},
        {kj::typeOf<GenTerrainLayer>(), {}},
        {kj::typeOf<SpawnerObject>(),
         [](void* object) {
             // Children are spawners as well, so the element for the abstract base is replaced
             // here in the same way.
             auto* child = new FilledGenSpawner();
             child->templateName = "Fox";
             static_cast<SpawnerObject*>(object)->children[0] = kj::SharedPtr<GenSpawner>(child);
         }},
        {kj::typeOf<SpawnerEntrancePortal>(), {}},
        {kj::typeOf<SpawnerFormation>(), {}},
        {kj::typeOf<ForestObject>(), {}},
        {kj::typeOf<ForestObjectSet>(), {}},
        {kj::typeOf<Forest>(), {}},
        {kj::typeOf<GameplayObject>(), {}},
        {kj::typeOf<WorldMapRoadConnection>(), {}},
        {kj::typeOf<WorldMapRoadPoint>(), {}},
        {kj::typeOf<WorldMapRoad>(), {}},
        {kj::typeOf<WorldMapArea>(), {}},
        {kj::typeOf<WorldMapLandmark>(), {}},
        {kj::typeOf<WorldMap>(), {}},
        {kj::typeOf<GenWorldContinentSimple>(), {}},
        {kj::typeOf<GenWorldContinent::ImportLandmark>(), {}},
        {kj::typeOf<GenWorldContinent>(),
         // A node of its own class in place of the base the filler makes.
         [](void* object) {
             // Besides swapping in a concrete node, this gives its input table an entry, so the
             // read has to restore both the node's class and its contents.
             auto* clip = new FilterClip();
             clip->input.insert(kj::String("in"), kj::String("height"));
             static_cast<GenWorldContinent*>(object)->terrain.nodes[0].reset(clip);
         }},
        {kj::typeOf<GenWorldFromLandmark>(), {}},
        {kj::typeOf<GenWorldInterior>(),
         [](void* object) {
             auto* spawner = new FilledGenSpawner();
             spawner->templateName = "Bat";
             static_cast<GenWorldInterior*>(object)->spawners[0] = kj::SharedPtr<GenSpawner>(spawner);
         }},
        {kj::typeOf<GenWorldDungeon>(),
         [](void* object) {
             // Two arrays need help in this type: the spawners, whose base is abstract, and the
             // socket commands inside the nested dungeon parameters, where a derived command
             // brings fields that the base lacks.
             auto* dungeon = static_cast<GenWorldDungeon*>(object);
             auto* spawner = new FilledGenSpawner();
             spawner->templateName = "Rat";
             dungeon->spawners[0] = kj::SharedPtr<GenSpawner>(spawner);
             auto* grid = new GenCmdRoomGrid();
             grid->m_name = "Pillar";
             grid->gridMax = 3;
             dungeon->params.socketCommands[0].reset(grid);
         }},
        {kj::typeOf<GenLayoutLandmarkParams>(), {}},
        {kj::typeOf<GenLayoutParams>(), {}},
        {kj::typeOf<WeightedString>(), {}},
        {kj::typeOf<WeightedStringArray>(), {}},
        {kj::typeOf<EntityForm>(), {}},
        {kj::typeOf<LandmarkVillageSocketParams>(), {}},
        {kj::typeOf<LandmarkVillageParams>(), {}},
        {kj::typeOf<GenNameSyllableParams>(), {}},
        {kj::typeOf<GenRoadPassBrushPass>(), {}},
        {kj::typeOf<GenRoadPassParams>(), {}},
        {kj::typeOf<GenRoomDesc>(), {}},
        {kj::typeOf<GenDungeonParams>(),
         // A command of its own class in place of the base the filler makes.
         [](void* object) {
             // Sets one field next to the name, so the read has to bring back the command's class
             // together with its values.
             auto* walls = new GenCmdRoomWalls();
             walls->m_name = "Torch";
             walls->step = 3;
             static_cast<GenDungeonParams*>(object)->socketCommands[0].reset(walls);
         }},
        {kj::typeOf<GenDungeonCmd>(), {}},
        {kj::typeOf<GenCmdClearSocketDependencies>(), {}},
        {kj::typeOf<GenCmdCorridorDoors>(), {}},
        {kj::typeOf<GenCmdCorridorWalls>(), {}},
        {kj::typeOf<GenCmdCorridorCenter>(), {}},
        {kj::typeOf<GenCmdRoomCenter>(), {}},
        {kj::typeOf<GenCmdRoomCenterCluster>(), {}},
        {kj::typeOf<GenCmdRoomGrid>(), {}},
        {kj::typeOf<GenCmdRoomWalls>(), {}},
        {kj::typeOf<GenCmdRoomCorners>(), {}},
        {kj::typeOf<GenCmdRoofGrid>(), {}},
        {kj::typeOf<WorldOriginatorParams>(), {}},
        {kj::typeOf<SaveDataHeader>(), {}},
        {kj::typeOf<SaveData>(), [](void* object) { static_cast<SaveData*>(object)->questStorage.questFlags.insert("FirstSave"); }},
        {kj::typeOf<SavePaths>(), {}},
        {kj::typeOf<ClueSetByRelic>(), {}},
        {kj::typeOf<ClueSetByNpcCategory>(), {}},
        {kj::typeOf<ClueSet>(), {}},
        {kj::typeOf<CameraComponent>(), {}},
        {kj::typeOf<FirstPersonCameraComponent>(), {}},
        {kj::typeOf<ThirdPersonCameraComponent>(),
         // Infinity stays infinity when the filler adds to it.
         [](void* object) { static_cast<ThirdPersonCameraComponent*>(object)->collisionLimitedDistance = 12.0f; }},
        {kj::typeOf<CameraParams>(), {}},
        {kj::typeOf<InteractionCameraComponent>(), {}},
        {kj::typeOf<CameraFollowComponent>(), {}},
        {kj::typeOf<DebugMotionComponent>(), {}},
        {kj::typeOf<PlayerControlComponent>(), {}},
        {kj::typeOf<PickUpThrowComponent>(), {}},
        {kj::typeOf<PlayerComponent>(), {}},
        {kj::typeOf<PlayerConfigComponent>(), {}},
        {kj::typeOf<TargetTracker>(), {}},
        {kj::typeOf<HeadTrackingComponent>(),
         [](void* object) {
             // Two sets, the second of two trackers with every field set.
             auto* tracking = static_cast<HeadTrackingComponent*>(object);
             // The insertion returns the stored array, which is filled on the spot. This pointer
             // is not kept, so the next insertion into the table cannot leave it dangling.
             tracking->trackers.insert("Idle", kj::Array<TargetTracker>())->emplace().boneName = "Head";
             kj::Array<TargetTracker>* aiming = tracking->trackers.insert("Aiming", kj::Array<TargetTracker>());
             aiming->emplace().boneName = "Spine";
             // Starts again at hop 0, as for a case's own object, so pointers inside the tracker
             // are filled to the usual depth.
             fill(kj::typeOf<TargetTracker>(), &aiming->emplace(), 0, "Aiming[1]");
         }},
        {kj::typeOf<ActionDesc>(), {}},
        {kj::typeOf<AnimationDesc>(), {}},
        {kj::typeOf<AnimationEvent>(), {}},
        {kj::typeOf<AnimationInfo>(), {}},
        {kj::typeOf<ActionComponent>(), {}},
        {kj::typeOf<CharacterMotionComponent>(), {},
         // Channels and cache indices of another run mean nothing.
         {"swimmingSoundChannel", "sneakingWaterSoundChannel", "rayTestCacheIndex"}},
        {kj::typeOf<WaveAnimationComponent>(), {}},
        {kj::typeOf<HoppingAnimationComponent>(), {}},
        {kj::typeOf<AnimationComponent>(),
         [](void* object) {
             // The next clip, one of the clip table's.
             auto* animation = static_cast<AnimationComponent*>(object);
             // Relies on the filler having made the clip table with one entry that holds one clip;
             // an empty table would have no first entry to take.
             const auto& clips = *animation->animations->begin();
             // The pointer has to refer to a clip inside this object's own table and not to a
             // copy. The cast is needed because the table is reached through a const reference.
             animation->nextPrimaryAnimation = const_cast<AnimationInfo*>(&clips.value[0]);
         }},
        {kj::typeOf<SoundComponent>(), {}},
        {kj::typeOf<EventSound>(), {}},
        {kj::typeOf<EventSoundComponent>(), {}},
        {kj::typeOf<SensorSoundComponent>(), {}},
        {kj::typeOf<SensorParticleComponent>(),
         [](void* object) { static_cast<SensorParticleComponent*>(object)->activationSpeedRange.y = 40.0f; }},
        {kj::typeOf<WeaponTrail>(), {}},
        {kj::typeOf<WeaponTrailComponent>(), {}},
        {kj::typeOf<CraftingRecipe>(), {}},
        {kj::typeOf<ItemSlot>(), {}},
        {kj::typeOf<InventoryComponent>(), {}},
        {kj::typeOf<AttachmentSpawnerComponent>(), {}},
        {kj::typeOf<AttachmentComponent>(), {}},
        {kj::typeOf<ItemComponent>(),
         [](void* object) {
             // One entry in each hash.
             auto* item = static_cast<ItemComponent*>(object);
             // The three tables are reached through a pointer or an optional value that the filler
             // has already created, so the insertion has something to work on.
             item->useOwnerActionAnimationSequenceOverrides->insert("Attack", "Thrust");
             item->useOwnerAnimationOverrides->insert("Swing", "SwingHeavy");
             item->equipOwnerAnimationOverrides->insert("Idle", "IdleArmed");
         }},
        {kj::typeOf<StatComponent>(), {}},
        {kj::typeOf<MoneyComponent>(), {}},
        {kj::typeOf<LootDropComponent>(), {}},
        {kj::typeOf<DigSpotComponent>(), {}},
        {kj::typeOf<TreasureLocatorComponent>(), {}},
        {kj::typeOf<PointLightComponent>(), {}},
        {kj::typeOf<DirectionalLightComponent>(), {}},
        {kj::typeOf<CascadeShadowComponent>(), {}},
        {kj::typeOf<FogComponent>(), {}},
        {kj::typeOf<MapSplatComponent>(), {}},
        {kj::typeOf<MapMarkerComponent>(), {}},
        {kj::typeOf<InventoryIconComponent>(), {}},
        {kj::typeOf<PostProcessConfigComponent>(), {}},
        {kj::typeOf<WeatherComponent>(), {}},
        {kj::typeOf<InstanceComponent>(),
         // Reading sets the instance up again: the box becomes its one part's.
         [](void* object) { static_cast<InstanceComponent*>(object)->aabb = kFilledAssetBox; }},
        {kj::typeOf<StaticInstanceComponent>(), {}},
        {kj::typeOf<HideInfo>(), {}},
        {kj::typeOf<SkinningInfo>(), {}},
        {kj::typeOf<AssetData>(),
         [](void* object) { static_cast<AssetData*>(object)->geom = kj::makeShared<FilledGeometry>(); }},
        {kj::typeOf<LevelUpComponent>(), {}},
        {kj::typeOf<ExperienceComponent>(), {}},
        {kj::typeOf<TalkWithActionDesc>(), {}},
        {kj::typeOf<ReplaceableItem>(), {}},
        {kj::typeOf<GuardedInteraction>(), {}},
        {kj::typeOf<InteractionComponent>(), {}},
        {kj::typeOf<ExitPortalComponent>(), {}},
        {kj::typeOf<EntrancePortalComponent>(), {}},
        {kj::typeOf<WaterComponent>(), {}},
        {kj::typeOf<ScreenTransitionComponent>(), {}},
        {kj::typeOf<FocusBoneComponent>(), {}},
        {kj::typeOf<SleepComponent>(), {}},
        {kj::typeOf<GrowthComponent>(), {}},
        {kj::typeOf<CinematicCamera>(), {}},
        {kj::typeOf<CinematicCameraComponent>(), {}},
        {kj::typeOf<TimeAndWeatherChanger>(), {}},
        {kj::typeOf<TimeAndWeatherChangerComponent>(), {}},
        {kj::typeOf<TeleportComponent>(), {}},
        {kj::typeOf<LabelText>(), {}},
        {kj::typeOf<LabelComponent>(), {}, {"rayTestCacheIndex"}},
        {kj::typeOf<QuestAddFlagsOnVisitAreas>(), {}},
        {kj::typeOf<QuestComponent>(),
         [](void* object) {
             // The filler skips sets, so without these lines both would stay empty and fail the
             // check that they differ from a fresh object's. One set gets two names, so more than
             // a single element has to survive.
             auto* quest = static_cast<QuestComponent*>(object);
             quest->currentAreas.insert("Ferry Landing");
             quest->visitedAreas.insert("Ferry Landing");
             quest->visitedAreas.insert("Reed Marsh");
         }},
        {kj::typeOf<QuestDialogOption>(), {}},
        {kj::typeOf<ShoutEntry>(), {}},
        {kj::typeOf<TextSequenceEntry>(), {}},
        {kj::typeOf<TextSequence>(), {}},
        {kj::typeOf<TextSequenceTrigger>(), {}},
        {kj::typeOf<TextSequenceSet>(),
         [](void* object) {
             // Two pools, the second of two alternatives with every field set.
             auto* catalogue = static_cast<TextSequenceSet*>(object);
             // The first pool holds a single default sequence, so an alternative without any
             // changes has to come back as well.
             catalogue->textSequencePoolsById.insert("Intro", kj::Array<TextSequence>())->emplace();
             kj::Array<TextSequence>* ending = catalogue->textSequencePoolsById.insert("Ending", kj::Array<TextSequence>());
             ending->emplace().textSequence.emplace().text = "The river keeps its secrets.";
             // The second alternative is filled through its type object after being added, so this
             // pool mixes a sequence set by hand with one set in every field.
             fill(kj::typeOf<TextSequence>(), &ending->emplace(), 0, "Ending[1]");
         }},
        {kj::typeOf<Dream>(), {}},
        {kj::typeOf<HUDComponent>(), {}},
        {kj::typeOf<ExpirationComponent>(), {}},
        {kj::typeOf<NameComponent>(), {}},
        {kj::typeOf<CrosshairComponent>(),
         [](void* object) {
             // The resource has to be registered before the handle asks for it on the next line;
             // the handle then names this texture instead of the one the filler chose.
             kj::registerResource("Crosshair-Round", kj::SharedPtr<kj::SubTexture2D>(new kj::SubTexture2D()));
             kj::getResource(static_cast<CrosshairComponent*>(object)->texture, "Crosshair-Round");
         }},
        {kj::typeOf<DisplayMessageComponent>(), {}},
    };
    // The cases share the registered resources but no objects, so a new type can be added anywhere
    // in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name);
        // Both objects come from the same function, so any difference between them is the work of
        // the filler and the finish.
        void* fresh = c.type->ops.instantiate();
        void* filled = c.type->ops.instantiate();
        // The type's name is the root of the path, so a string field's text begins with the type
        // it belongs to.
        fill(c.type, filled, 0, c.type->name);
        if (c.finish)
            c.finish(filled);

        const Bytes freshBytes = store(c.type, fresh);
        const Bytes filledBytes = store(c.type, filled);
        std::map<uint32_t, Bytes> freshRecords = recordsOf(freshBytes);
        std::map<uint32_t, Bytes> filledRecords = recordsOf(filledBytes);
        // Values do not change which fields a type writes, so the counts must match before records
        // are compared by id. This check is fatal and ends the whole test, not just the current
        // case.
        ASSERT_EQ(freshRecords.size(), filledRecords.size());
        for (const kj::RTTITypeClass* level = c.type; level; level = level->parent)
            for (const kj::RTTIField& field : level->fields()) {
                // A field whose type stores nothing yields the same record in both objects, so
                // asking for a difference would fail without reason.
                if (!storesNothing(field.type)) {
                    // The id is part of both records, so a difference can only lie in the size or
                    // the value. If the writer left a field out, both lookups give an empty entry,
                    // the two are equal and the check fails, which is how a missing field comes to
                    // light.
                    EXPECT_NE(filledRecords[field.nameCrc], freshRecords[field.nameCrc]) << field.name << " is set";
                }
            }

        // Starts from the defaults, so a field that the reader skips keeps its default and shows
        // up when the object is stored again.
        void* back = c.type->ops.instantiate();
        kj::MemoryInStream in(filledBytes.data(), int32_t(filledBytes.size()));
        kj::BinaryInArchiver reader(in);
        reader.readObject(c.type, back);
        // The reader must use up the stored object exactly; leftover bytes would mean that a part
        // was not read.
        EXPECT_EQ(in.getPosition(), int64_t(filledBytes.size()));
        // Comparing all bytes at once also covers inherited fields and nested objects. It works
        // only when no field is meant to change on reading.
        if (c.defaultAfterRead.empty()) {
            EXPECT_EQ(store(c.type, back), filledBytes) << "every field read back";
        } else {
            // With fields that are reset on reading, the bytes as a whole cannot match, so the
            // type's own fields are compared one record at a time.
            std::map<uint32_t, Bytes> backRecords = recordsOf(store(c.type, back));
            for (const kj::RTTIField& field : c.type->fields()) {
                // The match goes by the registered field name, so the names in the case must be
                // spelled exactly like the members.
                bool reset = std::find(c.defaultAfterRead.begin(), c.defaultAfterRead.end(), field.name) !=
                             c.defaultAfterRead.end();
                // A reset field must equal the fresh object's record and any other the filled
                // one's. The earlier check has shown that these two differ, so a reset field
                // cannot pass by keeping its filled value.
                EXPECT_EQ(backRecords[field.nameCrc], reset ? freshRecords[field.nameCrc] : filledRecords[field.nameCrc])
                    << field.name << (reset ? " is back to its default" : " is read back");
            }
        }

        // Objects made through the type's functions are raw pointers without an owner, so they are
        // destroyed through the same type at the end of each case.
        c.type->ops.destroy(back);
        c.type->ops.destroy(filled);
        c.type->ops.destroy(fresh);
    }
}

} // namespace
