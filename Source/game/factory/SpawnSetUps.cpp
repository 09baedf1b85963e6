// The set-ups that spawning runs for riders, player heads, graves, the revive action and
// formations.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/io/Log.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/Formations.h"
#include "game/factory/ItemRules.h"
#include "game/factory/WordTags.h"

// Removes what would let a rider act as a body of its own: it is no longer solid and cannot stomp.
// A tag that names neither mount leaves the ride animation as it was, though the entity still
// counts as riding.
void EntityFactory::setUpRider(kj::Entity& entity, const SpawnEntityInfo& info)
{
    if (auto* physics = entity.getComponent<PhysicsComponent>())
        physics->solid = false;
    if (entity.hasComponent<StompComponent>())
        entity.removeComponent(StompComponent::s_typeId);
    if (auto* animation = entity.getComponent<AnimationComponent>()) {
        animation->isRiding = true;
        if (info.riderTag.contains("WildBoar"))
            animation->rideAnimationName = "Ride_WildBoar";
        else if (info.riderTag.contains("Wolf"))
            animation->rideAnimationName = "Ride_Wolf";
    }
}

// The entity must have a PlayerComponent. The cases that change the look leave the switch by
// break, so that the assets are set up again at the end; a normal face returns early and keeps the
// assets it has.
void EntityFactory::setUpPlayerHead(kj::Entity& entity, InstanceComponent& instance)
{
    const PlayerComponent* player = entity.getComponent<PlayerComponent>();
    switch (player->face) {
    case PlayerFace::Normal:
        return;
    case PlayerFace::Removed: {
        // The record is shared with the template and every entity made from it: the change goes
        // into a copy of the entity's own.
        instance.hideInfo =
            kj::SharedPtr<HideInfo>(instance.hideInfo ? new HideInfo(*instance.hideInfo) : new HideInfo());
        HideInfo& hide = *instance.hideInfo;
        // With the include list emptied, the exclude list is what hides the head. The name is
        // added only if it is not there yet.
        hide.includeAssets.removeAll();
        const kj::String head("Soldier-Head");
        if (!hide.excludeAssets.contains(head))
            hide.excludeAssets.append(head);
        break;
    }
    case PlayerFace::Mangled:
        // This replaces the whole component, its hide record included, and not just the head. If
        // the template is missing, the instance stays as it is.
        if (const auto* mangled = getTemplateComponent<InstanceComponent>("Soldier_MangledHead"))
            instance = *mangled;
        break;
    default:
        print_message("Unhandled code path");
        break;
    }
    // Has to follow the changes above, because the assets are chosen from the instance's data.
    instance.setUpAssets();
}

void EntityFactory::setUpGrave(kj::Entity& entity, const SpawnEntityInfo& info)
{
    DigSpotComponent* digSpot = entity.getComponent<DigSpotComponent>();
    // Read first, because the dig spot may be removed below and the count is still needed after
    // that.
    const int32_t digCount = digSpot->digCount;
    if (digSpot->isGrave) {
        // A grave that is not allowed loses only its dig spot; the entity itself stays. A name is
        // generated only for an allowed grave that asks for one and has a NameComponent to hold
        // it.
        if (!info.isGraveAllowed) {
            entity.removeComponent(DigSpotComponent::s_typeId);
        } else if (digSpot->isNameGenerated) {
            if (auto* name = entity.getComponent<NameComponent>())
                name->name = generateVillagerName();
        }
    }
    // With nothing to dig, the label and the interaction go too, so the entity offers the player
    // nothing. This holds for dig spots of every kind, not just graves.
    if (digCount < 1) {
        if (entity.hasComponent<LabelComponent>())
            entity.removeComponent(LabelComponent::s_typeId);
        if (entity.hasComponent<InteractionComponent>())
            entity.removeComponent(InteractionComponent::s_typeId);
    }
}

kj::String EntityFactory::generateVillagerName()
{
    // Drawn before the generator is looked at, so the factory's random sequence advances by the
    // same step on either path.
    const uint32_t r = random.nextU32();
    const kj::String first(villagerFirstNameTag(r));
    const kj::String surname("<VillagerSurname>");
    // Without a story generator the tags cannot be expanded, and the name is made of the raw tags.
    if (!storyGenerator)
        return first + " " + surname.cStr();
    kj::String name = expandWordTags(*storyGenerator, first, 0);
    name += " ";
    name += expandWordTags(*storyGenerator, surname, 0).cStr();
    return name;
}

void EntityFactory::setUpRevive(kj::Entity& entity)
{
    ActionComponent* actions = entity.getComponent<ActionComponent>();
    for (ActionDesc& action : actions->actions) {
        // Only the first action with this name is considered; the return below ends the search
        // even when its animation cannot be resolved.
        if (!(action.name == "Revive"))
            continue;
        // Use is requested only when the animation can be resolved with what the entity has;
        // otherwise the action stays as it was.
        if (isActionAnimationResolvable(*actions, action, entity.getComponent<InventoryComponent>()))
            action.isUseRequested = true;
        return;
    }
}

// Handles both roles in a formation: a leader gets the slots, a follower is assigned to one. The
// leader therefore has to be set up first.
void EntityFactory::setUpFormation(kj::Entity& entity, const SpawnEntityInfo& info, TransformComponent& transform,
                                   AIControlComponent& ai, int32_t entityId)
{
    ai.s.formationSlotType = info.formationType;
    FormationComponent* formation = entity.getComponent<FormationComponent>();
    // A leader id of -1 marks the leader itself.
    if (info.formationLeaderId == -1) {
        if (!formation) {
            formation = new FormationComponent();
            // The entity takes ownership here, and the plain pointer stays in use for filling the
            // component in.
            entity.addComponent(kj::AutoPtr<kj::ComponentBase>(formation));
        }
        formation->formationId = uint32_t(info.formationId);
        formation->positionOffsetOutsideLeader = info.formationPositionOffsetOutsideLeader;
        formation->orientation = transform.orientation;
        // The slots are rebuilt from the description. With three of them, the leader takes slot 0
        // below and slots 1 and 2 are left for followers.
        formation->slots.resize(info.formationSlots.count());
        for (int32_t i = 0; i < info.formationSlots.count(); ++i) {
            const SpawnEntityInfoFormationSlot& from = info.formationSlots[i];
            FormationSlot& slot = formation->slots[i];
            slot.type = from.type;
            slot.positionOffset = from.positionOffset;
            slot.orientationOffset = from.orientationOffset;
        }
        if (!formation->slots.isEmpty())
            formation->slots[0].assignedEntity = entityId;
        return;
    }
    const shared::MasterViewType::Cursor* leader = registeredView(shared::masterView).find(info.formationLeaderId);
    // A follower whose leader is not found is not an error that stops the spawn: it keeps its slot
    // type but gets no place in the formation.
    if (!leader) {
        print_message("Leader must be spawned before other entities in the formation are spawned!\n");
        return;
    }
    assignFormationSlot(info.formationLeaderId, *leader->formation, *leader->transform, entityId, ai, formation, transform);
}
