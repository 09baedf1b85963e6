/*
 * Hands word-tag expansion straight to the story generator, keeping its header out of callers.
 */
#include "game/factory/WordTags.h"

#include "world/StoryGenerator.h"

kj::String expandWordTags(StoryGenerator& generator, const kj::String& text, int32_t depth)
{
    return generator.expandWords(text, depth);
}
