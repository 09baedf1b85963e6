// The spawn, saved-state, dialogue and quest types, and the camera, player and head-tracking
// types, in the binary archive with every field set away from its default: each field's stored record differs from a fresh object's, and the
// object read back is stored with the same bytes. The filler walks the type objects, so a field
// that the reader or the writer leaves out cannot hide.
#include "data/AggroListItem.h"
#include "data/DialogueChoice.h"
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/QuestDesc.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/SpawnerInfo.h"
#include "data/WorldId.h"
#include "data/components/CameraComponents.h"
#include "data/components/DialogueComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/ReflectionContainers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Objects behind shared pointers this many hops down are made but left at their defaults, so
// that records holding their own type end.
constexpr int kFilledHops = 2;

void fill(const kj::RTTIType* type, void* value, int hops, const std::string& name);

void fillBasic(const kj::RTTIType* type, void* value)
{
    const std::string name = type->name;
    if (name == "bool") {
        *static_cast<bool*>(value) = !*static_cast<bool*>(value);
    } else if (name == "float") {
        *static_cast<float*>(value) += 1.5f;
    } else if (name == "double") {
        *static_cast<double*>(value) += 2.25;
    } else if (type->size == 4) {
        uint32_t v;
        std::memcpy(&v, value, 4);
        v += 7;
        std::memcpy(value, &v, 4);
    } else {
        FAIL() << "no filler for " << name;
    }
}

void fillClass(const kj::RTTITypeClass* type, void* value, int hops, const std::string& name)
{
    const std::string kind = type->name;
    if (kind == "String") {
        *static_cast<kj::String*>(value) = kj::String(("text of " + name).c_str());
    } else if (kind == "Array") {
        auto* array = type->findAttrib<kj::RTTIAttribValueContainer>();
        fill(array->getValueType(), array->appendDefault(value), hops, name + "[0]");
    } else if (kind == "Maybe") {
        auto* maybe = type->findAttrib<kj::RTTIAttribSingleValueContainer>();
        const kj::RTTIType* valueType = maybe->getValueType();
        void* temporary = valueType->ops.instantiate();
        fill(valueType, temporary, hops, name);
        maybe->setValue(value, temporary);
        valueType->ops.destroy(temporary);
    } else if (kind == "SharedPtr") {
        auto* pointer = type->findAttrib<kj::RTTIAttribSmartPtr>();
        const kj::RTTIType* pointee = pointer->getValueType();
        void* object = pointee->ops.instantiate();
        if (hops < kFilledHops)
            fill(pointee, object, hops + 1, name + "->");
        pointer->reset(value, object, pointee->ops.destroy);
    } else if (kind == "Set") {
        // Sets have no attribute to fill them through; the cases that hold one fill it.
    } else {
        for (const kj::RTTITypeClass* level = type; level; level = level->parent)
            for (const kj::RTTIField& field : level->fields())
                fill(field.type, static_cast<char*>(value) + field.offset, hops, name + "." + field.name);
    }
}

void fill(const kj::RTTIType* type, void* value, int hops, const std::string& name)
{
    switch (type->kind) {
    case kj::RTTIKind::Basic:
        fillBasic(type, value);
        break;
    case kj::RTTIKind::Enum: {
        // The next value, so that Last becomes the first one.
        const auto* enumType = static_cast<const kj::RTTITypeEnum*>(type);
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
        const auto* array = static_cast<const kj::RTTITypeArray*>(type);
        for (int32_t i = 0; i < array->count; ++i)
            fill(array->elementType, static_cast<char*>(value) + i * array->elementType->size, hops, name);
        break;
    }
    default:
        FAIL() << "no filler for " << name;
    }
}

Bytes store(const kj::RTTITypeClass* type, const void* object)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeObject(type, object);
    out.flush();
    return Bytes(out.getArray().begin(), out.getArray().end());
}

// The field records of a stored object by field id: id, size and value bytes.
std::map<uint32_t, Bytes> recordsOf(const Bytes& object)
{
    auto u32At = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, object.data() + at, 4);
        return v;
    };
    std::map<uint32_t, Bytes> records;
    std::size_t at = 8;
    for (uint32_t i = 0; i < u32At(4); ++i) {
        const std::size_t size = 8 + u32At(at + 4);
        records[u32At(at)] = Bytes(object.begin() + std::ptrdiff_t(at), object.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    EXPECT_EQ(at, object.size());
    return records;
}

struct Case {
    const kj::RTTITypeClass* type;
    // Fills what the type objects cannot reach.
    std::function<void(void*)> finish;
};

TEST(EveryField, SetAwayFromItsDefaultRoundTripsThroughTheArchive)
{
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
             tracking->trackers.insert("Idle", kj::Array<TargetTracker>())->emplace().boneName = "Head";
             kj::Array<TargetTracker>* aiming = tracking->trackers.insert("Aiming", kj::Array<TargetTracker>());
             aiming->emplace().boneName = "Spine";
             fill(kj::typeOf<TargetTracker>(), &aiming->emplace(), 0, "Aiming[1]");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name);
        void* fresh = c.type->ops.instantiate();
        void* filled = c.type->ops.instantiate();
        fill(c.type, filled, 0, c.type->name);
        if (c.finish)
            c.finish(filled);

        const Bytes freshBytes = store(c.type, fresh);
        const Bytes filledBytes = store(c.type, filled);
        std::map<uint32_t, Bytes> freshRecords = recordsOf(freshBytes);
        std::map<uint32_t, Bytes> filledRecords = recordsOf(filledBytes);
        ASSERT_EQ(freshRecords.size(), filledRecords.size());
        for (const kj::RTTITypeClass* level = c.type; level; level = level->parent)
            for (const kj::RTTIField& field : level->fields())
                EXPECT_NE(filledRecords[field.nameCrc], freshRecords[field.nameCrc]) << field.name << " is set";

        void* back = c.type->ops.instantiate();
        kj::MemoryInStream in(filledBytes.data(), int32_t(filledBytes.size()));
        kj::BinaryInArchiver reader(in);
        reader.readObject(c.type, back);
        EXPECT_EQ(in.getPosition(), int64_t(filledBytes.size()));
        EXPECT_EQ(store(c.type, back), filledBytes) << "every field read back";

        c.type->ops.destroy(back);
        c.type->ops.destroy(filled);
        c.type->ops.destroy(fresh);
    }
}

} // namespace
