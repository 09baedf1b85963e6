// Registration of the game enums, values in value order.
#include "data/GameEnums.h"

#include "engine/reflection/Reflect.h"

// Saves and entity files store every game enum as a 4-byte value.
static_assert(sizeof(DialogueTextSide) == 4 && sizeof(InteractionType) == 4 && sizeof(EndingAlignment) == 4 &&
              sizeof(QuestDialogOptionAction) == 4 && sizeof(QuestDialogOptionMode) == 4 && sizeof(LabelState) == 4 &&
              sizeof(OrientationType) == 4 && sizeof(CollisionShapeType) == 4 && sizeof(PlayerFace) == 4 &&
              sizeof(RequiredItemComparisonMode) == 4 && sizeof(CoordinateSpace) == 4);

// Each value is registered under its identifier, so Any is 0, Left 1, Right 2 and Last 3; a value
// added to the header's enum needs its entry at the same place here.
KJ_REGISTER_ENUM(DialogueTextSide, KJ_ENUM_VALUE(Any), KJ_ENUM_VALUE(Left), KJ_ENUM_VALUE(Right), KJ_ENUM_VALUE(Last));

// Values run from FocusOnly at 0 to TeleportOnMap at 23, which makes Last 24. A value put in the
// middle shifts the number of each one after it.
KJ_REGISTER_ENUM(InteractionType, KJ_ENUM_VALUE(FocusOnly), KJ_ENUM_VALUE(Talk), KJ_ENUM_VALUE(Choose),
                 KJ_ENUM_VALUE(Sleep), KJ_ENUM_VALUE(OpenPortal), KJ_ENUM_VALUE(Unlock), KJ_ENUM_VALUE(Steal),
                 KJ_ENUM_VALUE(Loot), KJ_ENUM_VALUE(Trade), KJ_ENUM_VALUE(Repair), KJ_ENUM_VALUE(Craft),
                 KJ_ENUM_VALUE(TakeCraftingProduct), KJ_ENUM_VALUE(Carry), KJ_ENUM_VALUE(Open), KJ_ENUM_VALUE(PickUp),
                 KJ_ENUM_VALUE(Examine), KJ_ENUM_VALUE(ActivateCinematicCamera), KJ_ENUM_VALUE(ActivateAction),
                 KJ_ENUM_VALUE(Ride), KJ_ENUM_VALUE(CharacterTransformation), KJ_ENUM_VALUE(Arrest),
                 KJ_ENUM_VALUE(ReplaceItems), KJ_ENUM_VALUE(AccessLevitatingItems), KJ_ENUM_VALUE(TeleportOnMap),
                 KJ_ENUM_VALUE(Last));

// Grimaldi is 0, so a zeroed field names a real alignment; the absence of one is Last, 4.
KJ_REGISTER_ENUM(EndingAlignment, KJ_ENUM_VALUE(Grimaldi), KJ_ENUM_VALUE(Ingrid), KJ_ENUM_VALUE(Elves),
                 KJ_ENUM_VALUE(SirCobold), KJ_ENUM_VALUE(Last));

// Sleep is 4 here but 3 in InteractionType; the scoped enums keep the two from being mixed without
// a cast.
KJ_REGISTER_ENUM(QuestDialogOptionAction, KJ_ENUM_VALUE(Choice), KJ_ENUM_VALUE(NpcText), KJ_ENUM_VALUE(QuestAccept),
                 KJ_ENUM_VALUE(QuestDecline), KJ_ENUM_VALUE(Sleep), KJ_ENUM_VALUE(ImmediateClose), KJ_ENUM_VALUE(Exit),
                 KJ_ENUM_VALUE(Last));

// Hidden is 2 here and 0 in LabelState, so the numbers of the two are not interchangeable.
KJ_REGISTER_ENUM(QuestDialogOptionMode, KJ_ENUM_VALUE(Available), KJ_ENUM_VALUE(Unavailable), KJ_ENUM_VALUE(Hidden),
                 KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(LabelState, KJ_ENUM_VALUE(Hidden), KJ_ENUM_VALUE(Visible), KJ_ENUM_VALUE(Last));

// Eight real values, MoveDirection 0 to InteractionTarget3D 7.
KJ_REGISTER_ENUM(OrientationType, KJ_ENUM_VALUE(MoveDirection), KJ_ENUM_VALUE(MoveStandDirection),
                 KJ_ENUM_VALUE(LookDirection2D), KJ_ENUM_VALUE(LookDirection3D), KJ_ENUM_VALUE(Locked),
                 KJ_ENUM_VALUE(MeleeCombat), KJ_ENUM_VALUE(InteractionTarget2D), KJ_ENUM_VALUE(InteractionTarget3D),
                 KJ_ENUM_VALUE(Last));

// Sphere is 0 and Plane 3, giving Last 4.
KJ_REGISTER_ENUM(CollisionShapeType, KJ_ENUM_VALUE(Sphere), KJ_ENUM_VALUE(Capsule), KJ_ENUM_VALUE(Box),
                 KJ_ENUM_VALUE(Plane), KJ_ENUM_VALUE(Last));

// Normal is 0 and is also what PersistentEntityData starts with, in place of Last.
KJ_REGISTER_ENUM(PlayerFace, KJ_ENUM_VALUE(Normal), KJ_ENUM_VALUE(Removed), KJ_ENUM_VALUE(Mangled), KJ_ENUM_VALUE(Last));

// Both comparisons include the bound by name; there is no value for strict equality.
KJ_REGISTER_ENUM(RequiredItemComparisonMode, KJ_ENUM_VALUE(AtLeast), KJ_ENUM_VALUE(AtMost), KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(CoordinateSpace, KJ_ENUM_VALUE(Local), KJ_ENUM_VALUE(World), KJ_ENUM_VALUE(Last));
