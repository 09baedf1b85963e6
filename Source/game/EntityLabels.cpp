/*
 * Changes what entity labels and the quest dialogue show by writing component fields. The public
 * functions first take the HUD from the shared view and give up without one, since the default
 * appear distance and the dialogue state live there. setEntityLabel is handed its label, while the
 * other two look it up by entity id. A new label text is left in nextText and does not touch the
 * text on show.
 */
#include "game/EntityLabels.h"

#include "game/SharedViews.h"

namespace {

HUDComponent* theHud() noexcept
{
    return shared::hudView.isEmpty() ? nullptr : shared::hudView[0].hud;
}

void giveAppearDistance(LabelComponent& label, const HUDComponent& hud)
{
    // A label that already has a distance of its own keeps it.
    if (!label.appearDistance.hasValue())
        label.appearDistance.set(hud.labelAppearDistance);
}

// Assigns into a held text, constructs one otherwise.
void putNextText(LabelComponent& label, const LabelText& text)
{
    if (label.nextText.hasValue())
        label.nextText.value() = text;
    else
        label.nextText.set(text);
}

bool hasFarText(const DialogueComponent* dialogue) noexcept
{
    if (!dialogue)
        return false;
    const int32_t index = dialogue->currentFarTextSetIndex;
    // An index outside the list, such as -1, counts as no far text, and so does a set that holds
    // no texts.
    return index >= 0 && index < dialogue->farTextSets.count() && !dialogue->farTextSets[index].farTexts.isEmpty();
}

} // namespace

void setEntityLabel(LabelComponent& label, const kj::String& text, bool bold)
{
    HUDComponent* hud = theHud();
    if (!hud || text.isEmpty())
        return;
    // With no show duration left, the check in clearEntityLabel cannot hold on to this text.
    label.textShowDuration.reset();
    LabelText next;
    next.text = text;
    putNextText(label, next);
    label.state = LabelState::Visible;
    label.isInBold = bold;
    giveAppearDistance(label, *hud);
}

void clearEntityLabel(int32_t entityId, bool force)
{
    HUDComponent* hud = theHud();
    if (!hud)
        return;
    // force overrides the far text only; the show time is tested below in either case.
    if (const shared::LabelViewCursor* row = shared::labelView.find(entityId); row && (force || !hasFarText(row->dialogue))) {
        LabelComponent& label = *row->label;
        // Time left (a duration that is not a number counts as left) on a text that may not be
        // interrupted keeps everything as it is.
        if (label.textShowDuration.hasValue() && !(label.textShowDuration.value() <= 0.0f) &&
            !label.isTextShowDurationInterruptible)
            return;
        label.textShowDuration.reset();
        putNextText(label, LabelText());
        label.state = LabelState::Hidden;
        label.isInBold = false;
        label.areValueBarsHidden = true;
        giveAppearDistance(label, *hud);
        if (row->interaction)
            row->interaction->hasGreetedPlayer = false;
    }
    // A label kept for its far text, or an entity without a label row, still loses the focus. Only
    // the early return above skips this.
    if (hud->questDialogFocusedEntity == entityId)
        hud->questDialogFocusedEntity = -1;
}

void showQuestDialogText(int32_t entityId, const kj::String& npcText, const kj::String& subText)
{
    HUDComponent* hud = theHud();
    if (!hud || (npcText.isEmpty() && subText.isEmpty()))
        return;
    // Must run before the focus is overwritten below: -1 means no dialogue was open, so the mouse
    // cursor is reset on opening but not when a further line replaces the current one. The
    // controller cursor is reset for both.
    if (hud->questDialogFocusedEntity == -1)
        hud->questDialogResetVirtualCursorMouse = true;
    hud->questDialogResetVirtualCursorController = true;
    hud->questDialogFocusedEntity = entityId;
    hud->questDialogFocusedEntityPrev = entityId;
    hud->questDialogTypeInCounter = 0.0f;
    hud->questDialogOptionTimer = hud->questDialogOptionDelay;
    hud->questDialogOptionOpacity = 0.0f;
    hud->questDialogMessageText = npcText.wordWrap(hud->questDialogLineLength / 2, hud->questDialogLineLength);
    hud->questDialogSubText = subText;
    // Options of the previous line are dropped along with the selection, so no index can point
    // into the emptied list.
    hud->questDialogCurrentInteractionOption = -1;
    hud->questDialogInteractionOptions.resize(0);
    // An entity without a label row still gets its dialogue; only the label's share is left out.
    if (const shared::LabelViewCursor* row = shared::labelView.find(hud->questDialogFocusedEntity)) {
        giveAppearDistance(*row->label, *hud);
        row->label->scaleTimer = 0.0f;
    }
}
