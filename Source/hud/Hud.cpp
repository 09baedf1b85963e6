// The HUD record: captions and their phases, dream tags, display messages and the per-frame
// update with its requests, shouts and text sequences.
#include "hud/Hud.h"

#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/ItemRules.h"
#include "hud/BossView.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kColumnTextSize = 28.0f;
// Opacity per second: a full fade takes a third of a second.
constexpr float kDialogueFadeRate = 3.0f;

bool isOneOf(const kj::String& text, std::initializer_list<const char*> texts)
{
    for (const char* t : texts)
        if (text == t)
            return true;
    return false;
}

kj::String dreamTagOf(const kj::String& text, const kj::String& tag, bool isDreamPlayable)
{
    // A tag that already names a dream wins over the text. Otherwise the text must match a whole
    // sentence, full stop included, or begin with "You dream about ". An empty result means no
    // dream.
    if (tag.startsWith("<DREAM_"))
        return tag;
    if (isOneOf(text, {"You dream.", "You can't dream.", "You drink.", "You die.", "You drown.", "You sink.",
                       "You float."}) ||
        text.startsWith("You dream about "))
        return "<DREAM_TEXT>";
    // Only this group depends on isDreamPlayable; the sentences above give the same tag either
    // way.
    if (isOneOf(text, {"You dream deeper.", "You can't dream deeper.", "You sink deeper.", "You float higher.",
                       "You have a nightmare."}))
        return isDreamPlayable ? "<DREAM_DEEPER_PLAYABLE>" : "<DREAM_DEEPER_TEXT>";
    return kj::String();
}

void insertFlag(kj::Set<kj::String>& flags, const kj::String& flag)
{
    setFlag(flags, flag);
}

float smoothstep(float f) noexcept
{
    // Flat at both ends, so fades start and stop gently: 0.25 gives 0.15625 and 0.5 stays 0.5. The
    // input has to lie in 0 to 1, which getOpacity sees to.
    return f * f * (3.0f - 2.0f * f);
}

} // namespace

uint8_t opacityByte(float opacity) noexcept
{
    // Written as a negation so that NaN also ends up as 0 and never reaches the cast.
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    // Rounds to the nearest byte: an opacity of 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(std::min(255.0f, 255.0f * opacity + 0.5f));
}

// ---- captions --------------------------------------------------------------------------------

void HUDCaption::show(const kj::String& shown)
{
    // A caption may be shown again with its own text, which then needs no copy. The timers below
    // restart from the durations, so those must be set before the call.
    if (&shown != &text)
        text = shown;
    tag = kj::String();
    waitTime = 0.0f;
    fadeInTime = fadeInDuration;
    showTime = showDuration;
    fadeOutTime = fadeOutDuration;
    waitAfterFadeOutTime = 0.0f;
}

void HUDCaption::show(const char* shown)
{
    show(kj::String(shown ? shown : ""));
}

bool HUDCaption::isRunning() const noexcept
{
    // Only the timers count, not the text. Zero and negative values both mean that a phase is
    // over.
    return waitTime > 0.0f || fadeInTime > 0.0f || showTime > 0.0f || fadeOutTime > 0.0f ||
           waitAfterFadeOutTime > 0.0f;
}

// Runs the caption's phases for one frame, passing the time left over from one phase to the next,
// and clears the text once the last has ended. It also sets the player's dream type and plays the
// caption's sound, so it must run even when nothing is drawn.
void HUDCaption::update(float dt, GameAudio& audio, kj::Set<kj::String>& flags)
{
    // Leaves zero, negative and NaN steps without any effect.
    if (!(dt > 0.0f))
        return;
    // The time still to spend. With a wait of 0.2 and a step of 0.5, the wait ends at -0.3 and the
    // remaining 0.3 goes to the phases after it.
    float r = dt;
    bool waitOver = true;
    if (waitTime > 0.0f) {
        waitTime -= r;
        r = waitTime < 0.0f ? -waitTime : 0.0f;
        waitOver = !(waitTime > 0.0f);
    }
    bool dreamStep = false;
    // The fade-in does not use up r, so the show time runs down alongside it. A showDuration
    // therefore has to include the fade-in, as HUD::update arranges for text sequences.
    if (fadeInTime > 0.0f && r > 0.0f) {
        // True in updates during the last 0.7 seconds of the fade-in, and in the one that ends it.
        // A caption without a fade-in never gets here and sets no dream type.
        dreamStep = fadeInTime < 0.7f;
        fadeInTime -= r;
        dreamStep = dreamStep || fadeInTime <= 0.0f;
    }
    if (showTime > 0.0f && r > 0.0f) {
        showTime -= r;
        r = showTime < 0.0f ? -showTime : 0.0f;
    }
    // Stays true without a fade-out. One that ends exactly on 0 counts as over only from the next
    // update, because the test below asks for a negative rest.
    bool afterFadeOut = true;
    if (fadeOutTime > 0.0f) {
        afterFadeOut = false;
        if (r > 0.0f) {
            fadeOutTime -= r;
            if (fadeOutTime < 0.0f) {
                r = -fadeOutTime;
                afterFadeOut = true;
            }
        }
    }
    // The text is cleared in an update that finds the last wait already over, not in the one that
    // uses it up.
    if (afterFadeOut && r > 0.0f) {
        if (waitAfterFadeOutTime > 0.0f)
            waitAfterFadeOutTime -= r;
        else
            text = kj::String();
    }
    if (dreamStep) {
        if (!shared::playerView.isEmpty()) {
            PlayerControlComponent* control = shared::playerView[0].playerControl;
            // An ending dream can be replaced only by another ending one; an empty tag changes
            // nothing.
            kj::String dream = getDreamTag(*this, control->isDreamPlayable);
            if (!dream.isEmpty() && !(control->dreamType.contains("ENDING") && !dream.contains("ENDING")))
                control->dreamType = std::move(dream);
        }
        if (tag == "EverythingDreams")
            insertFlag(flags, tag);
    }
    // The sound starts once the wait is over, and the name is then emptied so that the next update
    // does not play it again.
    if (waitOver && !sound.isEmpty()) {
        audio.playSoundByName(sound.cStr(), soundVolume, false, nullptr, false, false, false);
        sound = kj::String();
    }
}

float HUDCaption::getOpacity() const noexcept
{
    float f = 0.0f;
    // With 0.5 of a 2 second fade-in left, f is 0.75 and the eased opacity 0.84375. A duration of
    // zero counts as fully faded in and avoids the division.
    if (fadeInTime > 0.0f)
        f = fadeInDuration > 0.0f ? 1.0f - fadeInTime / fadeInDuration : 1.0f;
    else if (showTime > 0.0f)
        f = 1.0f;
    else if (fadeOutTime > 0.0f && fadeOutDuration > 0.0f)
        f = fadeOutTime / fadeOutDuration;
    f = std::clamp(f, 0.0f, 1.0f);
    return smoothstep(f);
}

kj::String getDreamTag(const HUDCaption& caption, bool isDreamPlayable)
{
    return dreamTagOf(caption.text, caption.tag, isDreamPlayable);
}

float getDisplayDuration(const TextSequenceEntry& entry)
{
    // Timeline entries hold points in time instead of lengths: normal at 2 and fading out at 6
    // gives 4 seconds.
    if (entry.isTimeline)
        return entry.fadeOutAt - entry.normalAt;
    float duration = entry.duration;
    if (entry.durationPerLetter > 0.0f) {
        // Spaces and the listed marks are free, but a comma is not among them. "Oh, no." counts 5,
        // so at 0.1 a letter it adds 0.5 seconds.
        int32_t letters = 0;
        for (int32_t i = 0; i < entry.text.length(); ++i)
            if (!std::strchr(" !.:;?", entry.text[i]))
                ++letters;
        duration += entry.durationPerLetter * float(letters);
    }
    return duration;
}

void setDefaultTintColor(kj::Maybe<kj::Color>& color)
{
    color.set(kj::Color(0.0f, 0.0f, 0.0f, 1.0f));
}

// ---- display messages ------------------------------------------------------------------------

void updateDisplayMessages(float dt)
{
    for (const shared::DisplayMessageViewCursor& row : registeredView(shared::displayMessageView)) {
        DisplayMessageComponent& m = *row.displayMessage;
        // One phase runs per frame and its overshoot is dropped, unlike in HUDCaption::update. The
        // message is cleared in the first frame that finds all three timers used up.
        if (m.fadeInTime > 0.0f)
            m.fadeInTime -= dt;
        else if (m.showTime > 0.0f)
            m.showTime -= dt;
        else if (m.fadeOutTime > 0.0f)
            m.fadeOutTime -= dt;
        else
            m.message = kj::String();
        m.age += dt;
    }
}

void updateHealthChangeDisplays(float dt)
{
    for (const shared::HealthViewCursor& row : shared::healthView) {
        kj::Array<HealthChangeDisplayInfo>& changes = row.health->lastHealthChanges;
        // The index moves on only when nothing was removed, since a removal shifts the next entry
        // into the same place. The reference to the entry must not be used after that.
        for (int32_t i = 0; i < changes.count();) {
            HealthChangeDisplayInfo& change = changes[i];
            change.timer += dt;
            ++change.frameCount;
            if (change.timer >= kHealthChangeMergeSeconds)
                change.isAccumulating = false;
            if (change.timer >= kHealthChangeShowSeconds)
                changes.removeAt(i);
            else
                ++i;
        }
    }
}

// ---- the record ------------------------------------------------------------------------------

HUD::HUD()
{
    captions[1].textSize = 30.0f;
}

bool HUD::hasActiveCaption() const noexcept
{
    // Looks at the queue alone, not at the title or status captions. The screen's fade back in,
    // the next text screen and the end of a sequence all wait for this to be false.
    for (const HUDCaption& caption : captionQueue)
        if (caption.isRunning())
            return true;
    return false;
}

// Skips in one of two ways. If a caption is still waiting, time jumps forward to the earliest one;
// otherwise what is on the screen is cut to a short fade-out.
void HUD::skipCaptions(GameAudio& audio, kj::Set<kj::String>& flags)
{
    // Finds the shortest wait still running: waits of 2 and 5 give 2. Moving the whole queue on by
    // it leaves 0 and 3, so the captions keep their spacing.
    float wait = 0.0f;
    for (const HUDCaption& caption : captionQueue)
        if (caption.waitTime > 0.0f && (wait <= 0.0f || caption.waitTime < wait))
            wait = caption.waitTime;
    if (wait > 0.0f) {
        // Saved first, because the update below also runs down fade-ins that have already begun.
        kj::Array<float> fadeIns;
        for (const HUDCaption& caption : captionQueue)
            fadeIns.append(caption.fadeInTime);
        int32_t i = 0;
        for (HUDCaption& caption : captionQueue) {
            caption.update(wait, audio, flags);
            const float oldDefault = caption.fadeInDuration;
            if (caption.waitTime <= 0.0f) {
                // Shortens the fade-in to at most 0.25 seconds but keeps the fraction that was
                // left: 0.75 of 1.5 becomes 0.125 of 0.25.
                caption.fadeInDuration = std::min(oldDefault, 0.25f);
                // A caption without a fade-in of its own has none left to keep.
                caption.fadeInTime = oldDefault > 0.0f ? caption.fadeInDuration * (fadeIns[i] / oldDefault) : 0.0f;
            }
            ++i;
        }
        return;
    }
    for (HUDCaption& caption : captionQueue) {
        caption.showTime = 0.0f;
        caption.waitAfterFadeOutTime = 0.0f;
        caption.fadeInTime = 0.0f;
        // The duration is capped along with the time because the opacity is their quotient. A full
        // second of fade-out becomes 0.25 of 0.25 and starts opaque, while 0.1 left becomes 0.4
        // before easing.
        caption.fadeOutDuration = std::min(caption.fadeOutDuration, 0.25f);
        caption.fadeOutTime = std::min(caption.fadeOutTime, caption.fadeOutDuration);
    }
}

// Advances the HUD by one frame. Captions, screen fade and boss visibility need no HUD row; the
// part after the hudView check works on the first row, taking requests posted in its fields and
// resetting them. The caption queue moves before the next text screen is chosen, and the end of a
// sequence is tested last.
void HUD::update(float dt, GameAudio& audio, kj::Set<kj::String>& flags,
                 const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, float& timeOfDay,
                 int& dayIndex, kj::Maybe<kj::Color>* timeJumpColor)
{
    // The title captions run only while a screen transition shows them.
    const float intensity = shared::transitionView.isEmpty() ? 0.0f
                                                             : shared::transitionView[0].screenTransition->masterIntensity;
    for (HUDCaption& caption : captions) {
        // Without a transition, a caption still fading in is held where it is. For one past its
        // fade-in the other timers are zeroed, so the update call finds nothing left to run and
        // clears the text.
        if (intensity > 0.0f)
            caption.update(dt, audio, flags);
        else if (caption.fadeInTime <= 0.0f) {
            caption.showTime = 0.0f;
            caption.fadeOutTime = 0.0f;
            caption.waitAfterFadeOutTime = 0.0f;
            caption.update(dt, audio, flags);
        }
    }
    statusCaption.update(dt, audio, flags);
    updateHealthChangeDisplays(dt);

    // Stopping at exactly 0 is what lets the comparisons with 0.0f below work.
    auto runDown = [dt](float& t) { t = std::max(t - dt, 0.0f); };
    runDown(screenWaitBeforeFadeOutTime);
    // The phases run as wait, fade-out, keep, fade-in, and one starts in the same frame in which
    // the one before it reaches zero.
    if (screenWaitBeforeFadeOutTime == 0.0f) {
        runDown(screenFadeOutTime);
        // The screen stays faded out while queued captions run, however short the keep time is.
        if (screenFadeOutTime == 0.0f && !hasActiveCaption()) {
            runDown(screenFadeKeepTime);
            if (screenFadeKeepTime == 0.0f)
                runDown(screenFadeInTime);
        }
    }

    // Boss bars show within their distance of the followed entity; a focused speaker's dialogue
    // starts at its first choice.
    const shared::CameraFollowViewCursor* followed = nullptr;
    // The first enabled row is followed. With none enabled, the bosses keep the visibility of the
    // last update.
    for (const shared::CameraFollowViewCursor& row : shared::cameraFollowView)
        if (row.cameraFollow->isEnabled) {
            followed = &row;
            break;
        }
    if (followed) {
        kj::Entity* focused = nullptr;
        if (const InteractionComponent* interaction = followed->entity->getComponent<InteractionComponent>())
            if (interaction->focusedEntity != -1)
                if (const shared::InteractionViewCursor* row = shared::interactionView.find(interaction->focusedEntity))
                    focused = row->entity;
        updateBossVisibility(followed->transform->position);
        if (focused)
            if (DialogueComponent* dialogue = focused->getComponent<DialogueComponent>())
                if (!dialogue->currentChoice && !dialogue->choices.isEmpty())
                    dialogue->currentChoice = dialogue->choices[0];
    }

    if (shared::hudView.isEmpty())
        return;
    HUDComponent& h = *shared::hudView[0].hud;

    // A negative show time ends the show phase of the title captions at once, so they go on to
    // their fade-out.
    if (h.questDialogFocusedEntity != -1)
        for (HUDCaption& caption : captions)
            caption.showTime = -1.0f;

    // The request is copied into the timers and then zeroed, so it starts one fade only. A wait or
    // keep time without either fade duration is not picked up.
    if (h.fadeOutRequestDuration > 0.0f || h.fadeInRequestDuration > 0.0f) {
        screenFadeOutTime = screenFadeOutDuration = h.fadeOutRequestDuration;
        screenFadeInTime = screenFadeInDuration = h.fadeInRequestDuration;
        screenWaitBeforeFadeOutTime = h.waitBeforeFadeOutRequestDuration;
        screenFadeKeepTime = h.fadeKeepRequestDuration;
        h.waitBeforeFadeOutRequestDuration = h.fadeOutRequestDuration = h.fadeKeepRequestDuration =
            h.fadeInRequestDuration = 0.0f;
    }

    // The request is taken only while queued captions run, and restarts the prompt's timer from 0.
    if (hasActiveCaption() && h.isSkipButtonRequested) {
        h.isSkipButtonRequested = false;
        skipPromptTime = 0.0f;
    }
    // When no queued caption is waiting, fading in or showing any more, the prompt jumps ahead: at
    // 1.0 it moves to 3.7 and reaches its end at 4.0 after another 0.3 seconds.
    if (skipPromptTime >= 0.3f && skipPromptTime < 3.7f) {
        bool shown = false;
        for (const HUDCaption& caption : captionQueue)
            shown = shown || caption.waitTime > 0.0f || caption.fadeInTime > 0.0f || caption.showTime > 0.0f;
        if (!shown)
            skipPromptTime = 3.7f;
    }
    skipPromptTime = std::min(skipPromptTime + dt, 4.0f);

    // While this flag is set neither branch below changes the opacities, so the dialogue stays as
    // faded as it was. The type-in counters still advance.
    const bool endingSong = flags.contains(kj::String("EndingSongStarts"));
    const PlayerControlComponent* control = shared::playerView.isEmpty() ? nullptr : shared::playerView[0].playerControl;
    const shared::InteractionViewCursor* speaker = shared::interactionView.find(h.questDialogFocusedEntity);
    // A running time of day change counts as having no speaker here: the dialogue fades out and
    // its typing pauses until the timer is over.
    if (speaker && (!control || control->timeOfDayChangeTimer <= 0.0f)) {
        if (!endingSong) {
            h.questDialogOpacity = std::clamp(h.questDialogOpacity + kDialogueFadeRate * dt, 0.0f, 1.0f);
            // The options begin to fade in only after this timer has run out, so they can follow
            // the dialogue itself.
            h.questDialogOptionTimer -= dt;
            if (h.questDialogOptionTimer <= 0.0f)
                h.questDialogOptionOpacity = std::clamp(h.questDialogOptionOpacity + kDialogueFadeRate * dt, 0.0f, 1.0f);
        }
        h.questDialogTypeInCounter += dt * h.questDialogTypeInRate;
        h.questDialogAccumulatedDt += dt;
    } else if (!endingSong) {
        h.questDialogOpacity = std::clamp(h.questDialogOpacity - kDialogueFadeRate * dt, 0.0f, 1.0f);
        h.questDialogOptionOpacity = std::clamp(h.questDialogOptionOpacity - kDialogueFadeRate * dt, 0.0f, 1.0f);
    }
    // Without a speaker the name keeps its last value, so it does not vanish while the dialogue
    // fades out. A name set for dialogue goes before the display name.
    if (speaker) {
        const NameComponent* name = speaker->entity->getComponent<NameComponent>();
        if (!name)
            h.questDialogNameText = kj::String();
        else if (!name->nameInDialogue.isEmpty())
            h.questDialogNameText = kj::toUpper(name->nameInDialogue.cStr());
        else
            h.questDialogNameText =
                kj::toUpper(getItemDisplayName(name->name, speaker->entity->m_name, dissolvedTemplates).cStr());
    }

    // A shout goes on while its label still shows it; a new one is the largest shouter's.
    if (h.shoutingEntityId != -1) {
        // The shouter is looked up again by id, so an entity that no longer exists gives null and
        // ends the shout instead of leaving a stale pointer.
        const kj::Entity* shouter = kj::EntityDatabase::findEntity(h.shoutingEntityId);
        const LabelComponent* label = shouter ? shouter->getComponent<LabelComponent>() : nullptr;
        const bool inView = label && shouter->getComponent<TransformComponent>() &&
                            shouter->getComponent<InstanceComponent>();
        if (!inView || !(label->text.text == h.shoutText)) {
            h.shoutingEntityId = -1;
            h.shoutText = kj::String();
        }
    }
    // Not an else branch: when the shout above has just ended, another can start in the same
    // frame.
    if (h.shoutingEntityId == -1) {
        const ShoutEntry* best = nullptr;
        kj::Entity* bestEntity = nullptr;
        float bestScore = std::numeric_limits<float>::lowest();
        for (const ShoutEntry& shout : h.shouts) {
            kj::Entity* entity = kj::EntityDatabase::findEntity(shout.entityId);
            if (!entity || !entity->getComponent<LabelComponent>())
                continue;
            const TransformComponent* transform = entity->getComponent<TransformComponent>();
            const InstanceComponent* instance = entity->getComponent<InstanceComponent>();
            if (!transform || !instance)
                continue;
            const kj::Vector3<float>& e = instance->aabb.halfExtents;
            // Half extents (1, 2, 1) at scale 1 score 4, and (1, 1, 1) at scale 3 score 6 and win.
            // On a tie the earlier shout stays, as the comparison is strict.
            const float score = transform->scale * e.x * e.y * e.z * 2.0f;
            if (!best || score > bestScore) {
                best = &shout;
                bestEntity = entity;
                bestScore = score;
            }
        }
        // If the largest shouter has an empty text nothing starts; the next largest is not tried.
        if (best && !best->text.isEmpty()) {
            LabelComponent& label = *bestEntity->getComponent<LabelComponent>();
            // The text's whole length counts, spaces included: 20 characters at 0.05 on a base of
            // 1 last 2 seconds.
            label.textShowDuration.set(float(best->text.length()) * h.shoutLetterDuration + h.shoutBaseDuration);
            label.isTextShowDurationInterruptible = false;
            LabelText& next = label.nextText.set();
            next.text = best->text;
            next.subscriptText = kj::String();
            label.state = LabelState::Visible;
            label.appearDistance.set(h.shoutAppearDistance);
            label.alertTimer = 0.0f;
            h.shoutingEntityId = bestEntity->m_id;
            h.shoutText = best->text;
        }
    }
    // Requests last for one update. Those that lost, or came while another shout was going on, are
    // dropped and not queued.
    h.shouts.clear();

    for (HUDCaption& caption : captionQueue)
        caption.update(dt, audio, flags);

    // The next screen of the running text sequence.
    const int32_t first = h.textSequenceEntryIndex;
    if (!hasActiveCaption() && screenWaitBeforeFadeOutTime <= 0.0f && first >= 0 && first < h.textSequence.count()) {
        // Counts the entries shown together. If entries 1 and 2 are marked isOnSameScreen and
        // entry 3 is not, a start at 0 gives k = 3, and the index moves to 3 afterwards.
        int32_t k = 1;
        while (first + k < h.textSequence.count() && h.textSequence[first + k].isOnSameScreen)
            ++k;
        // If the first entry itself belongs to the same screen, the finished captions stay in the
        // queue and the new ones are added behind them.
        if (!h.textSequence[first].isOnSameScreen)
            captionQueue.clear();
        // Moves the column up by half its extra height to centre it: three captions give 2 * 28 *
        // -0.5 = -28.
        captionQueueOffsetY = float(k - 1) * kColumnTextSize * -0.5f;
        for (int32_t i = first; i < first + k; ++i) {
            const TextSequenceEntry& e = h.textSequence[i];
            HUDCaption& caption = captionQueue.emplace();
            caption.textSize = kColumnTextSize;
            // The sound goes to the entry that opens a screen, and only when a deeper or ending
            // dream moves on to something other than plain dream text.
            if (!e.isOnSameScreen && control &&
                (control->dreamType == "<DREAM_DEEPER_TEXT>" || control->dreamType == "<DREAM_ENDING>") &&
                !(dreamTagOf(e.text, e.tag, control->isDreamPlayable) == "<DREAM_TEXT>")) {
                caption.sound = "PianoSingleAminorHigh";
                caption.soundVolume = 0.03f;
            }
            // A negative time in the entry means the default, while 0 is kept and gives no fade.
            caption.fadeOutDuration = e.fadeOut >= 0.0f ? e.fadeOut : 1.0f;
            if (!e.isTimeline)
                caption.fadeInDuration = e.fadeIn >= 0.0f ? e.fadeIn : 1.5f;
            else
                caption.fadeInDuration = e.normalAt - e.fadeInAt;
            // Adds the fade-in because the show time runs during it. A timeline with fadeInAt 1,
            // normalAt 2 and fadeOutAt 6 gives a wait of 1 and a show time of 4 + 1 = 5, so the
            // fade-out starts at 6.
            caption.showDuration = getDisplayDuration(e) + caption.fadeInDuration;
            // Must stand between the durations above and the fields below: it starts the timers
            // from the former and resets waits and tag.
            caption.show(e.text);
            if (!e.isTimeline) {
                caption.waitTime = e.wait;
                caption.waitAfterFadeOutTime = e.waitAfterFadeOut;
            } else {
                caption.waitTime = e.fadeInAt;
                if (e.finishedAt >= 0.0f)
                    caption.waitAfterFadeOutTime = e.finishedAt - e.fadeOutAt;
            }
            caption.tag = e.tag;
        }
        h.textSequenceEntryIndex += k;
    }

    // What the end of a sequence sets.
    if (!shared::playerView.isEmpty() && !hasActiveCaption() && screenWaitBeforeFadeOutTime <= 0.0f) {
        const shared::PlayerViewCursor& player = shared::playerView[0];
        PlayerControlComponent& pc = *player.playerControl;
        // This block runs in any frame without queued captions, not just once after a sequence, so
        // what it applies has to be reset as it goes. A screen queued just above holds it back.
        if (pc.dreamType.startsWith("<DREAM_")) {
            bool asleep = false;
            if (const ActionComponent* actions = player.entity->getComponent<ActionComponent>())
                for (const char* name : {"AwakeAtCampfire", "Sleep", "Revive"}) {
                    for (const ActionDesc& action : actions->actions)
                        if (action.name == name) {
                            // An action counts as running while it has an animation playback. One
                            // of the three names is enough.
                            asleep = action.animationPlayback.get() != nullptr;
                            break;
                        }
                    if (asleep)
                        break;
                }
            // The dormant tag begins with "<DREAM_" too, so the check repeats in later frames and
            // clears the type once the player is no longer asleep.
            if (asleep && !flags.contains(kj::String("PlayerEntersCoboldCaveDream")))
                pc.dreamType = "<DREAM_DORMANT_TEXT>";
            else
                pc.dreamType = kj::String();
        }
        for (const kj::String& flag : h.setFlagsAtTextSequenceEnd)
            insertFlag(flags, flag);
        // Cleared so that the flags are set once and not again in the next idle frame.
        h.setFlagsAtTextSequenceEnd.clear();
        // Zero is a valid time of day and negative means none. The day moves on by one even if the
        // new time is later than the current one.
        if (h.setTimeOfDayAtTextSequenceEnd >= 0.0f) {
            timeOfDay = h.setTimeOfDayAtTextSequenceEnd;
            dayIndex += 1;
            if (timeJumpColor)
                setDefaultTintColor(*timeJumpColor);
        }
        h.setTimeOfDayAtTextSequenceEnd = -1.0f;
    }
}
