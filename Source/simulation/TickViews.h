/*
 * Pairs a cursor struct with an entity filter for each kind of row the tick needs. The filter
 * decides which entities get a row, and the cursor's fetch() then looks up that entity's
 * components and keeps the pointers. The two halves have to agree: a class read with
 * requiredComponent is also required by the filter, and one read with optionalComponent is not.
 * Most views get their filter from RequiringView, while the simple particle view builds its own
 * because it must also exclude components.
 */
#pragma once
// The entity views that only the world tick walks. Each is made the first time the tick (or a
// test) asks for it, registers with the entity database then, which hands it every matching
// entity already committed, and lives until the program ends, across world loads.
//
//   for (const tick::SleepViewType::Cursor& row : tick::sleepView())
//       row.sleep->...;
//
// Cursors hold a pointer per component in field order, then the entity; a pointer the filter
// does not require is null while the entity lacks that component. Rows and cursor pointers are
// good only until the next commit; rows keep the order of addition, except that a removal moves
// the last row into the hole.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityView.h"

namespace tick {

// A view whose filter requires the listed classes.
template <class C, class... Required>
class RequiringView : public kj::EntityCursorView<C> {
public:
    using Cursor = C;
    // The pack expands to one require call that names every listed class, so an entity lacking any
    // one of them gets no row. Classes the cursor reads as optional are left out of the list, or
    // entities without them would drop out of the view.
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<Required...>(); }
    // makeFilter is static, so it can run here before the base class exists.
    RequiringView() : kj::EntityCursorView<C>(makeFilter()) {}
};

// Talking characters with a label, for the texts shown over far characters.
struct FarTextViewCursor {
    DialogueComponent* dialogue;
    LabelComponent* label;
    // From here to inventory the pointers may be null, since FarTextViewType requires only the
    // dialogue and the label. Test each one before use.
    AIControlComponent* aiControl;
    InstanceComponent* instance;
    QuestComponent* quest;
    InventoryComponent* inventory;
    kj::Entity* entity;
    // Fills the component pointers only; entity is not assigned here. A component added to this
    // cursor needs a pointer, a line here and a place in Fields, and also a place in the view's
    // required list if it is read with requiredComponent.
    void fetch(const kj::Entity& e)
    {
        dialogue = kj::requiredComponent<DialogueComponent>(e);
        label = kj::requiredComponent<LabelComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        quest = kj::optionalComponent<QuestComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<DialogueComponent, LabelComponent, AIControlComponent, InstanceComponent,
                                    QuestComponent, InventoryComponent>;
};

using FarTextViewType = RequiringView<FarTextViewCursor, DialogueComponent, LabelComponent>;

// The single component is required by TransitionViewType, so readers of a row need no null test.
struct TransitionViewCursor {
    ScreenTransitionComponent* screenTransition;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { screenTransition = kj::requiredComponent<ScreenTransitionComponent>(e); }
    using Fields = kj::CursorFields<ScreenTransitionComponent>;
};

using TransitionViewType = RequiringView<TransitionViewCursor, ScreenTransitionComponent>;

// Free-standing particle effects: a particle component with at most a transform, a hide and a
// static instance beside it.
struct RemoveSimpleParticleViewCursor {
    ParticleComponent* particle;
    // This pointer and the next two may be null: an entity with nothing but a particle component
    // still gets a row.
    TransformComponent* transform;
    HideComponent* hide;
    StaticInstanceComponent* staticInstance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        particle = kj::requiredComponent<ParticleComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        hide = kj::optionalComponent<HideComponent>(e);
        staticInstance = kj::optionalComponent<StaticInstanceComponent>(e);
    }
    using Fields = kj::CursorFields<ParticleComponent, TransformComponent, HideComponent, StaticInstanceComponent>;
};

// Does not use RequiringView, because a list of required classes cannot say that an entity must
// have nothing else. The filter here both requires the particle component and excludes every class
// the cursor does not name.
class RemoveSimpleParticleViewType : public kj::EntityCursorView<RemoveSimpleParticleViewCursor> {
public:
    using Cursor = RemoveSimpleParticleViewCursor;
    // Every type id other than the four is excluded, over all 128 bits.
    static kj::EntityFilter makeFilter()
    {
        kj::EntityFilter filter;
        // Has to come before the exclusion mask, which is computed from m_required.
        filter.require<ParticleComponent>();
        // The inverted mask leaves four bits clear: the required particle bit and the three
        // optional ones. A particle with a transform therefore passes, while a particle with a
        // point light has a bit inside the excluded set and is refused. A new optional component
        // in the cursor must be added to this mask too, or its pointer could never be anything but
        // null.
        filter.m_excluded = ~(filter.m_required |
                              kj::componentMask<TransformComponent, HideComponent, StaticInstanceComponent>());
        return filter;
    }
    RemoveSimpleParticleViewType() : EntityCursorView(makeFilter()) {}
};

// Five of the six components are required, so only instance needs a null test.
struct DartingViewCursor {
    DartingComponent* darting;
    TransformComponent* transform;
    FactionComponent* faction;
    PhysicsComponent* physics;
    SightComponent* sight;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        darting = kj::requiredComponent<DartingComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        faction = kj::requiredComponent<FactionComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        sight = kj::requiredComponent<SightComponent>(e);
        // Optional, so an entity that darts without an instance is still in the view.
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<DartingComponent, TransformComponent, FactionComponent, PhysicsComponent,
                                    SightComponent, InstanceComponent>;
};

using DartingViewType = RequiringView<DartingViewCursor, DartingComponent, TransformComponent, FactionComponent,
                                      PhysicsComponent, SightComponent>;

// Every entity with a transform; treasureLocator is null for most and is what readers test first.
struct TreasureLocatorViewCursor {
    TreasureLocatorComponent* treasureLocator;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        // Read as optional although it comes first in the cursor: the view requires only the
        // transform, so most rows have nothing to find here.
        treasureLocator = kj::optionalComponent<TreasureLocatorComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<TreasureLocatorComponent, TransformComponent>;
};

using TreasureLocatorViewType = RequiringView<TreasureLocatorViewCursor, TransformComponent>;

// An entity with growth and a transform is enough for a row; label and interaction are extras that
// a reader has to test.
struct GrowthViewCursor {
    GrowthComponent* growth;
    TransformComponent* transform;
    LabelComponent* label;
    InteractionComponent* interaction;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        growth = kj::requiredComponent<GrowthComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
    }
    using Fields = kj::CursorFields<GrowthComponent, TransformComponent, LabelComponent, InteractionComponent>;
};

using GrowthViewType = RequiringView<GrowthViewCursor, GrowthComponent, TransformComponent>;

// Sight and faction are required together with the defense point and transform, so a defense point
// lacking either of them is not in this view at all. Only instance may be null.
struct DefendedViewCursor {
    DefensePointComponent* defensePoint;
    TransformComponent* transform;
    SightComponent* sight;
    FactionComponent* faction;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        defensePoint = kj::requiredComponent<DefensePointComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        sight = kj::requiredComponent<SightComponent>(e);
        faction = kj::requiredComponent<FactionComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<DefensePointComponent, TransformComponent, SightComponent, FactionComponent,
                                    InstanceComponent>;
};

using DefendedViewType =
    RequiringView<DefendedViewCursor, DefensePointComponent, TransformComponent, SightComponent, FactionComponent>;

// The transform comes first here, and Fields lists the classes in that same order; keep the two in
// step when adding one.
struct SwarmTargetViewCursor {
    TransformComponent* transform;
    SwarmTargetComponent* swarmTarget;
    // Null for a swarm target that is not attached to anything.
    AttachmentComponent* attachment;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        swarmTarget = kj::requiredComponent<SwarmTargetComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, SwarmTargetComponent, AttachmentComponent>;
};

using SwarmTargetViewType = RequiringView<SwarmTargetViewCursor, TransformComponent, SwarmTargetComponent>;

// A swarm needs a transform to be listed but no light, so pointLight has to be tested before it is
// used.
struct SwarmViewCursor {
    SwarmComponent* swarm;
    TransformComponent* transform;
    PointLightComponent* pointLight;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        swarm = kj::requiredComponent<SwarmComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        pointLight = kj::optionalComponent<PointLightComponent>(e);
    }
    using Fields = kj::CursorFields<SwarmComponent, TransformComponent, PointLightComponent>;
};

using SwarmViewType = RequiringView<SwarmViewCursor, SwarmComponent, TransformComponent>;

// Only the character motion is required. The view therefore also lists characters that have no
// action or carry no inventory, and a reader must be ready for either pointer to be null.
struct CriticalHitViewCursor {
    CharacterMotionComponent* characterMotion;
    ActionComponent* action;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<CharacterMotionComponent, ActionComponent, InventoryComponent>;
};

using CriticalHitViewType = RequiringView<CriticalHitViewCursor, CharacterMotionComponent>;

// The transform and the eldest king component are required. Physics, dialogue and item are looked
// up separately, so any mix of the three may be present in a row.
struct EldestKingViewCursor {
    TransformComponent* transform;
    EldestKingComponent* eldestKing;
    PhysicsComponent* physics;
    DialogueComponent* dialogue;
    ItemComponent* item;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        eldestKing = kj::requiredComponent<EldestKingComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, EldestKingComponent, PhysicsComponent, DialogueComponent,
                                    ItemComponent>;
};

using EldestKingViewType = RequiringView<EldestKingViewCursor, TransformComponent, EldestKingComponent>;

// Lists every entity that has a sleep component, whatever else it has; other components have to be
// looked up through entity.
struct SleepViewCursor {
    SleepComponent* sleep;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { sleep = kj::requiredComponent<SleepComponent>(e); }
    using Fields = kj::CursorFields<SleepComponent>;
};

using SleepViewType = RequiringView<SleepViewCursor, SleepComponent>;

// Requires the action alone, so entities of very different kinds share this view.
// CriticalHitViewCursor also holds an action, but there it may be null.
struct ActionViewCursor {
    ActionComponent* action;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { action = kj::requiredComponent<ActionComponent>(e); }
    using Fields = kj::CursorFields<ActionComponent>;
};

using ActionViewType = RequiringView<ActionViewCursor, ActionComponent>;

// Items with health: the armour worn in inventory slots, found by entity id.
struct ArmorItemViewCursor {
    ItemComponent* item;
    HealthComponent* health;
    kj::Entity* entity;
    // Both components are required: an item without health gets no row, and neither does a
    // creature that has health but is no item.
    void fetch(const kj::Entity& e)
    {
        item = kj::requiredComponent<ItemComponent>(e);
        health = kj::requiredComponent<HealthComponent>(e);
    }
    using Fields = kj::CursorFields<ItemComponent, HealthComponent>;
};

using ArmorItemViewType = RequiringView<ArmorItemViewCursor, ItemComponent, HealthComponent>;

// The one object of each view, made on the first call.
FarTextViewType& farTextView();
// Keep the result by reference, as the return type does: the accessor's own object is the one that
// stays registered for the rest of the program.
TransitionViewType& transitionView();
RemoveSimpleParticleViewType& removeSimpleParticleView();
DartingViewType& dartingView();
TreasureLocatorViewType& treasureLocatorView();
GrowthViewType& growthView();
DefendedViewType& defendedView();
SwarmTargetViewType& swarmTargetView();
SwarmViewType& swarmView();
CriticalHitViewType& criticalHitView();
EldestKingViewType& eldestKingView();
SleepViewType& sleepView();
ActionViewType& actionView();
ArmorItemViewType& armorItemView();

} // namespace tick
