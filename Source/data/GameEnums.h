#pragma once
// The reflected enums of the game data model. Text files name their values, binary archives
// carry the CRC-32 of the value name. Every enum counts from 0 without gaps and closes with
// Last, the number of real values; fields that default to Last hold no value until one is set.
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class DialogueTextSide : int32_t { Any, Left, Right, Last };

enum class InteractionType : int32_t {
    FocusOnly,
    Talk,
    Choose,
    Sleep,
    OpenPortal,
    Unlock,
    Steal,
    Loot,
    Trade,
    Repair,
    Craft,
    TakeCraftingProduct,
    Carry,
    Open,
    PickUp,
    Examine,
    ActivateCinematicCamera,
    ActivateAction,
    Ride,
    CharacterTransformation,
    Arrest,
    ReplaceItems,
    AccessLevitatingItems,
    TeleportOnMap,
    Last
};

enum class EndingAlignment : int32_t { Grimaldi, Ingrid, Elves, SirCobold, Last };

enum class QuestDialogOptionAction : int32_t {
    Choice,
    NpcText,
    QuestAccept,
    QuestDecline,
    Sleep,
    ImmediateClose,
    Exit,
    Last
};

enum class QuestDialogOptionMode : int32_t { Available, Unavailable, Hidden, Last };

enum class LabelState : int32_t { Hidden, Visible, Last };

enum class OrientationType : int32_t {
    MoveDirection,
    MoveStandDirection,
    LookDirection2D,
    LookDirection3D,
    Locked,
    MeleeCombat,
    InteractionTarget2D,
    InteractionTarget3D,
    Last
};

enum class CollisionShapeType : int32_t { Sphere, Capsule, Box, Plane, Last };

enum class PlayerFace : int32_t { Normal, Removed, Mangled, Last };

enum class RequiredItemComparisonMode : int32_t { AtLeast, AtMost, Last };

enum class CoordinateSpace : int32_t { Local, World, Last };

KJ_DECLARE_ENUM(DialogueTextSide);
KJ_DECLARE_ENUM(InteractionType);
KJ_DECLARE_ENUM(EndingAlignment);
KJ_DECLARE_ENUM(QuestDialogOptionAction);
KJ_DECLARE_ENUM(QuestDialogOptionMode);
KJ_DECLARE_ENUM(LabelState);
KJ_DECLARE_ENUM(OrientationType);
KJ_DECLARE_ENUM(CollisionShapeType);
KJ_DECLARE_ENUM(PlayerFace);
KJ_DECLARE_ENUM(RequiredItemComparisonMode);
KJ_DECLARE_ENUM(CoordinateSpace);
