/*
 * Views are built here from two parts: a cursor struct, which is the layout of one row, and a view
 * class that hands a component filter to its base. An entity that passes the filter becomes a row,
 * and the cursor's fetch then fills the row's pointers from that entity. Notices of added, changed
 * and removed entities go to the base view; for the two views that another thread reads they first
 * pass a counter of open reads. The filter, the required and optional calls in fetch, and the
 * Fields list describe the same components and must be edited together.
 */
#pragma once
// The game's shared entity views: 41 global views over component combinations that the game
// rules, the renderer and the heads-up display read. Each registers with the entity database
// when the program starts, in the order of the definitions in SharedViews.cpp, which is the order
// in which one commit tells them. A reader walks a view's rows or finds an entity's row by id
// (engine/entity/EntityView.h); the views that hold one record of the world (camera, player,
// player configuration, HUD, transition, weather, water) are read at row 0 after testing that
// they are not empty:
//
//   if (!shared::hudView.isEmpty())
//       HUDComponent* hud = shared::hudView[0].hud;
//   if (const shared::HealthViewType::Cursor* row = shared::healthView.find(id))
//       ...
//
// Each cursor holds a pointer per component it names, in its own field order, then the entity;
// a pointer the filter does not require is null while the entity lacks that component. Rows and
// cursor pointers are good only until the next commit. Fields lists the same classes in field
// order: a commit fetches a member's pointers again only for the classes that came or went.
//
// The views are grouped below by what they serve; a view's class is <X>ViewType, its cursor
// <X>ViewCursor (also <X>ViewType::Cursor) and its object <x>View.
#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityView.h"

#include <atomic>
#include <cstdint>

namespace kj {
// A forward declaration is enough because only a reference to the context is taken below. Code
// that calls into the context needs its full header.
class PhysicsContext;
}

namespace shared {

// ConcurrentRead and ConcurrentlyReadView refer to each other: the guard's constructor takes the
// view, and the view names the guard as a friend. Declaring the template here lets the guard come
// first.
template <class Cursor>
class ConcurrentlyReadView;

// Two views are read by another thread while the main thread goes on: the physics view by the
// contact report of the physics step, the particle view by the particle preparation job. The
// frame's order keeps every commit away from those reads; the reader holds a ConcurrentRead for
// as long as it reads, and a notice that reaches the view meanwhile is refused (kj::Exception,
// the view unchanged) instead of racing with the reader.
//
//   shared::ConcurrentRead reading(shared::physicsView);
//   if (const auto* row = shared::physicsView.find(id)) ...
class ConcurrentRead : kj::NoCopy {
public:
    // The constructor is a template so that one guard class serves views with different cursors;
    // the cursor type is deduced from the view. The view may be const because its counter is
    // mutable. Give the guard a name that lives for the whole block: an unnamed temporary would
    // end its read at the end of the same statement.
    template <class Cursor>
    explicit ConcurrentRead(const ConcurrentlyReadView<Cursor>& view) noexcept : m_reads(view.m_reads)
    {
        // A count is used instead of a flag so that reads may overlap. With two readers it goes 0,
        // 1, 2, then back to 1 when the first one finishes, and the view keeps refusing notices
        // until the second brings it to 0. Acquire order keeps the row reads that follow from
        // being moved ahead of this step.
        m_reads.fetch_add(1, std::memory_order_acquire);
    }
    // Release order makes the reads done under this guard come before the drop, as seen by a
    // notice whose acquire load finds the lowered count. Each guard must drop exactly the one it
    // added, so it must not be copied: with one read open, a copy would take the count from 1 to 0
    // and then to -1, and since -1 is not 0, notices would be refused with nobody reading.
    ~ConcurrentRead() { m_reads.fetch_sub(1, std::memory_order_release); }

private:
    // Only the counter is kept, not the view, which is why the class itself needs no template
    // parameter. The counter lives inside the view, so the view has to outlive the guard.
    std::atomic<int32_t>& m_reads;
};

// Rows, lookup and filter come from the base view unchanged; this layer only puts a test in front
// of the three notices. A refused notice is not queued or tried again here: the exception goes to
// whoever delivered it. Use this base for a view that gets a reader on another thread, and the
// plain EntityCursorView for the others.
template <class Cursor>
class ConcurrentlyReadView : public kj::EntityCursorView<Cursor> {
    using Base = kj::EntityCursorView<Cursor>;

public:
    // The filter passes straight through to the base, and the counter starts at 0, so a new view
    // accepts notices at once.
    explicit ConcurrentlyReadView(const kj::EntityFilter& filter) : Base(filter) {}

    // Reads open on other threads.
    int32_t concurrentReads() const noexcept { return m_reads.load(std::memory_order_acquire); }

    // The override is reached through the base view's virtual functions, so code that delivers
    // notices need not know that this view is read on another thread.
    void onEntityAdded(kj::Entity* entity) override
    {
        // The test has to come before the base call. If it throws, the base has not run yet, so
        // the rows are exactly as the reader found them; in the other order the rows would already
        // have been altered when the refusal came.
        refuseWhileRead();
        Base::onEntityAdded(entity);
    }
    // A change is refused as strictly as an addition or a removal. Even an entity that stays in
    // the view may have its row's pointers fetched again, and a reader may be following those
    // pointers at that moment.
    void onEntityChanged(kj::Entity* entity) override
    {
        // No look is taken at whether the entity matches the filter: while a read is open, a
        // notice about an entity this view would ignore is refused as well.
        refuseWhileRead();
        // The qualified name calls the base version directly. Without Base:: the call would go
        // back to this override and recurse without end.
        Base::onEntityChanged(entity);
    }
    // Removal matters most to a reader that holds a cursor pointer from find, because the row it
    // points to may go away or be reused by the removal.
    void onEntityRemoved(kj::Entity* entity) override
    {
        // As in the other two notices, the test runs first, so a refused removal leaves the
        // entity's row in place.
        refuseWhileRead();
        Base::onEntityRemoved(entity);
    }

private:
    // The counter is private, so a read can be opened only by constructing a ConcurrentRead, and
    // its destructor closes it again. That pairing keeps the count in balance even when the reader
    // leaves its block early.
    friend class ConcurrentRead;

    // The function is const because it only looks at the counter. It neither waits nor blocks:
    // either it returns at once or it throws, so a notice that arrives during a read surfaces as
    // an error instead of a stalled frame.
    void refuseWhileRead() const
    {
        // The acquire load pairs with the release in the guard's destructor, so a notice that sees
        // 0 also comes after the reads that ended before it. The count is tested once and no lock
        // is held afterwards, so the order of the frame still has to keep commits and reads apart;
        // the test reports a breach of that order and does not replace it.
        if (m_reads.load(std::memory_order_acquire) != 0)
            throw kj::Exception("shared views: a view is changed while another thread reads it");
    }

    // It is mutable so that a reader holding only a const view can still register its read. It is
    // atomic because readers raise and lower it on their own threads while the main thread tests
    // it.
    mutable std::atomic<int32_t> m_reads{0};
};
// ---- World, environment and utility -------------------------------------------------------------

// The world's weather entity (one, read at row 0): the weather, post-process, fog, light,
// shadow, global force and transition components together.
struct WeatherViewCursor {
    // All seven components are required, so a reader that has a row may use the seven pointers
    // without a null test. The price is that the entity must carry the full set: take the fog
    // component away and the entity drops out of the view, and its weather, light and transition
    // pointers can no longer be reached through it.
    WeatherComponent* weather;
    PostProcessConfigComponent* postProcessConfig;
    FogComponent* fog;
    DirectionalLightComponent* directionalLight;
    CascadeShadowComponent* cascadeShadow;
    ParticleGlobalForceComponent* particleGlobalForce;
    ScreenTransitionComponent* screenTransition;
    // The entity comes last in a cursor, after the component pointers, and has no entry in Fields.
    // None of the fetch functions writes it, so code that calls fetch on a cursor of its own has
    // to set entity itself.
    kj::Entity* entity;
    // The pattern repeats in each cursor: requiredComponent for the classes named in the view's
    // filter, optionalComponent for the rest. When a class moves into or out of a filter, change
    // its line in fetch as well. A class fetched as required but missing from the filter would let
    // entities without it reach this function.
    void fetch(const kj::Entity& e)
    {
        weather = kj::requiredComponent<WeatherComponent>(e);
        postProcessConfig = kj::requiredComponent<PostProcessConfigComponent>(e);
        fog = kj::requiredComponent<FogComponent>(e);
        directionalLight = kj::requiredComponent<DirectionalLightComponent>(e);
        cascadeShadow = kj::requiredComponent<CascadeShadowComponent>(e);
        particleGlobalForce = kj::requiredComponent<ParticleGlobalForceComponent>(e);
        screenTransition = kj::requiredComponent<ScreenTransitionComponent>(e);
    }
    using Fields = kj::CursorFields<WeatherComponent, PostProcessConfigComponent, FogComponent,
                                    DirectionalLightComponent, CascadeShadowComponent, ParticleGlobalForceComponent,
                                    ScreenTransitionComponent>;
};

// The view class adds no state or behavior of its own. It binds a cursor to a filter and gives the
// pair its own type, so that a global object or a parameter can name exactly this view.
class WeatherViewType : public kj::EntityCursorView<WeatherViewCursor> {
public:
    using Cursor = WeatherViewCursor;
    // The function is static because the constructor calls it while the base is still being built;
    // at that point there is no finished object whose members could be used.
    static kj::EntityFilter makeFilter()
    {
        // These are the classes that fetch reads with requiredComponent. Adding a class here
        // narrows the view, so entities that lack it lose their row, and readers that relied on
        // finding them are affected too.
        return kj::EntityFilter().require<WeatherComponent, PostProcessConfigComponent, FogComponent,
                                          DirectionalLightComponent, CascadeShadowComponent,
                                          ParticleGlobalForceComponent, ScreenTransitionComponent>();
    }
    // The constructor takes no arguments, so the global object can be defined with nothing but its
    // name. The base receives the finished filter.
    WeatherViewType() : EntityCursorView(makeFilter()) {}
};

// The water entities; readers use row 0.
struct WaterViewCursor {
    // Nothing in the filter limits the view to one entity. If several carry a WaterComponent they
    // all have rows, and a reader that stops at row 0 sees only the first.
    WaterComponent* water;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        water = kj::requiredComponent<WaterComponent>(e);
    }
    using Fields = kj::CursorFields<WaterComponent>;
};

class WaterViewType : public kj::EntityCursorView<WaterViewCursor> {
public:
    using Cursor = WaterViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<WaterComponent>(); }
    WaterViewType() : EntityCursorView(makeFilter()) {}
};

// The particle effects that sensors start, attached to their owner.
struct SensorParticleViewCursor {
    // The sensor, particle and attachment pointers are set in a row, so the effect and its
    // attachment data can be used together without a test.
    SensorParticleComponent* sensorParticle;
    ParticleComponent* particle;
    AttachmentComponent* attachment;
    // Transform and instance are optional here. An effect that has no transform still has a row,
    // and then this pointer is null, so test it before placing the effect.
    TransformComponent* transform;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        sensorParticle = kj::requiredComponent<SensorParticleComponent>(e);
        particle = kj::requiredComponent<ParticleComponent>(e);
        attachment = kj::requiredComponent<AttachmentComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<SensorParticleComponent, ParticleComponent, AttachmentComponent, TransformComponent,
                                    InstanceComponent>;
};

// An entity in this view also has a row in the particle view, whose filter asks for the
// ParticleComponent alone. Code that walks both views meets it twice.
class SensorParticleViewType : public kj::EntityCursorView<SensorParticleViewCursor> {
public:
    using Cursor = SensorParticleViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<SensorParticleComponent, ParticleComponent, AttachmentComponent>();
    }
    SensorParticleViewType() : EntityCursorView(makeFilter()) {}
};

// The particle effects. Also read by the particle preparation job on a worker thread (see
// ConcurrentRead).
struct ParticleViewCursor {
    // Only the particle component is required. An effect without a transform or a light is still
    // listed, so the job that prepares particles must test the other two pointers for each row.
    ParticleComponent* particle;
    TransformComponent* transform;
    // When this pointer is set, the entity carries a light as well as an effect. If it also has a
    // transform, it appears in the point light view too, and both rows lead to the same entity.
    PointLightComponent* pointLight;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        particle = kj::requiredComponent<ParticleComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        pointLight = kj::optionalComponent<PointLightComponent>(e);
    }
    using Fields = kj::CursorFields<ParticleComponent, TransformComponent, PointLightComponent>;
};

// The base is ConcurrentlyReadView, not EntityCursorView, so notices are tested against open
// reads. Changing the base back would still compile for code that only walks the rows, but a
// ConcurrentRead could no longer be built on this view.
class ParticleViewType : public ConcurrentlyReadView<ParticleViewCursor> {
public:
    using Cursor = ParticleViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<ParticleComponent>(); }
    ParticleViewType() : ConcurrentlyReadView(makeFilter()) {}
};

// The point lights that have a transform.
struct PointLightViewCursor {
    // Transform and light are required, so the position and the light can be read from a row
    // directly. A light on an entity without a transform has no row here.
    TransformComponent* transform;
    PointLightComponent* pointLight;
    AttachmentComponent* attachment;
    // A hidden light is not filtered out: it keeps its row and this pointer is set. Code that must
    // skip hidden lights has to look at the pointer itself.
    HideComponent* hide;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        pointLight = kj::requiredComponent<PointLightComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        hide = kj::optionalComponent<HideComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, PointLightComponent, AttachmentComponent, HideComponent,
                                    InstanceComponent>;
};

// Among the particle effects, those with both a light and a transform are members here; an effect
// that has only the light is not.
class PointLightViewType : public kj::EntityCursorView<PointLightViewCursor> {
public:
    using Cursor = PointLightViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, PointLightComponent>();
    }
    PointLightViewType() : EntityCursorView(makeFilter()) {}
};

// The render instances.
struct InstanceViewCursor {
    // Only the instance is required. The static, head tracking and hide pointers are there to tell
    // the kinds of instance apart, and each is null on an entity without that component.
    InstanceComponent* instance;
    StaticInstanceComponent* staticInstance;
    HeadTrackingComponent* headTracking;
    // A hidden instance still has a row, so the number of rows is the number of instances and not
    // the number of visible ones.
    HideComponent* hide;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        instance = kj::requiredComponent<InstanceComponent>(e);
        staticInstance = kj::optionalComponent<StaticInstanceComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        hide = kj::optionalComponent<HideComponent>(e);
    }
    using Fields = kj::CursorFields<InstanceComponent, StaticInstanceComponent, HeadTrackingComponent, HideComponent>;
};

class InstanceViewType : public kj::EntityCursorView<InstanceViewCursor> {
public:
    using Cursor = InstanceViewCursor;
    // No transform is asked for and the cursor holds none. Code that needs an instance's position
    // can use the entity's id to find its row in the transform view, which may have none for it.
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<InstanceComponent>(); }
    InstanceViewType() : EntityCursorView(makeFilter()) {}
};

// The exit portals.
struct PortalViewCursor {
    // The portal and its transform are set in a row. Item and dialogue are extras, so a portal
    // that is also an item or also talks can be told from a plain one by testing those pointers.
    ExitPortalComponent* exitPortal;
    TransformComponent* transform;
    ItemComponent* item;
    DialogueComponent* dialogue;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        exitPortal = kj::requiredComponent<ExitPortalComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
    }
    using Fields = kj::CursorFields<ExitPortalComponent, TransformComponent, ItemComponent, DialogueComponent>;
};

// Losing the transform takes a portal out of this view even while it keeps its
// ExitPortalComponent. Views with an optional exitPortal pointer, such as the label view, apply
// their own filters and may still list it.
class PortalViewType : public kj::EntityCursorView<PortalViewCursor> {
public:
    using Cursor = PortalViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<ExitPortalComponent, TransformComponent>();
    }
    PortalViewType() : EntityCursorView(makeFilter()) {}
};

// The named entrances, searched by the name of their NameComponent.
struct EntrancePortalViewCursor {
    // The name is required along with the portal and the transform, so a search can compare names
    // row by row without a null test. An entrance without a NameComponent has no row and cannot be
    // found by such a search.
    EntrancePortalComponent* entrancePortal;
    TransformComponent* transform;
    NameComponent* name;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        entrancePortal = kj::requiredComponent<EntrancePortalComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        name = kj::requiredComponent<NameComponent>(e);
    }
    using Fields = kj::CursorFields<EntrancePortalComponent, TransformComponent, NameComponent>;
};

// The filter does not demand that names differ, so two entrances with equal names both have rows.
// Which one a search returns depends on how it walks the view.
class EntrancePortalViewType : public kj::EntityCursorView<EntrancePortalViewCursor> {
public:
    using Cursor = EntrancePortalViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<EntrancePortalComponent, TransformComponent, NameComponent>();
    }
    EntrancePortalViewType() : EntityCursorView(makeFilter()) {}
};

// The named entities.
struct NameViewCursor {
    // This is a wider set than the named entrances: each of those also has a row here, next to any
    // other entity with a NameComponent. Use the entrance view when only entrances should match a
    // name.
    NameComponent* name;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        name = kj::requiredComponent<NameComponent>(e);
    }
    using Fields = kj::CursorFields<NameComponent>;
};

class NameViewType : public kj::EntityCursorView<NameViewCursor> {
public:
    using Cursor = NameViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<NameComponent>(); }
    NameViewType() : EntityCursorView(makeFilter()) {}
};

// Every committed entity, whatever its components (an empty filter): tells whether an id
// exists and reaches four common components of any entity by id.
struct DummyViewCursor {
    // None of the four pointers is guaranteed. A row proves only that the entity exists, so each
    // pointer must be tested before use, the transform included.
    TransformComponent* transform;
    AttachmentComponent* attachment;
    ItemComponent* item;
    CharacterMotionComponent* characterMotion;
    kj::Entity* entity;
    // This is the one fetch without a required component, in line with the empty filter. A
    // requiredComponent call here would break on the first entity that lacks that class, because
    // no filter stands in front of it.
    void fetch(const kj::Entity& e)
    {
        transform = kj::optionalComponent<TransformComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, AttachmentComponent, ItemComponent, CharacterMotionComponent>;
};

class DummyViewType : public kj::EntityCursorView<DummyViewCursor> {
public:
    using Cursor = DummyViewCursor;
    // With no required class, no entity is turned away. A lookup by id that fails here therefore
    // says something about the entity itself, while a failed lookup in another view may only mean
    // that a component is absent.
    static kj::EntityFilter makeFilter() { return kj::EntityFilter(); }
    DummyViewType() : EntityCursorView(makeFilter()) {}
};

// The rendered objects whose bounds block spawning.
struct ObjectBoundsViewCursor {
    // Membership comes from the transform and the instance alone, so the view also holds rendered
    // entities that have no spawn bounding box. For example, an entity with just those two
    // components gets a row whose spawnBoundingBox and category are null.
    TransformComponent* transform;
    InstanceComponent* instance;
    // Test this before reading bounds; the filter does not guarantee it.
    SpawnBoundingBoxComponent* spawnBoundingBox;
    CategoryComponent* category;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
        spawnBoundingBox = kj::optionalComponent<SpawnBoundingBoxComponent>(e);
        category = kj::optionalComponent<CategoryComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, InstanceComponent, SpawnBoundingBoxComponent,
                                    CategoryComponent>;
};

class ObjectBoundsViewType : public kj::EntityCursorView<ObjectBoundsViewCursor> {
public:
    using Cursor = ObjectBoundsViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<TransformComponent, InstanceComponent>(); }
    ObjectBoundsViewType() : EntityCursorView(makeFilter()) {}
};

// ---- Camera and motion --------------------------------------------------------------------------

// The cameras; row 0 is the world's camera, its mode components null when absent.
struct CameraViewCursor {
    // Only the camera component is required. The two mode pointers are read independently of each
    // other, and this cursor does not make sure that exactly one of them is set: both, one or
    // neither is possible.
    CameraComponent* camera;
    ThirdPersonCameraComponent* thirdPersonCamera;
    FirstPersonCameraComponent* firstPersonCamera;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        camera = kj::requiredComponent<CameraComponent>(e);
        thirdPersonCamera = kj::optionalComponent<ThirdPersonCameraComponent>(e);
        firstPersonCamera = kj::optionalComponent<FirstPersonCameraComponent>(e);
    }
    using Fields = kj::CursorFields<CameraComponent, ThirdPersonCameraComponent, FirstPersonCameraComponent>;
};

// A camera keeps its row here when it changes mode, because the modes are not part of the filter.
// The two mode views that follow gain and lose the same camera as its mode component comes and
// goes.
class CameraViewType : public kj::EntityCursorView<CameraViewCursor> {
public:
    using Cursor = CameraViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<CameraComponent>(); }
    CameraViewType() : EntityCursorView(makeFilter()) {}
};

// The cameras in first-person mode.
struct FirstPersonCameraViewCursor {
    // Both pointers are set, so code for this mode needs no test of the mode component. An empty
    // view means that no committed camera has that component.
    CameraComponent* camera;
    FirstPersonCameraComponent* firstPersonCamera;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        camera = kj::requiredComponent<CameraComponent>(e);
        firstPersonCamera = kj::requiredComponent<FirstPersonCameraComponent>(e);
    }
    using Fields = kj::CursorFields<CameraComponent, FirstPersonCameraComponent>;
};

// The members are a subset of the camera view. A switch of mode becomes visible here with a
// commit, so code that runs before that commit still finds the earlier membership.
class FirstPersonCameraViewType : public kj::EntityCursorView<FirstPersonCameraViewCursor> {
public:
    using Cursor = FirstPersonCameraViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<CameraComponent, FirstPersonCameraComponent>();
    }
    FirstPersonCameraViewType() : EntityCursorView(makeFilter()) {}
};

// The cameras in third-person mode.
struct ThirdPersonCameraViewCursor {
    // This mirrors the first-person cursor with the other mode component. An entity that carried
    // both mode components would have a row in both views, since neither filter excludes the
    // other.
    CameraComponent* camera;
    ThirdPersonCameraComponent* thirdPersonCamera;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        camera = kj::requiredComponent<CameraComponent>(e);
        thirdPersonCamera = kj::requiredComponent<ThirdPersonCameraComponent>(e);
    }
    using Fields = kj::CursorFields<CameraComponent, ThirdPersonCameraComponent>;
};

class ThirdPersonCameraViewType : public kj::EntityCursorView<ThirdPersonCameraViewCursor> {
public:
    using Cursor = ThirdPersonCameraViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<CameraComponent, ThirdPersonCameraComponent>();
    }
    ThirdPersonCameraViewType() : EntityCursorView(makeFilter()) {}
};

// The entities a camera can follow.
struct CameraFollowViewCursor {
    // The follow component and the transform are required, so a camera can take its target and
    // position from a row at once. The other pointers describe what the target is doing or who
    // controls it, and each may be null.
    CameraFollowComponent* cameraFollow;
    TransformComponent* transform;
    InteractionCameraComponent* interactionCamera;
    CharacterMotionComponent* characterMotion;
    InteractionComponent* interaction;
    // The filter does not ask for player control, so a row need not be the player. Test this
    // pointer when the camera should follow the controlled entity.
    PlayerControlComponent* playerControl;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        cameraFollow = kj::requiredComponent<CameraFollowComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        interactionCamera = kj::optionalComponent<InteractionCameraComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
    }
    using Fields = kj::CursorFields<CameraFollowComponent, TransformComponent, InteractionCameraComponent,
                                    CharacterMotionComponent, InteractionComponent, PlayerControlComponent>;
};

class CameraFollowViewType : public kj::EntityCursorView<CameraFollowViewCursor> {
public:
    using Cursor = CameraFollowViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<CameraFollowComponent, TransformComponent>();
    }
    CameraFollowViewType() : EntityCursorView(makeFilter()) {}
};

// Every entity with a transform: the index from an entity id to its components.
struct TransformViewCursor {
    // The transform is the only pointer here that may be used untested; the other 26 depend on the
    // entity. The long list serves lookups: one find by id gives access to many components without
    // a search in a second view.
    TransformComponent* transform;
    InventoryComponent* inventory;
    PlayerControlComponent* playerControl;
    CameraFollowComponent* cameraFollow;
    PhysicsComponent* physics;
    GrowthComponent* growth;
    HealthComponent* health;
    InstanceComponent* instance;
    NameComponent* name;
    AIControlComponent* aiControl;
    ItemComponent* item;
    FollowComponent* follow;
    LabelComponent* label;
    ExperienceComponent* experience;
    CollisionDamageComponent* collisionDamage;
    QuestComponent* quest;
    HideComponent* hide;
    DialogueComponent* dialogue;
    FormationComponent* formation;
    ActionComponent* action;
    InteractionComponent* interaction;
    ExitPortalComponent* exitPortal;
    StaticInstanceComponent* staticInstance;
    WaveAnimationComponent* waveAnimation;
    SleepComponent* sleep;
    FactionComponent* faction;
    ParticleComponent* particle;
    kj::Entity* entity;
    // When a class is added, three places change: the field, its line here and the Fields list in
    // the same position. If it is left out of Fields, the component's arrival on an entity already
    // in the view would not cause its pointer to be fetched again.
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        cameraFollow = kj::optionalComponent<CameraFollowComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        growth = kj::optionalComponent<GrowthComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        follow = kj::optionalComponent<FollowComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        experience = kj::optionalComponent<ExperienceComponent>(e);
        collisionDamage = kj::optionalComponent<CollisionDamageComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        hide = kj::optionalComponent<HideComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        exitPortal = kj::optionalComponent<ExitPortalComponent>(e);
        staticInstance = kj::optionalComponent<StaticInstanceComponent>(e);
        waveAnimation = kj::optionalComponent<WaveAnimationComponent>(e);
        sleep = kj::optionalComponent<SleepComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        particle = kj::optionalComponent<ParticleComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, InventoryComponent, PlayerControlComponent,
                                    CameraFollowComponent, PhysicsComponent, GrowthComponent, HealthComponent,
                                    InstanceComponent, NameComponent, AIControlComponent, ItemComponent,
                                    FollowComponent, LabelComponent, ExperienceComponent, CollisionDamageComponent,
                                    QuestComponent, HideComponent, DialogueComponent, FormationComponent,
                                    ActionComponent, InteractionComponent, ExitPortalComponent, StaticInstanceComponent,
                                    WaveAnimationComponent, SleepComponent, FactionComponent, ParticleComponent>;
};

// Since the filter is only the transform, an entity in the health, item, quest or physics view
// also has a row here, because those filters require a transform too. The reverse does not hold.
class TransformViewType : public kj::EntityCursorView<TransformViewCursor> {
public:
    using Cursor = TransformViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<TransformComponent>(); }
    TransformViewType() : EntityCursorView(makeFilter()) {}
};

// The characters that move by character motion.
struct CharacterMotionViewCursor {
    // Transform, instance, motion and physics are set in a row, which is the minimum a motion rule
    // can count on. The remaining 18 pointers may be null, health and animation among them, so a
    // rule must allow for characters without them.
    TransformComponent* transform;
    InstanceComponent* instance;
    CharacterMotionComponent* characterMotion;
    PhysicsComponent* physics;
    StaminaComponent* stamina;
    HeadTrackingComponent* headTracking;
    HealthComponent* health;
    InteractionComponent* interaction;
    InventoryComponent* inventory;
    ActionComponent* action;
    AnimationComponent* animation;
    // This is a different component from characterTransformation further down. The two are fetched
    // separately, and either can be set without the other.
    CharacterUndoTransformationComponent* characterUndoTransformation;
    QuestComponent* quest;
    EventSoundComponent* eventSound;
    SightComponent* sight;
    PlayerComponent* player;
    // Player and AI characters share this view. The playerControl and aiControl pointers tell who
    // drives a character, and the filter guarantees neither.
    PlayerControlComponent* playerControl;
    AIControlComponent* aiControl;
    FactionComponent* faction;
    PickUpThrowComponent* pickUpThrow;
    CharacterTransformationComponent* characterTransformation;
    AttachmentComponent* attachment;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        characterUndoTransformation = kj::optionalComponent<CharacterUndoTransformationComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        eventSound = kj::optionalComponent<EventSoundComponent>(e);
        sight = kj::optionalComponent<SightComponent>(e);
        player = kj::optionalComponent<PlayerComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        pickUpThrow = kj::optionalComponent<PickUpThrowComponent>(e);
        characterTransformation = kj::optionalComponent<CharacterTransformationComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, InstanceComponent, CharacterMotionComponent, PhysicsComponent,
                                    StaminaComponent, HeadTrackingComponent, HealthComponent, InteractionComponent,
                                    InventoryComponent, ActionComponent, AnimationComponent,
                                    CharacterUndoTransformationComponent, QuestComponent, EventSoundComponent,
                                    SightComponent, PlayerComponent, PlayerControlComponent, AIControlComponent,
                                    FactionComponent, PickUpThrowComponent, CharacterTransformationComponent,
                                    AttachmentComponent>;
};

// A character that loses its physics component leaves the view even though its motion component is
// still there, so a rule that walks these rows stops moving it from the next commit on.
class CharacterMotionViewType : public kj::EntityCursorView<CharacterMotionViewCursor> {
public:
    using Cursor = CharacterMotionViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, InstanceComponent, CharacterMotionComponent,
                                          PhysicsComponent>();
    }
    CharacterMotionViewType() : EntityCursorView(makeFilter()) {}
};

// The entities moved by debug motion.
struct DebugMotionViewCursor {
    // Transform and debug motion are required. Physics is optional, so an entity without a body
    // can be moved this way too, and the mover must test the pointer before it touches a body.
    TransformComponent* transform;
    DebugMotionComponent* debugMotion;
    PhysicsComponent* physics;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        debugMotion = kj::requiredComponent<DebugMotionComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, DebugMotionComponent, PhysicsComponent>;
};

// Nothing here excludes entities that also have character motion. One with the components of both
// filters has rows in both views, and rules that walk the two views would both act on it.
class DebugMotionViewType : public kj::EntityCursorView<DebugMotionViewCursor> {
public:
    using Cursor = DebugMotionViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, DebugMotionComponent>();
    }
    DebugMotionViewType() : EntityCursorView(makeFilter()) {}
};

// ---- Player -------------------------------------------------------------------------------------

// The player; readers use row 0.
struct PlayerViewCursor {
    // Player, control, transform and interaction are set whenever there is a row. The other 24
    // pointers may be null, including health, inventory and physics, so testing that the view is
    // not empty does not cover them.
    PlayerComponent* player;
    PlayerControlComponent* playerControl;
    TransformComponent* transform;
    InteractionComponent* interaction;
    InventoryComponent* inventory;
    HealthComponent* health;
    StaminaComponent* stamina;
    StatComponent* stat;
    LevelUpComponent* levelUp;
    CharacterMotionComponent* characterMotion;
    ActionComponent* action;
    HeadTrackingComponent* headTracking;
    InstanceComponent* instance;
    FactionComponent* faction;
    PhysicsComponent* physics;
    // It is set only while the player carries a DebugMotionComponent, in which case the player is
    // also listed in the debug motion view.
    DebugMotionComponent* debugMotion;
    CrosshairComponent* crosshair;
    CharacterUndoTransformationComponent* characterUndoTransformation;
    PickUpThrowComponent* pickUpThrow;
    // This is separate from the health pointer above, and the two can be null independently of
    // each other.
    HealthChangeComponent* healthChange;
    AnimationComponent* animation;
    AttachmentComponent* attachment;
    QuestComponent* quest;
    CinematicCameraComponent* cinematicCamera;
    InteractionCameraComponent* interactionCamera;
    SightComponent* sight;
    SoundComponent* sound;
    CameraFollowComponent* cameraFollow;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        player = kj::requiredComponent<PlayerComponent>(e);
        playerControl = kj::requiredComponent<PlayerControlComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        interaction = kj::requiredComponent<InteractionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        stat = kj::optionalComponent<StatComponent>(e);
        levelUp = kj::optionalComponent<LevelUpComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        debugMotion = kj::optionalComponent<DebugMotionComponent>(e);
        crosshair = kj::optionalComponent<CrosshairComponent>(e);
        characterUndoTransformation = kj::optionalComponent<CharacterUndoTransformationComponent>(e);
        pickUpThrow = kj::optionalComponent<PickUpThrowComponent>(e);
        healthChange = kj::optionalComponent<HealthChangeComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        cinematicCamera = kj::optionalComponent<CinematicCameraComponent>(e);
        interactionCamera = kj::optionalComponent<InteractionCameraComponent>(e);
        sight = kj::optionalComponent<SightComponent>(e);
        sound = kj::optionalComponent<SoundComponent>(e);
        cameraFollow = kj::optionalComponent<CameraFollowComponent>(e);
    }
    using Fields = kj::CursorFields<PlayerComponent, PlayerControlComponent, TransformComponent, InteractionComponent,
                                    InventoryComponent, HealthComponent, StaminaComponent, StatComponent,
                                    LevelUpComponent, CharacterMotionComponent, ActionComponent, HeadTrackingComponent,
                                    InstanceComponent, FactionComponent, PhysicsComponent, DebugMotionComponent,
                                    CrosshairComponent, CharacterUndoTransformationComponent, PickUpThrowComponent,
                                    HealthChangeComponent, AnimationComponent, AttachmentComponent, QuestComponent,
                                    CinematicCameraComponent, InteractionCameraComponent, SightComponent,
                                    SoundComponent, CameraFollowComponent>;
};

// All four classes are needed to count as the player here. An entity that keeps its
// PlayerComponent but loses its PlayerControlComponent drops out, and readers then find the view
// empty if there was only that one row.
class PlayerViewType : public kj::EntityCursorView<PlayerViewCursor> {
public:
    using Cursor = PlayerViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<PlayerComponent, PlayerControlComponent, TransformComponent,
                                          InteractionComponent>();
    }
    PlayerViewType() : EntityCursorView(makeFilter()) {}
};

// The player's configuration; readers use row 0.
struct PlayerConfigViewCursor {
    // The configuration is a component of its own and need not sit on the player's entity, which
    // is why it has a separate view. An entry in one of the two views says nothing about the
    // other, so test each for emptiness before reading row 0.
    PlayerConfigComponent* playerConfig;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        playerConfig = kj::requiredComponent<PlayerConfigComponent>(e);
    }
    using Fields = kj::CursorFields<PlayerConfigComponent>;
};

class PlayerConfigViewType : public kj::EntityCursorView<PlayerConfigViewCursor> {
public:
    using Cursor = PlayerConfigViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<PlayerConfigComponent>(); }
    PlayerConfigViewType() : EntityCursorView(makeFilter()) {}
};

// The entities with a HUDComponent; the game keeps one, the first row's.
struct HUDViewCursor {
    // The filter would admit several HUD entities, and the cursor does nothing to pick one; taking
    // the first row is up to the reader.
    HUDComponent* hud;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        hud = kj::requiredComponent<HUDComponent>(e);
    }
    using Fields = kj::CursorFields<HUDComponent>;
};

class HUDViewType : public kj::EntityCursorView<HUDViewCursor> {
public:
    using Cursor = HUDViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<HUDComponent>(); }
    HUDViewType() : EntityCursorView(makeFilter()) {}
};

// The on-screen messages; a message is shown through row 0.
struct DisplayMessageViewCursor {
    // Rows stand for entities that carry a message component, whether or not a message is being
    // shown, because the filter looks only at the component's presence.
    DisplayMessageComponent* displayMessage;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        displayMessage = kj::requiredComponent<DisplayMessageComponent>(e);
    }
    using Fields = kj::CursorFields<DisplayMessageComponent>;
};

class DisplayMessageViewType : public kj::EntityCursorView<DisplayMessageViewCursor> {
public:
    using Cursor = DisplayMessageViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<DisplayMessageComponent>(); }
    DisplayMessageViewType() : EntityCursorView(makeFilter()) {}
};

// The entities with an inventory and a transform.
struct EquipperViewCursor {
    // Inventory and transform are required together, so a rule that places equipment at its owner
    // has both at hand. The other pointers are optional, and an owner may be something without
    // actions, animation or motion.
    InventoryComponent* inventory;
    TransformComponent* transform;
    FactionComponent* faction;
    PickUpThrowComponent* pickUpThrow;
    ActionComponent* action;
    AnimationComponent* animation;
    CharacterMotionComponent* characterMotion;
    HeadTrackingComponent* headTracking;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        inventory = kj::requiredComponent<InventoryComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        pickUpThrow = kj::optionalComponent<PickUpThrowComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
    }
    using Fields = kj::CursorFields<InventoryComponent, TransformComponent, FactionComponent, PickUpThrowComponent,
                                    ActionComponent, AnimationComponent, CharacterMotionComponent,
                                    HeadTrackingComponent>;
};

// Use this view when the owner's position is needed, and the inventory view when it is not. An
// owner without a transform is missing here but still listed there.
class EquipperViewType : public kj::EntityCursorView<EquipperViewCursor> {
public:
    using Cursor = EquipperViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<InventoryComponent, TransformComponent>();
    }
    EquipperViewType() : EntityCursorView(makeFilter()) {}
};

// The screen transition; readers use row 0.
struct TransitionViewCursor {
    // The same component is also reachable through the weather cursor. This view asks for nothing
    // else, so the transition can be found even on an entity that lacks the rest of the weather
    // components.
    ScreenTransitionComponent* screenTransition;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        screenTransition = kj::requiredComponent<ScreenTransitionComponent>(e);
    }
    using Fields = kj::CursorFields<ScreenTransitionComponent>;
};

class TransitionViewType : public kj::EntityCursorView<TransitionViewCursor> {
public:
    using Cursor = TransitionViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<ScreenTransitionComponent>(); }
    TransitionViewType() : EntityCursorView(makeFilter()) {}
};

// Every entity with an inventory, with or without a transform.
struct InventoryViewCursor {
    // Only the inventory is sure to be set. For an entity with an inventory and no transform, this
    // view has a row with transform null, while a find in the equipper view gives nothing.
    InventoryComponent* inventory;
    TransformComponent* transform;
    PhysicsComponent* physics;
    InstanceComponent* instance;
    FactionComponent* faction;
    PlayerControlComponent* playerControl;
    PickUpThrowComponent* pickUpThrow;
    ActionComponent* action;
    HealthComponent* health;
    StaminaComponent* stamina;
    LevelUpComponent* levelUp;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        inventory = kj::requiredComponent<InventoryComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        pickUpThrow = kj::optionalComponent<PickUpThrowComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        levelUp = kj::optionalComponent<LevelUpComponent>(e);
    }
    using Fields = kj::CursorFields<InventoryComponent, TransformComponent, PhysicsComponent, InstanceComponent,
                                    FactionComponent, PlayerControlComponent, PickUpThrowComponent, ActionComponent,
                                    HealthComponent, StaminaComponent, LevelUpComponent>;
};

// The members of the equipper view are a subset of this one, so a rule applied to both sets of
// rows would treat an owner with a transform twice.
class InventoryViewType : public kj::EntityCursorView<InventoryViewCursor> {
public:
    using Cursor = InventoryViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<InventoryComponent>(); }
    InventoryViewType() : EntityCursorView(makeFilter()) {}
};

// ---- Health, items and combat -------------------------------------------------------------------

// The entities with health and a transform: the widest cursor, which rules pass around.
struct HealthViewCursor {
    // Health and transform are set in a row and the other 32 pointers may be null. A rule that
    // receives this cursor must not read a null as a fault in the entity: an object with health
    // but no motion, faction or AI is a normal member.
    HealthComponent* health;
    TransformComponent* transform;
    PickUpThrowComponent* pickUpThrow;
    PhysicsComponent* physics;
    PointLightComponent* pointLight;
    AIControlComponent* aiControl;
    PlayerControlComponent* playerControl;
    CameraFollowComponent* cameraFollow;
    // This component is apart from health itself and is often absent from the filter's point of
    // view: only health and transform are required, so test it before queuing or reading a change
    // through it.
    HealthChangeComponent* healthChange;
    LabelComponent* label;
    ParticleComponent* particle;
    CharacterMotionComponent* characterMotion;
    InventoryComponent* inventory;
    StompComponent* stomp;
    AnimationComponent* animation;
    EatComponent* eat;
    CollisionDamageComponent* collisionDamage;
    ActionComponent* action;
    HeadTrackingComponent* headTracking;
    FollowComponent* follow;
    ItemComponent* item;
    LevelUpComponent* levelUp;
    FactionComponent* faction;
    SightComponent* sight;
    InteractionComponent* interaction;
    FocusBoneComponent* focusBone;
    InstanceComponent* instance;
    PlayerComponent* player;
    LootDropComponent* lootDrop;
    NameComponent* name;
    CycleComponent* cycle;
    GrowthComponent* growth;
    StaminaComponent* stamina;
    QuestComponent* quest;
    kj::Entity* entity;
    // The order of these lines follows the fields, and Fields repeats it. Keeping one order in all
    // three places makes a missing entry easy to spot in a list of 34.
    void fetch(const kj::Entity& e)
    {
        health = kj::requiredComponent<HealthComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        pickUpThrow = kj::optionalComponent<PickUpThrowComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        pointLight = kj::optionalComponent<PointLightComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        cameraFollow = kj::optionalComponent<CameraFollowComponent>(e);
        healthChange = kj::optionalComponent<HealthChangeComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        particle = kj::optionalComponent<ParticleComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        stomp = kj::optionalComponent<StompComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        eat = kj::optionalComponent<EatComponent>(e);
        collisionDamage = kj::optionalComponent<CollisionDamageComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        follow = kj::optionalComponent<FollowComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        levelUp = kj::optionalComponent<LevelUpComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        sight = kj::optionalComponent<SightComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        focusBone = kj::optionalComponent<FocusBoneComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        player = kj::optionalComponent<PlayerComponent>(e);
        lootDrop = kj::optionalComponent<LootDropComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        cycle = kj::optionalComponent<CycleComponent>(e);
        growth = kj::optionalComponent<GrowthComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
    }
    using Fields = kj::CursorFields<HealthComponent, TransformComponent, PickUpThrowComponent, PhysicsComponent,
                                    PointLightComponent, AIControlComponent, PlayerControlComponent,
                                    CameraFollowComponent, HealthChangeComponent, LabelComponent, ParticleComponent,
                                    CharacterMotionComponent, InventoryComponent, StompComponent, AnimationComponent,
                                    EatComponent, CollisionDamageComponent, ActionComponent, HeadTrackingComponent,
                                    FollowComponent, ItemComponent, LevelUpComponent, FactionComponent, SightComponent,
                                    InteractionComponent, FocusBoneComponent, InstanceComponent, PlayerComponent,
                                    LootDropComponent, NameComponent, CycleComponent, GrowthComponent, StaminaComponent,
                                    QuestComponent>;
};

// Having health is not enough: an entity with a HealthComponent and no transform is not found
// here. The inventory view, with its optional health pointer, can still reach such an entity if it
// has an inventory.
class HealthViewType : public kj::EntityCursorView<HealthViewCursor> {
public:
    using Cursor = HealthViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<HealthComponent, TransformComponent>(); }
    HealthViewType() : EntityCursorView(makeFilter()) {}
};

// The items in the world, mostly found by the ids that inventory slots hold.
struct ItemViewCursor {
    // An id taken from an inventory slot may fail to give a row, either because the entity is gone
    // or because it lacks the item or transform component. Test the result of find before using
    // the cursor.
    ItemComponent* item;
    TransformComponent* transform;
    InstanceComponent* instance;
    HealthComponent* health;
    NameComponent* name;
    // An item may itself carry an inventory. This pointer is that inventory, not the one of the
    // owner that holds the item.
    InventoryComponent* inventory;
    FollowComponent* follow;
    HealthChangeComponent* healthChange;
    CollisionDamageComponent* collisionDamage;
    FactionComponent* faction;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        item = kj::requiredComponent<ItemComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        follow = kj::optionalComponent<FollowComponent>(e);
        healthChange = kj::optionalComponent<HealthChangeComponent>(e);
        collisionDamage = kj::optionalComponent<CollisionDamageComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
    }
    using Fields = kj::CursorFields<ItemComponent, TransformComponent, InstanceComponent, HealthComponent,
                                    NameComponent, InventoryComponent, FollowComponent, HealthChangeComponent,
                                    CollisionDamageComponent, FactionComponent>;
};

// The filter does not separate items lying in the world from items being carried; it asks only for
// the two components. Code that needs the difference has to get it from the components' contents.
class ItemViewType : public kj::EntityCursorView<ItemViewCursor> {
public:
    using Cursor = ItemViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<ItemComponent, TransformComponent>(); }
    ItemViewType() : EntityCursorView(makeFilter()) {}
};

// The items that draw a weapon trail.
struct WeaponTrailViewCursor {
    // Each member also has a row in the item view, since item and transform are both required here
    // as well. This narrower view lets the trail code walk only items that draw one.
    TransformComponent* transform;
    ItemComponent* item;
    WeaponTrailComponent* weaponTrail;
    // The faction pointer is read from the item's own entity, not from its owner's, and is null
    // when the item has no such component.
    FactionComponent* faction;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        item = kj::requiredComponent<ItemComponent>(e);
        weaponTrail = kj::requiredComponent<WeaponTrailComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, ItemComponent, WeaponTrailComponent, FactionComponent>;
};

class WeaponTrailViewType : public kj::EntityCursorView<WeaponTrailViewCursor> {
public:
    using Cursor = WeaponTrailViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, ItemComponent, WeaponTrailComponent>();
    }
    WeaponTrailViewType() : EntityCursorView(makeFilter()) {}
};

// The entities attached to another, with or without a transform.
struct AttachmentViewCursor {
    // The attachment is the only pointer sure to be set. Code that moves attached entities must
    // test the transform, and must be ready for both instance pointers to be null on an entity
    // that is not rendered.
    AttachmentComponent* attachment;
    TransformComponent* transform;
    InstanceComponent* instance;
    StaticInstanceComponent* staticInstance;
    HideComponent* hide;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        attachment = kj::requiredComponent<AttachmentComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        staticInstance = kj::optionalComponent<StaticInstanceComponent>(e);
        hide = kj::optionalComponent<HideComponent>(e);
    }
    using Fields = kj::CursorFields<AttachmentComponent, TransformComponent, InstanceComponent, StaticInstanceComponent,
                                    HideComponent>;
};

// An attached entity stays listed when it is hidden or loses its instance, so its attachment can
// still be followed and ended through this view.
class AttachmentViewType : public kj::EntityCursorView<AttachmentViewCursor> {
public:
    using Cursor = AttachmentViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<AttachmentComponent>(); }
    AttachmentViewType() : EntityCursorView(makeFilter()) {}
};

// The entities that belong to a faction.
struct FactionViewCursor {
    // Transform and faction are required, so positions can be compared between factions without a
    // null test. Health is optional: a member is not necessarily something that can be hurt.
    TransformComponent* transform;
    FactionComponent* faction;
    AIControlComponent* aiControl;
    InventoryComponent* inventory;
    HealthComponent* health;
    InstanceComponent* instance;
    // It marks members that carry a DefensePointComponent, which may be neither AI nor armed, so
    // the AI and inventory pointers should not be expected alongside it.
    DefensePointComponent* defensePoint;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        faction = kj::requiredComponent<FactionComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        defensePoint = kj::optionalComponent<DefensePointComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, FactionComponent, AIControlComponent, InventoryComponent,
                                    HealthComponent, InstanceComponent, DefensePointComponent>;
};

class FactionViewType : public kj::EntityCursorView<FactionViewCursor> {
public:
    using Cursor = FactionViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<TransformComponent, FactionComponent>(); }
    FactionViewType() : EntityCursorView(makeFilter()) {}
};

// ---- Interaction and physics --------------------------------------------------------------------

// The entities the player can interact with (only while they have a transform and a body).
struct InteractionViewCursor {
    // Interaction, transform and physics are set; the other 26 pointers let one pass over the
    // candidates decide what kind of interaction each offers. Several may be set at once, for
    // instance dialogue and quest, so the order in which a rule tests them decides which one wins.
    InteractionComponent* interaction;
    TransformComponent* transform;
    PhysicsComponent* physics;
    LabelComponent* label;
    QuestComponent* quest;
    DialogueComponent* dialogue;
    HealthComponent* health;
    AIControlComponent* aiControl;
    PlayerControlComponent* playerControl;
    // The player's own entity has an interaction component and a transform, because the player
    // view requires them. With a physics body it passes this filter as well, so a search for
    // something near the player must be ready to meet the player's own row.
    PlayerComponent* player;
    InventoryComponent* inventory;
    HeadTrackingComponent* headTracking;
    ExitPortalComponent* exitPortal;
    ActionComponent* action;
    SleepComponent* sleep;
    ItemComponent* item;
    NameComponent* name;
    FactionComponent* faction;
    CinematicCameraComponent* cinematicCamera;
    CharacterTransformationComponent* characterTransformation;
    AttachmentComponent* attachment;
    CharacterMotionComponent* characterMotion;
    CategoryComponent* category;
    InstanceComponent* instance;
    SightComponent* sight;
    MineSeekerComponent* mineSeeker;
    MineComponent* mine;
    StaminaComponent* stamina;
    MoneyComponent* money;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        interaction = kj::requiredComponent<InteractionComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        player = kj::optionalComponent<PlayerComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        exitPortal = kj::optionalComponent<ExitPortalComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        sleep = kj::optionalComponent<SleepComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        cinematicCamera = kj::optionalComponent<CinematicCameraComponent>(e);
        characterTransformation = kj::optionalComponent<CharacterTransformationComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        category = kj::optionalComponent<CategoryComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        sight = kj::optionalComponent<SightComponent>(e);
        mineSeeker = kj::optionalComponent<MineSeekerComponent>(e);
        mine = kj::optionalComponent<MineComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        money = kj::optionalComponent<MoneyComponent>(e);
    }
    using Fields = kj::CursorFields<InteractionComponent, TransformComponent, PhysicsComponent, LabelComponent,
                                    QuestComponent, DialogueComponent, HealthComponent, AIControlComponent,
                                    PlayerControlComponent, PlayerComponent, InventoryComponent, HeadTrackingComponent,
                                    ExitPortalComponent, ActionComponent, SleepComponent, ItemComponent, NameComponent,
                                    FactionComponent, CinematicCameraComponent, CharacterTransformationComponent,
                                    AttachmentComponent, CharacterMotionComponent, CategoryComponent, InstanceComponent,
                                    SightComponent, MineSeekerComponent, MineComponent, StaminaComponent,
                                    MoneyComponent>;
};

// Removing the physics body withdraws the entity from this view without touching its
// InteractionComponent, and giving the body back returns it. Both take effect with a commit.
class InteractionViewType : public kj::EntityCursorView<InteractionViewCursor> {
public:
    using Cursor = InteractionViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<InteractionComponent, TransformComponent, PhysicsComponent>();
    }
    InteractionViewType() : EntityCursorView(makeFilter()) {}
};

// The entities with a physics body. The contact report of the physics step finds entities
// here by id on the step's thread (see ConcurrentRead).
struct PhysicsViewCursor {
    // Transform and body are set in a row. The remaining 26 pointers are fetched in advance, so a
    // contact rule that has found the row by id can decide on the outcome without further lookups.
    TransformComponent* transform;
    PhysicsComponent* physics;
    HealthComponent* health;
    CharacterMotionComponent* characterMotion;
    AIControlComponent* aiControl;
    StaminaComponent* stamina;
    WaveAnimationComponent* waveAnimation;
    ActionComponent* action;
    HeadTrackingComponent* headTracking;
    ExperienceComponent* experience;
    LabelComponent* label;
    InventoryComponent* inventory;
    AttachmentComponent* attachment;
    InteractionComponent* interaction;
    DialogueComponent* dialogue;
    InstanceComponent* instance;
    QuestComponent* quest;
    AnimationComponent* animation;
    HealthChangeComponent* healthChange;
    CollisionDamageComponent* collisionDamage;
    MoneyComponent* money;
    ItemComponent* item;
    EldestKingComponent* eldestKing;
    EventSoundComponent* eventSound;
    FactionComponent* faction;
    PlayerControlComponent* playerControl;
    LootDropComponent* lootDrop;
    // It tells projectiles from other bodies and is null on an entity without a
    // ProjectileComponent. Nothing prevents a projectile from also carrying item or collision
    // damage components.
    ProjectileComponent* projectile;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        waveAnimation = kj::optionalComponent<WaveAnimationComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        experience = kj::optionalComponent<ExperienceComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        healthChange = kj::optionalComponent<HealthChangeComponent>(e);
        collisionDamage = kj::optionalComponent<CollisionDamageComponent>(e);
        money = kj::optionalComponent<MoneyComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        eldestKing = kj::optionalComponent<EldestKingComponent>(e);
        eventSound = kj::optionalComponent<EventSoundComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        lootDrop = kj::optionalComponent<LootDropComponent>(e);
        projectile = kj::optionalComponent<ProjectileComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, PhysicsComponent, HealthComponent, CharacterMotionComponent,
                                    AIControlComponent, StaminaComponent, WaveAnimationComponent, ActionComponent,
                                    HeadTrackingComponent, ExperienceComponent, LabelComponent, InventoryComponent,
                                    AttachmentComponent, InteractionComponent, DialogueComponent, InstanceComponent,
                                    QuestComponent, AnimationComponent, HealthChangeComponent, CollisionDamageComponent,
                                    MoneyComponent, ItemComponent, EldestKingComponent, EventSoundComponent,
                                    FactionComponent, PlayerControlComponent, LootDropComponent, ProjectileComponent>;
};

// Opening a ConcurrentRead on this view before calling find, and keeping it until the row is no
// longer used, is the reader's duty. Neither the lookup nor the cursor raises the count by itself.
class PhysicsViewType : public ConcurrentlyReadView<PhysicsViewCursor> {
public:
    using Cursor = PhysicsViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<TransformComponent, PhysicsComponent>(); }
    PhysicsViewType() : ConcurrentlyReadView(makeFilter()) {}
};

// The physical items that follow another entity.
struct FollowViewCursor {
    // Four components are required, the item among them. A character that follows someone but is
    // no item has no row here, even with a FollowComponent; the follower view lists characters
    // under other conditions.
    TransformComponent* transform;
    PhysicsComponent* physics;
    ItemComponent* item;
    FollowComponent* follow;
    // Formation, motion and lure are optional, so an item can follow without having a place in a
    // formation, and the code that steers it must handle a null here.
    FormationComponent* formation;
    CharacterMotionComponent* characterMotion;
    LureComponent* lure;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        item = kj::requiredComponent<ItemComponent>(e);
        follow = kj::requiredComponent<FollowComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        lure = kj::optionalComponent<LureComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, PhysicsComponent, ItemComponent, FollowComponent,
                                    FormationComponent, CharacterMotionComponent, LureComponent>;
};

// Dropping the FollowComponent is enough to end membership while the entity stays in the item and
// physics views, because those filters do not ask for it.
class FollowViewType : public kj::EntityCursorView<FollowViewCursor> {
public:
    using Cursor = FollowViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, PhysicsComponent, ItemComponent, FollowComponent>();
    }
    FollowViewType() : EntityCursorView(makeFilter()) {}
};

// The entities that carry quest state.
struct QuestViewCursor {
    // Transform and quest are required. Quest state on an entity without a transform is not listed
    // here, though views that fetch the quest as optional may still reach it.
    TransformComponent* transform;
    QuestComponent* quest;
    AttachmentComponent* attachment;
    // The player can carry quest state too. A non-null player pointer tells that row from the rows
    // of other quest entities, which matters to a rule that compares the player's state with
    // theirs.
    PlayerComponent* player;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        quest = kj::requiredComponent<QuestComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        player = kj::optionalComponent<PlayerComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, QuestComponent, AttachmentComponent, PlayerComponent>;
};

class QuestViewType : public kj::EntityCursorView<QuestViewCursor> {
public:
    using Cursor = QuestViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<TransformComponent, QuestComponent>(); }
    QuestViewType() : EntityCursorView(makeFilter()) {}
};

// The places where something can be dug up.
struct DigSpotViewCursor {
    // The spot and its transform are set. Name, growth, label, interaction and health are
    // optional, so a bare spot with none of them is still found and must be handled.
    DigSpotComponent* digSpot;
    TransformComponent* transform;
    NameComponent* name;
    GrowthComponent* growth;
    LabelComponent* label;
    InteractionComponent* interaction;
    HealthComponent* health;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        digSpot = kj::requiredComponent<DigSpotComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        growth = kj::optionalComponent<GrowthComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
    }
    using Fields = kj::CursorFields<DigSpotComponent, TransformComponent, NameComponent, GrowthComponent,
                                    LabelComponent, InteractionComponent, HealthComponent>;
};

// The filter does not look at whether a spot has been used. A spent spot remains a row for as long
// as its DigSpotComponent and transform are there.
class DigSpotViewType : public kj::EntityCursorView<DigSpotViewCursor> {
public:
    using Cursor = DigSpotViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<DigSpotComponent, TransformComponent>(); }
    DigSpotViewType() : EntityCursorView(makeFilter()) {}
};

// Every entity with a dialogue.
struct DialogueViewCursor {
    // No transform is required and none is fetched, so the view also covers speakers that have no
    // place in the world. For the position, look the entity up by id in the transform view.
    DialogueComponent* dialogue;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        dialogue = kj::requiredComponent<DialogueComponent>(e);
    }
    using Fields = kj::CursorFields<DialogueComponent>;
};

class DialogueViewType : public kj::EntityCursorView<DialogueViewCursor> {
public:
    using Cursor = DialogueViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<DialogueComponent>(); }
    DialogueViewType() : EntityCursorView(makeFilter()) {}
};

// ---- AI and characters --------------------------------------------------------------------------

// The characters run by the AI rules.
struct AIViewCursor {
    // The first seven pointers are set in each row, so the AI rules may use motion, body,
    // animation, instance and sight without tests. The ten that follow vary by character.
    TransformComponent* transform;
    CharacterMotionComponent* characterMotion;
    AIControlComponent* aiControl;
    PhysicsComponent* physics;
    AnimationComponent* animation;
    InstanceComponent* instance;
    SightComponent* sight;
    // Action is the first optional pointer. A character without an ActionComponent is still run by
    // the AI rules, so they have to test it before starting an action.
    ActionComponent* action;
    FactionComponent* faction;
    InteractionComponent* interaction;
    InventoryComponent* inventory;
    MageComponent* mage;
    MineSeekerComponent* mineSeeker;
    HeadTrackingComponent* headTracking;
    LabelComponent* label;
    FormationComponent* formation;
    DialogueComponent* dialogue;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        aiControl = kj::requiredComponent<AIControlComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        animation = kj::requiredComponent<AnimationComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
        sight = kj::requiredComponent<SightComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        mage = kj::optionalComponent<MageComponent>(e);
        mineSeeker = kj::optionalComponent<MineSeekerComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, CharacterMotionComponent, AIControlComponent, PhysicsComponent,
                                    AnimationComponent, InstanceComponent, SightComponent, ActionComponent,
                                    FactionComponent, InteractionComponent, InventoryComponent, MageComponent,
                                    MineSeekerComponent, HeadTrackingComponent, LabelComponent, FormationComponent,
                                    DialogueComponent>;
};

// Missing any one of the seven classes excludes a character. One with AI control but no
// SightComponent gets no row, and a rule that walks this view would leave it standing with no
// error, which is worth checking first when a new character does nothing.
class AIViewType : public kj::EntityCursorView<AIViewCursor> {
public:
    using Cursor = AIViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, CharacterMotionComponent, AIControlComponent,
                                          PhysicsComponent, AnimationComponent, InstanceComponent, SightComponent>();
    }
    AIViewType() : EntityCursorView(makeFilter()) {}
};

// The AI characters that can follow a leader.
struct FollowerViewCursor {
    // Faction, transform, motion and AI control are set in a row. Formation and follow are
    // optional because the view lists characters that could follow, including those that follow
    // nobody at present.
    FactionComponent* faction;
    TransformComponent* transform;
    CharacterMotionComponent* characterMotion;
    AIControlComponent* aiControl;
    ActionComponent* action;
    InventoryComponent* inventory;
    MageComponent* mage;
    NameComponent* name;
    FormationComponent* formation;
    FollowComponent* follow;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        faction = kj::requiredComponent<FactionComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        aiControl = kj::requiredComponent<AIControlComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        mage = kj::optionalComponent<MageComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
        follow = kj::optionalComponent<FollowComponent>(e);
    }
    using Fields = kj::CursorFields<FactionComponent, TransformComponent, CharacterMotionComponent, AIControlComponent,
                                    ActionComponent, InventoryComponent, MageComponent, NameComponent,
                                    FormationComponent, FollowComponent>;
};

// This set and the AI view overlap, but neither contains the other. An AI character without a
// faction is missing here, and one with a faction but no sight is missing there, so do not assume
// that an id found in one is found in the other.
class FollowerViewType : public kj::EntityCursorView<FollowerViewCursor> {
public:
    using Cursor = FollowerViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<FactionComponent, TransformComponent, CharacterMotionComponent,
                                          AIControlComponent>();
    }
    FollowerViewType() : EntityCursorView(makeFilter()) {}
};

// The formation leaders, found by id from their followers.
struct MasterViewCursor {
    // Membership means only that an entity has a transform and a FormationComponent. A follower
    // that carries a formation also qualifies, so having a row is no proof of being a leader; the
    // id a follower holds is what picks the leader out.
    TransformComponent* transform;
    FormationComponent* formation;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        formation = kj::requiredComponent<FormationComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, FormationComponent>;
};

// A leader that is removed or loses its formation gives no row any more, so a follower must test
// the result of find each time instead of keeping a cursor from an earlier frame.
class MasterViewType : public kj::EntityCursorView<MasterViewCursor> {
public:
    using Cursor = MasterViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, FormationComponent>();
    }
    MasterViewType() : EntityCursorView(makeFilter()) {}
};

// The entities with a floating label and a transform.
struct LabelViewCursor {
    // Label and transform are set, which is enough to place the label. The other 18 pointers
    // supply what it may say or depend on, and the text has to come out right when they are null.
    LabelComponent* label;
    TransformComponent* transform;
    NameComponent* name;
    QuestComponent* quest;
    DialogueComponent* dialogue;
    AnimationComponent* animation;
    InteractionComponent* interaction;
    InstanceComponent* instance;
    // A labelled entity may lack health or stamina, and the two are independent, so each needs its
    // own test before a value is drawn.
    HealthComponent* health;
    StaminaComponent* stamina;
    ItemComponent* item;
    CharacterMotionComponent* characterMotion;
    InventoryComponent* inventory;
    PlayerControlComponent* playerControl;
    AIControlComponent* aiControl;
    SleepComponent* sleep;
    MineComponent* mine;
    ExitPortalComponent* exitPortal;
    CinematicCameraComponent* cinematicCamera;
    CharacterTransformationComponent* characterTransformation;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        label = kj::requiredComponent<LabelComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        sleep = kj::optionalComponent<SleepComponent>(e);
        mine = kj::optionalComponent<MineComponent>(e);
        exitPortal = kj::optionalComponent<ExitPortalComponent>(e);
        cinematicCamera = kj::optionalComponent<CinematicCameraComponent>(e);
        characterTransformation = kj::optionalComponent<CharacterTransformationComponent>(e);
    }
    using Fields = kj::CursorFields<LabelComponent, TransformComponent, NameComponent, QuestComponent,
                                    DialogueComponent, AnimationComponent, InteractionComponent, InstanceComponent,
                                    HealthComponent, StaminaComponent, ItemComponent, CharacterMotionComponent,
                                    InventoryComponent, PlayerControlComponent, AIControlComponent, SleepComponent,
                                    MineComponent, ExitPortalComponent, CinematicCameraComponent,
                                    CharacterTransformationComponent>;
};

// Labels on entities without a transform are left out, as they would have no position to float
// over. Hiding is not considered: the cursor has no hide pointer.
class LabelViewType : public kj::EntityCursorView<LabelViewCursor> {
public:
    using Cursor = LabelViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<LabelComponent, TransformComponent>(); }
    LabelViewType() : EntityCursorView(makeFilter()) {}
};

// The entities that can transform into another, with or without a transform.
struct TransformationViewCursor {
    // Only the transformation component is required. The transform may be null, so a rule that
    // puts the new form where the old one stood must test it first.
    CharacterTransformationComponent* characterTransformation;
    TransformComponent* transform;
    CycleComponent* cycle;
    QuestComponent* quest;
    NameComponent* name;
    SleepComponent* sleep;
    ParticleComponent* particle;
    PointLightComponent* pointLight;
    ExitPortalComponent* exitPortal;
    // Attachment, particle and light are fetched so that a rule can see what else hangs on the
    // entity before it is replaced. Each is null when the entity has no such component.
    AttachmentComponent* attachment;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        characterTransformation = kj::requiredComponent<CharacterTransformationComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        cycle = kj::optionalComponent<CycleComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        sleep = kj::optionalComponent<SleepComponent>(e);
        particle = kj::optionalComponent<ParticleComponent>(e);
        pointLight = kj::optionalComponent<PointLightComponent>(e);
        exitPortal = kj::optionalComponent<ExitPortalComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
    }
    using Fields = kj::CursorFields<CharacterTransformationComponent, TransformComponent, CycleComponent,
                                    QuestComponent, NameComponent, SleepComponent, ParticleComponent,
                                    PointLightComponent, ExitPortalComponent, AttachmentComponent>;
};

// An entity without a transform can be listed here and yet be missing from the character motion,
// label and interaction views, which require one.
class TransformationViewType : public kj::EntityCursorView<TransformationViewCursor> {
public:
    using Cursor = TransformationViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<CharacterTransformationComponent>(); }
    TransformationViewType() : EntityCursorView(makeFilter()) {}
};

// The global objects, in the order they are built and registered, which is the order in which
// one commit tells them.
extern PointLightViewType pointLightView;
// These lines only declare the objects; moving them changes neither building nor registration,
// which follow the definitions. Keep the two lists alike so that this one stays true. Globals in
// other source files are built in no fixed order relative to these, so their constructors must not
// count on a view being ready.
extern DummyViewType dummyView;
extern WeaponTrailViewType weaponTrailView;
// The camera view comes before the two mode views, so within one commit it is told of a new camera
// before they are.
extern CameraViewType cameraView;
extern TransformViewType transformView;
extern CameraFollowViewType cameraFollowView;
extern FirstPersonCameraViewType firstPersonCameraView;
extern ThirdPersonCameraViewType thirdPersonCameraView;
extern PlayerViewType playerView;
extern PlayerConfigViewType playerConfigView;
// Use find for a single id and walk the rows only when a rule concerns every member. The cursor
// pointer that find returns is null for an id without a row.
extern HealthViewType healthView;
extern ItemViewType itemView;
extern AttachmentViewType attachmentView;
extern FactionViewType factionView;
extern InteractionViewType interactionView;
// The contact report of the physics step and the handler declared below both look entities up in
// this one object, but at different times: the first during the step, the second after it.
extern PhysicsViewType physicsView;

// The physics step's report of a kinematic body that a dynamic one touched (the handler of
// kj::PhysicsContext::setKinematicTouchHandler, on the game thread after the step), with the
// PhysicsViewType to look the body's entity up in as user: that entity's PhysicsComponent
// answers (PhysicsComponent::onTouchedWhileKinematic). An id the view does not hold is passed over.
void onKinematicBodyTouched(void* user, int32_t physicsId) noexcept;
// Hands the context's reports of kinematic bodies touched to physicsView.
void connectKinematicTouches(kj::PhysicsContext& context) noexcept;
// The list goes on here in the same order; the two functions above are not part of it.
extern HUDViewType hudView;
// It is built before transitionView, so a commit that adds the weather entity tells this view
// first, although both hold its transition component.
extern WeatherViewType weatherView;
extern WaterViewType waterView;
extern SensorParticleViewType sensorParticleView;
// The second view that can be guarded by a ConcurrentRead, along with physicsView. The preparation
// job has to end its read before the next commit reaches this object, or that notice is refused.
extern ParticleViewType particleView;
extern MasterViewType masterView;
extern FollowerViewType followerView;
extern DisplayMessageViewType displayMessageView;
extern EquipperViewType equipperView;
extern ObjectBoundsViewType objectBoundsView;
extern AIViewType aiView;
extern LabelViewType labelView;
extern FollowViewType followView;
extern InstanceViewType instanceView;
extern CharacterMotionViewType characterMotionView;
extern QuestViewType questView;
extern TransformationViewType transformationView;
extern DigSpotViewType digSpotView;
extern TransitionViewType transitionView;
extern DialogueViewType dialogueView;
extern InventoryViewType inventoryView;
extern DebugMotionViewType debugMotionView;
extern PortalViewType portalView;
extern EntrancePortalViewType entrancePortalView;
// This is the last of the 41 to be built. Globals defined in one source file are destroyed in
// reverse order, so it is also the first of them to go when the program ends.
extern NameViewType nameView;

} // namespace shared
