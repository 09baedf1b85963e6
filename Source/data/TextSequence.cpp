/*
 * Registers the caption, trigger and dream records by field name, which lets one reflected parse
 * fill a whole catalogue, nested entries included. Values are not checked or adjusted here, so a
 * negative fadeIn, for example, stays as written for the code that plays the line.
 */
#include "data/TextSequence.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ConfigParser.h"

TextSequenceEntry::~TextSequenceEntry() = default;
KJ_REGISTER_CLASS(TextSequenceEntry, kj::RTTINoParent,
                  KJ_FIELD(text),
                  KJ_FIELD(tag),
                  KJ_FIELD(durationPerLetter),
                  KJ_FIELD(duration),
                  KJ_FIELD(wait),
                  KJ_FIELD(fadeIn),
                  KJ_FIELD(fadeOut),
                  KJ_FIELD(waitAfterFadeOut),
                  KJ_FIELD(fadeInAt),
                  KJ_FIELD(normalAt),
                  KJ_FIELD(fadeOutAt),
                  KJ_FIELD(finishedAt),
                  KJ_FIELD(isTimeline),
                  KJ_FIELD(isOnSameScreen));

TextSequence::~TextSequence() = default;
KJ_REGISTER_CLASS(TextSequence, kj::RTTINoParent, KJ_FIELD(textSequence));

TextSequenceTrigger::~TextSequenceTrigger() = default;
KJ_REGISTER_CLASS(TextSequenceTrigger, kj::RTTINoParent, KJ_FIELD(flag), KJ_FIELD(resetOnFlag), KJ_FIELD(textSequence));

TextSequenceSet::~TextSequenceSet() = default;
// The two shuffle bags are run-time state but are registered as well, so a text block can set
// them.
KJ_REGISTER_CLASS(TextSequenceSet, kj::RTTINoParent,
                  KJ_FIELD(textSequencePoolsById),
                  KJ_FIELD(bucketRandomIndicesTextSequences),
                  KJ_FIELD(textSequenceTriggers),
                  KJ_FIELD(dreams),
                  KJ_FIELD(bucketRandomIndicesDreams));

Dream::~Dream() = default;
KJ_REGISTER_CLASS(Dream, kj::RTTINoParent,
                  KJ_FIELD(textSequence),
                  KJ_FIELD(extraDuration),
                  KJ_FIELD(extraDurationIndex),
                  KJ_FIELD(isStaggered));

void readTextSequenceSet(const char* path, kj::FileSystem* fileSystem, TextSequenceSet* catalogue)
{
    // Tested before the parser is built, so a null catalogue raises no error even when the file is
    // missing.
    if (!catalogue)
        return;
    ConfigParser parser(path, fileSystem);
    // Parses straight into the caller's object; a caller that needs its old contents after an
    // error should pass a separate set.
    parser.parse(catalogue);
}
