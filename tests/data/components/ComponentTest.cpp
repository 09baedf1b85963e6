/*
 * Checks the component classes against their reflection data: type ids, parent chains, field
 * lists, cloning, pooled storage and load hooks. A fixed table of ids and names drives the first
 * test, which looks each class up by name and by crc and makes one object through its type
 * operations. The value-copy test builds a filled ParticleComponent with one helper and compares
 * members with another. The last two tests bring a similar entity in by two routes, a binary
 * archive and template text, and pass it to the same check.
 */
#include "support/ArchiveSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntitySupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/NameListSupport.h"

#include "data/Factions.h"
#include "engine/reflection/Message.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// One expected pairing. The id also serves as an index into kjtest::kComponentClasses, so it has
// to stay within that list.
struct TableRow {
    uint32_t id;
    const char* name;
};

// The component type-id table, in full.
const TableRow kTypeIdTable[] = {
    {0, "TransformComponent"}, {1, "CameraComponent"}, {2, "FirstPersonCameraComponent"},
    {3, "ThirdPersonCameraComponent"}, {4, "InteractionCameraComponent"}, {5, "PlayerControlComponent"},
    {6, "PickUpThrowComponent"}, {7, "FactionComponent"}, {8, "DialogueComponent"}, {9, "QuestComponent"},
    {10, "SpawnerComponent"}, {11, "ActionComponent"}, {12, "FollowComponent"}, {13, "StompComponent"},
    {14, "SightComponent"}, {15, "HideComponent"}, {16, "WaveAnimationComponent"}, {17, "HealthChangeComponent"},
    {18, "AIControlComponent"}, {19, "PhysicsComponent"}, {20, "DebugMotionComponent"},
    {21, "CharacterMotionComponent"}, {22, "HoppingAnimationComponent"}, {23, "CameraFollowComponent"},
    {24, "AnimationComponent"}, {25, "PointLightComponent"}, {26, "DirectionalLightComponent"},
    {27, "CascadeShadowComponent"}, {28, "FogComponent"}, {29, "MapSplatComponent"}, {30, "MapMarkerComponent"},
    {31, "InventoryIconComponent"}, {32, "HeadTrackingComponent"}, {33, "PostProcessConfigComponent"},
    {34, "WeatherComponent"}, {35, "InstanceComponent"}, {36, "StaticInstanceComponent"}, {37, "HealthComponent"},
    {38, "StaminaComponent"}, {39, "PlayerComponent"}, {40, "PlayerConfigComponent"}, {41, "LabelComponent"},
    {42, "HUDComponent"}, {43, "ExpirationComponent"}, {44, "NameComponent"}, {45, "InventoryComponent"},
    {46, "WeaponTrailComponent"}, {47, "AttachmentSpawnerComponent"}, {48, "AttachmentComponent"},
    {49, "CrosshairComponent"}, {50, "EatComponent"}, {51, "ItemComponent"}, {52, "InteractionComponent"},
    {53, "StatComponent"}, {54, "SoundComponent"}, {55, "EventSoundComponent"}, {56, "SensorSoundComponent"},
    {57, "SensorParticleComponent"}, {58, "CollisionDamageComponent"}, {59, "MoneyComponent"},
    {60, "LootDropComponent"}, {61, "DisplayMessageComponent"}, {62, "LevelUpComponent"}, {63, "ExperienceComponent"},
    {64, "ExitPortalComponent"}, {65, "EntrancePortalComponent"}, {66, "WaterComponent"},
    {67, "ScreenTransitionComponent"}, {68, "FocusBoneComponent"}, {69, "FormationComponent"}, {70, "MageComponent"},
    {71, "HealerComponent"}, {72, "CharacterTransformationComponent"}, {73, "CharacterUndoTransformationComponent"},
    {74, "CategoryComponent"}, {75, "LureComponent"}, {76, "BossComponent"}, {77, "PhaseComponent"},
    {78, "CycleComponent"}, {79, "ProjectileComponent"}, {80, "SpawnBoundingBoxComponent"}, {81, "SleepComponent"},
    {82, "MineComponent"}, {83, "MineSeekerComponent"}, {84, "DigSpotComponent"}, {85, "GrowthComponent"},
    {86, "CinematicCameraComponent"}, {87, "DartingComponent"}, {88, "DefensePointComponent"},
    {89, "TreasureLocatorComponent"}, {90, "SwarmTargetComponent"}, {91, "SwarmComponent"},
    {92, "TimeAndWeatherChangerComponent"}, {93, "EldestKingComponent"}, {94, "TeleportComponent"},
    {95, "ParticleGlobalForceComponent"}, {96, "ParticleLocalForceComponent"}, {97, "ParticleLineForceComponent"},
    {98, "ParticleComponent"},
};

// The void pointer from ops.instantiate() addresses the whole object, so it is moved by the offset
// of the ComponentBase part before the cast. A plain cast would be right only where that offset is
// 0.
kj::ComponentBase* asComponent(const kj::RTTITypeClass* type, void* object)
{
    return reinterpret_cast<kj::ComponentBase*>(static_cast<char*>(object) + type->offsetOfBase(kj::typeOf<kj::ComponentBase>()));
}

TEST(ComponentTypes, TheTypeIdTableHoldsForEveryClass)
{
    // Ids start at 0, so a highest id of 98 goes with a count of 99, and 99 is the next id to hand
    // out.
    ASSERT_EQ(std::size(kTypeIdTable), 99u);
    EXPECT_EQ(kj::kComponentTypeCount, 99u);
    EXPECT_EQ(kj::ComponentBase::s_nextTypeId, 99u) << "the counter after start-up";

    const kj::RTTITypeClass* root = kj::typeOf<kj::ComponentBase>();
    // Collects the middle level of each class by address. Name and crc are the same for all of
    // them, so only the pointers can tell them apart.
    std::set<const kj::RTTIType*> levels;
    for (const TableRow& row : kTypeIdTable) {
        SCOPED_TRACE(row.name);
        const kj::RTTIType* found = kj::findTypeByName(row.name);
        ASSERT_NE(found, nullptr);
        // The cast below is unchecked, so a type that is not a class has to stop here. A failed
        // ASSERT leaves the whole test, and the rows after it are not checked.
        ASSERT_TRUE(found->isClass());
        const auto* type = static_cast<const kj::RTTITypeClass*>(found);
        EXPECT_EQ(kj::findTypeByCrc(kj::crc32(row.name)), type);
        // The list is indexed by id, so its order matters: entry 35 must be InstanceComponent,
        // just as row 35 says.
        EXPECT_EQ(kjtest::kComponentClasses[row.id].type(), type) << "list position and table id agree";

        // The class's id, asked of an object made through its type.
        void* object = type->ops.instantiate();
        ASSERT_NE(object, nullptr);
        kj::ComponentBase* component = asComponent(type, object);
        EXPECT_EQ(component->getTypeId(), row.id);
        EXPECT_EQ(component->getType(), type);
        EXPECT_FALSE(component->m_initialized);
        type->ops.destroy(object);

        // Parent chain: the class, "Component", "ComponentBase".
        const kj::RTTITypeClass* level = type->parent;
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(level->name, "Component");
        EXPECT_EQ(level->id, kj::crc32("Component"));
        // The middle level adds neither storage nor reflected fields to the root; it exists as a
        // type of its own between the class and ComponentBase.
        EXPECT_EQ(level->size, root->size);
        EXPECT_EQ(level->fields().count(), 0);
        EXPECT_EQ(level->parent, root);
        EXPECT_TRUE(type->isDerivedFrom(root));
        levels.insert(level);
    }
    // A set drops duplicates, so two classes sharing one middle type would bring the size down to
    // 98.
    EXPECT_EQ(levels.size(), 99u) << "one \"Component\" type object per class";
}

TEST(ComponentTypes, KnownIdsAreConstants)
{
    // These fail at compile time, which also proves that the ids can be used in constant
    // expressions, whether named through the class or through its kj::Component base.
    static_assert(TransformComponent::s_typeId == 0);
    static_assert(kj::Component<InstanceComponent>::s_typeId == 35);
    static_assert(LabelComponent::s_typeId == 41);
    static_assert(TeleportComponent::s_typeId == 94);
    static_assert(ParticleComponent::s_typeId == 98);
    MapMarkerComponent marker;
    // Through a base reference the static type no longer gives the id, so the object itself has to
    // answer with 30, its number in the table.
    const kj::ComponentBase& base = marker;
    EXPECT_EQ(base.getTypeId(), 30u);
}

TEST(ComponentTypes, TheParentChainIsFoundFromABasePointer)
{
    kj::AutoPtr<kj::ComponentBase> component(new MapMarkerComponent);
    const kj::RTTITypeClass* type = component->getType();
    EXPECT_STREQ(type->name, "MapMarkerComponent");
    ASSERT_NE(type->parent, nullptr);
    EXPECT_STREQ(type->parent->name, "Component");
    ASSERT_NE(type->parent->parent, nullptr);
    EXPECT_STREQ(type->parent->parent->name, "ComponentBase");
    // A null parent marks the root, which is where a walk up the chain ends.
    EXPECT_EQ(type->parent->parent->parent, nullptr);

    // Every level finds the object's own class.
    const kj::RTTITypeClass* levels[] = {kj::typeOf<kj::ComponentBase>(), kj::typeOf<kj::Component<MapMarkerComponent>>(),
                                         kj::typeOf<MapMarkerComponent>()};
    for (const kj::RTTITypeClass* level : levels)
        EXPECT_EQ(level->hooks.getDynamicType(component.get()), type) << level->name;

    // Ninety-nine types share the name "Component", so a lookup by name or crc could not pick one;
    // both must find nothing. ComponentBase and MessageBase are single types and stay findable.
    EXPECT_EQ(kj::findTypeByName("Component"), nullptr);
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("Component")), nullptr);
    EXPECT_EQ(kj::findTypeByName("ComponentBase"), kj::typeOf<kj::ComponentBase>());
    EXPECT_EQ(kj::typeOf<kj::ComponentBase>()->fields().count(), 0);
    EXPECT_EQ(kj::findTypeByName("MessageBase"), kj::typeOf<kj::MessageBase>());
}

TEST(ComponentTypes, AbstractLevelsRefuseToBeMade)
{
    // Capture has to begin before the first refused call and is read after the last one, since the
    // refusals are checked by their log messages.
    testing::internal::CaptureStderr();
    const kj::RTTITypeClass* level = kj::typeOf<kj::Component<MapMarkerComponent>>();
    EXPECT_EQ(level->ops.instantiate(), nullptr);
    // Sized and aligned for the complete class, so construct gets a proper place to work on.
    // Nothing is destroyed afterwards, because the call is expected to refuse.
    alignas(MapMarkerComponent) unsigned char storage[sizeof(MapMarkerComponent)] = {};
    level->ops.construct(storage);
    EXPECT_EQ(kj::typeOf<kj::ComponentBase>()->ops.instantiate(), nullptr);
    EXPECT_EQ(kj::typeOf<kj::MessageBase>()->ops.instantiate(), nullptr);
    // Entities can be made, as here, but their type refuses to copy them; it reports this at run
    // time through the same log.
    kj::Entity a, b;
    kj::typeOf<kj::Entity>()->ops.copy(&a, &b);
    std::string log = testing::internal::GetCapturedStderr();
    // The message carries the qualified name with its template argument, unlike the bare
    // "Component" in type->name, so the log shows which class's level was used.
    EXPECT_NE(log.find("trying to instantiate non-constructible type 'kj::Component<MapMarkerComponent>'!"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to construct non-constructible type 'kj::Component<MapMarkerComponent>'!"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to instantiate non-constructible type 'kj::ComponentBase'!"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to instantiate non-constructible type 'kj::MessageBase'!"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to copy non-copyable type 'kj::Entity'!"), std::string::npos) << log;
}

TEST(ComponentTypes, ParticleComponentsHaveTheirFields)
{
    struct Case {
        const kj::RTTITypeClass* type;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {kj::typeOf<ParticleGlobalForceComponent>(), {"globalForce", "globalDamp", "globalAngularDamp", "waves"}},
        {kj::typeOf<ParticleLocalForceComponent>(), {"affectedParticleLayers", "localForce", "killRadius", "isEnabled"}},
        {kj::typeOf<ParticleLineForceComponent>(), {"affectedParticleLayers", "halfSegment", "offset", "force"}},
        {kj::typeOf<ParticleComponent>(),
         {"isEnabled", "isVisible", "isOutOfRange", "params", "random", "isPreSimulated", "localTime",
          "particleCountMultiplier", "requiredFlags"}},
    };
    // Whole vectors are compared, so a field that is missing, added or moved to another position
    // fails the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name);
        std::vector<std::string> names;
        for (const kj::RTTIField& field : c.type->fields())
            names.push_back(field.name);
        EXPECT_EQ(names, c.fields);
    }
    ParticleComponent fresh;
    EXPECT_FALSE(fresh.isEnabled);
    EXPECT_EQ(fresh.localTime, 0.0f);
    EXPECT_EQ(fresh.requiredFlags, 0u);
}

// Builds a source whose isEnabled, localTime and requiredFlags differ from the fresh values
// checked above, so a copy that skips them is noticed. isVisible, isPreSimulated and emitters keep
// their defaults.
ParticleComponent particleWithValues()
{
    ParticleComponent p;
    p.isEnabled = true;
    p.isOutOfRange = true;
    p.params = "Embers";
    p.random = -4;
    p.localTime = 2.5f;
    p.particleCountMultiplier = 0.75f;
    p.requiredFlags = 0x90u;
    p.m_initialized = true;
    return p;
}

// m_initialized is left out on purpose of the comparison: a clone and its source must agree on the
// members here while differing in that flag, so callers check it separately.
void expectSameValues(const ParticleComponent& a, const ParticleComponent& b)
{
    EXPECT_EQ(a.isEnabled, b.isEnabled);
    EXPECT_EQ(a.isVisible, b.isVisible);
    EXPECT_EQ(a.isOutOfRange, b.isOutOfRange);
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(a.random, b.random);
    EXPECT_EQ(a.isPreSimulated, b.isPreSimulated);
    EXPECT_EQ(a.localTime, b.localTime);
    EXPECT_EQ(a.particleCountMultiplier, b.particleCountMultiplier);
    // Not among the reflected fields listed in the test above; the comparison covers the number of
    // emitters, not their contents.
    EXPECT_EQ(a.emitters.count(), b.emitters.count());
    EXPECT_EQ(a.requiredFlags, b.requiredFlags);
}

TEST(ComponentCloning, ACloneCopiesMembersButStartsUninitialised)
{
    ParticleComponent source = particleWithValues();
    // Cloning through a base reference means the result's class has to come from the object and
    // not from the static type at the call.
    kj::AutoPtr<kj::ComponentBase> clone = static_cast<const kj::ComponentBase&>(source).clone();
    // Guards the downcast below, which is valid only if the clone really is a ParticleComponent.
    ASSERT_EQ(clone->getType(), kj::typeOf<ParticleComponent>());
    auto* copy = static_cast<ParticleComponent*>(clone.get());
    expectSameValues(*copy, source);
    EXPECT_FALSE(copy->m_initialized);
    EXPECT_TRUE(source.m_initialized) << "the source is unchanged";

    // Assignment and the class type's copy operation carry the flag with the members.
    ParticleComponent assigned;
    assigned = source;
    expectSameValues(assigned, source);
    EXPECT_TRUE(assigned.m_initialized);
    ParticleComponent copiedByType;
    kj::typeOf<ParticleComponent>()->ops.copy(&copiedByType, &source);
    expectSameValues(copiedByType, source);
    EXPECT_TRUE(copiedByType.m_initialized);

    // The "Component" level copies the flag alone.
    ParticleComponent flagOnly;
    // Both objects are complete ParticleComponents, but the operation belongs to the middle level
    // and must not touch the derived members. The source has localTime 2.5, yet flagOnly must
    // still hold the 0 of a fresh component.
    kj::typeOf<kj::Component<ParticleComponent>>()->ops.copy(&flagOnly, &source);
    EXPECT_TRUE(flagOnly.m_initialized);
    expectSameValues(flagOnly, ParticleComponent());
}

TEST(ComponentCloning, ClonesComeFromTheClassPool)
{
    using T = SwarmTargetComponent;
    // Lives on the stack, so it takes no slot from the pool and does not disturb the counts below.
    SwarmTargetComponent prototype;
    // Empty the free list left by earlier tests.
    std::vector<kj::AutoPtr<kj::ComponentBase>> held;
    // The clones must be kept: if each were dropped at once, its slot would return to the free
    // list and this loop would not end. Once the head is null, the next clone needs a new chunk.
    while (T::freeListHead())
        held.push_back(prototype.clone());

    kj::AutoPtr<kj::ComponentBase> first = prototype.clone();
    // Read after the first clone, because that clone is what brings the new chunk into being.
    void* chunk = T::chunkListHead();
    EXPECT_EQ(static_cast<void*>(first.get()), chunk) << "the first clone from a fresh chunk is its first object";
    kj::AutoPtr<kj::ComponentBase> second = prototype.clone();
    // Slots are handed out in address order, sizeof(T) bytes apart.
    EXPECT_EQ(reinterpret_cast<char*>(second.get()), static_cast<char*>(chunk) + sizeof(T));
    // Starts at 2 because first and second already hold two slots; 1022 more make 1024, which uses
    // up the chunk exactly and leaves the free list empty.
    for (int i = 2; i < 1024; ++i)
        held.push_back(prototype.clone());
    EXPECT_EQ(T::chunkListHead(), chunk) << "1024 clones share one chunk";
    EXPECT_EQ(T::freeListHead(), nullptr);

    // A deleted component's storage is the next one handed out.
    kj::ComponentBase* released = second.get();
    second.reset();
    // The free list was empty before the reset, so the released slot is the only one on it and no
    // new chunk is needed.
    kj::AutoPtr<kj::ComponentBase> reused = prototype.clone();
    EXPECT_EQ(reused.get(), released);
    EXPECT_EQ(T::chunkListHead(), chunk);
}

// An entity's components are read through ComponentBase, yet each class's own load hook runs:
// the faction bits are built and the run-time ids of another run are cleared, whether the entity
// comes from a binary archive or from a template's text.
using EntityComponentHooks = kjtest::DatabaseTest;

// The ASSERT checks return from this helper alone, not from the calling test, so both tests call
// it as their last step.
void expectLoadHooksRan(const kj::Entity& entity)
{
    const auto* faction = entity.getComponent<FactionComponent>();
    ASSERT_NE(faction, nullptr);
    // The expected sets are built from the faction numbers by name, so the check does not depend
    // on which number a faction happens to have.
    FactionBits pack;
    pack.set(factionNumber("Pack"));
    FactionBits sheep;
    sheep.set(factionNumber("Sheep"));
    EXPECT_TRUE(faction->ownFactionBits == pack);
    EXPECT_TRUE(faction->hostileFactionBits == sheep);
    const auto* motion = entity.getComponent<CharacterMotionComponent>();
    ASSERT_NE(motion, nullptr);
    // The run-time ids must be back at 0 and -1, while walkSpeed keeps its stored 4. A hook that
    // reset the whole component would fail on the speed.
    EXPECT_EQ(motion->swimmingSoundChannel, 0u);
    EXPECT_EQ(motion->rayTestCacheIndex, -1);
    EXPECT_EQ(motion->walkSpeed, 4.0f);
    const auto* label = entity.getComponent<LabelComponent>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rayTestCacheIndex, -1);
    EXPECT_EQ(label->textSize, 30.0f);
}

TEST_F(EntityComponentHooks, AnEntityReadFromABinaryArchiveRunsEachComponentsOwnHook)
{
    kj::Entity written(9, "Wolf");
    kj::AutoPtr<FactionComponent> faction(new FactionComponent);
    faction->ownFactions = kjtest::names({"Pack"});
    faction->hostileFactions = kjtest::names({"Sheep"});
    kj::AutoPtr<CharacterMotionComponent> motion(new CharacterMotionComponent);
    // Values other than the cleared ones, so the hook has something to undo: 41 must come back as
    // 0, and the cache indices 7 and 5 as -1.
    motion->swimmingSoundChannel = 41;
    motion->rayTestCacheIndex = 7;
    motion->walkSpeed = 4.0f;
    kj::AutoPtr<LabelComponent> label(new LabelComponent);
    label->rayTestCacheIndex = 5;
    label->textSize = 30.0f;
    // detach() gives up the typed pointer's ownership and the base pointer takes it over, so the
    // component has one owner at a time. The typed variables must not be used after this.
    written.addComponent(kj::AutoPtr<kj::ComponentBase>(faction.detach()));
    written.addComponent(kj::AutoPtr<kj::ComponentBase>(motion.detach()));
    written.addComponent(kj::AutoPtr<kj::ComponentBase>(label.detach()));

    kj::Entity read;
    // Reads into an empty entity, so the three components counted next can only have come from the
    // archive.
    kjtest::readValue(kjtest::writeValue(written), read);
    EXPECT_EQ(read.componentCount(), 3);
    expectLoadHooksRan(read);
}

TEST_F(EntityComponentHooks, AnEntityMadeFromATemplateRunsEachComponentsOwnHook)
{
    // The text sets both cache indices, 7 and 5, which must still end as -1. It gives no
    // swimmingSoundChannel, so that part of the shared check has no stored value to clear here.
    auto library = kjtest::loadText("Wolf {\n"
                                    "    FactionComponent { ownFactions = ['Pack'] hostileFactions = ['Sheep'] }\n"
                                    "    CharacterMotionComponent { rayTestCacheIndex = 7 walkSpeed = 4 }\n"
                                    "    LabelComponent { rayTestCacheIndex = 5 textSize = 30 }\n"
                                    "}\n");
    library->getTemplate("Wolf")->instantiate(transaction(), 9);
    // The template was instantiated into the fixture's transaction, so the commit comes before the
    // entity is looked up in the database under id 9.
    transaction().commit();
    const kj::Entity* entity = kj::EntityDatabase::findEntity(9);
    ASSERT_NE(entity, nullptr);
    expectLoadHooksRan(*entity);
}

} // namespace
