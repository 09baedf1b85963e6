// The NPC ability, encounter, spawner, category and creature components and their records: every
// field through the binary archive, a template block of each made into a committed entity, what
// copies and archive reads take, the day phases and cycle days, the swarms' distance bands, and the
// game's own templates of Entities/Encounters.txt from the packed data archive.
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"

#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/PackedDataSupport.h"
#include "support/PoolSupport.h"
#include "support/RoundTripSupport.h"
#include "support/TypeListSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Sends the component data along three routes and reads the fields back: to archive bytes and
// back, from template text through a transaction into the entity database, and from one object to
// another by copy or clone. Other tests call the components' own arithmetic for phases, cycles and
// swarm distances with small numbers. ThisIssuesComponents is the shared list: the pool test and
// the packed archive test both walk it, so a type added there needs a pool of 1024 and a place in
// one of the game's templates. The template tests commit before they look an entity up by its id.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using ThisIssuesComponents =
    kjtest::TypeList<SpawnerComponent, FormationComponent, MageComponent, HealerComponent, CharacterTransformationComponent,
             CharacterUndoTransformationComponent, CategoryComponent, LureComponent, BossComponent, PhaseComponent,
             CycleComponent, ProjectileComponent, MineComponent, MineSeekerComponent, DartingComponent,
             DefensePointComponent, SwarmTargetComponent, SwarmComponent, EldestKingComponent>;

// Gives a nested spawn description a name that can be recognised after a trip and leaves its other
// fields at their defaults.
SpawnEntityInfo spawnOf(const char* templateName)
{
    SpawnEntityInfo spawn;
    spawn.templateName = templateName;
    return spawn;
}

// The result is a set, so order and repeats in the list do not matter. Tests pass it as a
// temporary, which lives until the end of the full expression that uses it.
kj::Set<kj::String> flagsOf(std::initializer_list<const char*> names)
{
    kj::Set<kj::String> flags;
    for (const char* name : names)
        flags.insert(kj::String(name));
    return flags;
}

// The pool size is part of the base class, so a type pooled with another size fails this test at
// compile time. The virtual destructor is asked for because these objects are also held and
// deleted through a base pointer, which is undefined behaviour without one.
template <class T, int N>
constexpr bool kPooledBy = std::is_base_of_v<kj::ObjectPoolAllocated<T, N>, T> && std::has_virtual_destructor_v<T>;

TEST(AbilityPools, RecordsComeFromPoolsOf256AndComponentsFromPoolsOf1024)
{
    static_assert(kPooledBy<FormationSlot, 256> && kPooledBy<RequiredTemplateInArea, 256> &&
                  kPooledBy<CharacterTransformation, 256> && kPooledBy<Phase, 256>);
    // forEach calls the lambda once for each type with that type as its template argument. The
    // trace adds the type's name to a failure inside the helper, which would otherwise not tell
    // which type it was about.
    kjtest::TypeList<FormationSlot, RequiredTemplateInArea, CharacterTransformation, Phase>::forEach([]<class T>() {
        SCOPED_TRACE(kj::typeOf<T>()->name);
        kjtest::expectPoolOf<T>(256);
    });
    // The components go through the compile-time check inside the loop, so a type added to the
    // list is covered without another line here.
    ThisIssuesComponents::forEach([]<class T>() {
        static_assert(kPooledBy<T, 1024>);
        SCOPED_TRACE(kj::typeOf<T>()->name);
        kjtest::expectPoolOf<T>(1024);
    });
}

// Fields get values that differ from their defaults where those are shown in later tests: flags
// that default to true are set to false and ids of -1 get a number. A field that the archive
// dropped would come back as its default and be noticed. A field added to one of these types
// should be given such a value here too, since one left at its default proves nothing.
TEST(AbilityBinary, EveryFieldOfEveryTypeRoundTrips)
{
    SpawnerInfo spawner;
    spawner.spawn = spawnOf("Wisp");
    spawner.interval = 30.0f;
    SpawnerComponent spawners;
    spawners.spawners.append(spawner);
    spawners.setFlags.append("Wisps Roam");
    kjtest::expectEveryFieldRoundTrips(spawners);

    FormationSlot slot;
    slot.type = "Spear";
    slot.positionOffset = {-1.5f, 2.0f};
    // Both rotations used here have unit length: this one has a single 1, and the formation below
    // has 0.7071068 twice, whose squares add up to 1.
    slot.orientationOffset = {0.0f, 0.0f, 1.0f, 0.0f};
    slot.assignedEntity = 41;
    slot.assignedEntityDistance = 3.5f;
    kjtest::expectEveryFieldRoundTrips(slot);

    FormationComponent formation;
    formation.formationId = 7;
    // Records are first sent through alone and then inside their owner. The same slot, with its
    // fields already filled, shows whether elements of an array keep their contents and not just
    // their number.
    formation.slots.append(slot);
    formation.positionOffsetOutsideLeader = {0.0f, -4.0f};
    formation.orientation = {0.0f, 0.0f, 0.7071068f, 0.7071068f};
    formation.angularSpeed = 90.0f;
    formation.isTurning = true;
    kjtest::expectEveryFieldRoundTrips(formation);

    MageComponent mage;
    mage.spawnInterval = 8.0f;
    mage.castingDuration = 2.5f;
    mage.castingDistance = 15.0f;
    mage.spawnMaxCount = 3;
    mage.castingSpawnsAtDestination.append(spawnOf("SummoningCircle"));
    mage.spawn = spawnOf("BogZombie");
    kjtest::expectEveryFieldRoundTrips(mage);

    HealerComponent healer;
    healer.healingTargetId = 12;
    healer.isUseRequested = true;
    healer.healingStaminaCost = 20.0f;
    healer.healingStaminaHoldRegenerationDuration = 1.5f;
    healer.healingAmount = 25.0f;
    healer.healingDistance = 6.0f;
    kjtest::expectEveryFieldRoundTrips(healer);

    RequiredTemplateInArea inArea;
    inArea.templateName = "Sheep";
    inArea.areaName = "Pasture";
    inArea.templateCount = 3;
    kjtest::expectEveryFieldRoundTrips(inArea);

    CharacterTransformation transformation;
    transformation.templateName = "Wolfman";
    transformation.setFlags.append("Moon Curse");
    transformation.removeFlags.append("Village Calm");
    transformation.interactionText = "Touch the amulet";
    transformation.interactionSound = "Howl";
    transformation.interactionSoundVolumeRange = {0.5f, 0.8f};
    transformation.requiredFlags.append("Full Moon");
    transformation.forbiddenFlags.append("Cured");
    transformation.requiredVisitAreas.append("Moor");
    // Puts a record inside a record inside the component's array once the transformation is
    // appended below, so the deepest level of nesting is covered too.
    transformation.requiredTemplateInAreas.append(inArea);
    transformation.requiredWaitTimeInHours = 2.0;
    transformation.startWaitTime = 7200.0;
    transformation.useOriginatorScale = true;
    transformation.isActivatedByInteraction = true;
    transformation.isRidingActivatedByInteraction = true;
    // This field and isTransformationEnabled default to true, so false is the value that shows
    // they are stored.
    transformation.isLoadingAllowed = false;
    transformation.isOutOfViewRequired = true;
    transformation.isHidingRequired = true;
    transformation.isNameTransferred = true;
    transformation.isAttachmentTransferred = true;
    transformation.isWorldTransitionRequired = true;
    transformation.isWorldTransitionForbidden = true;
    transformation.isSleepingRequired = true;
    transformation.isTransformationEnabled = false;
    transformation.isPostponable = true;
    transformation.performReviveAction = true;
    // The optional is given a false on purpose. It must come back as a present false, not as
    // absent, which is what a transformation without a request has.
    transformation.isRequested = false;
    kjtest::expectEveryFieldRoundTrips(transformation);

    CharacterTransformationComponent transformations;
    transformations.transformations.append(transformation);
    transformations.timer = 4.0f;
    transformations.isTransformationChainFullyExhaustible = true;
    transformations.additionalEntityRemovalId = 9;
    kjtest::expectEveryFieldRoundTrips(transformations);

    CharacterUndoTransformationComponent undo;
    // The pointer must be set here, since an empty one is the default. What it points to is a
    // default record, so this covers the presence of saved state and not its contents.
    undo.entity = kj::makeShared<PersistentEntityData>();
    undo.entityId = 77;
    undo.isRestoreRequested = true;
    undo.timer = 1.0f;
    kjtest::expectEveryFieldRoundTrips(undo);

    CategoryComponent category;
    category.category = "Helmet";
    category.orderGlobal = 3;
    category.orderLocal = -2;
    category.blockSpawning = false;
    kjtest::expectEveryFieldRoundTrips(category);

    LureComponent lure;
    lure.particleSpawn = spawnOf("LureGlow");
    lure.particleForceSpawn = spawnOf("LurePull");
    lure.particleDistance = 4.0f;
    kjtest::expectEveryFieldRoundTrips(lure);

    BossComponent boss;
    boss.maxDistanceToShowHUD = 30.0f;
    boss.isNameDisplayed = false;
    boss.dofCocAtTarget = 4.0f;
    boss.dofFocalLength = 2.0f;
    boss.dofNearMaxCoc = 1.0f;
    boss.dofFarMaxCoc = 16.0f;
    boss.isVisible = true;
    kjtest::expectEveryFieldRoundTrips(boss);

    Phase dusk;
    dusk.flag = "Phase_Dusk";
    dusk.startTime = 19.5f;
    kjtest::expectEveryFieldRoundTrips(dusk);

    PhaseComponent phases;
    phases.phases.append(dusk);
    kjtest::expectEveryFieldRoundTrips(phases);

    CycleComponent cycle;
    // Saved state is held through a shared pointer here as well, and has to be written out in
    // full, since a pointer means nothing in an archive.
    cycle.cycledEntity = kj::makeShared<PersistentEntityData>();
    cycle.activeOnDay = 2;
    cycle.cycleDayCount = 3;
    cycle.activeTimeRange = {8.0f, 20.0f};
    cycle.inactiveTemplate = "EmptyStall";
    cycle.activeOnFlags.append("Market Day");
    cycle.flagOnlyWhenInactive = "Stall Closed";
    cycle.disableWhenPlayerOnArea = "Market";
    cycle.timer = 6.0f;
    cycle.isTestInverted = true;
    cycle.isEnabled = false;
    cycle.isMaskingEnabled = false;
    kjtest::expectEveryFieldRoundTrips(cycle);

    MineComponent mine;
    mine.radius = 1.5f;
    mine.massLimit = 20.0f;
    mine.playerDamagePercentage = 0.5f;
    mine.npcDamage = 60.0f;
    mine.mineSeekerId = 31;
    kjtest::expectEveryFieldRoundTrips(mine);

    MineSeekerComponent seeker;
    seeker.mineId = 30;
    kjtest::expectEveryFieldRoundTrips(seeker);

    DartingComponent darting;
    darting.angularVelocityBase = 2.0f;
    darting.angularVelocityRange = 0.5f;
    darting.impulseMagnitudeBase = 40.0f;
    darting.impulseMagnitudeRange = 10.0f;
    darting.impulseMultiplierZ = 0.25f;
    darting.intervalBase = 3.0f;
    darting.intervalRange = 1.0f;
    darting.timer = 0.75f;
    kjtest::expectEveryFieldRoundTrips(darting);

    DefensePointComponent defense;
    defense.respawnPoints.append({10.0f, 20.0f, 1.0f});
    defense.retaliationTargetFactions.set(4);
    // Bits 4 and 300 lie too far apart to share one 64-bit word, so a set that was stored by its
    // first word alone would lose the second.
    defense.retaliationTargetFactions.set(300);
    defense.retaliationTargetId = 55;
    defense.retaliationStartTimer = 2.0f;
    defense.retaliatorCountIncrease = 3;
    defense.retaliatorCount = 6;
    kjtest::expectEveryFieldRoundTrips(defense);

    SwarmTargetComponent target;
    // The position is optional, so the vector's type is spelled out to give the optional a value
    // of its own.
    target.positionBase = kj::Vector3<float>{5.0f, 6.0f, 7.0f};
    target.distRange = {0.5f, 3.0f};
    target.positionUpdateIntervalRange = {2.0f, 4.0f};
    target.swarmTargetChangeIntervalRange = {10.0f, 20.0f};
    target.timer = 1.25f;
    target.maxOffsetZ = 0.5f;
    target.isHome = true;
    kjtest::expectEveryFieldRoundTrips(target);

    SwarmComponent swarm;
    swarm.parentId = 3;
    swarm.targetId = 4;
    swarm.target = {1.0f, 2.0f, 3.0f};
    swarm.velocity = {0.5f, 0.0f, -0.5f};
    swarm.minAccelerationRange = {0.5f, 1.5f};
    swarm.maxAccelerationRange = {2.0f, 3.0f};
    // An infinite upper end must survive the trip as infinity, since an endless interval is a
    // normal setting for this field.
    swarm.updateTargetIntervalRange = {5.0f, kInfinity};
    swarm.updateTargetTimer = 2.0f;
    swarm.overallTargetChangeTimer = 8.0f;
    swarm.pointLightIntensityTarget = 0.5f;
    swarm.pointLightIntensitySpeed = 2.0f;
    swarm.maxSpeedAtMinDistance = 0.5f;
    swarm.maxSpeedAtMaxDistance = 4.0f;
    swarm.minAcceleration = 0.75f;
    swarm.maxAcceleration = 2.5f;
    swarm.minDistance = 0.5f;
    swarm.maxDistance = 6.0f;
    kjtest::expectEveryFieldRoundTrips(swarm);

    EldestKingComponent king;
    king.speed = 2.5f;
    king.isAbleToWakeUp = false;
    king.isActive = false;
    kjtest::expectEveryFieldRoundTrips(king);
}

// The base class flag is set to true first, to show that it does not reach the bytes either. The
// expected bytes are built by hand and not by the writer, so a change of the format itself is
// noticed.
TEST(AbilityBinary, AProjectileIsStoredWithoutFieldsOfItsOwn)
{
    ProjectileComponent projectile;
    projectile.m_initialized = true;
    const kjtest::Bytes bytes = kjtest::writeValue(projectile);
    // The type's tag and a field count of 0.
    EXPECT_EQ(bytes, kjtest::Builder().u32(kj::crc32("ProjectileComponent")).u32(0).bytes);
}

// Run-time state is not part of the archive, so a read into a living component changes the stored
// fields and must not reset the others. Every run-time field below is set to something other than
// its default, because a reset would go unseen on a default value.
TEST(AbilityBinary, ReadingAComponentLeavesItsRunTimeStateAlone)
{
    MageComponent stored;
    stored.castingDuration = 3.0f;
    const kjtest::Bytes bytes = kjtest::writeValue(stored);

    MageComponent mage;
    mage.spawnTimer = 0.5f;
    mage.castingSpawnIds.append(14);
    mage.castingDestination = {1.0f, 2.0f, 3.0f};
    mage.castingTimer = 1.5f;
    mage.isCasting = true;
    kjtest::readValue(bytes, mage);
    // This check proves that the read took place at all; without it, a read that did nothing would
    // pass the rest.
    EXPECT_EQ(mage.castingDuration, 3.0f);
    EXPECT_EQ(mage.spawnTimer, 0.5f);
    ASSERT_EQ(mage.castingSpawnIds.count(), 1);
    EXPECT_EQ(mage.castingDestination.z, 3.0f);
    EXPECT_EQ(mage.castingTimer, 1.5f);
    EXPECT_TRUE(mage.isCasting);

    LureComponent lure;
    lure.lurePoints.append({4.0f, 5.0f, 6.0f});
    lure.particleEntityId = 8;
    // A default lure is read over one in use. Its empty state must not clear the points or the
    // particle entity's id.
    kjtest::readValue(kjtest::writeValue(LureComponent()), lure);
    EXPECT_EQ(lure.lurePoints.count(), 1);
    EXPECT_EQ(lure.particleEntityId, 8);
}

// Builds by hand what the writer would not produce: records that carry one field instead of all.
// Fields are found by name, so those missing from the bytes must keep the defaults of the
// constructed object.
TEST(AbilityBinary, TransformationsStoredWithOnlyATemplateNameKeepTheirDefaults)
{
    // Two transformation records of one field each.
    auto transformation = [](const char* name) {
        // The name is encoded by the regular writer, so the hand-built part is limited to the
        // framing: the type's tag, the number of fields and the named field.
        const kjtest::Bytes text = kjtest::writeValue(kj::String(name));
        return kjtest::Builder()
            .u32(kj::crc32("CharacterTransformation"))
            .u32(1)
            .field("templateName", text)
            .bytes;
    };
    // An array is its own tag, then a tagged element count, then the elements one after another.
    // The count of 2 must match the records appended below, as the reader relies on it to know
    // where the array ends.
    const kjtest::Bytes list = kjtest::Builder()
                                   .u32(kj::crc32("Array"))
                                   .tagged("i32", 2)
                                   .raw(transformation("Wolfman"))
                                   .raw(transformation("Bat"))
                                   .bytes;
    // The outer component follows the same framing as its elements and also names a single field,
    // so additionalEntityRemovalId is left to its default of -1.
    const kjtest::Bytes component = kjtest::Builder()
                                        .u32(kj::crc32("CharacterTransformationComponent"))
                                        .u32(1)
                                        .field("transformations", list)
                                        .bytes;
    CharacterTransformationComponent read;
    kjtest::readValue(component, read);
    ASSERT_EQ(read.transformations.count(), 2);
    EXPECT_EQ(read.transformations[1].templateName, "Bat");
    // Both elements are checked, so a default that held for the first record and was lost for a
    // later one would show.
    for (const CharacterTransformation& t : read.transformations) {
        EXPECT_FALSE(t.isRequested.hasValue());
        EXPECT_EQ(t.requiredWaitTimeInHours, -1.0);
        EXPECT_EQ(t.startWaitTime, -1.0);
        EXPECT_TRUE(t.isLoadingAllowed);
        EXPECT_TRUE(t.isTransformationEnabled);
        EXPECT_EQ(t.interactionSoundVolumeRange.x, 1.0f);
        EXPECT_TRUE(t.requiredTemplateInAreas.isEmpty());
    }
    EXPECT_EQ(read.additionalEntityRemovalId, -1);
}

// Copies are deep with one exception: the shared pointer to the saved state of an entity. Clone is
// used for the cycle and plain assignment for the other two, so both ways are covered.
TEST(AbilityCopy, SavedStateIsSharedAndListsAndRunTimeStateAreCopied)
{
    CycleComponent cycle;
    cycle.cycledEntity = kj::makeShared<PersistentEntityData>();
    cycle.activeOnFlags.append("Market Day");
    kj::AutoPtr<kj::ComponentBase> clone = cycle.clone();
    // clone gives the base type. The cast is correct because the clone has the same type as the
    // object it was made from.
    auto& cloned = static_cast<CycleComponent&>(*clone);
    EXPECT_EQ(cloned.cycledEntity.get(), cycle.cycledEntity.get());
    // Two owners, the original and its clone, show that no second record was made. A change to the
    // saved state through either of them is therefore seen by both.
    EXPECT_EQ(cycle.cycledEntity.useCount(), 2);
    cloned.activeOnFlags[0] = "Feast Day";
    EXPECT_EQ(cycle.activeOnFlags[0], "Market Day");

    CharacterTransformationComponent transformations;
    transformations.transformations.emplace().templateName = "Wolfman";
    // The request is optional, so the copy has to carry both that it is present and that it is
    // true.
    transformations.transformations[0].isRequested = true;
    CharacterTransformationComponent assigned;
    assigned = transformations;
    ASSERT_EQ(assigned.transformations.count(), 1);
    EXPECT_TRUE(assigned.transformations[0].isRequested.value());
    assigned.transformations[0].templateName = "Bat";
    EXPECT_EQ(transformations.transformations[0].templateName, "Wolfman");

    MageComponent mage;
    mage.castingSpawnIds.append(3);
    // In contrast to an archive read, an assignment takes run-time state along: a mage that is
    // casting gives a copy that is casting, with the same spawned ids.
    mage.isCasting = true;
    mage.spawn.templateName = "BogZombie";
    MageComponent copied;
    copied = mage;
    EXPECT_TRUE(copied.isCasting);
    EXPECT_EQ(copied.castingSpawnIds.count(), 1);
    EXPECT_EQ(copied.spawn.templateName, "BogZombie");
}

// Two checks are needed: the base class flag is not written to the archive, so comparing bytes
// alone would not show that the clone starts uninitialised again.
TEST(AbilityCopy, AClonedProjectileEqualsADefaultOne)
{
    ProjectileComponent projectile;
    projectile.m_initialized = true;
    kj::AutoPtr<kj::ComponentBase> clone = projectile.clone();
    EXPECT_FALSE(clone->m_initialized);
    EXPECT_EQ(kjtest::writeValue(static_cast<ProjectileComponent&>(*clone)), kjtest::writeValue(ProjectileComponent()));
}

// Phases with start times 6 and 18, and others, at (day, hour).
TEST(DayPhases, ThePhaseRunningAtADayAndHour)
{
    struct Case {
        std::vector<float> starts;
        int32_t day;
        float hour;
        int32_t running;
    };
    // Start times are laid on one line, moving on a day whenever a start is not later than the one
    // before. For 20, 4, 12 this gives 20, 28, 36, and the next 20 falls at 44, so the round takes
    // 24 hours. For 6, 6 it gives 6, 30 and then 54, a round of 48 hours, and so the phases change
    // from day to day. On day 0 the last phase starts first, at its own hour. A start that is not
    // a number gives -1.
    const Case cases[] = {
        // Before the last phase has begun on day 0 nothing runs.
        {{6, 18}, 0, 10, -1},
        {{6, 18}, 0, 18, 1},
        {{6, 18}, 1, 5, 1},
        {{6, 18}, 1, 6, 0},
        {{6, 18}, 1, 17.5f, 0},
        {{6, 18}, 1, 18, 1},
        {{6, 18}, 40, 3, 1},
        // A start not later than the one before begins on the following day.
        {{20, 4, 12}, 0, 11, -1},
        {{20, 4, 12}, 0, 12, 2},
        {{20, 4, 12}, 0, 21, 0},
        {{20, 4, 12}, 1, 3, 0},
        {{20, 4, 12}, 1, 4, 1},
        {{20, 4, 12}, 1, 13, 2},
        {{6, 6}, 0, 7, 1},
        {{6, 6}, 1, 7, 0},
        {{6, 6}, 2, 7, 1},
        // One phase runs at every hour; no phase never does.
        {{9}, 0, 2, 0},
        {{}, 3, 12, -1},
        {{6, std::nanf("")}, 2, 12, -1},
    };
    for (const Case& c : cases) {
        // A new component for each case keeps phases of an earlier one from staying in the list.
        PhaseComponent component;
        for (float start : c.starts)
            component.phases.emplace().startTime = start;
        // The starts are given by number only, so a failing case is found by its day and hour
        // together with the count.
        SCOPED_TRACE(std::to_string(c.starts.size()) + " phases, day " + std::to_string(c.day) + " hour " +
                     std::to_string(c.hour));
        EXPECT_EQ(component.runningPhase(c.day, c.hour), c.running);
    }
}

// Days are counted from 1 within the cycle's first round, so with three days and activeOnDay 0 the
// first active day is day 2: (2 + 1) % 3 = 0. Day 0 gives 1 and day 1 gives 2. Nine days cover
// three full rounds.
TEST(Cycles, AThreeDayCycleIsActiveOnEveryThirdDayInItsHours)
{
    CycleComponent cycle;
    cycle.cycleDayCount = 3;
    cycle.activeOnDay = 0;
    cycle.activeTimeRange = {8.0f, 20.0f};
    const kj::Set<kj::String> none;
    for (int32_t day = 0; day < 9; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(cycle.cycleDay(day), (day + 1) % 3);
        EXPECT_EQ(cycle.isActive(none, day, 10.0f), day == 2 || day == 5 || day == 8);
    }
    // The start of the range belongs to it and the end does not, so two ranges that meet at an
    // hour are never both active at that hour.
    EXPECT_TRUE(cycle.isActive(none, 2, 8.0f));
    EXPECT_FALSE(cycle.isActive(none, 2, 20.0f)) << "the range's end is outside it";
    EXPECT_FALSE(cycle.isActive(none, 2, 7.5f));
    // A plain remainder would be negative here: (-3 + 1) % 3 is -2 in C++. The result is brought
    // back into 0 to 2 by adding 3, which gives 1.
    EXPECT_EQ(cycle.cycleDay(-3), 1) << "days before the first count on";

    // Past midnight.
    cycle.activeTimeRange = {22.0f, 4.0f};
    EXPECT_TRUE(cycle.isActive(none, 5, 23.0f));
    // A range whose start is later than its end wraps over midnight. The early hours count for the
    // day they fall on: day 5 is the active day and 3.5 is active on it, although the evening
    // before belonged to day 4, which is not.
    EXPECT_TRUE(cycle.isActive(none, 5, 3.5f));
    EXPECT_FALSE(cycle.isActive(none, 5, 4.0f));
    EXPECT_FALSE(cycle.isActive(none, 5, 12.0f));
}

// When a cycle names flags, one of them being set is enough to make it active and the schedule no
// longer counts. A swap is due when the form that is present is the wrong one: the active form
// while the cycle is inactive, or the inverted one while it is active.
TEST(Cycles, FlagsDecideAloneAndTheSwapFollowsTheForm)
{
    CycleComponent cycle;
    const kj::Set<kj::String> none;
    // A default active form is never active, so it is due to be swapped out.
    EXPECT_FALSE(cycle.isActive(none, 0, 0.0f));
    EXPECT_TRUE(cycle.isSwapDue(none, 0, 0.0f));

    cycle.activeOnFlags.append("Market Day");
    cycle.activeOnFlags.append("Feast Day");
    // The range now covers the whole day, so the refusal in the next check comes from the missing
    // flags and not from the hour.
    cycle.activeTimeRange = {0.0f, 24.0f};
    EXPECT_FALSE(cycle.isActive(none, 2, 12.0f)) << "day and hour are not looked at";
    EXPECT_TRUE(cycle.isActive(flagsOf({"Feast Day"}), 2, 12.0f));
    EXPECT_FALSE(cycle.isSwapDue(flagsOf({"Feast Day"}), 2, 12.0f));

    // The inactive form is swapped back when the entity is active.
    cycle.isTestInverted = true;
    // The same component is asked again with only the inversion changed, so the answers turn
    // around: an active cycle now makes the swap due and an inactive one does not.
    EXPECT_TRUE(cycle.isSwapDue(flagsOf({"Market Day"}), 2, 12.0f));
    EXPECT_FALSE(cycle.isSwapDue(none, 2, 12.0f));
}

// The count is the divisor of the day, so 0 must never be used as it is. There are two guards: the
// arithmetic treats anything below 1 as 1, for values set in code, and reading replaces the stored
// value and reports it.
TEST(Cycles, ADayCountBelowOneCountsAsOneAndIsMendedWithAWarningWhenRead)
{
    CycleComponent cycle;
    cycle.cycleDayCount = 0;
    cycle.activeTimeRange = {0.0f, 24.0f};
    // With the count taken as 1 the result is (5 + 1) % 1 = 0 on each day, so the cycle comes
    // round daily.
    EXPECT_EQ(cycle.cycleDay(5), 0);
    EXPECT_TRUE(cycle.isActive(kj::Set<kj::String>(), 5, 12.0f));

    cycle.cycleDayCount = -2;
    // Writing keeps the -2 as it is. It is done before the capture begins, so the text taken below
    // belongs to the read.
    const kjtest::Bytes bytes = kjtest::writeValue(cycle);
    CycleComponent read;
    // The capture has to exist before the read, since it takes what is written to the error stream
    // from then on. The expected text ends with its line break and must be the whole output, so a
    // second warning would fail too.
    kjtest::StderrCapture capture;
    kjtest::readValue(bytes, read);
    EXPECT_EQ(capture.take(), "WARNING: CycleComponent: cycleDayCount -2 is below 1, 1 is used\n");
    EXPECT_EQ(read.cycleDayCount, 1);
}

// The fraction runs from 0 at the near distance to 1 at the far one and is held inside those
// limits beyond them. Acceleration and top speed are both blended by it, the first between 1 and 3
// as set here, the second between its defaults of 1 and 2.
TEST(Swarms, TheDistanceBandsGiveFractionsAndNoDivisionByZero)
{
    SwarmComponent swarm;
    swarm.minAcceleration = 1.0f;
    swarm.maxAcceleration = 3.0f;
    struct Case {
        float minDistance, maxDistance, distance, fraction;
    };
    // For the band from 1 to 2, a distance of 1.25 gives a fraction of 0.25, hence an acceleration
    // of 1 + 2 * 0.25 = 1.5 and a top speed of 1.25. These numbers are exact in binary, so plain
    // equality is enough. In the band from 2 to 2 the division would be by zero, so the distance
    // is compared with the limit instead.
    const Case cases[] = {
        {1, 2, 0.5f, 0}, {1, 2, 1, 0}, {1, 2, 1.25f, 0.25f}, {1, 2, 2, 1}, {1, 2, 9, 1},
        // A band without width: the near values up to it, the far ones beyond.
        {2, 2, 1, 0}, {2, 2, 2, 0}, {2, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minDistance) + " to " + std::to_string(c.maxDistance) + " at " +
                     std::to_string(c.distance));
        swarm.minDistance = c.minDistance;
        swarm.maxDistance = c.maxDistance;
        EXPECT_EQ(swarm.distanceFraction(c.distance), c.fraction);
        EXPECT_EQ(swarm.accelerationAt(c.distance), 1.0f + 2.0f * c.fraction);
        EXPECT_EQ(swarm.maxSpeedAt(c.distance), 1.0f + c.fraction);
    }

    SwarmTargetComponent target;
    // The default range goes from 1 to 2, so 1.5 lies halfway. Distances below the range give 0
    // and not a negative fraction.
    EXPECT_EQ(target.offsetFraction(1.0f), 0.0f);
    EXPECT_EQ(target.offsetFraction(1.5f), 0.5f);
    EXPECT_EQ(target.offsetFraction(2.0f), 1.0f);
    EXPECT_EQ(target.offsetFraction(0.5f), 0.0f);
    // A range without width gives 0 at its own distance, where the plain formula would divide 0 by
    // 0 and give a value that is not a number.
    target.distRange = {3.0f, 3.0f};
    EXPECT_EQ(target.offsetFraction(3.0f), 0.0f);
    target.distRange = {0.0f, 0.0f};
    EXPECT_EQ(target.offsetFraction(0.0f), 0.0f);
}

using AbilityTemplates = kjtest::DatabaseTest;

// One block per component, each naming fields of several kinds.
const char kEveryComponent[] = R"(
Everything {
    SpawnerComponent {
        spawners = [ { spawn = { templateName = 'Wisp' chance = 50 } interval = 30 requireFlags = ['Night'] } ]
        setFlags = ['Wisps Roam']
    }
    FormationComponent {
        slots = [ { type = 'Spear' positionOffset = (-1, 2) } { positionOffset = (1, 2) } ]
        angularSpeed = 90
    }
    MageComponent {
        castingDistance = 15
        castingSpawnsAtDestination = [ { templateName = 'SummoningCircle' } ]
        spawn = { templateName = 'BogZombie' }
    }
    HealerComponent { healingAmount = 25 healingDistance = 6 }
    CharacterTransformationComponent {
        transformations = [
            {
                templateName = 'Wolfman'
                requiredFlags = ['Full Moon']
                requiredTemplateInAreas = [ { templateName = 'Sheep' areaName = 'Pasture' } ]
                requiredWaitTimeInHours = 2
                isActivatedByInteraction = true
            }
        ]
        additionalEntityRemovalId = 9
    }
    CharacterUndoTransformationComponent { entityId = 77 }
    CategoryComponent { category = 'Helmet' orderGlobal = 3 blockSpawning = false }
    LureComponent { particleSpawn = { templateName = 'LureGlow' } particleDistance = 4 }
    BossComponent { maxDistanceToShowHUD = 30 dofFarMaxCoc = 16 }
    PhaseComponent { phases = [ { flag = 'Phase_Day' startTime = 6 } { flag = 'Phase_Night' startTime = 18 } ] }
    CycleComponent { activeOnDay = 2 cycleDayCount = 3 activeTimeRange = (20, 4) inactiveTemplate = 'EmptyStall' }
    ProjectileComponent {}
    MineComponent { radius = 1.5 massLimit = 20 }
    MineSeekerComponent { mineId = 30 }
    DartingComponent { impulseMagnitudeBase = 40 intervalRange = 1 }
    DefensePointComponent { respawnPoints = [ (10, 20, 1) (12, 20, 1) ] retaliatorCountIncrease = 3 }
    SwarmTargetComponent { positionBase = (5, 6, 7) distRange = (0.5, 3) isHome = true }
    SwarmComponent { minAccelerationRange = (0.5, 1.5) maxDistance = 6 }
    EldestKingComponent { speed = 2.5 isAbleToWakeUp = false }
}
)";

// Takes one template through the whole path: text to library, library to transaction, commit,
// lookup by id. For most components it checks a field that the block gives and one that it leaves
// out, so that both the parsing and the defaults are seen on the finished entity.
TEST_F(AbilityTemplates, ABlockOfEachComponentReachesTheCommittedEntity)
{
    // The formation id has no text form (the templates' grammar reads no u32): spawn
    // descriptions give it.
    EXPECT_NE(kjtest::loadError("F { FormationComponent { formationId = 3 } }\n")
                  .find("trying to parse unsupported type u32"),
              std::string::npos);

    auto library = kjtest::loadText(kEveryComponent);
    // instantiate puts the entity into the transaction under the id chosen here; the lookup by
    // that id follows the commit.
    library->getTemplate("Everything")->instantiate(transaction(), 60);
    transaction().commit();
    kj::Entity* entity = kj::EntityDatabase::findEntity(60);
    ASSERT_NE(entity, nullptr);
    // This is the length of ThisIssuesComponents. The template has one block for each of them and
    // gets nothing else, so a new component there needs a block in the text and a higher number
    // here.
    EXPECT_EQ(entity->componentCount(), 19);

    const auto* spawner = entity->getComponent<SpawnerComponent>();
    ASSERT_NE(spawner, nullptr);
    ASSERT_EQ(spawner->spawners.count(), 1);
    EXPECT_EQ(spawner->spawners[0].spawn.templateName, "Wisp");
    EXPECT_EQ(spawner->spawners[0].spawn.chance, 50);
    // The spawn block names a template and a chance only; the scale factor comes from the defaults
    // of the nested record, not from those of the component.
    EXPECT_EQ(spawner->spawners[0].spawn.scaleFactor, 1.0f);
    EXPECT_EQ(spawner->spawners[0].interval, 30.0f);
    EXPECT_EQ(spawner->spawners[0].requireFlags[0], "Night");
    EXPECT_EQ(spawner->spawners[0].randomSpawnMaxDistance, 8.0f);
    EXPECT_EQ(spawner->setFlags[0], "Wisps Roam");

    const auto* formation = entity->getComponent<FormationComponent>();
    ASSERT_NE(formation, nullptr);
    ASSERT_EQ(formation->slots.count(), 2);
    EXPECT_EQ(formation->slots[0].type, "Spear");
    EXPECT_EQ(formation->slots[0].positionOffset.x, -1.0f);
    // The second slot gives just an offset, so it is the one that shows the defaults: no entity
    // assigned and a rotation that turns nothing, with w at 1.
    EXPECT_EQ(formation->slots[1].assignedEntity, -1);
    EXPECT_EQ(formation->slots[1].orientationOffset.w, 1.0f);
    EXPECT_EQ(formation->angularSpeed, 90.0f);
    EXPECT_EQ(formation->formationId, 0u);

    const auto* mage = entity->getComponent<MageComponent>();
    ASSERT_NE(mage, nullptr);
    EXPECT_EQ(mage->castingDistance, 15.0f);
    EXPECT_EQ(mage->castingDuration, 5.0f);
    ASSERT_EQ(mage->castingSpawnsAtDestination.count(), 1);
    EXPECT_EQ(mage->castingSpawnsAtDestination[0].templateName, "SummoningCircle");
    EXPECT_EQ(mage->spawn.templateName, "BogZombie");
    EXPECT_FALSE(mage->isCasting);

    const auto* healer = entity->getComponent<HealerComponent>();
    ASSERT_NE(healer, nullptr);
    EXPECT_EQ(healer->healingAmount, 25.0f);
    EXPECT_EQ(healer->healingDistance, 6.0f);
    EXPECT_EQ(healer->healingTargetId, -1);

    const auto* transformations = entity->getComponent<CharacterTransformationComponent>();
    ASSERT_NE(transformations, nullptr);
    ASSERT_EQ(transformations->transformations.count(), 1);
    const CharacterTransformation& wolfman = transformations->transformations[0];
    EXPECT_EQ(wolfman.templateName, "Wolfman");
    EXPECT_EQ(wolfman.requiredFlags[0], "Full Moon");
    ASSERT_EQ(wolfman.requiredTemplateInAreas.count(), 1);
    EXPECT_EQ(wolfman.requiredTemplateInAreas[0].areaName, "Pasture");
    EXPECT_EQ(wolfman.requiredTemplateInAreas[0].templateCount, 1);
    EXPECT_EQ(wolfman.requiredWaitTimeInHours, 2.0);
    EXPECT_EQ(wolfman.startWaitTime, -1.0);
    EXPECT_TRUE(wolfman.isActivatedByInteraction);
    EXPECT_FALSE(wolfman.isRequested.hasValue()) << "no request is made by the template";
    EXPECT_EQ(transformations->additionalEntityRemovalId, 9);

    const auto* undo = entity->getComponent<CharacterUndoTransformationComponent>();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->entityId, 77);
    // The text gives an id but no saved state, so the pointer stays empty and code that uses it
    // has to check first.
    EXPECT_EQ(undo->entity, nullptr);

    const auto* category = entity->getComponent<CategoryComponent>();
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->category, "Helmet");
    EXPECT_EQ(category->orderGlobal, 3);
    EXPECT_EQ(category->orderLocal, 0);
    EXPECT_FALSE(category->blockSpawning);

    const auto* lure = entity->getComponent<LureComponent>();
    ASSERT_NE(lure, nullptr);
    EXPECT_EQ(lure->particleSpawn.templateName, "LureGlow");
    // No block was given for this spawn, so it is a default record, recognised by its entity id of
    // -1.
    EXPECT_EQ(lure->particleForceSpawn.entityId, -1);
    EXPECT_EQ(lure->particleDistance, 4.0f);
    EXPECT_EQ(lure->particleEntityId, -1);

    const auto* boss = entity->getComponent<BossComponent>();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->maxDistanceToShowHUD, 30.0f);
    EXPECT_EQ(boss->dofFarMaxCoc, 16.0f);
    EXPECT_EQ(boss->dofCocAtTarget, 8.0f);
    EXPECT_TRUE(boss->isNameDisplayed);

    const auto* phases = entity->getComponent<PhaseComponent>();
    ASSERT_NE(phases, nullptr);
    ASSERT_EQ(phases->phases.count(), 2);
    EXPECT_EQ(phases->phases[1].flag, "Phase_Night");
    // At hour 5 of day 1 the phase that began at 18 the day before is still running, since the
    // next one starts at 6.
    EXPECT_EQ(phases->runningPhase(1, 5.0f), 1);

    const auto* cycle = entity->getComponent<CycleComponent>();
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->activeOnDay, 2);
    EXPECT_EQ(cycle->cycleDayCount, 3);
    EXPECT_EQ(cycle->activeTimeRange.x, 20.0f);
    EXPECT_EQ(cycle->inactiveTemplate, "EmptyStall");
    EXPECT_TRUE(cycle->isEnabled);

    EXPECT_NE(entity->getComponent<ProjectileComponent>(), nullptr);

    const auto* mine = entity->getComponent<MineComponent>();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->radius, 1.5f);
    EXPECT_EQ(mine->massLimit, 20.0f);
    EXPECT_EQ(mine->playerDamagePercentage, 0.35f);
    EXPECT_EQ(mine->mineSeekerId, -1);
    // The component is read without a null check of its own; the count of 19 above stands for its
    // presence.
    EXPECT_EQ(entity->getComponent<MineSeekerComponent>()->mineId, 30);

    const auto* darting = entity->getComponent<DartingComponent>();
    ASSERT_NE(darting, nullptr);
    EXPECT_EQ(darting->impulseMagnitudeBase, 40.0f);
    EXPECT_EQ(darting->intervalRange, 1.0f);
    EXPECT_EQ(darting->intervalBase, 1.0f);

    const auto* defense = entity->getComponent<DefensePointComponent>();
    ASSERT_NE(defense, nullptr);
    ASSERT_EQ(defense->respawnPoints.count(), 2);
    EXPECT_EQ(defense->respawnPoints[1].x, 12.0f);
    EXPECT_EQ(defense->retaliatorCountIncrease, 3);
    EXPECT_TRUE(defense->retaliationTargetFactions.none());

    const auto* target = entity->getComponent<SwarmTargetComponent>();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->positionBase.hasValue());
    EXPECT_EQ(target->positionBase.value().z, 7.0f);
    EXPECT_EQ(target->distRange.y, 3.0f);
    EXPECT_TRUE(target->isHome);
    EXPECT_EQ(target->positionUpdateIntervalRange.y, 2.0f);

    const auto* swarm = entity->getComponent<SwarmComponent>();
    ASSERT_NE(swarm, nullptr);
    EXPECT_EQ(swarm->minAccelerationRange.x, 0.5f);
    EXPECT_EQ(swarm->maxDistance, 6.0f);
    // The default interval is endless, which is why the test of infinity in a template starts from
    // a finite parent.
    EXPECT_EQ(swarm->updateTargetIntervalRange.x, kInfinity);

    const auto* king = entity->getComponent<EldestKingComponent>();
    ASSERT_NE(king, nullptr);
    EXPECT_EQ(king->speed, 2.5f);
    EXPECT_FALSE(king->isAbleToWakeUp);
    EXPECT_TRUE(king->isActive);
}

// The child overrides the interval of its parent. The parent's finite (1, 2) matters: the
// component's default is infinite already, so without it the test would pass even if the word were
// not understood.
TEST_F(AbilityTemplates, InfinityInATemplateGivesAnEndlessInterval)
{
    auto library = kjtest::loadText(R"(
Hasty { SwarmComponent { updateTargetIntervalRange = (1, 2) } }
Calm : Hasty { SwarmComponent { updateTargetIntervalRange = (infinity, infinity) } }
)");
    library->getTemplate("Calm")->instantiate(transaction(), 61);
    transaction().commit();
    const auto* swarm = kj::EntityDatabase::findEntity(61)->getComponent<SwarmComponent>();
    ASSERT_NE(swarm, nullptr);
    EXPECT_EQ(swarm->updateTargetIntervalRange.x, kInfinity);
    EXPECT_EQ(swarm->updateTargetIntervalRange.y, kInfinity);
}

// The mending happens while the text is loaded, before any entity is made, so the warning comes
// once for the template and not for each entity. The prototype already holds the 1 that later
// entities are made from.
TEST_F(AbilityTemplates, ATemplateCycleOfNoDaysIsMendedWithAWarning)
{
    kjtest::StderrCapture capture;
    auto library = kjtest::loadText("Stall { CycleComponent { cycleDayCount = 0 } }\n");
    EXPECT_EQ(capture.take(), "WARNING: CycleComponent: cycleDayCount 0 is below 1, 1 is used\n");
    EXPECT_EQ(kjtest::prototypeOf<CycleComponent>(library->getTemplate("Stall"))->cycleDayCount, 1);
}

// The game's template files, packed as the build packs them, with Entities/Encounters.txt after
// the world's default list.
TEST_F(AbilityTemplates, TheMarshEncountersFromThePackedDataArchive)
{
    kjtest::PackedData data;
    // The archive must be packed before templates are loaded from it. Both steps are asserted,
    // because the rest of the test has nothing to work on without them.
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Encounters.txt"});
    ASSERT_TRUE(library);
    const char* const names[] = {"MarshClock", "BogWitch",     "WitchAcolyte",  "WitchBolt",  "CausewayWatchtower",
                                 "Moonstruck", "Marshwolf",    "FerryStall",    "MarshLantern", "FireflyNest",
                                 "FireflyMeadow", "MarshFirefly", "ReedHornet", "GasPocket",  "MudCrab",
                                 "ReedHelmet", "EldestKing"};
    // Ids are given in the order of the names, so an entity's id is 300 plus its place in the
    // array: BogWitch at place 1 has 301. The lookups below rely on this, which means the two must
    // stay in step.
    int id = 300;
    for (const char* name : names) {
        kj::EntityTemplate* entityTemplate = library->getTemplate(name);
        // A missing template ends the test here, with its name in the message, before it would be
        // used through a null pointer.
        ASSERT_NE(entityTemplate, nullptr) << name;
        entityTemplate->instantiate(transaction(), id++);
    }
    transaction().commit();
    // Finds the place of a name and turns it back into an id. The comparison goes through
    // std::string because comparing two character pointers would compare addresses. The cast on
    // the last return gives it the same type as the other one, as a lambda without a written
    // return type requires.
    auto entity = [&](const char* name) {
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (std::string(names[i]) == name)
                return kj::EntityDatabase::findEntity(300 + int(i));
        return static_cast<kj::Entity*>(nullptr);
    };

    // Every component of these classes appears, each on top of the marsh's transform.
    ThisIssuesComponents::forEach([&]<class T>() {
        // Counts the entities that hold the type; the comparison with null adds 1 or 0. One holder
        // is enough, so game data can be rearranged freely as long as no component disappears from
        // it altogether.
        int holders = 0;
        for (int i = 0; i < int(std::size(names)); ++i)
            holders += kj::EntityDatabase::findEntity(300 + i)->getComponent<T>() != nullptr;
        EXPECT_GT(holders, 0) << kj::typeOf<T>()->name;
    });
    EXPECT_NE(entity("MudCrab")->getComponent<TransformComponent>(), nullptr);

    const PhaseComponent* clock = entity("MarshClock")->getComponent<PhaseComponent>();
    ASSERT_EQ(clock->phases.count(), 4);
    // The phase is used as an index at once, so the days are chosen late enough that one is
    // running; on day 0 the answer can be -1. Hour 22 and hour 2 of the next day give the same
    // phase, which shows the night going on over midnight.
    EXPECT_EQ(clock->phases[clock->runningPhase(3, 22.0f)].flag, "Phase_Night");
    EXPECT_EQ(clock->phases[clock->runningPhase(4, 2.0f)].flag, "Phase_Night");
    EXPECT_EQ(clock->phases[clock->runningPhase(4, 12.0f)].flag, "Phase_Day");

    kj::Entity* witch = entity("BogWitch");
    EXPECT_EQ(witch->componentCount(), 5);
    EXPECT_EQ(witch->getComponent<BossComponent>()->maxDistanceToShowHUD, 40.0f);
    EXPECT_EQ(witch->getComponent<MageComponent>()->spawn.templateName, "BogZombie");
    // The mage refers to its spawn by name only, and the name is looked up here so that a renamed
    // template does not leave the reference pointing at nothing.
    EXPECT_NE(library->getTemplate("BogZombie"), nullptr) << "what the witch raises is a template of the file";
    EXPECT_EQ(witch->getComponent<FormationComponent>()->slots[1].positionOffset.x, 2.0f);

    const SpawnerComponent* tower = entity("CausewayWatchtower")->getComponent<SpawnerComponent>();
    ASSERT_EQ(tower->spawners.count(), 2);
    EXPECT_EQ(tower->spawners[0].interval, 120.0f);
    EXPECT_EQ(tower->spawners[1].interval, -1.0f) << "the banner is raised once";
    EXPECT_EQ(entity("CausewayWatchtower")->getComponent<DefensePointComponent>()->respawnPoints.count(), 3);

    const auto& turn = entity("Moonstruck")->getComponent<CharacterTransformationComponent>()->transformations[0];
    EXPECT_EQ(turn.templateName, "Marshwolf");
    EXPECT_TRUE(turn.isOutOfViewRequired);
    // The template states the conditions of the change, while the request itself is left open, so
    // it is absent and not false.
    EXPECT_FALSE(turn.isRequested.hasValue());
    // The wolf's form can undo a transformation, but made straight from its template it has no
    // earlier entity to return to, hence -1.
    EXPECT_EQ(entity("Marshwolf")->getComponent<CharacterUndoTransformationComponent>()->entityId, -1);

    const CycleComponent* stall = entity("FerryStall")->getComponent<CycleComponent>();
    const kj::Set<kj::String> none;
    // Active on days 0 and 3 but not on day 1 fits a cycle of three days with active day 1: (0 +
    // 1) % 3 and (3 + 1) % 3 are both 1, while day 1 gives 2.
    EXPECT_TRUE(stall->isActive(none, 0, 9.0f));
    EXPECT_FALSE(stall->isActive(none, 1, 9.0f));
    EXPECT_TRUE(stall->isActive(none, 3, 17.5f));

    EXPECT_TRUE(entity("FireflyNest")->getComponent<SwarmTargetComponent>()->isHome);
    const SwarmComponent* firefly = entity("MarshFirefly")->getComponent<SwarmComponent>();
    // Asks for the blended speed and not for a field, so the distances and both speeds in the
    // template have to work together to give 4.
    EXPECT_EQ(firefly->maxSpeedAt(5.0f), 4.0f);
    EXPECT_EQ(firefly->updateTargetIntervalRange.y, kInfinity);
    EXPECT_EQ(entity("ReedHornet")->getComponent<DartingComponent>()->intervalBase, 2.0f);
    EXPECT_EQ(entity("GasPocket")->getComponent<MineComponent>()->playerDamagePercentage, 0.25f);
    EXPECT_EQ(entity("MudCrab")->getComponent<MineSeekerComponent>()->mineId, -1);
    EXPECT_EQ(entity("ReedHelmet")->getComponent<CategoryComponent>()->category, "Helmet");
    EXPECT_EQ(entity("MarshLantern")->getComponent<LureComponent>()->particleForceSpawn.templateName, "LanternPull");
    EXPECT_EQ(entity("WitchAcolyte")->getComponent<HealerComponent>()->healingStaminaCost, 10.0f);
    EXPECT_EQ(entity("EldestKing")->getComponent<EldestKingComponent>()->speed, 3.0f);
}

} // namespace
