#pragma once
// Every component class, one header per group (Source/data/components/). The type ids come
// from the order of ComponentTypeList.h.
#include "data/components/AbilityComponents.h"
#include "data/components/CameraComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/DialogueComponents.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/HudComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/SoundComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/ComponentTypeList.h"
