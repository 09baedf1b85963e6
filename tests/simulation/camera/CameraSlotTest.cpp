// Camera slots: applying a stored rig to the player, switching to a fixed camera (from the
// gameplay camera and from another fixed one), the refusals, and the slot array's binary form.
#include "simulation/camera/CameraSlot.h"
#include "simulation/camera/CinematicCameras.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/Crc32.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/SharedViews.h"

#include "support/ArchiveSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/RoundTripSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The values are chosen to differ from what a switch leaves behind: yaw 5 marks an untouched rig,
// and the labels, the mesh's culling and the fixed follower start off so that turning them on can
// be seen. BareCamera has no rig, and PlayerControlComponent is what tells the player's follower
// from a fixed one.
const char kTemplates[] = "Camera { CameraComponent {} ThirdPersonCameraComponent { yaw = 5 } }\n"
                          "BareCamera { CameraComponent {} }\n"
                          "Player { TransformComponent {} CameraFollowComponent {} PlayerControlComponent {} }\n"
                          "Fixed { TransformComponent {} CameraFollowComponent { isEnabled = false } }\n"
                          "Hud { HUDComponent { isLabelRenderingEnabled = false isPlayerHudDisplayed = true } }\n"
                          "Mesh { InstanceComponent { isCulled = false } }\n";

// A copy of one update's values, because the hook gets them by reference and the tests look at
// them after the call has returned.
struct UpdateCall {
    float fov;
    bool isFocalPlaneFixed;
    float focalPlane;
    bool noEasing;
    float blend;
};
std::vector<UpdateCall> g_updates;

// Records the update that a slot asks for, which is expected to come with no physics and a time
// step of 0. The calls go to a global because a free function has no fixture to write to.
void recordUpdate(kj::PhysicsContext* physics, float timeStep, const GameplayCameraUpdate& update)
{
    EXPECT_EQ(physics, nullptr);
    EXPECT_EQ(timeStep, 0.0f);
    g_updates.push_back({update.fov, update.isFocalPlaneFixed, update.focalPlane, update.noEasing, update.blend});
}

// A slot that differs from the camera entity's rig in fields the tests look at.
CameraSlot fixedSlot()
{
    CameraSlot slot;
    // A default slot is empty and would be refused, so it has to be marked as filled.
    slot.isEmpty = false;
    slot.camera.yaw = 135.0f;
    slot.camera.defaultFov = 42.0f;
    slot.camera.distance = 7.0f;
    slot.cameraPosition = {10.0f, 20.0f, 30.0f};
    slot.dofFocalPlane = 12.5f;
    slot.wasPlayerHudDisplayed = false;
    return slot;
}

class CameraSlots : public ::testing::Test {
protected:
    // The table tests call this and TearDown() again for each row, on top of the calls by the test
    // framework, so both have to bear being run repeatedly.
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::cameraView, &shared::cameraFollowView, &shared::hudView, &shared::instanceView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
        library = kjtest::loadText(kTemplates);
        g_updates.clear();
        setGameplayCameraUpdateHook(&recordUpdate);
        // These globals are set to known values because the refused rows check that they have not
        // changed, and TearDown() puts the same values back for tests elsewhere.
        gameplayCameraFov = 60.0f;
        gameplayCameraFocalPlane = 3.8f;
        isFocalPlaneFixed = false;
    }
    void TearDown() override
    {
        setGameplayCameraUpdateHook(nullptr);
        kj::EntityDatabase::clear();
        gameplayCameraFov = 60.0f;
        gameplayCameraFocalPlane = 3.8f;
        isFocalPlaneFixed = false;
    }

    kj::Entity* make(const char* templateName)
    {
        kj::Entity* entity = library->getTemplate(templateName)->instantiate(kj::EntityDatabase::getTransaction(), m_next++);
        return entity;
    }
    void commit() { kj::EntityDatabase::getTransaction().commit(); }

    // The world: a camera (of the template, or none), the HUD, a mesh and the camera-follow
    // entities of the templates, committed. Returns the follow entities' ids in order.
    std::vector<int32_t> world(const char* camera, const std::vector<const char*>& followers)
    {
        if (camera)
            make(camera);
        make("Hud");
        make("Mesh");
        std::vector<int32_t> ids;
        for (const char* follower : followers) {
            // The id is noted before make() uses it and counts m_next on.
            ids.push_back(m_next);
            make(follower);
        }
        commit();
        return ids;
    }

    static CameraFollowComponent* follow(int32_t id)
    {
        return kj::EntityDatabase::findEntity(id)->getComponent<CameraFollowComponent>();
    }
    static TransformComponent* transform(int32_t id)
    {
        return kj::EntityDatabase::findEntity(id)->getComponent<TransformComponent>();
    }
    static std::vector<bool> enabled(const std::vector<int32_t>& ids)
    {
        std::vector<bool> flags;
        for (int32_t id : ids)
            flags.push_back(follow(id)->isEnabled);
        return flags;
    }
    static HUDComponent* hud() { return shared::hudView[0].hud; }
    static ThirdPersonCameraComponent* rig()
    {
        // Null without a camera entity; the refused rows test for that before they read the yaw.
        return shared::cameraView.isEmpty() ? nullptr : shared::cameraView[0].thirdPersonCamera;
    }

    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // SetUp() does not reset this, so the rows of a table go on with higher ids and the tests use
    // the ids that world() returned.
    int32_t m_next = 1;
};

// ---- apply ----------------------------------------------------------------------------------

struct ApplyCase {
    const char* name;
    bool isEmpty;
    const char* camera;
    std::vector<const char*> followers;
    bool wasPlayerHudDisplayed;
    bool expected;
    std::vector<bool> enabledAfter;
};

// apply() gives the view back to the player's follower. It is refused for an empty slot, without a
// camera or its rig, and when no follower belongs to the player; a refusal leaves the rig, the HUD
// and the globals alone and asks for no update.
TEST_F(CameraSlots, ApplyTable)
{
    const ApplyCase cases[] = {
        {"empty slot", true, "Camera", {"Player", "Fixed"}, false, false, {true, false}},
        {"no camera", false, nullptr, {"Player", "Fixed"}, false, false, {true, false}},
        {"camera without rig", false, "BareCamera", {"Player", "Fixed"}, false, false, {true, false}},
        {"player back, HUD hidden", false, "Camera", {"Fixed", "Player"}, false, true, {false, true}},
        {"player back, HUD shown", false, "Camera", {"Player", "Fixed"}, true, true, {true, false}},
        {"no player", false, "Camera", {"Fixed", "Fixed"}, true, false, {false, false}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<int32_t> ids = world(c.camera, c.followers);
        // The running camera is a fixed one: the player's is off, the first fixed one on.
        for (int32_t id : ids)
            follow(id)->isEnabled = !kj::EntityDatabase::findEntity(id)->getComponent<PlayerControlComponent>();
        // As after switchTo(), so success has to clear the flag and a refusal has to leave it.
        isFocalPlaneFixed = true;
        hud()->isPlayerHudDisplayed = !c.wasPlayerHudDisplayed;
        CameraSlot slot = fixedSlot();
        slot.isEmpty = c.isEmpty;
        slot.wasPlayerHudDisplayed = c.wasPlayerHudDisplayed;

        const bool result = slot.apply(true);

        EXPECT_EQ(result, c.expected);
        if (c.expected) {
            EXPECT_EQ(enabled(ids), c.enabledAfter);
            EXPECT_EQ(rig()->yaw, 135.0f);
            EXPECT_EQ(gameplayCameraFov, 42.0f);
            EXPECT_FALSE(isFocalPlaneFixed);
            EXPECT_TRUE(hud()->isLabelRenderingEnabled);
            EXPECT_EQ(hud()->isPlayerHudDisplayed, c.wasPlayerHudDisplayed);
            ASSERT_EQ(g_updates.size(), 1u);
            EXPECT_EQ(g_updates[0].fov, 42.0f);
            EXPECT_FALSE(g_updates[0].isFocalPlaneFixed);
            // 3.8 is the value from SetUp(), not the slot's 12.5: apply() takes the field of view
            // from the slot but leaves the focal plane.
            EXPECT_EQ(g_updates[0].focalPlane, 3.8f);
            EXPECT_TRUE(g_updates[0].noEasing);
            EXPECT_EQ(g_updates[0].blend, 1.0f);
            EXPECT_FALSE(slot.isEmpty) << "the slot stays as it was";
        } else {
            EXPECT_TRUE(isFocalPlaneFixed);
            EXPECT_FALSE(hud()->isLabelRenderingEnabled) << "the HUD is untouched";
            EXPECT_EQ(hud()->isPlayerHudDisplayed, !c.wasPlayerHudDisplayed);
            EXPECT_EQ(gameplayCameraFov, 60.0f);
            EXPECT_TRUE(g_updates.empty());
            if (rig()) {
                // In the row without a player the camera is complete, so the yaw of 5 shows that a
                // missing player is noticed before the rig is overwritten.
                EXPECT_EQ(rig()->yaw, 5.0f);
            }
        }
        TearDown();
    }
}

// ---- switchTo -------------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    bool isEmpty;
    const char* camera;
    std::vector<const char*> followers;
    std::vector<bool> enabledBefore;
    bool expected;
    std::vector<bool> enabledAfter;
    int moved; // index of the follower placed at the slot's position, -1 for none
};

// switchTo() looks at the running follower. If it is the player's, another follower is found,
// placed and turned on while the player's goes off, whichever comes first in the list; if it is a
// fixed one, that same follower is moved and stays on, as in the last row, where index 1 is passed
// over for index 2.
TEST_F(CameraSlots, SwitchToTable)
{
    const SwitchCase cases[] = {
        {"empty slot", true, "Camera", {"Player", "Fixed"}, {true, false}, false, {true, false}, -1},
        {"no camera", false, nullptr, {"Player", "Fixed"}, {true, false}, false, {true, false}, -1},
        {"camera without rig", false, "BareCamera", {"Player", "Fixed"}, {true, false}, false, {true, false}, -1},
        {"nothing enabled", false, "Camera", {"Player", "Fixed"}, {false, false}, false, {false, false}, -1},
        // No second camera-follow entity: the player's camera keeps running.
        {"no target", false, "Camera", {"Player"}, {true}, false, {true}, -1},
        {"from gameplay", false, "Camera", {"Player", "Fixed"}, {true, false}, true, {false, true}, 1},
        {"from gameplay, target first", false, "Camera", {"Fixed", "Player"}, {false, true}, true, {true, false}, 0},
        {"from a fixed camera", false, "Camera", {"Player", "Fixed", "Fixed"}, {false, false, true}, true,
         {false, false, true}, 2},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<int32_t> ids = world(c.camera, c.followers);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            follow(ids[i])->isEnabled = c.enabledBefore[i];
            transform(ids[i])->position = {1.0f, 2.0f, 3.0f};
            // Both positions have to move together, so that no movement from (1, 2, 3) to the new
            // place is left between them.
            transform(ids[i])->previousPosition = {1.0f, 2.0f, 3.0f};
        }
        CameraSlot slot = fixedSlot();
        slot.isEmpty = c.isEmpty;
        CameraSlot saved;

        const bool result = slot.switchTo(&saved, false);

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(enabled(ids), c.enabledAfter);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const kj::Vector3<float> expected =
                int(i) == c.moved ? kj::Vector3<float>(10.0f, 20.0f, 30.0f) : kj::Vector3<float>(1.0f, 2.0f, 3.0f);
            EXPECT_EQ(transform(ids[i])->position, expected) << i;
            EXPECT_EQ(transform(ids[i])->previousPosition, expected) << i;
        }
        const bool instanceCulled = shared::instanceView[0].instance->isCulled;
        if (c.expected) {
            EXPECT_EQ(rig()->yaw, 135.0f);
            // A fixed camera takes the rig out of the player's hands; the refused rows below check
            // that control stays.
            EXPECT_FALSE(rig()->isControllableByPlayer);
            EXPECT_EQ(gameplayCameraFov, 42.0f);
            // Here the slot's 12.5 is used and held fixed, while apply() does not take it over.
            EXPECT_EQ(gameplayCameraFocalPlane, 12.5f);
            EXPECT_TRUE(isFocalPlaneFixed);
            EXPECT_TRUE(instanceCulled);
            EXPECT_TRUE(shared::cameraView[0].camera->isCameraCut);
            ASSERT_EQ(g_updates.size(), 1u);
            EXPECT_EQ(g_updates[0].fov, 42.0f);
            EXPECT_TRUE(g_updates[0].isFocalPlaneFixed);
            EXPECT_EQ(g_updates[0].focalPlane, 12.5f);
            EXPECT_FALSE(g_updates[0].noEasing);
        } else {
            EXPECT_TRUE(saved.isEmpty) << "nothing is saved by a refusal";
            EXPECT_FALSE(isFocalPlaneFixed);
            EXPECT_EQ(gameplayCameraFov, 60.0f);
            EXPECT_EQ(gameplayCameraFocalPlane, 3.8f);
            EXPECT_FALSE(instanceCulled);
            EXPECT_TRUE(g_updates.empty());
            if (rig()) {
                EXPECT_EQ(rig()->yaw, 5.0f);
                EXPECT_TRUE(rig()->isControllableByPlayer);
            }
        }
        TearDown();
    }
}

TEST_F(CameraSlots, LeavingTheGameplayCameraSavesItsRigAndHud)
{
    std::vector<int32_t> ids = world("Camera", {"Player", "Fixed"});
    // Changed after the entities were made, so the 3.5 in the saved slot must come from the live
    // rig and not from the template.
    rig()->distance = 3.5f;
    hud()->isPlayerHudDisplayed = false;
    CameraSlot saved;
    CameraSlot slot = fixedSlot();

    ASSERT_TRUE(slot.switchTo(&saved, true));

    EXPECT_FALSE(saved.isEmpty);
    // The save has to come before the slot is written to the rig; afterwards the yaw would be 135
    // and the player's control already gone.
    EXPECT_EQ(saved.camera.yaw, 5.0f);
    EXPECT_EQ(saved.camera.distance, 3.5f);
    EXPECT_TRUE(saved.camera.isControllableByPlayer);
    EXPECT_FALSE(saved.wasPlayerHudDisplayed);
    EXPECT_TRUE(g_updates.at(0).noEasing);

    // Back to the gameplay camera from the saved slot.
    ASSERT_TRUE(saved.apply(false));
    // One round trip through the saved slot has to bring back the follower, the rig, the control
    // flag and the hidden HUD together.
    EXPECT_EQ(enabled(ids), (std::vector<bool>{true, false}));
    EXPECT_EQ(rig()->distance, 3.5f);
    EXPECT_TRUE(rig()->isControllableByPlayer);
    EXPECT_FALSE(isFocalPlaneFixed);
    EXPECT_FALSE(hud()->isPlayerHudDisplayed);
}

// While a fixed camera runs, the rig holds that camera's pose. Saving it would give the player a
// fixed view to come back to, so the second switch must leave its saved slot empty.
TEST_F(CameraSlots, SwitchingBetweenFixedCamerasSavesNothing)
{
    std::vector<int32_t> ids = world("Camera", {"Player", "Fixed"});
    CameraSlot saved;
    ASSERT_TRUE(fixedSlot().switchTo(&saved, false));
    CameraSlot other = fixedSlot();
    other.cameraPosition = {-4.0f, 0.0f, 9.0f};
    other.camera.yaw = 10.0f;
    CameraSlot untouched;

    ASSERT_TRUE(other.switchTo(&untouched, false));

    EXPECT_TRUE(untouched.isEmpty);
    EXPECT_EQ(saved.camera.yaw, 5.0f) << "the first save keeps the gameplay camera";
    EXPECT_EQ(transform(ids[1])->position, kj::Vector3<float>(-4.0f, 0.0f, 9.0f));
    EXPECT_EQ(enabled(ids), (std::vector<bool>{false, true}));
}

// ---- the slot array's binary form -------------------------------------------------------------

kj::Array<CameraSlot> slotsOf(int count)
{
    // Marks each slot with its index in x and, negated, in the pitch, so slots that are swapped or
    // read twice are noticed.
    kj::Array<CameraSlot> slots;
    for (int i = 0; i < count; ++i) {
        CameraSlot& slot = slots.emplace(fixedSlot());
        slot.cameraPosition.x = float(i);
        slot.camera.pitch = float(-i);
    }
    return slots;
}

// A cinematic camera component with a dialogue camera first and two ordinary ones, over slots 0
// (the gameplay camera's store), 1 (filled) and 2 (empty).
class CinematicCameras : public CameraSlots {
protected:
    void SetUp() override
    {
        // The base comes first because it clears the database that world() then fills.
        CameraSlots::SetUp();
        ids = world("Camera", {"Player", "Fixed"});
        slots.resize(3);
        slots[1] = fixedSlot();
        CinematicCamera& dialogue = cinematic.cameras.emplace();
        dialogue.dialogueCameraId = "Talk";
        dialogue.cameraSlot = 1;
        // Camera indices and slot indices are separate: this is camera 1, and the dialogue camera
        // 0 uses slot 1 as well.
        CinematicCamera& first = cinematic.cameras.emplace();
        first.cameraSlot = 1;
        first.duration = 4.0f;
        first.nextCameraIndex = 2;
        first.isNextTransitionCut = false;
        first.teleportToEntrance = "Entrance_Altar";
        first.textSide = DialogueTextSide::Left;
        first.isLabelRenderingEnabled = false;
        first.isPlayerHudDisplayed = false;
        cinematic.cameras.emplace().cameraSlot = 2;
    }
    std::vector<int32_t> ids;
    kj::Array<CameraSlot> slots;
    CinematicCameraComponent cinematic;
    PlayerControlComponent control;
};

// Selecting hands the camera's timer, successor and teleport to the player and its switches to
// the HUD; the active camera, one past the list and one whose slot is empty are refused.
TEST_F(CinematicCameras, SelectHandsTheCameraOverAndRefusesWhatCannotBeShown)
{
    // The first number counts cameras, not slots: 3 is one past the list, and camera 2 is in the
    // list but its slot is empty. The refusals must leave the active index at -1, which means
    // none.
    EXPECT_FALSE(selectCameraSlot(3, &cinematic, &control, slots, true));
    EXPECT_FALSE(selectCameraSlot(2, &cinematic, &control, slots, true)) << "slot 2 holds no pose";
    EXPECT_FALSE(selectCameraSlot(1, nullptr, &control, slots, true));
    EXPECT_EQ(cinematic.activeCameraIndex, -1);
    ASSERT_TRUE(selectCameraSlot(1, &cinematic, &control, slots, true));
    EXPECT_EQ(cinematic.activeCameraIndex, 1);
    EXPECT_FALSE(slots[0].isEmpty) << "the gameplay camera is kept in slot 0";
    EXPECT_EQ(control.cinematicCameraTimer, 4.0f);
    EXPECT_EQ(control.nextCinematicCameraIndex, 2);
    EXPECT_FALSE(control.isNextCinematicCameraTransitionCut);
    EXPECT_EQ(control.teleportToEntrance, "Entrance_Altar");
    EXPECT_TRUE(hud()->questDialogInvertOptionPos);
    EXPECT_FALSE(hud()->isLabelRenderingEnabled);
    EXPECT_FALSE(hud()->isPlayerHudDisplayed);
    // Lowered from 4, as if time had passed, so a selection that handed the camera over again
    // would set it back.
    control.cinematicCameraTimer = 1.0f;
    EXPECT_FALSE(selectCameraSlot(1, &cinematic, &control, slots, true)) << "already active";
    EXPECT_EQ(control.cinematicCameraTimer, 1.0f);
}

// Toggling shows the first ordinary camera, toggling again gives the gameplay camera back; a
// component of dialogue cameras only cannot be toggled.
TEST_F(CinematicCameras, ToggleTwiceReturnsToTheGameplayCamera)
{
    EXPECT_FALSE(applyPendingCameraSlot(&cinematic, slots, true)) << "nothing active";
    // Camera 0 has a dialogue id and is passed over, so camera 1 becomes active. The selection
    // also fills slot 0, which the second toggle needs to get back.
    ASSERT_TRUE(toggleCinematicCamera(&cinematic, &control, slots));
    EXPECT_EQ(cinematic.activeCameraIndex, 1);
    EXPECT_EQ(enabled(ids), (std::vector<bool>{false, true}));
    ASSERT_TRUE(toggleCinematicCamera(&cinematic, &control, slots));
    EXPECT_EQ(cinematic.activeCameraIndex, -1);
    EXPECT_EQ(enabled(ids), (std::vector<bool>{true, false}));
    ASSERT_TRUE(selectFirstFreeCameraSlot(&cinematic, &control, slots));
    // The other way back: with a camera active, this applies slot 0 and sets the active index to
    // -1, just as the second toggle does.
    ASSERT_TRUE(applyPendingCameraSlot(&cinematic, slots, false));
    EXPECT_EQ(cinematic.activeCameraIndex, -1);
    EXPECT_EQ(enabled(ids), (std::vector<bool>{true, false}));

    CinematicCameraComponent talkOnly;
    talkOnly.cameras.emplace().dialogueCameraId = "Talk";
    EXPECT_FALSE(toggleCinematicCamera(&talkOnly, &control, slots));
    EXPECT_FALSE(selectFirstFreeCameraSlot(&talkOnly, &control, slots));
}

TEST(CameraSlotArray, RoundTripResizesToTheArchivedCount)
{
    struct Case {
        int written;
        int before;
    };
    // Shrinking, growing from nothing, emptying and equal size: whatever the array held before,
    // the archived count decides.
    for (Case c : {Case{3, 21}, Case{21, 0}, Case{0, 4}, Case{5, 5}}) {
        SCOPED_TRACE(std::to_string(c.written) + " into " + std::to_string(c.before));
        const kj::Array<CameraSlot> written = slotsOf(c.written);
        kj::Array<CameraSlot> back;
        // These slots are empty by default, so the isEmpty checks below pass only if the slots
        // were filled from the archive.
        back.resize(c.before);
        kjtest::readValue(kjtest::writeValue(written), back);
        ASSERT_EQ(back.count(), c.written);
        for (int i = 0; i < c.written; ++i) {
            EXPECT_FALSE(back[i].isEmpty);
            EXPECT_EQ(back[i].cameraPosition, kj::Vector3<float>(float(i), 20.0f, 30.0f));
            EXPECT_EQ(back[i].camera.pitch, float(-i));
            EXPECT_EQ(back[i].camera.yaw, 135.0f);
            EXPECT_EQ(back[i].camera.defaultFov, 42.0f);
            EXPECT_EQ(back[i].dofFocalPlane, 12.5f);
            EXPECT_FALSE(back[i].wasPlayerHudDisplayed);
        }
    }
}

TEST(CameraSlotArray, EverySlotFieldRoundTrips)
{
    CameraSlot slot = fixedSlot();
    slot.wasPlayerHudDisplayed = false;
    kjtest::expectEveryFieldRoundTrips(slot);
}

TEST(CameraSlotArray, FormIsCountThenWholeSlots)
{
    // The header is read in 4-byte steps: the array's type id, the type and value of the count,
    // then for a slot its type, its number of fields and the first field's name hash.
    const kjtest::Bytes bytes = kjtest::writeValue(slotsOf(2));
    EXPECT_EQ(kjtest::u32At(bytes, 0), kj::typeOf<kj::Array<CameraSlot>>()->id);
    EXPECT_EQ(kjtest::u32At(bytes, 4), kj::crc32("i32"));
    EXPECT_EQ(kjtest::u32At(bytes, 8), 2u);
    EXPECT_EQ(kjtest::u32At(bytes, 12), kj::crc32("CameraSlot"));
    // A field added to CameraSlot changes this number and the 4 written in the test after this
    // one.
    EXPECT_EQ(kjtest::u32At(bytes, 16), 5u) << "five fields";
    EXPECT_EQ(kjtest::u32At(bytes, 20), kj::crc32("camera"));
}

TEST(CameraSlotArray, FieldMissingFromTheArchiveKeepsItsDefault)
{
    // One slot, its focal-plane field cut out of the archive.
    kjtest::Bytes bytes = kjtest::writeValue(slotsOf(1));
    const uint32_t id = kj::crc32("dofFocalPlane");
    std::size_t at = 0;
    // The search starts at the first field's id, behind the header of 20 bytes, and goes byte by
    // byte because the fields differ in length.
    for (std::size_t i = 20; i + 4 <= bytes.size(); ++i)
        if (kjtest::u32At(bytes, i) == id) {
            at = i;
            break;
        }
    ASSERT_NE(at, 0u);
    const uint32_t size = kjtest::u32At(bytes, at + 4);
    // A field is its 4-byte id, a 4-byte size and that many bytes, hence 8 + size.
    bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 8 + size));
    const uint32_t fields = 4;
    // The count of fields at offset 16 has to drop from 5 to 4 with the cut, or the reader would
    // expect one more field than there is.
    std::memcpy(bytes.data() + 16, &fields, 4);

    kj::Array<CameraSlot> back;
    kjtest::readValue(bytes, back);
    ASSERT_EQ(back.count(), 1);
    // 1.0 is the default of a new slot, where the archive had 12.5; the fields around the gap
    // still arrive.
    EXPECT_EQ(back[0].dofFocalPlane, 1.0f);
    EXPECT_EQ(back[0].camera.yaw, 135.0f);
    EXPECT_FALSE(back[0].isEmpty);
}

TEST(CameraSlotArray, AttributeClearsAndAppendsDefaultSlots)
{
    kj::Array<CameraSlot> slots = slotsOf(3);
    // The cast is unchecked, so the container attribute has to be the first one registered for the
    // array type.
    const auto* attribute = static_cast<const kj::RTTIAttribValueContainer*>(
        kj::typeOf<kj::Array<CameraSlot>>()->attributes[0]);
    EXPECT_EQ(attribute->getValueType(), kj::typeOf<CameraSlot>());
    attribute->clear(&slots);
    EXPECT_EQ(slots.count(), 0);
    auto* added = static_cast<CameraSlot*>(attribute->appendDefault(&slots));
    ASSERT_EQ(slots.count(), 1);
    // The returned pointer is the new element inside the array, not a copy, so a reader can fill
    // it in place.
    EXPECT_EQ(added, &slots[0]);
    EXPECT_TRUE(added->isEmpty);
    EXPECT_EQ(added->dofFocalPlane, 1.0f);
    EXPECT_TRUE(added->wasPlayerHudDisplayed);
}

} // namespace
