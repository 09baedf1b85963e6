// The schema of the game types, as the data model spells it: for each type its name, id, kind and
// parent, and its fields in order with their names, ids, types and the values of a fresh object.
// Transcribed by hand; types join as they are built.
#include "data/components/ComponentTypes.h"
#include "engine/reflection/Reflection.h"

#include "support/SchemaSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Kind { Component, Record };

struct FieldRow {
    const char* name;
    uint32_t id;
    const char* type; // the field type's type-object name
    const char* fresh;
};

struct TypeRow {
    const char* name;
    uint32_t id;
    Kind kind;
    const char* parent; // the reflected parent's name, or null
    std::vector<FieldRow> fields;
};

const TypeRow kSchema[] = {
    {"WeaponTrail", 0x100fbdb8, Kind::Record, nullptr, {}},
    {"MapMarkerComponent", 0x5f6e61f0, Kind::Component, "Component",
     {
         {"textureName", 0x07ee0451, "String", "\"\""},
         {"useScaleRange", 0x713ffa4c, "bool", "false"},
         {"scaleRange", 0x07107181, "Vector2", "(1, 1)"},
         {"scale", 0xec462584, "float", "1"},
         {"layer", 0xe4db211a, "i32", "0"},
         {"skip", 0xf876557d, "i32", "0"},
     }},
    {"InventoryIconComponent", 0x92cfdf29, Kind::Component, "Component", {}},
    {"MapSplatComponent", 0x985a19ea, Kind::Component, "Component", {}},
    {"FogComponent", 0x799a9ed2, Kind::Component, "Component", {}},
    {"PointLightComponent", 0x9415336d, Kind::Component, "Component", {}},
    {"DirectionalLightComponent", 0xd9fdbcc1, Kind::Component, "Component", {}},
    {"CascadeShadowComponent", 0x66df00eb, Kind::Component, "Component", {}},
    {"HideComponent", 0xa7c44f09, Kind::Component, "Component", {}},
    {"StompComponent", 0xea551b17, Kind::Component, "Component", {}},
    {"SightComponent", 0x67cea775, Kind::Component, "Component", {}},
    {"WaveAnimationComponent", 0x8e294ee6, Kind::Component, "Component", {}},
    {"TargetTracker", 0x209958f5, Kind::Record, nullptr, {}},
    {"HeadTrackingComponent", 0xee6a7bf0, Kind::Component, "Component", {}},
    {"InstanceComponent", 0xc9c653a9, Kind::Component, "Component", {}},
    {"StaticInstanceComponent", 0x720d0151, Kind::Component, "Component", {}},
    {"PostProcessConfigComponent", 0x2013d8f1, Kind::Component, "Component", {}},
    {"WeatherComponent", 0x135aba12, Kind::Component, "Component", {}},
    {"CameraComponent", 0x51c46ea2, Kind::Component, "Component", {}},
    {"FirstPersonCameraComponent", 0xd1a2441d, Kind::Component, "Component", {}},
    {"ThirdPersonCameraComponent", 0x0ccd8e3a, Kind::Component, "Component", {}},
    {"CameraParams", 0x658bda66, Kind::Record, nullptr, {}},
    {"InteractionCameraComponent", 0xda43a932, Kind::Component, "Component", {}},
    {"PlayerControlComponent", 0x016e1bcd, Kind::Component, "Component", {}},
    {"PickUpThrowComponent", 0x48c3973c, Kind::Component, "Component", {}},
    {"SpawnEntityInfoFormationSlot", 0xb0a8b70d, Kind::Record, nullptr,
     {
         {"type", 0x8cde5729, "String", "\"\""},
         {"positionOffset", 0x585ec7a7, "Vector2", "(0, 0)"},
         {"orientationOffset", 0x683b6cbe, "Quaternion", "(0, 0, 0, 1)"},
     }},
    {"SpawnEntityInfo", 0xd7c564e5, Kind::Record, nullptr,
     {
         {"entityId", 0xf62829fc, "i32", "-1"},
         {"uniqueIdentifier", 0xe5b389f6, "String", "\"\""},
         {"templateName", 0x1d1141e0, "String", "\"\""},
         {"formName", 0xf6455b4b, "String", "\"\""},
         {"riderTag", 0x527db5a5, "String", "\"\""},
         {"entranceName", 0x2f5eb288, "String", "\"\""},
         {"position", 0x462ce4f5, "Vector3", "(0, 0, 0)"},
         {"orientation", 0x3680c556, "Quaternion", "(0, 0, 0, 1)"},
         {"scaleFactor", 0x781331a9, "float", "1"},
         {"attachBoneName", 0x7b660f99, "String", "\"\""},
         {"positionOffset", 0x585ec7a7, "Vector3", "(0, 0, 0)"},
         {"startImpulseTorqueCoordinateSpace", 0x6c4b5ed6, "CoordinateSpace", "Local"},
         {"startImpulseDir", 0x0b4621c5, "Vector3", "(1, 0, 0)"},
         {"startLinearVelocity", 0x23c3c4cb, "Vector3", "(0, 0, 0)"},
         {"startAngularVelocity", 0x2e43459a, "Vector3", "(0, 0, 0)"},
         {"orientationOffset", 0x683b6cbe, "Quaternion", "(0, 0, 0, 1)"},
         {"startImpulseMagnitude", 0xd83e0385, "float", "0"},
         {"particleCountMultiplier", 0x50846d76, "float", "1"},
         {"attachmentWorldUpWeight", 0x6d8978bd, "float", "0"},
         {"terrainAngleWeight", 0x82d8f2da, "float", "0"},
         {"chance", 0x243b3b24, "i32", "100"},
         {"randomSpawnMaxDistance", 0x4de4ac68, "float", "8"},
         {"attachToOriginator", 0x65154730, "bool", "false"},
         {"makeDynamic", 0x91a5586d, "bool", "false"},
         {"useRandomSpawnPositions", 0x7fb1e718, "bool", "false"},
         {"collideWithFamily", 0x54aaeada, "bool", "true"},
         {"useParentIdForPhysics", 0x9cb2ee26, "bool", "false"},
         {"performReviveAction", 0x9780df14, "bool", "false"},
         {"putToSleepOnInit", 0xb12e0eac, "bool", "false"},
         {"isPersistentDataRequested", 0xe90d30d2, "bool", "false"},
         {"isSpawnedImmediately", 0x6ee8688d, "bool", "false"},
         {"isLoadingAllowed", 0xccce801e, "bool", "true"},
         {"useOriginatorScale", 0x29659e15, "bool", "false"},
         {"useOriginatorLinearAngularVelocity", 0x086dc6c5, "bool", "false"},
         {"transferAttachments", 0x78debb90, "bool", "false"},
         {"removeIfNoParent", 0xba4b347d, "bool", "true"},
         {"removeIfParentDead", 0x89837523, "bool", "false"},
         {"isSavedAsDynamic", 0x571b4241, "bool", "true"},
         {"isSavedAsDynamicForced", 0xa28fb5c8, "bool", "false"},
         {"isGraveAllowed", 0x920a5fe4, "bool", "true"},
         {"isRider", 0xe356610b, "bool", "false"},
         {"isStaticInstanceDisabled", 0xe90c2c8c, "bool", "false"},
         {"isEntityRemovedButRetained", 0xd8d5684c, "bool", "false"},
         {"isEntityRemovedButInSpawnQueue", 0xd55c0d0c, "bool", "false"},
         {"isEntityInSpawnQueue", 0xec7cb1d5, "bool", "false"},
         {"isCharacterTransformationChainFullyExhaustible", 0x51db6bf8, "bool", "false"},
         {"isOrientationOriginalModifiable", 0x7e378eb9, "bool", "true"},
         {"decorationType", 0x966ec908, "DecorationType", "None"},
         {"snapMode", 0xb0b2751b, "SpawnerSnapMode", "None"},
         {"physicalOriginatorId", 0xe357e3bd, "i32", "-1"},
         {"physicalOriginatorPosition", 0x16cfad1f, "Maybe", "none"},
         {"logicalOriginatorId", 0x54a6b9aa, "i32", "-1"},
         {"logicalOriginatorPosition", 0x8474d101, "Maybe", "none"},
         {"logicalOriginatorFactions", 0x29da6d30, "BitSet", "{}"},
         {"formationSlots", 0x034f8f8f, "Array", "[]"},
         {"formationLeaderId", 0x6cda28ff, "i32", "-1"},
         {"formationPositionOffset", 0x63c89cb0, "Vector2", "(0, 0)"},
         {"formationPositionOffsetOutsideLeader", 0xabfb2a4f, "Vector2", "(0, 0)"},
         {"formationOrientationOffset", 0x31716b9e, "Quaternion", "(0, 0, 0, 1)"},
         {"formationType", 0xd6d78499, "String", "\"\""},
         {"formationId", 0x0589a19b, "i32", "0"},
         {"positionOriginal", 0x31bde25d, "Vector3", "(0, 0, 0)"},
         {"orientationOriginal", 0xebb90140, "Quaternion", "(0, 0, 0, 1)"},
         {"scaleOriginal", 0xa8d54c67, "float", "1"},
         {"scaleFactorOriginal", 0x21f29ba9, "float", "1"},
         {"isDynamicOnTouchOriginal", 0x6b815255, "bool", "false"},
         {"isResetToOriginalStateAllowed", 0xab34a110, "bool", "true"},
         {"isOriginalStateReady", 0x71685828, "bool", "false"},
         {"persistentData", 0x80d80fb0, "SharedPtr", "null"},
     }},
    {"SpawnMultiEntityInfo", 0x6cdde2bf, Kind::Record, "SpawnEntityInfo",
     {
         {"spawnCount", 0x8b1d29e9, "i32", "1"},
     }},
    {"PersistentEntityData", 0x7a115b5a, Kind::Record, nullptr, {}},
    {"HealthChangeComponent", 0x9b08b647, Kind::Component, "Component", {}},
    {"AIControlStatus", 0xba5b835f, Kind::Record, nullptr, {}},
    {"AIControlComponent", 0xcfbf4e19, Kind::Component, "Component", {}},
    {"AnimationComponent", 0xa56f5d51, Kind::Component, "Component", {}},
    {"DebugMotionComponent", 0x957520d8, Kind::Component, "Component", {}},
    {"CharacterMotionComponent", 0xde9fcb75, Kind::Component, "Component", {}},
    {"CameraFollowComponent", 0x8d493ded, Kind::Component, "Component", {}},
    {"HealthComponent", 0x852f25a4, Kind::Component, "Component", {}},
    {"StaminaComponent", 0x7d7defc0, Kind::Component, "Component", {}},
    {"PlayerComponent", 0x6bdd19ea, Kind::Component, "Component", {}},
    {"PlayerConfigComponent", 0x57aa596a, Kind::Component, "Component", {}},
    {"LabelComponent", 0x6aa50789, Kind::Component, "Component", {}},
    {"QuestComponent", 0xc9f1a1e9, Kind::Component, "Component", {}},
    {"HUDComponent", 0xfe04e687, Kind::Component, "Component", {}},
    {"FactionComponent", 0x749fc15e, Kind::Component, "Component", {}},
    {"ExpirationComponent", 0xa687fb1d, Kind::Component, "Component", {}},
    {"NameComponent", 0x7a60d8af, Kind::Component, "Component", {}},
    {"WeaponTrailComponent", 0x80def075, Kind::Component, "Component", {}},
    {"InventoryComponent", 0x0cc36435, Kind::Component, "Component", {}},
    {"AttachmentSpawnerComponent", 0x60002785, Kind::Component, "Component", {}},
    {"AttachmentComponent", 0xc758a3c0, Kind::Component, "Component", {}},
    {"CrosshairComponent", 0xa238131b, Kind::Component, "Component", {}},
    {"FollowComponent", 0xa6351ede, Kind::Component, "Component", {}},
    {"EatComponent", 0x90eb5dcf, Kind::Component, "Component", {}},
    {"ItemComponent", 0x3abce5aa, Kind::Component, "Component",
     {
         {"addFactions", 0x5488694d, "SharedPtr", "null"},
         {"bulletCount", 0x854ba763, "i32", "0"},
         {"maxBulletCount", 0x73efeb3c, "i32", "0"},
     }},
    {"StatComponent", 0xdf86fcf6, Kind::Component, "Component", {}},
    {"ActionComponent", 0xbadd286c, Kind::Component, "Component", {}},
    {"SoundComponent", 0xe8134060, Kind::Component, "Component", {}},
    {"SensorSoundComponent", 0xc9553dfb, Kind::Component, "Component", {}},
    {"SensorParticleComponent", 0x2b0c60b0, Kind::Component, "Component", {}},
    {"CollisionDamageComponent", 0x282b5292, Kind::Component, "Component", {}},
    {"MoneyComponent", 0xc9c1ed62, Kind::Component, "Component",
     {
         {"value", 0x1d775834, "i32", "1"},
         {"isAutoCollectable", 0x25e53ce9, "bool", "false"},
     }},
    {"LootDropComponent", 0xfe4998ef, Kind::Component, "Component", {}},
    {"DisplayMessageComponent", 0x962ee0d4, Kind::Component, "Component", {}},
    {"LevelUpComponent", 0xead1e69c, Kind::Component, "Component",
     {
         {"levelUpSpawns", 0xd2f22408, "SharedPtr", "null"},
         {"levelUpAction", 0xb0ce1e85, "String", "\"\""},
         {"level", 0x9aeacc13, "i32", "1"},
         {"experience", 0x0590c103, "i32", "0"},
         {"experienceRequiredToLevelUp", 0x2d914b9f, "i32", "1"},
         {"experienceRequiredMultiplierOnLevelUp", 0x281527b8, "float", "1"},
         {"levelUpMaxHealthIncrease", 0x63912878, "float", "0"},
         {"maxHealthIncreaseMultiplierOnLevelUp", 0x995c5b78, "float", "1"},
         {"levelUpMaxStaminaIncrease", 0x1ecaa635, "float", "0"},
         {"maxStaminaIncreaseMultiplierOnLevelUp", 0xbd555c5c, "float", "1"},
     }},
    {"ExperienceComponent", 0xdd0fc903, Kind::Component, "Component", {}},
    {"TalkWithActionDesc", 0x7f4d8647, Kind::Record, nullptr,
     {
         {"action", 0x47cc8c92, "String", "\"\""},
         {"dialogueChoiceId", 0xeb8140c2, "String", "\"\""},
     }},
    {"InteractionComponent", 0xc5e62166, Kind::Component, "Component", {}},
    {"ExitPortalComponent", 0xb0048801, Kind::Component, "Component", {}},
    {"EntrancePortalComponent", 0xa542422e, Kind::Component, "Component", {}},
    {"WaterComponent", 0x996df94f, Kind::Component, "Component", {}},
    {"ScreenTransitionComponent", 0xc86fd829, Kind::Component, "Component", {}},
    {"FocusBoneComponent", 0x4aac3e76, Kind::Component, "Component", {}},
    {"FormationComponent", 0x7f1b8955, Kind::Component, "Component", {}},
    {"MageComponent", 0x2505ece5, Kind::Component, "Component", {}},
    {"HealerComponent", 0xdadb2f8e, Kind::Component, "Component", {}},
    {"CharacterTransformationComponent", 0x7d7a1ac1, Kind::Component, "Component", {}},
    {"CharacterUndoTransformationComponent", 0xfea203b3, Kind::Component, "Component", {}},
    {"SpawnerComponent", 0xe2791e7f, Kind::Component, "Component", {}},
    {"CategoryComponent", 0x7c16d015, Kind::Component, "Component", {}},
    {"LureComponent", 0x282c8b6a, Kind::Component, "Component", {}},
    {"DialogueComponent", 0xbe823ce3, Kind::Component, "Component", {}},
    {"BossComponent", 0xdfdbac28, Kind::Component, "Component", {}},
    {"PhaseComponent", 0x6cbf5792, Kind::Component, "Component", {}},
    {"CycleComponent", 0xcec89fe8, Kind::Component, "Component", {}},
    {"SpawnBoundingBoxComponent", 0xc85c8d82, Kind::Component, "Component", {}},
    {"SleepComponent", 0x54a56784, Kind::Component, "Component", {}},
    {"ProjectileComponent", 0x3ede5f76, Kind::Component, "Component", {}},
    {"MineComponent", 0x5844a49e, Kind::Component, "Component", {}},
    {"MineSeekerComponent", 0xed850c0d, Kind::Component, "Component", {}},
    {"GrowthComponent", 0x55b435d7, Kind::Component, "Component", {}},
    {"DigSpotComponent", 0x4a2a2c40, Kind::Component, "Component", {}},
    {"CinematicCameraComponent", 0x45b92f16, Kind::Component, "Component", {}},
    {"DartingComponent", 0x3519cd2d, Kind::Component, "Component", {}},
    {"DefensePointComponent", 0x8850faa9, Kind::Component, "Component", {}},
    {"TreasureLocatorComponent", 0x6721f251, Kind::Component, "Component", {}},
    {"SwarmTargetComponent", 0xafda9356, Kind::Component, "Component", {}},
    {"SwarmComponent", 0x51f09e92, Kind::Component, "Component", {}},
    {"TimeAndWeatherChangerComponent", 0x70967bab, Kind::Component, "Component", {}},
    {"EventSoundComponent", 0x459ec6f6, Kind::Component, "Component", {}},
    {"EldestKingComponent", 0x068f5880, Kind::Component, "Component", {}},
    {"TeleportComponent", 0x2885015e, Kind::Component, "Component", {}},
    {"TransformComponent", 0xbdfe18cb, Kind::Component, "Component", {}},
    {"PhysicsComponent", 0xa6e7f97b, Kind::Component, "Component", {}},
    {"HoppingAnimationComponent", 0xa4b6bbb6, Kind::Component, "Component", {}},
};

TEST(Schema, EveryGameTypeMatchesItsRow)
{
    for (const TypeRow& row : kSchema) {
        SCOPED_TRACE(row.name);
        const kj::RTTIType* found = kj::findTypeByName(row.name);
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->isClass());
        EXPECT_EQ(found->id, row.id);
        EXPECT_EQ(kj::findTypeByCrc(row.id), found);
        EXPECT_FALSE(found->ops.isPlain);
        const auto* type = static_cast<const kj::RTTITypeClass*>(found);

        if (row.parent) {
            ASSERT_NE(type->parent, nullptr);
            EXPECT_STREQ(type->parent->name, row.parent);
            if (row.kind == Kind::Component) {
                ASSERT_NE(type->parent->parent, nullptr);
                EXPECT_STREQ(type->parent->parent->name, "ComponentBase");
                EXPECT_EQ(type->parent->parent->parent, nullptr);
            }
        } else {
            EXPECT_EQ(type->parent, nullptr);
        }

        const kj::RTTIFieldList& fields = type->fields();
        ASSERT_EQ(fields.count(), int32_t(row.fields.size()));
        void* fresh = type->ops.instantiate();
        ASSERT_NE(fresh, nullptr);
        for (int32_t i = 0; i < fields.count(); ++i) {
            const FieldRow& expected = row.fields[std::size_t(i)];
            const kj::RTTIField& field = fields[i];
            SCOPED_TRACE(expected.name);
            EXPECT_STREQ(field.name, expected.name);
            EXPECT_EQ(field.nameCrc, expected.id);
            EXPECT_STREQ(field.type->name, expected.type);
            EXPECT_TRUE(field.ownsAttributes);
            EXPECT_EQ(field.attributes.count(), 0);
            EXPECT_EQ(kjtest::describeValue(field.type, static_cast<const char*>(fresh) + field.offset), expected.fresh);
        }
        const kj::RTTIField& end = fields[fields.count()];
        EXPECT_EQ(end.name, nullptr) << "the table ends with its terminator";
        EXPECT_EQ(end.type, nullptr);
        EXPECT_FALSE(end.ownsAttributes);
        type->ops.destroy(fresh);
    }
}

} // namespace
