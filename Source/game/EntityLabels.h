#pragma once
// Entity labels: the floating label text of an entity and the speaker's line in the HUD's quest
// dialogue. The HUD is the HUDComponent of the first row of shared::hudView; while no entity has
// one, these change nothing. An entity's label is found through shared::labelView.
//
//   setEntityLabel(*row.label, name, true);   // shown in bold from the next label update
//   clearEntityLabel(entityId, false);         // kept while the entity still has far text
#include "data/components/HudComponents.h"
#include "engine/core/String.h"

#include <cstdint>

// Puts text on the label as its next text (an empty text changes nothing), shows the label and
// gives it the HUD's appear distance when it has none.
void setEntityLabel(LabelComponent& label, const kj::String& text, bool bold);

// Hides the entity's label and empties its text, unless the entity still has far text to show
// (force clears it anyway) or the text has show time left and may not be interrupted (then
// nothing changes at all). The HUD's dialogue focus leaves the entity.
void clearEntityLabel(int32_t entityId, bool force);

// Opens the quest dialogue on the entity's line (word-wrapped) and sub text, with no options yet.
// Both texts empty: nothing changes.
void showQuestDialogText(int32_t entityId, const kj::String& npcText, const kj::String& subText);
