#pragma once
// Word tags in generated text: "<Name>" stands for a word drawn from the story generator's word
// list of that name.
//
//   kj::String name = expandWordTags(generator, "<MaleVillagerName>", 0);
#include "engine/core/String.h"

#include <cstdint>

class StoryGenerator;

// The first-name tag of a generated villager for a draw r: female when r mod 100 is 50 or more.
inline const char* villagerFirstNameTag(uint32_t r) noexcept
{
    return r % 100 >= 50 ? "<FemaleVillagerName>" : "<MaleVillagerName>";
}

// StoryGenerator::expandWords: the text with every tag that has a word list (keyed with or
// without its angle brackets) replaced by a word drawn from it (weighted, without replacement
// until the list is used up, by the generator's own random); other text and tags without a list
// stay as written. A text in which something was replaced is expanded again, up to depth 10.
kj::String expandWordTags(StoryGenerator& generator, const kj::String& text, int32_t depth);
