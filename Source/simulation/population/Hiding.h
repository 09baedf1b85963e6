#pragma once
// Distance hiding: entities with a HideComponent fade out with their distance from the camera
// (hideValue 0 shown, 1 and beyond fading), are hidden past the far distance plus 10, have their
// rigid body's simulation switched off beyond physicsOff (and on again within physicsOn), and,
// once hidden, are streamed out: handed back to the factory's spawn grid, to be spawned again
// when the camera comes back. The fade distances scale with the object render distance
// multiplier; the physics ones do not.
//
//   world.updateHide();   // once a tick, near its end (the Hide slot)
//
// An entity stays hidden without streaming out while it leads a formation with a live member
// after its first slot, or while it is a held item. A member of a disposable spawn is removed for
// good instead. A hidden entity far away costs one distance test per tick.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityView.h"

struct HideViewCursor {
    HideComponent* hide;
    TransformComponent* transform;
    InstanceComponent* instance;
    PhysicsComponent* physics;
    SensorSoundComponent* sensorSound;
    FormationComponent* formation;
    ItemComponent* item;
    kj::Entity* entity;
    // The rule's own: the entity was hidden and beyond farCutoff (squared) at the last tick, with
    // the render distance multiplier farMultiplier (-1: not so). Such a row costs one distance
    // test while it stays there.
    mutable float farCutoff;
    mutable float farMultiplier;
    void fetch(const kj::Entity& e)
    {
        hide = kj::requiredComponent<HideComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        sensorSound = kj::optionalComponent<SensorSoundComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        farCutoff = 0.0f;
        farMultiplier = -1.0f;
    }
    // Fetched again, and so looked at afresh, when one of these comes or goes.
    static constexpr kj::EntityFilter::ComponentMask kFetched =
        kj::componentMask<HideComponent, TransformComponent, InstanceComponent, PhysicsComponent,
                          SensorSoundComponent, FormationComponent, ItemComponent>();
};

class HideViewType : public kj::EntityCursorView<HideViewCursor> {
public:
    using Cursor = HideViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<HideComponent, TransformComponent>(); }
    HideViewType() : EntityCursorView(makeFilter()) {}
};

// The hiding rule's view, made and registered on first use.
HideViewType& hideView();
