#pragma once
// Label and HUD components, names, messages, levels and experience: the floating label over an
// entity with the texts it shows (LabelText), the heads-up display state held on one entity with
// its dialogue options (QuestDialogOption) and queued shouts (ShoutEntry), an entity's name, its
// expiry, the player's crosshair and the on-screen message.
//
//   DisplayMessageComponent messages;
//   messages.showMessage("On the move!", 1, 0.3f);   // refused while a higher priority shows
//
// Every member is copied with its component, run-time members too: strings and arrays deeply,
// the optional next label text only when present, the crosshair's handle by its cell and name.
// Records are pooled (256 objects per chunk).
#include "data/GameEnums.h"
#include "data/SpawnEntityInfo.h"
#include "data/TextSequence.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <cstdint>

// A label's main line and the smaller line under it.
class LabelText : public kj::ObjectPoolAllocated<LabelText, 256> {
public:
    virtual ~LabelText();

    kj::String text;
    kj::String subscriptText;
};
KJ_DECLARE_CLASS(LabelText);

// The label the HUD draws over an entity. Templates set its look; the floating-label rule and the
// game rules write the run-time members (marked State). Set and clear its text with
// setEntityLabel and clearEntityLabel (game/EntityLabels.h).
class LabelComponent : public kj::Component<LabelComponent> {
    KJ_COMPONENT(LabelComponent)

    // The load hook: the ray-test cache index starts as none.
    void onLoaded() { rayTestCacheIndex = -1; }

    bool isEnabled = true;
    // State: fades of the whole label and of its text, 0 to 1.
    float visibility = 0.0f;
    float textVisibility = 0.0f;
    // Not reflected: the floating-label update's projection of the anchor with what the anchor
    // was made from, which the label pass takes again while none of it changed (generation 0:
    // none). Beside the fades, which both read.
    struct ProjectionCache {
        float anchorInputs[17];
        float screenX, screenY, depth;
        uint32_t generation;
    };
    ProjectionCache projectionCache{};
    // State: the text shown.
    LabelText text;
    float labelHeaderFontSizeFocus = 25.0f;
    float labelHeaderFontSizeNoFocus = 25.0f;
    // State: progress of the scale animation while the label is emphasised.
    float scaleTimer = 0.0f;
    kj::RGBA labelHeaderTextColorAggro{254, 254, 202, 255};
    kj::RGBA labelHeaderTextColorFocus{254, 254, 202, 255};
    kj::RGBA labelHeaderTextColorNoFocus{254, 254, 202, 255};
    kj::RGBA labelTextColor{255, 0, 255, 255};
    kj::RGBA interactionTextColor{255, 85, 59, 255};
    kj::RGBA interactionStealColor{255, 85, 59, 255};
    kj::RGBA subscriptTextColor{255, 255, 100, 255};
    // State: the text waiting to become text; the floating-label rule moves it there.
    kj::Maybe<LabelText> nextText;
    // State: whether the label is to be shown this frame.
    LabelState state = LabelState::Hidden;
    kj::Vector2<float> textOffset{0.0f, 0.0f};
    float interactionTextSize = 20.0f;
    float textSize = 24.0f;
    // Seconds the current text stays; while time is left and the text is not interruptible,
    // clearing it is refused.
    kj::Maybe<float> textShowDuration;
    bool isTextShowDurationInterruptible = true;
    // Bone the label is anchored at; empty: the entity's position plus the offsets below.
    kj::String attachBoneName;
    float labelOffsetX = 0.0f;
    float labelOffsetY = 0.0f;
    float labelOffsetZ = 0.0f;
    kj::Vector2<float> healthBarScale{0.8f, 0.3f};
    kj::Vector2<float> armorBarScale{1.0f, 0.2f};
    // Absent: the HUD's default is filled in on the label's first update.
    kj::Maybe<float> appearDistance;
    kj::Maybe<float> barAppearDistance;
    // True: shown only while the entity is in focus, aggressive or in bold.
    kj::Maybe<bool> showOnlyInFocus{false};
    bool isHealthBarEnabled = true;
    // State: the bars are shown this frame.
    bool showBars = false;
    bool areValueBarsHidden = false;
    // State: the anchor is hidden from the camera.
    bool isOccluded = false;
    bool isInBold = false;
    bool isSmallObject = false;
    bool isBoss = false;
    // State: time left of the alert icon.
    float alertTimer = 0.0f;
    float alertDuration = 2.0f;
    float alertEaseDuration = 0.3f;
    float alertIconSize = 100.0f;
    kj::Vector2<float> alertIconOffset{0.0f, 0.0f};
    // State: the physics query cache of the occlusion ray test; -1 when none. Meaningless in
    // another run, so loading clears it.
    int32_t rayTestCacheIndex = -1;
};

// One option line of the quest dialogue panel; its text may span lines separated by '\n'.
class QuestDialogOption : public kj::ObjectPoolAllocated<QuestDialogOption, 256> {
public:
    virtual ~QuestDialogOption();

    QuestDialogOptionMode mode = QuestDialogOptionMode::Available;
    QuestDialogOptionAction action = QuestDialogOptionAction::Choice;
    kj::String text;
    // Drawn in the quest-advancing colour while available.
    bool isQuestAdvancing = false;
    // Choosing it plays "HeartBeatGreenText".
    bool isPlayingQuestAdvancingSound = false;
};
KJ_DECLARE_CLASS(QuestDialogOption);

// A request to show a line spoken aloud by an entity (-1: none) over it.
class ShoutEntry : public kj::ObjectPoolAllocated<ShoutEntry, 256> {
public:
    virtual ~ShoutEntry();

    int32_t entityId = -1;
    kj::String text;
};
KJ_DECLARE_CLASS(ShoutEntry);

// The heads-up display state of the game, on one entity: tuning values from its template and the
// run-time state (marked State) the HUD, the dialogue rules, the input and the world write. Times
// are seconds, anchors fractions of the dialogue area; entity ids and indices are -1 for none.
class HUDComponent : public kj::Component<HUDComponent> {
    KJ_COMPONENT(HUDComponent)

    // Labels: appear distances, fades, and the fade value ranges of the text and its backdrop.
    float labelAppearDistance = 5.0f;
    float labelAppearDistanceFarInteractable = 10.0f;
    float labelFadeInDuration = 1.0f;
    float labelFadeOutDuration = 1.0f;
    float labelTextFadeInDuration = 1.0f;
    float labelTextFadeOutDuration = 1.0f;
    float labelTextFadeInStart = 0.0f;
    kj::Vector2<float> labelTextFadeRange{0.0f, 1.0f};
    kj::Vector2<float> labelTextBaseFadeRange{0.0f, 1.0f};
    // Texts are wrapped between half this many characters and this many.
    int32_t labelTextLineLength = 50;
    bool isLabelRenderingEnabled = true;

    // A shout of n characters stays shoutBaseDuration + n * shoutLetterDuration.
    float shoutAppearDistance = 20.0f;
    float shoutBaseDuration = 1.0f;
    float shoutLetterDuration = 0.05f;

    // State.
    float inventoryIconAnimationTimer = 0.0f;
    int32_t inventoryFocusedEntity = -1;

    // The quest dialogue panel: the speaker, the cursor resets requested for the next draw, the
    // layout, the typing-in of the message and the fades of the panel and its options.
    int32_t questDialogFocusedEntity = -1;
    int32_t questDialogFocusedEntityPrev = -1;
    bool questDialogResetVirtualCursorMouse = false;
    bool questDialogResetVirtualCursorController = false;
    bool questDialogInvertOptionPos = false;
    int32_t questDialogLineLength = 100;
    int32_t questDialogCurrentInteractionOption = -1;
    float questDialogTypeInCounter = 0.0f;
    float questDialogTypeInRate = 50.0f;
    float questDialogOpacity = 0.0f;
    float questDialogOptionOpacity = 0.0f;
    float questDialogAccumulatedDt = 0.0f;
    float questDialogOptionDelay = 0.5f;
    float questDialogOptionTimer = 0.0f;
    kj::String questDialogNameText;
    // Already word-wrapped.
    kj::String questDialogMessageText;
    kj::String questDialogSubText;
    kj::Array<QuestDialogOption> questDialogInteractionOptions;
    kj::RGBA questDialogSubTextColor{255, 255, 255, 255};
    kj::Vector2<float> questDialogOptionAnchor{0.85f, 0.4f};
    kj::Vector2<float> questDialogNpcTextAnchor{0.5f, 0.15f};

    // The highlight cursor over the options and how fast it follows the current option.
    kj::Vector2<float> virtualCursorPosition{0.0f, 0.0f};
    kj::Vector2<float> virtualCursorMousePosition{0.0f, 0.0f};
    kj::Vector2<float> virtualCursorControllerPosition{0.0f, 0.0f};
    kj::Vector2<float> virtualCursorSize{0.0f, 0.0f};
    float virtualCursorSizeChangeRate = 15.0f;
    float virtualCursorPositionChangeRate = 15.0f;

    // State: the shout on screen and the shouts queued since the last update.
    int32_t shoutingEntityId = -1;
    kj::String shoutText;
    kj::Array<ShoutEntry> shouts;

    // State: a screen fade requested; the next HUD update takes all four and sets them to 0.
    float waitBeforeFadeOutRequestDuration = 0.0f;
    float fadeOutRequestDuration = 0.0f;
    float fadeKeepRequestDuration = 0.0f;
    float fadeInRequestDuration = 0.0f;
    bool isSkipButtonRequested = false;

    // What the HUD shows and allows.
    bool isPlayerHudDisplayed = true;
    bool isInventoryMapQuestsAllowed = true;
    bool isUsingGamePad = false;
    bool isDreamWorld = false;
    bool isPickUpCarryEnabled = true;

    // State: the running text sequence, the index of its next entry, and the flags and time of
    // day (negative: none) set when it has ended.
    kj::Array<kj::String> setFlagsAtTextSequenceEnd;
    float setTimeOfDayAtTextSequenceEnd = -1.0f;
    kj::Array<TextSequenceEntry> textSequence;
    int32_t textSequenceEntryIndex = 0;
};

// Removes the entity once seconds have run out while the flag conditions hold.
class ExpirationComponent : public kj::Component<ExpirationComponent> {
    KJ_COMPONENT(ExpirationComponent)

    // Not empty: the time runs only while one of these flags is set.
    kj::Array<kj::String> startExpirationAnyFlag;
    // The time runs only while all of these are set.
    kj::Array<kj::String> startExpirationAllFlags;
    // With isSecondsRangeEnabled, seconds is drawn once from [x, y) when the conditions first hold.
    kj::Vector2<float> secondsRange{0.0f, 0.0f};
    // Time left.
    float seconds = 60.0f;
    bool isSecondsRangeEnabled = false;
    // An expired entity goes only while it is out of sight.
    bool removeOnlyWhenCulled = false;
};

// The entity's display name, its form in the dialogue box (empty: the name), a description and
// an identifier by which rules find this entity.
class NameComponent : public kj::Component<NameComponent> {
    KJ_COMPONENT(NameComponent)

    kj::String name;
    kj::String nameInDialogue;
    kj::String description;
    kj::String uniqueIdentifier;
    bool isDisplayedOnLabel = true;
    bool isAllCaps = true;
    bool isProperNoun = false;
};

// A player's crosshair: drawn at position (shares of the screen), size times the screen height
// tall. It starts with an empty handle, which draws nothing.
class CrosshairComponent : public kj::Component<CrosshairComponent> {
    KJ_COMPONENT(CrosshairComponent)

    kj::Handle<kj::SubTexture2D> texture;
    float size = 0.0f;
    kj::Vector2<float> position{0.0f, 0.0f};
};

// One message on the screen at a time, fading in, shown and fading out, with priorities. The HUD
// counts fadeInTime, then showTime, then fadeOutTime down and empties message when all are used
// up. A phase of zero duration counts as already over: it never divides.
class DisplayMessageComponent : public kj::Component<DisplayMessageComponent> {
    KJ_COMPONENT(DisplayMessageComponent)
    KJ_ZERO_FILLED

public:
    // Shows text with the three durations scaled by scale, unless the component is disabled or a
    // message of higher priority still has display time left. A fade-in under way continues at
    // the new durations; otherwise it starts from the old message's visibility.
    void showMessage(const kj::String& text, int32_t priority, float scale);
    // showMessage at scale 1.
    void showMessageText(const char* message, int32_t priority);

    // How visible the message is, 0 to 1: rising while it fades in, falling while it fades out.
    float visibility() const noexcept;

    // Where on a 1280 by 720 screen.
    kj::Vector2<float> position{0.0f, 0.0f};
    // State: the text shown; empty when it has faded out.
    kj::String message;
    // At scale 1.
    float fadeInDuration = 1.0f;
    float showDuration = 1.0f;
    float fadeOutDuration = 1.0f;
    // The scale of the current message.
    float timeScale = 1.0f;
    float textSize = 48.0f;
    // State: time left of each phase.
    float fadeInTime = 0.0f;
    float showTime = 0.0f;
    float fadeOutTime = 0.0f;
    // State: seconds since the current message was shown.
    float age = 0.0f;
    int32_t currentPriority = 0;
    // False: every message is refused.
    bool isEnabled = true;
};

// An entity's level, its experience towards the next one and the rules for gaining levels.
class LevelUpComponent : public kj::Component<LevelUpComponent> {
    KJ_COMPONENT(LevelUpComponent)
    KJ_ZERO_FILLED

    // Spawned at the owner, and the owner's action started, when it gains a level.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> levelUpSpawns;
    kj::String levelUpAction;
    int32_t level = 1;
    // Unstored: the level whose health and stamina increases the character has; the experience
    // rule raises it step by step to level. The entity's saved state keeps it.
    int32_t levelOfCharacterStats = 1;
    int32_t experience = 0;
    // Needed at level L: this times experienceRequiredMultiplierOnLevelUp to the power L.
    int32_t experienceRequiredToLevelUp = 1;
    float experienceRequiredMultiplierOnLevelUp = 1.0f;
    // Added per level gained, scaled by its multiplier to the power of the level.
    float levelUpMaxHealthIncrease = 0.0f;
    float maxHealthIncreaseMultiplierOnLevelUp = 1.0f;
    float levelUpMaxStaminaIncrease = 0.0f;
    float maxStaminaIncreaseMultiplierOnLevelUp = 1.0f;
};

// A pending grant of experience: once isExperienceGrantingRequested is set, the experience rule
// adds experience to the LevelUpComponent of every entity listed in fingerprints and removes this
// component, also when the list is empty.
class ExperienceComponent : public kj::Component<ExperienceComponent> {
    KJ_COMPONENT(ExperienceComponent)

    // Ids of the entities that earned the experience.
    kj::Array<int32_t> fingerprints;
    bool isExperienceGrantingRequested = false;
    int32_t experience = 0;
};

// The category of an entity (an item's kind, such as "Helmet"), its sort keys in the inventory
// (orderGlobal, then orderLocal), and whether new spawns keep clear of it.
class CategoryComponent : public kj::Component<CategoryComponent> {
    KJ_COMPONENT(CategoryComponent)

    kj::String category;
    int32_t orderGlobal = 0;
    int32_t orderLocal = 0;
    bool blockSpawning = true;
};
