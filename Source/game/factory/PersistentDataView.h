/*
 * Collects the components of one entity into a row of pointers, so that code handling a saved
 * record needs one lookup by id and not one for each component type. The row fills itself from an
 * entity through fetch, and the view class plugs the row into the engine's cursor view and
 * supplies the filter. The component types are listed in the pointers, in fetch and in Fields, so
 * a component added to or taken from one list has to change in the other two as well.
 */
#pragma once
// The view over every entity that finds, by entity id, the components whose state a saved
// record keeps: one pointer per component, null while the entity lacks it.
//
//   if (const PersistentDataViewType::Cursor* row = persistentDataView.find(id))
//       ... row->inventory ...
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityView.h"

// The pointers are borrowed and show what the last fetch found. Nothing in the row follows later
// changes, so do not use a pointer after its component has been removed from the entity.
struct PersistentDataViewCursor {
    PlayerComponent* player;
    NameComponent* name;
    HealthComponent* health;
    TransformComponent* transform;
    InventoryComponent* inventory;
    ItemComponent* item;
    DialogueComponent* dialogue;
    ExperienceComponent* experience;
    LevelUpComponent* levelUp;
    StaminaComponent* stamina;
    CharacterMotionComponent* characterMotion;
    CharacterTransformationComponent* transformation;
    CharacterUndoTransformationComponent* undoTransformation;
    AttachmentComponent* attachment;
    ExitPortalComponent* exitPortal;
    AIControlComponent* aiControl;
    CycleComponent* cycle;
    DigSpotComponent* digSpot;
    GrowthComponent* growth;
    InteractionComponent* interaction;
    PhysicsComponent* physics;
    LabelComponent* label;
    SpawnerComponent* spawner;
    ActionComponent* action;
    // Not written by fetch, unlike the component pointers, so a row filled by calling fetch
    // directly gets no value here from it.
    kj::Entity* entity;
    // Assigns every component pointer, writing null for an absent one, so a reused row carries
    // nothing over from the previous entity. The entity is taken as const, but the pointers are
    // not to const: writing through them changes the live component.
    void fetch(const kj::Entity& e)
    {
        player = kj::optionalComponent<PlayerComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        experience = kj::optionalComponent<ExperienceComponent>(e);
        levelUp = kj::optionalComponent<LevelUpComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        transformation = kj::optionalComponent<CharacterTransformationComponent>(e);
        undoTransformation = kj::optionalComponent<CharacterUndoTransformationComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
        exitPortal = kj::optionalComponent<ExitPortalComponent>(e);
        aiControl = kj::optionalComponent<AIControlComponent>(e);
        cycle = kj::optionalComponent<CycleComponent>(e);
        digSpot = kj::optionalComponent<DigSpotComponent>(e);
        growth = kj::optionalComponent<GrowthComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        spawner = kj::optionalComponent<SpawnerComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
    }
    using Fields = kj::CursorFields<PlayerComponent, NameComponent, HealthComponent, TransformComponent,
                                    InventoryComponent, ItemComponent, DialogueComponent, ExperienceComponent,
                                    LevelUpComponent, StaminaComponent, CharacterMotionComponent,
                                    CharacterTransformationComponent, CharacterUndoTransformationComponent,
                                    AttachmentComponent, ExitPortalComponent, AIControlComponent, CycleComponent,
                                    DigSpotComponent, GrowthComponent, InteractionComponent, PhysicsComponent,
                                    LabelComponent, SpawnerComponent, ActionComponent>;
};

class PersistentDataViewType : public kj::EntityCursorView<PersistentDataViewCursor> {
public:
    using Cursor = PersistentDataViewCursor;
    // The filter is built without naming a component, so no component is demanded here and a found
    // row says nothing about which pointers are set. Test each one before use.
    PersistentDataViewType() : EntityCursorView(kj::EntityFilter()) {}
};

// Only a declaration: one source file defines the object, and all includers share it. Static
// initialisers in other source files cannot count on it being constructed yet.
extern PersistentDataViewType persistentDataView;
