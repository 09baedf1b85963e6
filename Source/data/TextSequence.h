#pragma once
// Text sequences: full-screen caption lines that the HUD plays one screen after another, the
// triggers that start them on a quest flag, the dreams, and the catalogue that holds them all,
// read from the mod's text-sequence file:
//
//   TextSequenceSet catalogue;
//   readTextSequenceSet(kDefaultTextSequenceFile, &fileSystem, &catalogue);
//
// The file holds one block "TextSequenceSet { ... }" in the reflected text format. Everything is
// held by value; playing a sequence copies its entries into the HUD component, so only the two
// shuffle bags of the catalogue change while the game runs. Pooled records (256 objects per
// chunk).
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// The mod configuration's default textSequenceFile.
inline constexpr char kDefaultTextSequenceFile[] = "Config/TextSequences.txt";

// One caption line. Plain mode: wait, fade in, show for duration plus durationPerLetter per
// counted letter, fade out, keep the screen waitAfterFadeOut. Timeline mode (isTimeline): the
// phases start at fadeInAt, normalAt and fadeOutAt from the start of the screen, and a finishedAt
// of 0 or more keeps the screen finishedAt - fadeOutAt after the fade-out.
class TextSequenceEntry : public kj::ObjectPoolAllocated<TextSequenceEntry, 256> {
public:
    virtual ~TextSequenceEntry();

    kj::String text;
    // Empty for a plain line; "<DREAM_..." tags select the dream presentation.
    kj::String tag;
    float durationPerLetter = 0.0f;
    float duration = 0.0f;
    float wait = 0.0f;
    // Negative: 1.5 s.
    float fadeIn = -1.0f;
    // Negative: 1 s.
    float fadeOut = -1.0f;
    float waitAfterFadeOut = 0.0f;
    float fadeInAt = 0.0f;
    float normalAt = 0.0f;
    float fadeOutAt = 0.0f;
    float finishedAt = -1.0f;
    bool isTimeline = false;
    // Shown together with the line before it; a line without it starts a fresh screen.
    bool isOnSameScreen = false;
};
KJ_DECLARE_CLASS(TextSequenceEntry);

// One sequence: its lines in playing order.
class TextSequence : public kj::ObjectPoolAllocated<TextSequence, 256> {
public:
    virtual ~TextSequence();

    kj::Array<TextSequenceEntry> textSequence;
};
KJ_DECLARE_CLASS(TextSequence);

// Plays the pool textSequence once flag is set; its seen-marker is the flag "DreamSeen_<pool>".
// With a resetOnFlag, that flag together with the marker re-arms it; empty: it fires once.
class TextSequenceTrigger : public kj::ObjectPoolAllocated<TextSequenceTrigger, 256> {
public:
    virtual ~TextSequenceTrigger();

    kj::String flag;
    kj::String resetOnFlag;
    kj::String textSequence;
};
KJ_DECLARE_CLASS(TextSequenceTrigger);

// A dream. textSequence is the text itself, its lines separated by the two characters "\n";
// the line at extraDurationIndex (-1: none) fades out extraDuration later.
class Dream : public kj::ObjectPoolAllocated<Dream, 256> {
public:
    virtual ~Dream();

    kj::String textSequence;
    float extraDuration = 0.0f;
    int32_t extraDurationIndex = -1;
    // The lines fade in one after another.
    bool isStaggered = true;
};
KJ_DECLARE_CLASS(Dream);

// The game's catalogue: pools of alternative sequences by id, the triggers in the order they are
// tested, the dreams, and the shuffle bags (run-time state) that pick among alternatives.
class TextSequenceSet : public kj::ObjectPoolAllocated<TextSequenceSet, 256> {
public:
    virtual ~TextSequenceSet();

    kj::Hash<kj::String, kj::Array<TextSequence>> textSequencePoolsById;
    kj::Array<int32_t> bucketRandomIndicesTextSequences;
    kj::Array<TextSequenceTrigger> textSequenceTriggers;
    kj::Array<Dream> dreams;
    kj::Array<int32_t> bucketRandomIndicesDreams;
};
KJ_DECLARE_CLASS(TextSequenceSet);

// Fills catalogue from the TextSequenceSet block of the file at path; a null catalogue reads
// nothing. A missing file throws kj::IOException, malformed text kj::ParseError; the catalogue
// keeps what was read before the error.
void readTextSequenceSet(const char* path, kj::FileSystem* fileSystem, TextSequenceSet* catalogue);
