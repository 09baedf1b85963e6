#include "game/factory/WordTags.h"

#include "world/StoryGenerator.h"

#include <cstring>
#include <string>

kj::String expandWordTags(StoryGenerator& generator, const kj::String& text, int32_t depth)
{
    std::string out;
    bool replaced = false;
    const char* at = text.cStr();
    while (*at) {
        const char* close = *at == '<' ? std::strchr(at + 1, '>') : nullptr;
        if (!close) {
            out += *at++;
            continue;
        }
        const kj::String tag(at + 1, int32_t(close - at - 1));
        const kj::String* word = nullptr;
        if (generator.wordBuckets)
            if (WeightedStringArray* list = generator.wordBuckets->find(tag))
                word = list->pick(generator.random);
        if (word) {
            out += word->cStr();
            replaced = true;
        } else {
            out.append(at, close + 1);
        }
        at = close + 1;
    }
    kj::String result(out.c_str());
    if (replaced && depth < 10)
        return expandWordTags(generator, result, depth + 1);
    return result;
}
