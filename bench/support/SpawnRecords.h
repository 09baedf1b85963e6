/*
 * Builds a repeatable set of spawn records and turns each into a plain mirror struct, so that both
 * forms carry the same values into an archive. makeSpawnRecords derives the values that vary from
 * the record's index, with no random source; the plain overloads then convert a record member by
 * member, the small ones serving the one for the whole record. Each mirror type has one serialize
 * template that passes its members to the archive in a fixed order, for saving and loading alike.
 * Saved bytes can be read back through ByteBuffer, which borrows them, so their string has to
 * outlive it.
 */
#pragma once
// Spawn descriptions for the archive benchmarks (69 fields, two formation slots, an originator
// position, faction bits), the same values as plain structs for cereal (std::string,
// std::vector, std::optional, std::array), and a read-only stream buffer cereal reads from
// without a copy.
#include "data/SpawnEntityInfo.h"

#include <array>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace bench {

// makeSpawnRecords picks from these by index modulo 5, so a change in the number of entries has to
// go with a change of that divisor.
inline const char* const kSpawnTemplates[] = {"Creatures/Wolf", "Creatures/WildBoar", "Npc/Guard_Spear", "Props/Barrel_Oak",
                                  "Items/Potion_Health"};

// The same count gives the same records on each call, and a count of zero or less gives an empty
// array. Record 7, for example, gets the template "Npc/Guard_Spear" (7 % 5 = 2), position (10.5,
// -14, 12.25), scale 1.375, chance 57, originator 3 and formation 8. Fields not set here keep what
// SpawnEntityInfo's own construction gives them.
inline kj::Array<SpawnEntityInfo> makeSpawnRecords(int count)
{
    kj::Array<SpawnEntityInfo> records;
    for (int i = 0; i < count; ++i) {
        // The record is filled in place through this reference, which is used only until the next
        // round's emplace.
        SpawnEntityInfo& info = records.emplace();
        info.entityId = i;
        info.templateName = kSpawnTemplates[i % 5];
        // Ten records in a row share a camp number while the entity number differs: record 23
        // becomes "World01_Camp002_Entity0023". The widths are minimums, so larger numbers
        // lengthen the text instead of being cut.
        info.uniqueIdentifier = kj::String::format("World01_Camp%03d_Entity%04d", i / 10, i);
        info.position = {float(i) * 1.5f, float(i % 37) * -2.0f, 12.25f};
        info.orientation = {0.0f, 0.0f, 0.38268343f, 0.92387953f};
        // Steps through 1, 1.125, 1.25 and 1.375, all of which a float holds exactly.
        info.scaleFactor = 1.0f + float(i % 4) * 0.125f;
        // Stays within 50 to 100: record 50 gets 100 and record 51 starts again at 50.
        info.chance = 50 + i % 51;
        info.isSavedAsDynamic = i % 3 == 0;
        // Pairs of records share an originator, and the id is never above the record's own:
        // records 6 and 7 both name 3, while record 0 names itself.
        info.physicalOriginatorId = i / 2;
        info.physicalOriginatorPosition.set(float(i), 4.0f, -1.0f);
        info.logicalOriginatorId = i / 2;
        // The modulus keeps the bit below 320, the ten 32-bit words that Spawn has room for.
        // Together with the two fixed bits below, a record has three bits set, or two when i % 320
        // is itself 7 or 131.
        info.logicalOriginatorFactions.set(i % 320);
        info.logicalOriginatorFactions.set(7);
        info.logicalOriginatorFactions.set(131);
        // The left slot is finished before the second emplace, so nothing is written through this
        // reference after the array has grown.
        SpawnEntityInfoFormationSlot& left = info.formationSlots.emplace();
        left.type = "Flank";
        left.positionOffset = {-2.0f, -1.0f};
        SpawnEntityInfoFormationSlot& right = info.formationSlots.emplace();
        right.type = "Flank";
        right.positionOffset = {2.0f, -1.0f};
        right.orientationOffset = {0.0f, 0.0f, 0.70710677f, 0.70710677f};
        info.formationId = 1 + i % 8;
        info.formationType = "Wedge";
        // Has to follow the assignment of position above, since it takes the value as it stands
        // here.
        info.positionOriginal = info.position;
        info.isOriginalStateReady = true;
    }
    return records;
}

struct Vec2 {
    float x = 0, y = 0;
    template <class A>
    void serialize(A& a)
    {
        a(x, y);
    }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    template <class A>
    void serialize(A& a)
    {
        a(x, y, z);
    }
};

// The default is the identity rotation, w being the last member.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    template <class A>
    void serialize(A& a)
    {
        a(x, y, z, w);
    }
};

// Has no constructor, so plain() can build it from a braced list in member order; reordering the
// members would break that list as well as the archive order.
struct Slot {
    std::string type;
    Vec2 positionOffset;
    Quat orientationOffset;
    template <class A>
    void serialize(A& a)
    {
        a(type, positionOffset, orientationOffset);
    }
};

// Without members there is nothing to archive, but the type still needs a serialize for cereal to
// accept the shared_ptr to it in Spawn.
struct Persistent {
    template <class A>
    void serialize(A&)
    {
    }
};

// Member names follow SpawnEntityInfo. A new field has to be added in three places: here, in the
// serialize list and in plain(); one left out of plain() would silently keep its default from
// here.
struct Spawn {
    int32_t entityId = -1;
    std::string uniqueIdentifier, templateName, formName, riderTag, entranceName;
    Vec3 position;
    Quat orientation;
    float scaleFactor = 1;
    std::string attachBoneName;
    Vec3 positionOffset;
    int32_t startImpulseTorqueCoordinateSpace = 0;
    Vec3 startImpulseDir{1, 0, 0}, startLinearVelocity, startAngularVelocity;
    Quat orientationOffset;
    float startImpulseMagnitude = 0, particleCountMultiplier = 1, attachmentWorldUpWeight = 0, terrainAngleWeight = 0;
    int32_t chance = 100;
    float randomSpawnMaxDistance = 8;
    bool attachToOriginator = false, makeDynamic = false, useRandomSpawnPositions = false, collideWithFamily = true,
         useParentIdForPhysics = false, performReviveAction = false, putToSleepOnInit = false,
         isPersistentDataRequested = false, isSpawnedImmediately = false, isLoadingAllowed = true,
         useOriginatorScale = false, useOriginatorLinearAngularVelocity = false, transferAttachments = false,
         removeIfNoParent = true, removeIfParentDead = false, isSavedAsDynamic = true, isSavedAsDynamicForced = false,
         isGraveAllowed = true, isRider = false, isStaticInstanceDisabled = false, isEntityRemovedButRetained = false,
         isEntityRemovedButInSpawnQueue = false, isEntityInSpawnQueue = false,
         isCharacterTransformationChainFullyExhaustible = false, isOrientationOriginalModifiable = true;
    int32_t decorationType = 0, snapMode = 0;
    int32_t physicalOriginatorId = -1;
    std::optional<Vec3> physicalOriginatorPosition;
    int32_t logicalOriginatorId = -1;
    std::optional<Vec3> logicalOriginatorPosition;
    // 320 bits in 32-bit words, filled word by word in plain().
    std::array<uint32_t, 10> logicalOriginatorFactions{};
    std::vector<Slot> formationSlots;
    int32_t formationLeaderId = -1;
    Vec2 formationPositionOffset, formationPositionOffsetOutsideLeader;
    Quat formationOrientationOffset;
    std::string formationType;
    int32_t formationId = 0;
    Vec3 positionOriginal;
    Quat orientationOriginal;
    float scaleOriginal = 1, scaleFactorOriginal = 1;
    bool isDynamicOnTouchOriginal = false, isResetToOriginalStateAllowed = true, isOriginalStateReady = false;
    std::shared_ptr<Persistent> persistentData;

    template <class A>
    void serialize(A& a)
    {
        // This order is the layout of a binary archive, which stores no names: moving an entry
        // makes bytes saved earlier load into the wrong fields. The 69 entries cover every member
        // once.
        a(entityId, uniqueIdentifier, templateName, formName, riderTag, entranceName, position, orientation,
          scaleFactor, attachBoneName, positionOffset, startImpulseTorqueCoordinateSpace, startImpulseDir,
          startLinearVelocity, startAngularVelocity, orientationOffset, startImpulseMagnitude, particleCountMultiplier,
          attachmentWorldUpWeight, terrainAngleWeight, chance, randomSpawnMaxDistance, attachToOriginator, makeDynamic,
          useRandomSpawnPositions, collideWithFamily, useParentIdForPhysics, performReviveAction, putToSleepOnInit,
          isPersistentDataRequested, isSpawnedImmediately, isLoadingAllowed, useOriginatorScale,
          useOriginatorLinearAngularVelocity, transferAttachments, removeIfNoParent, removeIfParentDead,
          isSavedAsDynamic, isSavedAsDynamicForced, isGraveAllowed, isRider, isStaticInstanceDisabled,
          isEntityRemovedButRetained, isEntityRemovedButInSpawnQueue, isEntityInSpawnQueue,
          isCharacterTransformationChainFullyExhaustible, isOrientationOriginalModifiable, decorationType, snapMode,
          physicalOriginatorId, physicalOriginatorPosition, logicalOriginatorId, logicalOriginatorPosition,
          logicalOriginatorFactions, formationSlots, formationLeaderId, formationPositionOffset,
          formationPositionOffsetOutsideLeader, formationOrientationOffset, formationType, formationId,
          positionOriginal, orientationOriginal, scaleOriginal, scaleFactorOriginal, isDynamicOnTouchOriginal,
          isResetToOriginalStateAllowed, isOriginalStateReady, persistentData);
    }
};

inline Vec2 plain(const kj::Vector2<float>& v)
{
    return {v.x, v.y};
}
inline Vec3 plain(const kj::Vector3<float>& v)
{
    return {v.x, v.y, v.z};
}
inline Quat plain(const kj::Quaternion& q)
{
    return {q.x, q.y, q.z, q.w};
}
// The value is read only when there is one; an empty Maybe becomes an empty optional, not a zero
// vector, so the archive keeps the difference.
inline std::optional<Vec3> plain(const kj::Maybe<kj::Vector3<float>>& v)
{
    return v.hasValue() ? std::optional<Vec3>(plain(v.value())) : std::nullopt;
}

// Relies on the overloads above being declared first. Every member is copied except
// persistentData, which stays null, so the archive records a null pointer for it. Strings pass
// through cStr() and are copied up to their first zero byte.
inline Spawn plain(const SpawnEntityInfo& s)
{
    Spawn p;
    p.entityId = s.entityId;
    p.uniqueIdentifier = s.uniqueIdentifier.cStr();
    p.templateName = s.templateName.cStr();
    p.formName = s.formName.cStr();
    p.riderTag = s.riderTag.cStr();
    p.entranceName = s.entranceName.cStr();
    p.position = plain(s.position);
    p.orientation = plain(s.orientation);
    p.scaleFactor = s.scaleFactor;
    p.attachBoneName = s.attachBoneName.cStr();
    p.positionOffset = plain(s.positionOffset);
    // The mirror holds this as a plain 32-bit integer, as it does decorationType and snapMode
    // below, so the conversion is spelled out.
    p.startImpulseTorqueCoordinateSpace = int32_t(s.startImpulseTorqueCoordinateSpace);
    p.startImpulseDir = plain(s.startImpulseDir);
    p.startLinearVelocity = plain(s.startLinearVelocity);
    p.startAngularVelocity = plain(s.startAngularVelocity);
    p.orientationOffset = plain(s.orientationOffset);
    p.startImpulseMagnitude = s.startImpulseMagnitude;
    p.particleCountMultiplier = s.particleCountMultiplier;
    p.attachmentWorldUpWeight = s.attachmentWorldUpWeight;
    p.terrainAngleWeight = s.terrainAngleWeight;
    p.chance = s.chance;
    p.randomSpawnMaxDistance = s.randomSpawnMaxDistance;
    p.attachToOriginator = s.attachToOriginator;
    p.makeDynamic = s.makeDynamic;
    p.useRandomSpawnPositions = s.useRandomSpawnPositions;
    p.collideWithFamily = s.collideWithFamily;
    p.useParentIdForPhysics = s.useParentIdForPhysics;
    p.performReviveAction = s.performReviveAction;
    p.putToSleepOnInit = s.putToSleepOnInit;
    p.isPersistentDataRequested = s.isPersistentDataRequested;
    p.isSpawnedImmediately = s.isSpawnedImmediately;
    p.isLoadingAllowed = s.isLoadingAllowed;
    p.useOriginatorScale = s.useOriginatorScale;
    p.useOriginatorLinearAngularVelocity = s.useOriginatorLinearAngularVelocity;
    p.transferAttachments = s.transferAttachments;
    p.removeIfNoParent = s.removeIfNoParent;
    p.removeIfParentDead = s.removeIfParentDead;
    p.isSavedAsDynamic = s.isSavedAsDynamic;
    p.isSavedAsDynamicForced = s.isSavedAsDynamicForced;
    p.isGraveAllowed = s.isGraveAllowed;
    p.isRider = s.isRider;
    p.isStaticInstanceDisabled = s.isStaticInstanceDisabled;
    p.isEntityRemovedButRetained = s.isEntityRemovedButRetained;
    p.isEntityRemovedButInSpawnQueue = s.isEntityRemovedButInSpawnQueue;
    p.isEntityInSpawnQueue = s.isEntityInSpawnQueue;
    p.isCharacterTransformationChainFullyExhaustible = s.isCharacterTransformationChainFullyExhaustible;
    p.isOrientationOriginalModifiable = s.isOrientationOriginalModifiable;
    p.decorationType = int32_t(s.decorationType);
    p.snapMode = int32_t(s.snapMode);
    p.physicalOriginatorId = s.physicalOriginatorId;
    p.physicalOriginatorPosition = plain(s.physicalOriginatorPosition);
    p.logicalOriginatorId = s.logicalOriginatorId;
    p.logicalOriginatorPosition = plain(s.logicalOriginatorPosition);
    // The bound has to match the length of the mirror's array, which operator[] does not check.
    for (int w = 0; w < 10; ++w)
        p.logicalOriginatorFactions[std::size_t(w)] = s.logicalOriginatorFactions.word(w);
    for (const SpawnEntityInfoFormationSlot& slot : s.formationSlots)
        p.formationSlots.push_back({slot.type.cStr(), plain(slot.positionOffset), plain(slot.orientationOffset)});
    p.formationLeaderId = s.formationLeaderId;
    p.formationPositionOffset = plain(s.formationPositionOffset);
    p.formationPositionOffsetOutsideLeader = plain(s.formationPositionOffsetOutsideLeader);
    p.formationOrientationOffset = plain(s.formationOrientationOffset);
    p.formationType = s.formationType.cStr();
    p.formationId = s.formationId;
    p.positionOriginal = plain(s.positionOriginal);
    p.orientationOriginal = plain(s.orientationOriginal);
    p.scaleOriginal = s.scaleOriginal;
    p.scaleFactorOriginal = s.scaleFactorOriginal;
    p.isDynamicOnTouchOriginal = s.isDynamicOnTouchOriginal;
    p.isResetToOriginalStateAllowed = s.isResetToOriginalStateAllowed;
    p.isOriginalStateReady = s.isOriginalStateReady;
    return p;
}

// A read-only stream buffer over bytes the caller keeps: cereal reads them without a copy.
class ByteBuffer : public std::streambuf {
public:
    // Keeps pointers into the string, not the string itself: it must neither be destroyed nor
    // changed in size while the buffer is read, which rules out passing a temporary.
    explicit ByteBuffer(const std::string& bytes)
    {
        // setg takes non-const pointers even for reading; nothing in this class writes through
        // them.
        char* begin = const_cast<char*>(bytes.data());
        // The get area spans the whole string by its size, so zero bytes inside are data. At its
        // end the inherited underflow reports end of file, at once for an empty string. Seeking is
        // not overridden and fails, so a second pass needs a new buffer.
        setg(begin, begin, begin + bytes.size());
    }
};

} // namespace bench
