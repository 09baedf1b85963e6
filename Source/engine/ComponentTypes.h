#pragma once
// Every component class, one header per group (Source/engine/components/). The type ids come
// from the order of ComponentTypeList.h.
#include "engine/ComponentTypeList.h"
#include "engine/components/AbilityComponents.h"
#include "engine/components/CharacterComponents.h"
#include "engine/components/DialogueComponents.h"
#include "engine/components/EnvironmentComponents.h"
#include "engine/components/HudComponents.h"
#include "engine/components/InteractionComponent.h"
#include "engine/components/ItemComponents.h"
#include "engine/components/ParticleComponents.h"
#include "engine/components/PortalComponents.h"
#include "engine/components/SoundComponents.h"
#include "engine/components/TransformComponents.h"
