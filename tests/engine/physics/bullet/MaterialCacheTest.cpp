/*
 * Checks how a physics context shares materials and lets them go. Acquiring builds a key from the
 * name and the three coefficients, then either counts up a matching shared entry or adds a new
 * one. The last release takes the entry out of the cache and puts the material in the context's
 * release queue, where it stays until a pass finds that nothing else refers to it. The tests
 * follow a material along this path and look directly at the cache and the queue, whose order and
 * counts they rely on.
 */
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kj::PhysicsContext;
using kj::PhysicsMaterial;

// Copies the keys in cache order, so comparing the result also checks where each entry sits, not
// just which ones exist.
std::vector<std::string> keysOf(const PhysicsContext& context)
{
    std::vector<std::string> keys;
    for (const PhysicsContext::MaterialCacheEntry& entry : context.materialCache)
        keys.emplace_back(entry.key.cStr());
    return keys;
}

TEST(MaterialCache, AMaterialCarriesItsCoefficientsItsNameAndMultiplies)
{
    PhysicsContext context;
    PhysicsMaterial* wood = context.acquireMaterial("Wood", 0.5f, 0.4f, 0.1f, false);
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->staticFriction, 0.5f);
    EXPECT_EQ(wood->dynamicFriction, 0.4f);
    EXPECT_EQ(wood->restitution, 0.1f);
    EXPECT_EQ(wood->frictionCombineMode, kj::PhysicsCombineMode::Multiply);
    EXPECT_EQ(wood->restitutionCombineMode, kj::PhysicsCombineMode::Multiply);
    ASSERT_NE(wood->userData, nullptr);
    EXPECT_STREQ(wood->userData->cStr(), "Wood");
    // The key joins the name and the static friction, dynamic friction and restitution with
    // underscores, each number written with six decimals.
    EXPECT_EQ(keysOf(context), std::vector<std::string>{"Wood_0.500000_0.400000_0.100000"});
    context.releaseMaterial(wood);
}

TEST(MaterialCache, SharedMaterialsAreCountedAndQueuedByTheirLastRelease)
{
    PhysicsContext context;
    PhysicsMaterial* first = context.acquireMaterial("Wood", 0.5f, 0.4f, 0.1f, false);
    PhysicsMaterial* second = context.acquireMaterial("Wood", 0.5f, 0.4f, 0.1f, false);
    EXPECT_EQ(first, second);
    ASSERT_EQ(context.materialCache.count(), 1);
    // One entry serves both callers, so each acquisition needs a release of its own.
    EXPECT_EQ(context.materialCache[0].refCount, 2);

    context.releaseMaterial(first);
    ASSERT_EQ(context.materialCache.count(), 1);
    EXPECT_EQ(context.materialCache[0].refCount, 1);
    EXPECT_TRUE(context.queues.materialsToRelease.isEmpty());

    context.releaseMaterial(second);
    EXPECT_TRUE(context.materialCache.isEmpty());
    ASSERT_EQ(context.queues.materialsToRelease.count(), 1);
    // The pointer is still valid after its last release, because the queue now holds the material.
    EXPECT_EQ(context.queues.materialsToRelease[0], first);

    // A later acquisition of the key makes a new material.
    PhysicsMaterial* again = context.acquireMaterial("Wood", 0.5f, 0.4f, 0.1f, false);
    // The earlier material stays in the queue and is not brought back, so the cache holds just the
    // new entry.
    EXPECT_EQ(context.materialCache.count(), 1);
    EXPECT_EQ(context.materialCache[0].material, again);
    context.releaseMaterial(again);
}

TEST(MaterialCache, KeysTellMaterialsApartToSixDecimals)
{
    struct Case {
        const char* name;
        float staticFriction;
        // Whether the case must get the very material acquired as "Stone" with 0.5. The float
        // nearest 0.5000001 differs from 0.5 but also prints as 0.500000, so it shares; 0.501
        // prints as 0.501000 and does not. Letter case and a trailing space count as well.
        bool shared;
    } cases[] = {
        {"Stone", 0.5f, true},
        {"Stone", 0.5000001f, true},
        {"Stone", 0.501f, false},
        {"stone", 0.5f, false},
        {"Stone ", 0.5f, false},
    };
    PhysicsContext context;
    PhysicsMaterial* stone = context.acquireMaterial("Stone", 0.5f, 1.0f, 0.0f, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.staticFriction));
        PhysicsMaterial* material = context.acquireMaterial(c.name, c.staticFriction, 1.0f, 0.0f, false);
        EXPECT_EQ(material == stone, c.shared);
        // Balances this round's acquisition. A shared case drops the count back to the one held by
        // stone, and any other case removes its own entry, so no round affects the next.
        context.releaseMaterial(material);
    }
    context.releaseMaterial(stone);

    PhysicsMaterial* unnamed = context.acquireMaterial("", 0.5f, 0.4f, 0.1f, false);
    EXPECT_EQ(keysOf(context), std::vector<std::string>{"_0.500000_0.400000_0.100000"});
    EXPECT_STREQ(unnamed->userData->cStr(), "");
    context.releaseMaterial(unnamed);
}

TEST(MaterialCache, ExclusiveMaterialsAreNeverShared)
{
    PhysicsContext context;
    PhysicsMaterial* shared = context.acquireMaterial("Flesh", 1.0f, 1.0f, 0.0f, false);
    PhysicsMaterial* exclusive = context.acquireMaterial("Flesh", 1.0f, 1.0f, 0.0f, true);
    PhysicsMaterial* otherExclusive = context.acquireMaterial("Flesh", 1.0f, 1.0f, 0.0f, true);
    EXPECT_NE(exclusive, shared);
    EXPECT_NE(otherExclusive, exclusive);
    // This acquisition raises the shared entry's count to 2, which is why it takes two releases
    // below to remove it.
    EXPECT_EQ(context.acquireMaterial("Flesh", 1.0f, 1.0f, 0.0f, false), shared);

    // With the shared entry gone, a shared acquisition still passes the exclusive ones by.
    context.releaseMaterial(shared);
    context.releaseMaterial(shared);
    PhysicsMaterial* fresh = context.acquireMaterial("Flesh", 1.0f, 1.0f, 0.0f, false);
    EXPECT_NE(fresh, exclusive);
    EXPECT_NE(fresh, otherExclusive);
    // Exclusive materials have cache entries too: the two exclusive ones and the fresh shared one
    // make three.
    EXPECT_EQ(context.materialCache.count(), 3);

    context.releaseMaterial(exclusive);
    EXPECT_EQ(context.materialCache.count(), 2);
    // The queue holds the first shared material and the exclusive one, which a single release was
    // enough to remove.
    EXPECT_EQ(context.queues.materialsToRelease.count(), 2);
    context.releaseMaterial(otherExclusive);
    context.releaseMaterial(fresh);
}

TEST(MaterialCache, RemovingAnEntryMovesTheLastIntoItsPlace)
{
    PhysicsContext context;
    PhysicsMaterial* a = context.acquireMaterial("A", 1.0f, 1.0f, 0.0f, false);
    PhysicsMaterial* b = context.acquireMaterial("B", 1.0f, 1.0f, 0.0f, false);
    PhysicsMaterial* c = context.acquireMaterial("C", 1.0f, 1.0f, 0.0f, false);
    PhysicsMaterial* d = context.acquireMaterial("D", 1.0f, 1.0f, 0.0f, false);
    // B sits at index 1 of A, B, C, D. The last entry, D, fills the gap, which gives A, D, C
    // without shifting C.
    context.releaseMaterial(b);
    EXPECT_EQ(keysOf(context), (std::vector<std::string>{"A_1.000000_1.000000_0.000000", "D_1.000000_1.000000_0.000000",
                                                         "C_1.000000_1.000000_0.000000"}));
    // Each survivor must still be found by its key after the move. Acquiring and releasing it in
    // turn leaves its count at 1, so the releases further down are the last ones.
    for (PhysicsMaterial* kept : {a, c, d}) {
        EXPECT_EQ(context.acquireMaterial(*kept->userData, 1.0f, 1.0f, 0.0f, false), kept);
        context.releaseMaterial(kept);
    }
    // D is now at index 1, so this time C moves into its place.
    context.releaseMaterial(d);
    EXPECT_EQ(keysOf(context), (std::vector<std::string>{"A_1.000000_1.000000_0.000000", "C_1.000000_1.000000_0.000000"}));
    context.releaseMaterial(a);
    context.releaseMaterial(c);
    EXPECT_TRUE(context.materialCache.isEmpty());
    EXPECT_EQ(context.queues.materialsToRelease.count(), 4);
}

TEST(MaterialCache, ReleasingAMaterialTheCacheDoesNotHoldDoesNothing)
{
    PhysicsContext context;
    PhysicsMaterial* held = context.acquireMaterial("Wood", 0.5f, 0.4f, 0.1f, false);
    // Made outside the cache, so the test owns its reference and gives it back itself below. Had
    // the cache released it as well, that later call would touch a freed object.
    auto* stranger = new PhysicsMaterial(1.0f, 1.0f, 0.0f);
    context.releaseMaterial(stranger);
    context.releaseMaterial(nullptr);
    EXPECT_EQ(context.materialCache.count(), 1);
    EXPECT_EQ(context.materialCache[0].refCount, 1);
    EXPECT_TRUE(context.queues.materialsToRelease.isEmpty());
    stranger->release();
    context.releaseMaterial(held);
}

TEST(MaterialCache, CoefficientsThatAreNegativeOrNotFiniteAreRefused)
{
    // Comparisons with NaN are false, so a plain test for less than zero would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        // Each case spoils one coefficient and keeps the other two valid, so a check left out for
        // one of them shows up.
        float staticFriction, dynamicFriction, restitution;
    } cases[] = {{-0.1f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, -0.5f}, {nan, 1.0f, 0.0f},
                 {1.0f, nan, 0.0f},   {1.0f, 1.0f, nan},   {infinity, 1.0f, 0.0f}};
    PhysicsContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.staticFriction) + " " + std::to_string(c.dynamicFriction) + " " +
                     std::to_string(c.restitution));
        try {
            context.acquireMaterial("Mud", c.staticFriction, c.dynamicFriction, c.restitution, false);
            ADD_FAILURE() << "no exception";
        } catch (const kj::Exception& error) {
            // Searching backwards from position 0 can only match at the start, so this tests the
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(std::string(error.what()).rfind("acquireMaterial: material \"Mud\" has a negative or invalid coefficient", 0),
                      0u)
                << error.what();
        }
    }
    // A refused acquisition must leave no entry behind.
    EXPECT_TRUE(context.materialCache.isEmpty());
    // Zero is a coefficient.
    context.releaseMaterial(context.acquireMaterial("Ice", 0.0f, 0.0f, 0.0f, false));
}

TEST(MaterialCache, TheStepReleasesAQueuedMaterialOnceNoShapeUsesIt)
{
    PhysicsContext context;
    PhysicsMaterial* used = context.acquireMaterial("Grass", 0.8f, 0.7f, 0.0f, false);
    PhysicsMaterial* unused = context.acquireMaterial("Sand", 0.9f, 0.9f, 0.0f, false);
    used->addReference(); // a shape holds it
    context.releaseMaterial(used);
    context.releaseMaterial(unused);
    ASSERT_EQ(context.queues.materialsToRelease.count(), 2);

    // The pass frees the sand material, so that pointer must not be used from here on. The grass
    // one has a second reference and stays queued.
    kj::releaseUnusedMaterials(context.queues.materialsToRelease);
    ASSERT_EQ(context.queues.materialsToRelease.count(), 1);
    EXPECT_EQ(context.queues.materialsToRelease[0], used);
    EXPECT_STREQ(used->userData->cStr(), "Grass");
    // Another pass must change nothing: if it dropped a reference each time, the material would
    // vanish while the shape still used it.
    kj::releaseUnusedMaterials(context.queues.materialsToRelease);
    EXPECT_EQ(context.queues.materialsToRelease.count(), 1);

    used->release(); // the shape lets go
    // Only the queue's reference is left now, so this pass frees the material and empties the
    // queue.
    kj::releaseUnusedMaterials(context.queues.materialsToRelease);
    EXPECT_TRUE(context.queues.materialsToRelease.isEmpty());
}

TEST(MaterialCache, TheContextReleasesWhatIsStillHeldOrQueued)
{
    // Under the sanitizer build a leak here fails the run.
    PhysicsContext context;
    // The result is dropped on purpose, so the entry is still in the cache when the context is
    // destroyed.
    context.acquireMaterial("Kept", 1.0f, 1.0f, 0.0f, false);
    PhysicsMaterial* used = context.acquireMaterial("Used", 1.0f, 1.0f, 0.0f, false);
    // Keeps the second material in use, so it is still waiting in the queue when the context goes.
    used->addReference();
    context.releaseMaterial(used);
    EXPECT_EQ(context.materialCache.count(), 1);
    EXPECT_EQ(context.queues.materialsToRelease.count(), 1);
}

} // namespace
