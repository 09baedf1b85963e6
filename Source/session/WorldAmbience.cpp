/*
 * Decides for each frame which ambience descriptions are heard, how loud and how muffled, and
 * hands the result to the audio. World::Impl::updateAmbience gathers the player's surroundings
 * into an AmbienceFrame; updateWorldAmbience then resets each description, selects those that fit
 * and walks the selection from its last entry, the topmost, down to its first. The targets set on
 * the way are turned into sound only afterwards, so the steps must keep their order. Between
 * frames it relies on function statics, on the list of main world ambiences last heard outdoors
 * and on the pending dream flag, so calls must not overlap.
 */
#include "session/WorldAmbience.h"

#include "data/components/ComponentTypes.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "renderer/Terrain.h"
#include "session/GameContext.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/WorldMap.h"
#include "world/SoundAmbience.h"
#include "world/SoundParams.h"
#include "world/WorldModifiers.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMapRecords.h"

#include <cmath>
#include <cstring>

namespace {

// The cutoff every slot starts a frame with, standing for no muffling; cutoffs are in hertz, and
// lower ones muffle more.
constexpr float kNoCutoff = 22000.0f;
constexpr float kPortalCutoff = 200.0f;
constexpr float kPortalReach = 10.0f;
constexpr float kPortalFullVolume = 3.0f;

bool startsWith(const kj::String& text, const char* prefix)
{
    return std::strncmp(text.cStr(), prefix, std::strlen(prefix)) == 0;
}

bool hasFlag(const AmbienceFrame& frame, const char* flag)
{
    return frame.flags && frame.flags->contains(kj::String(flag));
}

// Gives the highest step reached and no lower one: 0.75 yields the tag for 60, so a description
// for 40 does not match then. Below 0.2 there is no tag.
const char* drunkennessTag(float k)
{
    if (k >= 1.0f)
        return "<DRUNKENNESS_100>";
    if (k >= 0.8f)
        return "<DRUNKENNESS_80>";
    if (k >= 0.6f)
        return "<DRUNKENNESS_60>";
    if (k >= 0.4f)
        return "<DRUNKENNESS_40>";
    if (k >= 0.2f)
        return "<DRUNKENNESS_20>";
    return nullptr;
}

template <class T>
bool isRequired(const kj::Array<T>& list, const T& value)
{
    // An empty list sets no condition.
    return list.isEmpty() || list.contains(value);
}

// The volume of an interior heard through its door D units away; none beyond reach.
float portalVolume(const SoundAmbienceDesc& desc, const kj::Vector3<float>& listener)
{
    // A negative result means that this is no interior heard through a door. The caller tests for
    // zero or more, so a volume of exactly zero still counts as a door.
    if (!desc.name.contains("Interior-"))
        return -1.0f;
    for (const shared::PortalViewCursor& row : registeredView(shared::portalView)) {
        // A door counts only when it has an openable item or a dialogue, and a place in the world
        // to measure from.
        if (!((row.item && row.item->isOpenable) || row.dialogue) || !row.transform)
            continue;
        const kj::Vector3<float> d = row.transform->position - listener;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The first door in range that leads to this interior decides the volume; the rows after
        // it are not compared.
        if (distance > kPortalReach || row.exitPortal->world.filename != desc.name)
            continue;
        if (distance <= kPortalFullVolume)
            return 1.0f;
        // Falls in a straight line from 1 at 3 units to 0 at 10: at 6.5 units it is 1 - 3.5 / 7 =
        // 0.5.
        return distance < kPortalReach ? 1.0f - (distance - kPortalFullVolume) / (kPortalReach - kPortalFullVolume)
                                       : 0.0f;
    }
    return -1.0f;
}

// One frame's selection. It holds references to the lists and the flag of updateWorldAmbience, so
// it must not outlive that call; only hasDreamStarted is its own, read there after the last
// description.
struct Selection {
    const AmbienceFrame& frame;
    const TimeParams& time;
    kj::Array<SoundAmbienceDesc*>& selected;
    kj::Array<SoundAmbienceDesc*>& portals;
    kj::Array<SoundAmbienceDesc*>& heardInside;
    const kj::Array<kj::String>& audible;
    bool& isDreamAmbiencePending;
    bool hasDreamStarted = false;

    // The dream rule for a description named like the player's dream.
    void dream()
    {
        const PlayerControlComponent& player = *frame.player;
        // The flag is armed while the sleep can be finished and no caption runs. The first frame
        // in which either no longer holds starts the dream and disarms it, so the start is
        // reported once, even when several descriptions carry the dream's name.
        if (!player.isSleepFinishable || frame.hasActiveCaption) {
            if (isDreamAmbiencePending) {
                isDreamAmbiencePending = false;
                hasDreamStarted = true;
            }
        } else {
            isDreamAmbiencePending = true;
        }
    }

    // Step 2.6: whether the name lets the description on to its requirements.
    bool passesNameGate(const SoundAmbienceDesc& d)
    {
        const kj::String& name = d.name;
        // A description without a name is tied to no place. Returning here also keeps it from
        // matching an empty dreamType below.
        if (name.isEmpty())
            return true;
        // The world's file name must match exactly, while the landmark's id only has to contain
        // the name.
        bool matched = name == frame.worldFileName || (frame.landmarkId && frame.landmarkId->contains(name.cStr()));
        if (!matched && frame.areas)
            for (const WorldMapArea* area : *frame.areas)
                if (area && area->name == name) {
                    matched = true;
                    break;
                }
        if (frame.player && name == frame.player->dreamType) {
            dream();
            return true;
        }
        if (frame.player && frame.hasDrunkenness)
            if (const char* tag = drunkennessTag(frame.drunkenness); tag && name == tag)
                matched = true;
        if (matched)
            return true;
        // Drunkenness and dream tags pass only when matched above. Another name with both angle
        // brackets goes on to its requirements, and a plain name that matched nothing is dropped.
        if (startsWith(name, "<DRUNKENNESS_") || startsWith(name, "<DREAM_"))
            return false;
        return name.contains("<") && name.contains(">");
    }

    bool meetsRequirements(const SoundAmbienceDesc& d) const
    {
        if (!isRequired(d.requiredLandscapes, frame.landscape) || !isRequired(d.requiredForests, frame.forest))
            return false;
        // A description that asks for biomes fails when the biome under the listener is unknown.
        if (!d.requiredBiomes.isEmpty() && !(frame.biomeName && d.requiredBiomes.contains(*frame.biomeName)))
            return false;
        static const kj::Set<kj::String> noFlags;
        static const kj::Array<kj::String> none;
        return areFlagConditionsMet(d.requiredFlags, none, d.forbiddenFlags, none, frame.flags ? *frame.flags : noFlags);
    }

    void select(SoundAmbienceDesc& d)
    {
        // 2.1: the frame starts from silence.
        d.isSetManually = false;
        // Only the targets are reset, not the current volumes, so a description that is no longer
        // selected can fade out instead of stopping dead.
        for (SoundAmbience* slot : d.slots()) {
            slot->targetVolume = 0.0f;
            slot->targetOcclusionCutOffHz = kNoCutoff;
        }
        d.allTimesExceptNight.isNightFadeEnabled = false;
        // 2.2: the butterfly dream is silent at once.
        if (frame.isButterflyDream) {
            // Here the current volumes are cleared too, those of the loops included, which leaves
            // nothing to fade.
            for (SoundAmbience* slot : d.slots()) {
                slot->volume = 0.0f;
                for (SoundLoop& loop : slot->loops)
                    loop.currentVolume = 0.0f;
            }
            return;
        }
        // 2.3: the intro's transition.
        if (hasFlag(frame, "IntroTransitionReady") && !hasFlag(frame, "CanWakeUpAtShipwreck"))
            return;
        // 2.4: the main world heard from inside.
        if (frame.isInterior && frame.isOutsideAllowed && audible.contains(d.name)) {
            // The name gate and the requirements are skipped: they describe where the player is
            // now, while this ambience belongs to the world outside.
            d.selectManually(frame.hour, time, 1.0f, frame.outsideCutOffHz);
            selected.append(&d);
            heardInside.append(&d);
            return;
        }
        // 2.5: an interior heard through its door.
        if (const float volume = portalVolume(d, frame.listener); volume >= 0.0f) {
            d.selectManually(frame.hour, time, volume, kPortalCutoff);
            selected.append(&d);
            portals.append(&d);
            return;
        }
        // 2.6, 2.7
        if (passesNameGate(d) && meetsRequirements(d))
            selected.append(&d);
    }
};

// The music or the conversation of the topmost description that has some.
void playTopmost(float dt, kj::Array<SoundAmbienceDesc*>& selected, SoundRandom SoundAmbienceDesc::*which,
                 bool isInteriorStop, float cutOff, bool isInterior, GameAudio& audio, kj::Random& random)
{
    // Serves both music and conversation, with the member pointer choosing the field. The topmost
    // description that has sounds is played and ends the search.
    for (int32_t i = selected.count() - 1; i >= 0; --i) {
        SoundAmbienceDesc& d = *selected[i];
        SoundRandom& sound = d.*which;
        if (!sound.sounds.isEmpty()) {
            updateSoundRandom(dt, sound, 1.0f, cutOff, true, isInterior, false, audio, random);
            return;
        }
        // An entry without sounds normally lets the search go on below it. A top volume of zero or
        // less blocks what lies below, and so does an interior when the caller asks for that, so
        // the music of the world outside does not take over indoors.
        if (sound.volumeRange.y <= 0.0f || (isInteriorStop && d.name.contains("Interior-")))
            return;
    }
}

} // namespace

void updateWorldAmbience(float dt, SoundParams& params, const AmbienceFrame& frame, kj::Array<kj::String>& audible,
                         bool& isDreamAmbiencePending, GameAudio& audio)
{
    // Static so that the lists keep their memory between frames. Of these, wasHeardInside and
    // ambienceRandom also carry state from one call to the next.
    static kj::Array<SoundAmbienceDesc*> selected;
    static kj::Array<SoundAmbienceDesc*> portals;
    static kj::Array<SoundAmbienceDesc*> heardInside;
    static kj::Array<kj::String> wasHeardInside;
    static kj::Random ambienceRandom;
    static const TimeParams defaultTime;
    const TimeParams& time = frame.time ? *frame.time : defaultTime;

    // 1, 2: the selection, in the settings' order (later entries lie on top).
    kj::Array<SoundAmbienceDesc>& all = params.ambiences;
    // The entries point into params.ambiences and would dangle if that array changed, so they are
    // gathered anew in each call.
    selected.removeAll();
    portals.removeAll();
    heardInside.removeAll();
    // Enough for the whole frame, as a description is added at most once to each list.
    selected.reserve(all.count());
    portals.reserve(all.count());
    heardInside.reserve(all.count());
    Selection selection{frame, time, selected, portals, heardInside, audible, isDreamAmbiencePending};
    for (SoundAmbienceDesc& d : all)
        selection.select(d);
    // The outside, muffled through the walls, from the first frame it is heard inside.
    for (const SoundAmbienceDesc* d : heardInside)
        if (!wasHeardInside.contains(d->name))
            print_message("Ambience: \"%s\" is heard from inside, muffled to %.0f Hz.\n", d->name.cStr(),
                          frame.outsideCutOffHz);
    // Replaced by the current names, so an ambience that falls silent and is heard again later is
    // logged again. The copying is skipped while both lists are empty.
    if (!(heardInside.isEmpty() && wasHeardInside.isEmpty())) {
        wasHeardInside.removeAll();
        for (const SoundAmbienceDesc* d : heardInside)
            wasHeardInside.append(d->name);
    }

    // 3: a dream that started now starts its music almost at once.
    if (selection.hasDreamStarted)
        for (SoundAmbienceDesc& d : all)
            if (startsWith(d.name, "<DREAM"))
                d.music.timer = 0.01f;

    // 4: the endings dim the world.
    const bool isFinalCobold = hasFlag(frame, "Area_CoboldEnding_FinalCobold");
    if (isFinalCobold || hasFlag(frame, "Area_CoboldEnding_HallOfKings")) {
        // Tested from the strongest effect down. With only the final flag the ending's world plays
        // at 0.6 and everything else at 0; with only the hall's flag they play at 1 and 0.5.
        const float worldFactor = hasFlag(frame, "FinalCoboldEndsTheWorld")     ? 0.0f
                                  : hasFlag(frame, "FinalCoboldTurnsOffLights") ? 0.3f
                                  : isFinalCobold                               ? 0.6f
                                                                                : 1.0f;
        const float otherFactor = isFinalCobold ? 0.0f : 0.5f;
        for (SoundAmbienceDesc* d : selected) {
            // Makes steps 5 and 6 pass over the whole selection, so the volumes scaled here are
            // not worked out again and the music's cutoff stays at kNoCutoff.
            d->isSetManually = true;
            d->computePhaseWeights(frame.hour, time);
            const bool isEndingWorld =
                d->name == "World-Ending-Cobold-001" && d->mixType != SoundAmbienceMixType::KeepPrev;
            for (SoundAmbience* slot : d->slots())
                slot->targetVolume *= isEndingWorld ? worldFactor : otherFactor;
        }
    }

    // 5: the mix, from the top down to the first that replaces what lies below it.
    for (int32_t i = selected.count() - 1; i >= 0; --i) {
        SoundAmbienceDesc& d = *selected[i];
        if (d.isSetManually)
            continue;
        d.computePhaseWeights(frame.hour, time);
        // What lies below keeps the zero target from its reset. With A, B and C selected and B
        // replacing, C and B get their weights while A fades out.
        if (d.mixType == SoundAmbienceMixType::ReplacePrev)
            break;
    }

    // 6: an EqPrev ambience muffles everything below it.
    float cutOff = kNoCutoff;
    for (int32_t i = selected.count() - 1; i >= 0; --i) {
        SoundAmbienceDesc& d = *selected[i];
        if (d.isSetManually)
            continue;
        // Assigned before the cutoff changes, so an EqPrev ambience does not muffle itself. If the
        // topmost of three has a cutoff of 500, it plays at 22000 and the two below it at 500. A
        // further EqPrev lower down replaces the value, and the last one also applies to the
        // music.
        for (SoundAmbience* slot : d.slots())
            slot->targetOcclusionCutOffHz = cutOff;
        if (d.mixType == SoundAmbienceMixType::EqPrev)
            cutOff = d.eqLowPassCutOffHz;
    }

    // 7: the first description with a random sound playing owns the random sounds.
    const SoundAmbienceDesc* owner = nullptr;
    // Looks through all descriptions, not only the selected ones, since one that is fading out may
    // still have a random sound playing.
    for (const SoundAmbienceDesc& d : all) {
        for (const SoundAmbience* slot : d.slots())
            if (hasPlayingRandomSound(*slot)) {
                owner = &d;
                break;
            }
        if (owner)
            break;
    }

    // 8, 9: every description plays on, selected or fading out.
    const float fade = selected.isEmpty() ? -1.0f : selected.last()->fadeDuration;
    // When no random sound plays, each description counts as owner. The fade time comes from the
    // topmost selected description, or is -1 when nothing is selected.
    for (SoundAmbienceDesc& d : all) {
        const bool isOwner = !owner || owner == &d;
        for (SoundAmbience* slot : d.slots())
            updateSoundAmbience(dt, audio, *slot, isOwner, frame.isInterior, fade);
    }

    // 10: what the continent lets be heard inside its interiors.
    if (frame.isMainWorld && !frame.isInterior) {
        // Rebuilt only outdoors in the main world. Inside an interior the list stays as it was in
        // the last outdoor frame, and step 2.4 reads it there.
        audible.removeAll();
        for (const SoundAmbienceDesc* d : selected) {
            // An interior heard through its door is no part of the outdoors and must not follow
            // the player inside as such.
            if (portals.contains(d))
                continue;
            for (const SoundAmbience* slot : d->slots())
                if (slot->targetVolume > 0.0f) {
                    audible.append(d->name);
                    break;
                }
        }
    }

    // 11, 12: the music, and the conversation the player asked for.
    playTopmost(dt, selected, &SoundAmbienceDesc::music, true, cutOff, frame.isInterior, audio, ambienceRandom);
    if (frame.player && frame.player->isConversationSoundRequested) {
        playTopmost(dt, selected, &SoundAmbienceDesc::conversation, false, cutOff, frame.isInterior, audio,
                    ambienceRandom);
        // The request holds for one frame and is dropped even when no selected description had a
        // conversation to play.
        frame.player->isConversationSoundRequested = false;
    }

    // 13
    if (frame.player && frame.player->dreamType.isEmpty())
        isDreamAmbiencePending = true;
}

void World::Impl::updateAmbience(float worldDt)
{
    GameAudio* audio = context->audio;
    // Without a live world there is no listener position to work from.
    if (!audio || !bubble)
        return;
    AmbienceFrame frame;
    if (worldMap) {
        frame.hour = worldMap->timeOfDay;
        frame.worldFileName = worldMap->worldId.filename;
    }
    if (worldDescription)
        frame.time = &worldDescription->timeParams;
    frame.listener = bubble->impl().playerPosition;

    // The landscape, forest and biome of the cell under the listener.
    const float tileScale = bubble->impl().tileScale;
    if (worldMap && tileScale > 0.0f && !worldMap->landscape.isEmpty()) {
        // Rounded down before the conversion: with tiles of 2 units, 7.5 falls in cell 3, and -0.5
        // gives -1, which the range check rejects; a plain cast would have put it in cell 0.
        const int32_t x = int32_t(std::floor(frame.listener.x / tileScale));
        const int32_t y = int32_t(std::floor(frame.listener.y / tileScale));
        if (x >= 0 && y >= 0 && x < worldMap->landscape.width() && y < worldMap->landscape.height()) {
            // One map value holds both ids, the landscape in the low byte and the forest in the
            // high one: 0x0302 is landscape 2 and forest 3.
            const uint16_t cell = worldMap->landscape.at(x, y);
            frame.landscape = LandscapeId(cell & 0xFF);
            frame.forest = ForestId(cell >> 8);
        }
    }
    if (terrain) {
        // A negative id means no biome here. The name is then left unset, as it is when the
        // terrain does not know the id.
        const int32_t biome = terrain->getBiomeId(frame.listener.x, frame.listener.y);
        if (const GenBiome* entry = biome >= 0 ? terrain->findBiome(int16_t(biome)) : nullptr)
            frame.biomeName = &entry->name;
    }
    // The frame borrows this and its other pointers from the world's own state, so it is good only
    // for the call below.
    if (worldScratch.currentLandmark)
        frame.landmarkId = &worldScratch.currentLandmark->landmarkId;
    frame.areas = &worldScratch.areasAtPlayer;

    // An interior, and whether the outside world is heard in it.
    const kj::String& file = worldId.filename;
    frame.isInterior = file.contains("Interior-");
    // Cellars muffle the outside more than other interiors do. The value matters only if the
    // world's modifier lets the outside be heard.
    frame.outsideCutOffHz = frame.isInterior && file.contains("Cellar") ? 80.0f : 200.0f;
    if (worldDescription)
        if (const WorldModifier* modifier = worldDescription->worldModifiers.find(file))
            frame.isOutsideAllowed = modifier->isOutsideWorldAmbiencePlayed;
    frame.isButterflyDream = isPlayerButterflyDream;
    frame.isMainWorld = worldOriginatorParams.worldId.identifier.isEmpty();
    frame.flags = &questStorage.questFlags;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (!players.isEmpty()) {
        // Taken from the first row of the view. Without a player the pointer stays unset, and the
        // dream, drunkenness and conversation rules are skipped.
        frame.player = players[0].playerControl;
        if (const CharacterMotionComponent* motion = players[0].characterMotion) {
            frame.hasDrunkenness = true;
            frame.drunkenness = motion->drunkenness;
        }
    }
    // The hook is optional; when it is not set, no caption counts as active.
    frame.hasActiveCaption = frameHooks.hasActiveCaption && frameHooks.hasActiveCaption();
    // The audible list and the dream flag are members passed by reference, because the next frame
    // needs what this one leaves in them.
    updateWorldAmbience(worldDt, context->soundParams, frame, mainWorldAudibleAmbiences, isDreamAmbiencePending,
                        *audio);
}
