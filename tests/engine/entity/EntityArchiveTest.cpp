/*
 * Checks the binary archive form of an entity from both sides: real writer output is compared with
 * bytes built by hand, and hand-built bytes are fed to the reader. Builder and the functions on
 * top of it nest from a single word up to a whole entity archive, so a test can place one wrong
 * value at a chosen depth. What comes back is judged by slot order, by lookup through type ids and
 * by the text of the error. The last test cuts and damages a real archive instead of building one.
 */
#include "support/EntitySupport.h"

#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kjtest::makeComponent;

// Flushes before taking the array, and returns a copy because the array belongs to the local
// stream.
Bytes write(const kj::Entity& entity)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(entity);
    out.flush();
    return Bytes(out.getArray().begin(), out.getArray().end());
}

// A read that stops early would still fill the entity, so the end position is checked as well.
// Errors thrown by the reader pass through to the caller.
void read(const Bytes& bytes, kj::Entity& entity)
{
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    reader.readValue(entity);
    EXPECT_EQ(in.getPosition(), int64_t(bytes.size())) << "the whole archive is read";
}

// Builds entity archives by hand.
struct Builder {
    Bytes bytes;
    // Appends the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02
    // 01. Returning the builder lets calls be chained, even on a temporary, as long as bytes is
    // copied within the same expression.
    Builder& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Builder& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // The size counts the bytes of the value alone, without the name hash and the size word. An
    // i32 value has size 8: four bytes of type id and four of number.
    Builder& field(const char* name, const Bytes& value) { return u32(kj::crc32(name)).u32(uint32_t(value.size())).raw(value); }
    // A slot holding a component of a class whose archive form has no fields.
    Builder& slot(const char* className) { return u32(kj::crc32("AutoPtr")).u32(kj::crc32(className)).u32(kj::crc32("ComponentBase")).u32(0); }
    // A zero class id ends the slot after 8 bytes, where a filled one takes 16.
    Builder& emptySlot() { return u32(kj::crc32("AutoPtr")).u32(0); }
};

// The array's type id is its element's id less one. The byte comparison in the first test holds
// this rule against the real writer.
const uint32_t kSlotArrayId = kj::crc32("AutoPtr") - 1;

// Each character carries its own type id, so it takes 5 bytes after a 12-byte header, and no
// terminator is written: "Gate" gives 12 + 4 * 5 = 32 bytes.
Bytes stringValue(const char* text)
{
    Builder b;
    b.u32(kj::crc32("String")).u32(kj::crc32("i32")).u32(uint32_t(std::strlen(text)));
    for (const char* c = text; *c; ++c)
        b.u32(kj::crc32("u8")).bytes.push_back(uint8_t(*c));
    return b.bytes;
}

// An entity archive with the given m_components value.
Bytes entityArchive(int32_t id, const Bytes& components, const char* name = "Hand-made")
{
    // The 3 is the number of fields that follow. Their order matters to the test that compares
    // these bytes with the writer's output.
    return Builder()
        .u32(kj::crc32("Entity"))
        .u32(3)
        .field("m_id", Builder().u32(kj::crc32("i32")).u32(uint32_t(id)).bytes)
        .field("m_components", components)
        .field("m_name", stringValue(name))
        .bytes;
}

// An m_components value: the array header, the given slots, then empty slots up to count.
Bytes slotArray(uint32_t count, std::initializer_list<const char*> classes, uint32_t arrayId = kSlotArrayId)
{
    Builder b;
    b.u32(arrayId).u32(count);
    uint32_t n = 0;
    // A null name stands for an empty slot, which is how a gap is put in front of a component. The
    // count in the header is written as given and is not checked against the list.
    for (const char* name : classes) {
        if (name)
            b.slot(name);
        else
            b.emptySlot();
        ++n;
    }
    for (; n < count; ++n)
        b.emptySlot();
    return b.bytes;
}

// Ids come out in slot order, so comparing the result with an ascending list checks the sorting
// too. Empty slots are skipped, so a gap would not show here.
std::vector<uint32_t> slotTypeIds(const kj::Entity& entity)
{
    std::vector<uint32_t> ids;
    for (int slot = 0; slot < kj::Entity::kMaxComponents; ++slot)
        if (kj::ComponentBase* component = entity.componentAt(slot))
            ids.push_back(component->getTypeId());
    return ids;
}

// Pins the format itself, which a round trip cannot do: a change made alike in writer and reader
// would still round-trip. All 48 slots are written though one is used.
TEST(EntityArchive, TheBinaryFormOfAnEntity)
{
    kj::Entity entity(9, "Gate");
    entity.addComponent(makeComponent(EntrancePortalComponent::s_typeId));
    EXPECT_EQ(write(entity), entityArchive(9, slotArray(48, {"EntrancePortalComponent"}), "Gate"));
}

TEST(EntityArchive, RoundTrip)
{
    kj::Entity entity(42, "Campfire");
    auto particle = kj::AutoPtr<ParticleComponent>(new ParticleComponent);
    particle->isEnabled = true;
    particle->localTime = 1.25f;
    particle->requiredFlags = 0xABCDu;
    // Set to true so that the false expected after reading shows that the value did not travel
    // through the archive.
    particle->m_initialized = true;
    auto line = kj::AutoPtr<ParticleLineForceComponent>(new ParticleLineForceComponent);
    line->halfSegment = 3.5f;
    line->affectedParticleLayers = 6;
    entity.addComponent(std::move(particle));
    entity.addComponent(makeComponent(TransformComponent::s_typeId));
    entity.addComponent(std::move(line));
    entity.addComponent(makeComponent(ProjectileComponent::s_typeId));

    kj::Entity back;
    read(write(entity), back);
    EXPECT_EQ(back.m_id, 42);
    EXPECT_STREQ(back.m_name.cStr(), "Campfire");
    EXPECT_EQ(back.componentMask(), entity.componentMask());
    // The ids are expected in ascending order, not in the order of the addComponent calls above.
    EXPECT_EQ(slotTypeIds(back), (std::vector<uint32_t>{0, 79, 97, 98}));
    auto* readParticle = back.getComponent<ParticleComponent>();
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(readParticle, nullptr);
    EXPECT_TRUE(readParticle->isEnabled);
    EXPECT_EQ(readParticle->localTime, 1.25f);
    EXPECT_EQ(readParticle->requiredFlags, 0xABCDu);
    EXPECT_FALSE(readParticle->m_initialized) << "the flag is not saved";
    auto* readLine = back.getComponent<ParticleLineForceComponent>();
    ASSERT_NE(readLine, nullptr);
    EXPECT_EQ(readLine->halfSegment, 3.5f);
    EXPECT_EQ(readLine->affectedParticleLayers, 6u);
}

// The classes are listed out of id order on purpose: slots written as 12, 3, 7 must read back as
// 3, 7, 12.
TEST(EntityArchive, ReadSlotsAreSortedAndCountsBelow48FillTheFirstSlots)
{
    struct Case {
        const char* what;
        Bytes components;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"ids 12, 3, 7", slotArray(48, {"FollowComponent", "ThirdPersonCameraComponent", "FactionComponent"}), {3, 7, 12}},
        {"count 3", slotArray(3, {"HealthComponent", "TransformComponent", "WaterComponent"}), {0, 37, 66}},
        {"count 0", slotArray(0, {}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity entity;
        read(entityArchive(5, c.components), entity);
        EXPECT_EQ(slotTypeIds(entity), c.ids);
        EXPECT_EQ(entity.componentCount(), int(c.ids.size()));
        for (int i = 0; i < int(c.ids.size()); ++i) {
            EXPECT_TRUE(entity.hasComponent(c.ids[std::size_t(i)]));
            // Lookup by type id and by slot must lead to the same object. In the first case id 7
            // is expected in slot 1.
            EXPECT_EQ(entity.getComponent(c.ids[std::size_t(i)]), entity.componentAt(i));
        }
    }
}

TEST(EntityArchive, CorruptComponentListsAreRefused)
{
    struct Case {
        const char* what;
        Bytes components;
        std::string message;
    };
    char unknownId[64];
    // The padding turns 0x1234567 into 0x01234567. The text has 62 characters and needs 63 of the
    // 64 bytes; a longer one would be cut without notice.
    std::snprintf(unknownId, sizeof(unknownId), "got invalid type id 0x%08x when deserializing pointer type", 0x1234567u);
    // Messages are matched as substrings, so a case may give only the telling part. The last three
    // name entity 5 and 'Hand-made', although m_name follows m_components in the archive, so those
    // errors need the name to be read first. Slots in them count from 0.
    const Case cases[] = {
        {"wrong array type", slotArray(48, {}, 0x1234567u),
         std::string("unmatched array type: expecting ") + kj::typeOf<kj::AutoPtr<kj::ComponentBase>[48]>()->name +
             ", got <invalid>"},
        {"49 slots", slotArray(49, {}), "too many array elements found: got 49, array size 48"},
        {"slot of another type", Builder().u32(kSlotArrayId).u32(1).u32(kj::crc32("String")).u32(0).bytes,
         "unmatched array type: expecting AutoPtr, got String"},
        {"unregistered class", Builder().u32(kSlotArrayId).u32(1).u32(kj::crc32("AutoPtr")).u32(0x1234567u).bytes, unknownId},
        {"a class that is no component", slotArray(1, {"Entity"}),
         "got invalid type id 0x" + [] {
             char hex[16];
             std::snprintf(hex, sizeof(hex), "%08x", kj::crc32("Entity"));
             return std::string(hex);
         }() + " when deserializing pointer type"},
        {"the abstract base", slotArray(1, {"ComponentBase"}), "when deserializing pointer type"},
        {"the unregistered level between class and base", slotArray(1, {"Component"}),
         "got invalid type id 0x" + [] {
             char hex[16];
             std::snprintf(hex, sizeof(hex), "%08x", kj::crc32("Component"));
             return std::string(hex);
         }() + " when deserializing pointer type"},
        {"the same class twice", slotArray(48, {"WaterComponent", "FogComponent", "WaterComponent"}),
         "entity 5 'Hand-made': component WaterComponent in slot 2 a second time"},
        {"a gap before a component", slotArray(48, {nullptr, "FogComponent"}),
         "entity 5 'Hand-made': component FogComponent in slot 1 after an empty slot"},
        {"a gap further up", slotArray(48, {"FogComponent", "SleepComponent", nullptr, nullptr, "MineComponent"}),
         "entity 5 'Hand-made': component MineComponent in slot 4 after an empty slot"},
    };
    // Keeps error output of the refused reads off the console. Only one capture can be open at a
    // time, so it has to be ended before another test starts one.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity entity;
        Bytes archive = entityArchive(5, c.components);
        try {
            kj::MemoryInStream in(archive.data(), int32_t(archive.size()));
            kj::BinaryInArchiver reader(in);
            reader.readValue(entity);
            ADD_FAILURE() << "read without error";
        } catch (const kj::SerializationError& error) {
            // Another exception type is not caught here and fails the test.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        // Checked after the handler, on the same entity, because a refused read must not leave
        // part of its components behind.
        EXPECT_EQ(entity.componentCount(), 0) << "no mask bit names a component";
        for (uint32_t t = 0; t < kj::kComponentTypeCount; ++t)
            EXPECT_EQ(entity.getComponent(t), nullptr);
    }
    testing::internal::GetCapturedStderr();
}

// A damaged archive reads or throws the engine's errors, never anything else.
TEST(EntityArchive, TruncatedAndDamagedArchivesFailCleanly)
{
    kj::Entity entity(77, "Lantern");
    auto particle = kj::AutoPtr<ParticleComponent>(new ParticleComponent);
    particle->localTime = 4.0f;
    entity.addComponent(std::move(particle));
    entity.addComponent(makeComponent(PointLightComponent::s_typeId));
    entity.addComponent(makeComponent(SoundComponent::s_typeId));
    const Bytes archive = write(entity);

    auto attempt = [](const Bytes& bytes) {
        // Declared outside the try block, so a half-read entity outlives the handler and its
        // destructor runs on whatever the failed read left.
        kj::Entity out;
        try {
            kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
            kj::BinaryInArchiver reader(in);
            reader.readValue(out);
            return true;
        } catch (const kj::SerializationError&) {
        } catch (const kj::IOException&) {
        }
        return false;
    };

    testing::internal::CaptureStderr();
    // Tries each proper prefix, from no bytes to one byte short of the whole.
    for (std::size_t length = 0; length < archive.size(); ++length)
        EXPECT_FALSE(attempt(Bytes(archive.begin(), archive.begin() + std::ptrdiff_t(length)))) << length << " bytes";
    // The fixed seed, used without a library distribution, repeats the same damage on each run and
    // platform.
    std::mt19937 random(99);
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes damaged = archive;
        int flips = 1 + int(random() % 4);
        // The XOR value lies in 1 to 255, never 0, so each flip changes its byte; two flips on one
        // byte may still cancel out.
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
        // The result is ignored, since damage inside a plain value can leave a readable archive.
        // An exception outside the two caught types would fail the test.
        attempt(damaged);
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
