#pragma once
// Clue lines: the text a generated character says about the world's relics, with tags that
// split it into greetings and dialogue lines, each shown only while a flag is set.
//
//   "[GREETING_REQUIRED_FLAG='']Psst, over here.[REQUIRED_FLAG='Crypt Seen']The altar moves."
//
// A tag opens a segment that runs to the next '[' or the end of the line; text before the first
// tag is a dialogue line without a flag. Flags are string literals of the reflected text format.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "world/ClueSet.h"

#include <cstdint>

class DialogueChoice;
class DialogueNpcGreetingInfo;

// What a character says when its category has run out of clues.
inline constexpr const char* kNoClueLine =
    "[GREETING_REQUIRED_FLAG='']HEY, I HAVE NO CLUE...[REQUIRED_FLAG='']Sorry, I ran out of clues.";

struct ClueSegment {
    kj::String text;
    kj::String flag; // empty: always shown
};

struct ClueLine {
    kj::Array<ClueSegment> greetings;
    kj::Array<ClueSegment> dialogue;
};

// Splits a line into its segments. Throws kj::ParseError, its message beginning with the first
// 50 characters of the line, for a ']' outside a tag or a tag that is not KEY = 'flag'.
ClueLine parseClueLine(const kj::String& line);

// Gives the segments to the choices marked isClueInjectedHere when there are as many of them
// (the first marked one takes the last segment), otherwise appends one new choice per segment,
// the last segment first.
void injectClueDialogue(const kj::Array<ClueSegment>& segments, kj::Array<kj::SharedPtr<DialogueChoice>>& choices);
// The same for greetings, by isClueGreetingInjectedHere.
void injectClueGreetings(const kj::Array<ClueSegment>& segments, kj::Array<DialogueNpcGreetingInfo>& greetings);

// Calls visit(line) for every clue line of the set.
template <class Visit>
void forEachClueLine(const ClueSet& clues, Visit&& visit)
{
    auto each = [&](const kj::Array<kj::String>& lines) {
        for (const kj::String& line : lines)
            visit(line);
    };
    for (const auto& category : clues.npcCategories) {
        each(category.value.generalPublic);
        each(category.value.generalPrivate);
        for (const auto& relic : category.value.leadingToRelicAt) {
            each(relic.value.insidePublic);
            each(relic.value.insidePrivate);
            each(relic.value.outsidePublic);
            each(relic.value.outsidePrivate);
        }
    }
}
