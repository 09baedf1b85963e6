/*
 * Registers the fields of the label, HUD, message, level and experience components for reflection,
 * and implements the methods of the on-screen message. showMessage fills all three phase timers at
 * once; visibility reads them in the order fade-in, show, fade-out as the HUD counts them down.
 * Both measure a timer against its duration times timeScale, so timeScale has to belong to the
 * message the timers were set for.
 */
#include "data/components/HudComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Declaring this destructor keeps the compiler from generating move operations, so moving a
// LabelText copies its strings.
LabelText::~LabelText() = default;
KJ_REGISTER_CLASS(LabelText, kj::RTTINoParent, KJ_FIELD(text), KJ_FIELD(subscriptText));

// projectionCache is left out; a new component starts it at generation 0, which marks it as
// holding nothing.
KJ_REGISTER_COMPONENT(LabelComponent,
    KJ_FIELD(isEnabled),
    KJ_FIELD(visibility),
    KJ_FIELD(textVisibility),
    KJ_FIELD(text),
    KJ_FIELD(labelHeaderFontSizeFocus),
    KJ_FIELD(labelHeaderFontSizeNoFocus),
    KJ_FIELD(scaleTimer),
    KJ_FIELD(labelHeaderTextColorAggro),
    KJ_FIELD(labelHeaderTextColorFocus),
    KJ_FIELD(labelHeaderTextColorNoFocus),
    KJ_FIELD(labelTextColor),
    KJ_FIELD(interactionTextColor),
    KJ_FIELD(interactionStealColor),
    KJ_FIELD(subscriptTextColor),
    KJ_FIELD(nextText),
    KJ_FIELD(state),
    KJ_FIELD(textOffset),
    KJ_FIELD(interactionTextSize),
    KJ_FIELD(textSize),
    KJ_FIELD(textShowDuration),
    KJ_FIELD(isTextShowDurationInterruptible),
    KJ_FIELD(attachBoneName),
    KJ_FIELD(labelOffsetX),
    KJ_FIELD(labelOffsetY),
    KJ_FIELD(labelOffsetZ),
    KJ_FIELD(healthBarScale),
    KJ_FIELD(armorBarScale),
    KJ_FIELD(appearDistance),
    KJ_FIELD(barAppearDistance),
    KJ_FIELD(showOnlyInFocus),
    KJ_FIELD(isHealthBarEnabled),
    KJ_FIELD(showBars),
    KJ_FIELD(areValueBarsHidden),
    KJ_FIELD(isOccluded),
    KJ_FIELD(isInBold),
    KJ_FIELD(isSmallObject),
    KJ_FIELD(isBoss),
    KJ_FIELD(alertTimer),
    KJ_FIELD(alertDuration),
    KJ_FIELD(alertEaseDuration),
    KJ_FIELD(alertIconSize),
    KJ_FIELD(alertIconOffset),
    KJ_FIELD(rayTestCacheIndex));

QuestDialogOption::~QuestDialogOption() = default;
KJ_REGISTER_CLASS(QuestDialogOption, kj::RTTINoParent,
    KJ_FIELD(mode),
    KJ_FIELD(action),
    KJ_FIELD(text),
    KJ_FIELD(isQuestAdvancing),
    KJ_FIELD(isPlayingQuestAdvancingSound));

ShoutEntry::~ShoutEntry() = default;
KJ_REGISTER_CLASS(ShoutEntry, kj::RTTINoParent, KJ_FIELD(entityId), KJ_FIELD(text));

// Run-time state is listed beside the tuning values. A member added to the class stays unreflected
// until it is added here too.
KJ_REGISTER_COMPONENT(HUDComponent,
    KJ_FIELD(labelAppearDistance),
    KJ_FIELD(labelAppearDistanceFarInteractable),
    KJ_FIELD(labelFadeInDuration),
    KJ_FIELD(labelFadeOutDuration),
    KJ_FIELD(labelTextFadeInDuration),
    KJ_FIELD(labelTextFadeOutDuration),
    KJ_FIELD(labelTextFadeInStart),
    KJ_FIELD(labelTextFadeRange),
    KJ_FIELD(labelTextBaseFadeRange),
    KJ_FIELD(labelTextLineLength),
    KJ_FIELD(isLabelRenderingEnabled),
    KJ_FIELD(shoutAppearDistance),
    KJ_FIELD(shoutBaseDuration),
    KJ_FIELD(shoutLetterDuration),
    KJ_FIELD(inventoryIconAnimationTimer),
    KJ_FIELD(inventoryFocusedEntity),
    KJ_FIELD(questDialogFocusedEntity),
    KJ_FIELD(questDialogFocusedEntityPrev),
    KJ_FIELD(questDialogResetVirtualCursorMouse),
    KJ_FIELD(questDialogResetVirtualCursorController),
    KJ_FIELD(questDialogInvertOptionPos),
    KJ_FIELD(questDialogLineLength),
    KJ_FIELD(questDialogCurrentInteractionOption),
    KJ_FIELD(questDialogTypeInCounter),
    KJ_FIELD(questDialogTypeInRate),
    KJ_FIELD(questDialogOpacity),
    KJ_FIELD(questDialogOptionOpacity),
    KJ_FIELD(questDialogAccumulatedDt),
    KJ_FIELD(questDialogOptionDelay),
    KJ_FIELD(questDialogOptionTimer),
    KJ_FIELD(questDialogNameText),
    KJ_FIELD(questDialogMessageText),
    KJ_FIELD(questDialogSubText),
    KJ_FIELD(questDialogInteractionOptions),
    KJ_FIELD(questDialogSubTextColor),
    KJ_FIELD(questDialogOptionAnchor),
    KJ_FIELD(questDialogNpcTextAnchor),
    KJ_FIELD(virtualCursorPosition),
    KJ_FIELD(virtualCursorMousePosition),
    KJ_FIELD(virtualCursorControllerPosition),
    KJ_FIELD(virtualCursorSize),
    KJ_FIELD(virtualCursorSizeChangeRate),
    KJ_FIELD(virtualCursorPositionChangeRate),
    KJ_FIELD(shoutingEntityId),
    KJ_FIELD(shoutText),
    KJ_FIELD(shouts),
    KJ_FIELD(waitBeforeFadeOutRequestDuration),
    KJ_FIELD(fadeOutRequestDuration),
    KJ_FIELD(fadeKeepRequestDuration),
    KJ_FIELD(fadeInRequestDuration),
    KJ_FIELD(isSkipButtonRequested),
    KJ_FIELD(isPlayerHudDisplayed),
    KJ_FIELD(isInventoryMapQuestsAllowed),
    KJ_FIELD(isUsingGamePad),
    KJ_FIELD(isDreamWorld),
    KJ_FIELD(isPickUpCarryEnabled),
    KJ_FIELD(setFlagsAtTextSequenceEnd),
    KJ_FIELD(setTimeOfDayAtTextSequenceEnd),
    KJ_FIELD(textSequence),
    KJ_FIELD(textSequenceEntryIndex));

// seconds is both the setting and the running count, so its reflected value is the time left, not
// the original duration.
KJ_REGISTER_COMPONENT(ExpirationComponent,
    KJ_FIELD(startExpirationAnyFlag),
    KJ_FIELD(startExpirationAllFlags),
    KJ_FIELD(secondsRange),
    KJ_FIELD(seconds),
    KJ_FIELD(isSecondsRangeEnabled),
    KJ_FIELD(removeOnlyWhenCulled));

KJ_REGISTER_COMPONENT(NameComponent,
    KJ_FIELD(name),
    KJ_FIELD(nameInDialogue),
    KJ_FIELD(description),
    KJ_FIELD(uniqueIdentifier),
    KJ_FIELD(isDisplayedOnLabel),
    KJ_FIELD(isAllCaps),
    KJ_FIELD(isProperNoun));

KJ_REGISTER_COMPONENT(CrosshairComponent, KJ_FIELD(texture), KJ_FIELD(size), KJ_FIELD(position));

// timeScale, age and isEnabled are not in this list.
KJ_REGISTER_COMPONENT(DisplayMessageComponent,
    KJ_FIELD(position),
    KJ_FIELD(message),
    KJ_FIELD(fadeInDuration),
    KJ_FIELD(showDuration),
    KJ_FIELD(fadeOutDuration),
    KJ_FIELD(textSize),
    KJ_FIELD(fadeInTime),
    KJ_FIELD(showTime),
    KJ_FIELD(fadeOutTime),
    KJ_FIELD(currentPriority));

namespace {

// The share of a phase still to run: time left over the phase's length. A phase of no length
// (zero, negative or not a number) is over.
float shareLeft(float timeLeft, float length) noexcept
{
    // The quotient is not clamped, so it stays within 0 to 1 only while timeLeft lies between 0
    // and length. Shortening a duration during its phase breaks that: 0.5 left of a length cut to
    // 0.25 gives 2.
    return length > 0.0f ? timeLeft / length : 0.0f;
}

} // namespace

void DisplayMessageComponent::showMessage(const kj::String& text, int32_t priority, float scale)
{
    // showTime stays full during the fade-in, so a message holds off lower priorities from its
    // start until its fade-out begins. An equal priority replaces it at any moment.
    if (!isEnabled || (priority < currentPriority && showTime > 0.0f))
        return;
    // Keeps the share still to run, so visibility does not jump. With fadeInDuration 1, timeScale
    // 1 and 0.6 left, a new scale of 0.3 gives 0.3 * 1 * 0.6 = 0.18 of 0.3, and visibility stays
    // at 0.4. Otherwise the old fade-out sets the start: with a quarter of it left, three quarters
    // of the new fade-in remain, and with none left the fade-in runs in full.
    if (fadeInTime > 0.0f)
        fadeInTime = scale * fadeInDuration * shareLeft(fadeInTime, fadeInDuration * timeScale);
    else
        fadeInTime = (1.0f - shareLeft(fadeOutTime, fadeOutDuration * timeScale)) * scale * fadeInDuration;
    // Nothing here resets this when a message ends; the old value then blocks nothing, because a
    // refusal also needs showTime above 0.
    currentPriority = priority;
    showTime = scale * showDuration;
    fadeOutTime = scale * fadeOutDuration;
    message = text;
    // Has to come after the fade-in computation above, which measures the old timers against the
    // old scale; the same holds for overwriting fadeOutTime.
    timeScale = scale;
    age = 0.0f;
}

void DisplayMessageComponent::showMessageText(const char* message, int32_t priority)
{
    // message is the parameter here and hides the member of that name, which showMessage sets.
    showMessage(kj::String(message), priority, 1.0f);
}

float DisplayMessageComponent::visibility() const noexcept
{
    // The fade-in is tested first because showTime and fadeOutTime are already filled while it
    // runs. With fadeInDuration 1, timeScale 0.5 and 0.1 left, this gives 1 - 0.1 / 0.5 = 0.8.
    if (fadeInTime > 0.0f)
        return 1.0f - shareLeft(fadeInTime, fadeInDuration * timeScale);
    if (showTime > 0.0f)
        return 1.0f;
    return fadeOutTime > 0.0f ? shareLeft(fadeOutTime, fadeOutDuration * timeScale) : 0.0f;
}
// experienceRequiredToLevelUp is the base value, not the current threshold: with 100 and a
// multiplier of 1.5, level 2 needs 100 * 1.5 * 1.5 = 225.
KJ_REGISTER_COMPONENT(LevelUpComponent,
    KJ_FIELD(levelUpSpawns),
    KJ_FIELD(levelUpAction),
    KJ_FIELD(level),
    KJ_FIELD(experience),
    KJ_FIELD(experienceRequiredToLevelUp),
    KJ_FIELD(experienceRequiredMultiplierOnLevelUp),
    KJ_FIELD(levelUpMaxHealthIncrease),
    KJ_FIELD(maxHealthIncreaseMultiplierOnLevelUp),
    KJ_FIELD(levelUpMaxStaminaIncrease),
    KJ_FIELD(maxStaminaIncreaseMultiplierOnLevelUp));
// experience is the amount to grant, unlike the field of that name in LevelUpComponent, which
// holds the progress made.
KJ_REGISTER_COMPONENT(ExperienceComponent,
    KJ_FIELD(fingerprints),
    KJ_FIELD(isExperienceGrantingRequested),
    KJ_FIELD(experience));
KJ_REGISTER_COMPONENT(CategoryComponent,
    KJ_FIELD(category),
    KJ_FIELD(orderGlobal),
    KJ_FIELD(orderLocal),
    KJ_FIELD(blockSpawning));
