/*
 * Gathers an entity's component pointers into cursors, so that the action rules read fields
 * instead of looking components up one at a time. updateActions walks actorView once per call and
 * hands each cursor down through the rules, while actionItemView is searched by the entity id held
 * in an inventory slot. The cursors point at live components, so a write through them changes the
 * entity itself.
 */
#pragma once
// The entity views of the action rules (Actions.cpp, ActionSpawns.cpp): the acting entities, and
// the items an action's slot can name. Each is made on its first call and lives until exit.
#include "data/components/ComponentTypes.h"
#include "simulation/TickViews.h"

namespace actions {

// action and transform are present on each row because ActorViewType requires both. The other
// component pointers are null when the entity lacks that component, so test them before use. Keep
// the members, fetch and Fields in step when adding one.
struct ActorViewCursor {
    ActionComponent* action;
    TransformComponent* transform;
    AnimationComponent* animation;
    InventoryComponent* inventory;
    CharacterMotionComponent* motion;
    HeadTrackingComponent* headTracking;
    HealerComponent* healer;
    PlayerControlComponent* playerControl;
    InstanceComponent* instance;
    FactionComponent* faction;
    AIControlComponent* aiControl;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        action = kj::requiredComponent<ActionComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        motion = kj::optionalComponent<CharacterMotionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        healer = kj::optionalComponent<HealerComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
    }
    using Fields = kj::CursorFields<ActionComponent, TransformComponent, AnimationComponent, InventoryComponent,
                                    CharacterMotionComponent, HeadTrackingComponent, HealerComponent,
                                    PlayerControlComponent, InstanceComponent, FactionComponent, AIControlComponent>;
};

using ActorViewType = tick::RequiringView<ActorViewCursor, ActionComponent, TransformComponent>;

struct ActionItemViewCursor {
    ItemComponent* item;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { item = kj::requiredComponent<ItemComponent>(e); }
    using Fields = kj::CursorFields<ItemComponent>;
};

using ActionItemViewType = tick::RequiringView<ActionItemViewCursor, ItemComponent>;

ActorViewType& actorView();
ActionItemViewType& actionItemView();

} // namespace actions
