// Word tags: a tag with a word list becomes a word from it, again inside the word, up to a
// depth that stops a list that names itself; other text and unknown or open tags stay.
#include "game/factory/WordTags.h"

#include "world/StoryGenerator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WordTags, TagsWithAListAreReplaced)
{
    StoryGenerator story(3);
    story.words.insert(kj::String("Name"), kj::Array<kj::String>({kj::String("<Title> Ole")}));
    story.words.insert(kj::String("Title"), kj::Array<kj::String>({kj::String("Old")}));
    story.words.insert(kj::String("Loop"), kj::Array<kj::String>({kj::String("x<Loop>")}));
    story.wordBuckets = kj::SharedPtr<StoryGenerator::BucketTable>(
        new StoryGenerator::BucketTable(BucketRandom::buildBucketTable(story.words)));
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"<Name> of <Place>", "Old Ole of <Place>"},
        {"plain", "plain"},
        {"", ""},
        {"open <Name", "open <Name"},
        {"<>", "<>"},
        {"<Loop>", "xxxxxxxxxxx<Loop>"}, // eleven rounds: depth 0 to 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(expandWordTags(story, kj::String(c.text), 0).cStr()), c.want) << c.text;

    StoryGenerator unprepared(3);
    unprepared.words = story.words;
    EXPECT_EQ(std::string(expandWordTags(unprepared, kj::String("<Title>"), 0).cStr()), "<Title>")
        << "no weighted lists made yet";
}

} // namespace
