/*
 * Turns tagged clue text into a character's greetings and dialogue choices, and picks which clue
 * the character gets. StoryGenerator::giveClue asks takeClueLine for a line; that call finds the
 * landmark at the position, chooses among the lists of clueSet and parses the chosen text with
 * parseClueLine. The two inject functions then write the segments into the character's data. A
 * line handed out is removed from clueSet, and shuffledRelicLandmarkIds and random also carry
 * state between calls, so the outcome depends on the calls before it.
 */
#include "world/StoryClues.h"

#include "data/DialogueChoice.h"
#include "data/PersistentEntityData.h"
#include "engine/core/Exception.h"
#include "engine/text/Tokenizer.h"
#include "world/StoryGenerator.h"
#include "worldgen/WorldMap.h"

#include <cstring>
#include <optional>
#include <utility>
#include <string>

namespace {

[[noreturn]] void throwLineError(const kj::String& line, const char* what)
{
    throw kj::ParseError(kj::String::format("\"%.50s...\": %s", line.cStr(), what));
}

// Reads KEY = 'flag' from the text of one tag.
void readTag(kj::Tokenizer& tokenizer, const kj::String& line, const std::string& tag, bool& isGreeting,
             kj::String& flag)
{
    tokenizer.start(tag.c_str());
    // The number is the length of the key, here 22 characters and 13 below, and must change with
    // the name.
    const bool isGreetingKey = tokenizer.currentIs("GREETING_REQUIRED_FLAG", 22);
    if (!isGreetingKey && !tokenizer.currentIs("REQUIRED_FLAG", 13)) {
        const kj::String token = tokenizer.getText(tokenizer.current);
        throw kj::ParseError(kj::String::format("\"%.50s...\": unexpected token '%s'", line.cStr(), token.cStr()));
    }
    tokenizer.next();
    if (tokenizer.current.kind != kj::TokenType::Assign)
        throwLineError(line, "expected = after REQUIRED_FLAG");
    tokenizer.next();
    if (tokenizer.current.kind != kj::TokenType::String)
        throwLineError(line, "expected a string after REQUIRED_FLAG =");
    kj::String text = tokenizer.getText(tokenizer.current);
    tokenizer.next();
    if (tokenizer.current.kind != kj::TokenType::EndOfStream)
        throwLineError(line, "junk at the end of line");
    // Written only after the whole tag has been accepted, so a tag that throws leaves the caller's
    // values as they were.
    isGreeting = isGreetingKey;
    flag = std::move(text);
}

template <class Target>
void setFlag(Target& target, const kj::String& flag)
{
    // An empty flag changes nothing, so a choice or greeting filled in place keeps the flags it
    // had. Otherwise the flag replaces the whole list.
    if (flag.isEmpty())
        return;
    target.requiredAllFlagsOnShow.removeAll();
    target.requiredAllFlagsOnShow.append(flag);
}

} // namespace

ClueLine parseClueLine(const kj::String& line)
{
    ClueLine parsed;
    const char* text = nullptr; // the open segment's text, up to at
    kj::String flag;
    bool isGreeting = false;
    // Uses the kind and flag of the tag read last, so it must run before readTag replaces them.
    // Before the first tag both hold their defaults, which gives dialogue without a flag.
    auto close = [&](const char* end) {
        ClueSegment& segment = (isGreeting ? parsed.greetings : parsed.dialogue).emplace();
        segment.text = kj::String(text, int32_t(end - text));
        segment.flag = flag;
    };
    const char* at = line.cStr();
    text = at;
    std::optional<kj::Tokenizer> tokenizer; // made at the first tag
    for (;;) {
        const char* stop = std::strpbrk(at, "[]");
        if (!stop) {
            at += std::strlen(at);
            break;
        }
        if (*stop == ']')
            throwLineError(line, "unexpected ]");
        // Empty text is dropped unless its tag set a flag.
        // "Hi[REQUIRED_FLAG='A'][REQUIRED_FLAG='']Yo" gives "Hi" without a flag, an empty segment
        // with flag A, and "Yo" without a flag.
        if (stop != text || !flag.isEmpty())
            close(stop);
        // Every character up to ']' belongs to the tag; without one the line ends in it.
        const char* end = std::strchr(stop + 1, ']');
        // The unfinished tag is ignored, and the segments closed before it are kept.
        if (!end)
            return parsed;
        if (!tokenizer)
            tokenizer.emplace();
        readTag(*tokenizer, line, std::string(stop + 1, end), isGreeting, flag);
        at = text = end + 1;
    }
    // At the end of the line empty text gives no segment, whatever flag the last tag set.
    if (at != text)
        close(at);
    return parsed;
}

void injectClueDialogue(const kj::Array<ClueSegment>& segments, kj::Array<kj::SharedPtr<DialogueChoice>>& choices)
{
    int32_t marked = 0;
    for (const kj::SharedPtr<DialogueChoice>& choice : choices)
        if (choice && choice->isClueInjectedHere)
            ++marked;
    // With as many marks as segments, next reaches -1 just as the last marked choice is filled, so
    // no index falls below 0. No marks and no segments also end here, with nothing changed.
    if (marked == segments.count()) {
        int32_t next = segments.count() - 1;
        for (kj::SharedPtr<DialogueChoice>& choice : choices) {
            if (!choice || !choice->isClueInjectedHere)
                continue;
            const ClueSegment& segment = segments[next--];
            setFlag(*choice, segment.flag);
            choice->npcTexts.removeAll();
            choice->npcTexts.append(segment.text);
            // A later call no longer counts this choice and leaves its text alone.
            choice->isClueInjectedHere = false;
        }
        return;
    }
    // Reached with, say, two marked choices and three segments: the marked ones keep their text
    // and their marks, and three new choices go to the end.
    choices.reserve(choices.count() + segments.count());
    for (int32_t i = segments.count() - 1; i >= 0; --i) {
        // Not zeroed first: every field has a default in its declaration (a new one needs one too).
        kj::SharedPtr<DialogueChoice> choice(new DialogueChoice);
        choice->npcTexts.reserveExactly(1);
        choice->npcTexts.append(segments[i].text);
        setFlag(*choice, segments[i].flag);
        choices.append(std::move(choice));
    }
}

void injectClueGreetings(const kj::Array<ClueSegment>& segments, kj::Array<DialogueNpcGreetingInfo>& greetings)
{
    int32_t marked = 0;
    for (const DialogueNpcGreetingInfo& greeting : greetings)
        if (greeting.isClueGreetingInjectedHere)
            ++marked;
    if (marked == segments.count()) {
        int32_t next = segments.count() - 1;
        for (DialogueNpcGreetingInfo& greeting : greetings) {
            if (!greeting.isClueGreetingInjectedHere)
                continue;
            const ClueSegment& segment = segments[next--];
            setFlag(greeting, segment.flag);
            greeting.text = segment.text;
            greeting.isClueGreetingInjectedHere = false;
        }
        return;
    }
    // Room first: the new greetings are made in place.
    greetings.reserve(greetings.count() + segments.count());
    // Segments A, B, C are appended as C, B, A, the same order that marked greetings receive
    // above.
    for (int32_t i = segments.count() - 1; i >= 0; --i) {
        DialogueNpcGreetingInfo& greeting = greetings.emplace();
        greeting.text = segments[i].text;
        setFlag(greeting, segments[i].flag);
    }
}

// ---- Handing out clues -------------------------------------------------------------------

namespace {

// A list that may supply the line, and the relic it leads to (null for a general line).
struct ClueCandidate {
    kj::Array<kj::String>* lines;
    const kj::String* relic;
};

kj::Array<kj::String>& preferPrivate(bool isInterior, kj::Array<kj::String>& privateLines,
                                     kj::Array<kj::String>& publicLines)
{
    // Gives a reference to the set's own list, because take removes the chosen line from it. The
    // public list may be empty; take then reports failure.
    return isInterior && !privateLines.isEmpty() ? privateLines : publicLines;
}

} // namespace

// Gives the landmark's id up to the bar, or an empty string when none is found. Indoors the
// position is not used.
kj::String StoryGenerator::landmarkNameAt(const kj::Vector3<float>& position) const
{
    kj::String id;
    if (isInterior) {
        id = interiorLandmarkId;
    } else if (worldMap) {
        const kj::Vector2<float> ground(position.x, position.y);
        if (const WorldMapLandmark* landmark = worldMap->findLandmarkAt(ground)) {
            id = landmark->landmarkId;
        } else {
            // Takes the first landmark in list order whose radius covers the point, not the
            // nearest. An area starting at x 100 and 20 wide has its centre at 110; at x 118,
            // level with the centre, the squared distance is 64, which is inside a radius of 10
            // (100).
            for (const WorldMapLandmark& near : worldMap->mainWorldLandmarks) {
                if (!near.params)
                    continue;
                const float dx = near.areaWU.x + near.areaWU.width * 0.5f - ground.x;
                const float dy = near.areaWU.y + near.areaWU.height * 0.5f - ground.y;
                const float radius = near.params->insideClueRadius;
                if (dx * dx + dy * dy < radius * radius) {
                    id = near.landmarkId;
                    break;
                }
            }
        }
    }
    // "Crypt|2" becomes "Crypt", so ids that differ only after the bar count as one place.
    const int32_t bar = id.find("|");
    if (bar >= 0)
        return id.substring(0, bar);
    return id;
}

// The result points to parsed, which the caller must keep alive, or to a shared line when no list
// supplied one. It is null when the form's category has no clues or the set has no relics.
const ClueLine* StoryGenerator::takeClueLine(const EntityForm& form, const kj::Vector3<float>& position,
                                             ClueLine& parsed)
{
    ClueSetByNpcCategory* category = clueSet ? clueSet->npcCategories.find(form.category) : nullptr;
    if (!category || clueSet->relicLandmarkIds.isEmpty())
        return nullptr;

    // Refilled only when empty. take removes a relic once one of its lines is given out, so the
    // relics still listed get their turn first.
    if (shuffledRelicLandmarkIds.isEmpty()) {
        shuffledRelicLandmarkIds = clueSet->relicLandmarkIds;
        const uint32_t count = uint32_t(shuffledRelicLandmarkIds.count());
        for (uint32_t i = 0; i < count; ++i)
            std::swap(shuffledRelicLandmarkIds[int32_t(i)], shuffledRelicLandmarkIds[int32_t(random.nextU32() % count)]);
    }
    const kj::String landmark = landmarkNameAt(position);
    const float r = random.nextUnit();

    // The lists that may supply the line are tried in order; the first that holds one gives it.
    // relic is the relic the list leads to, null for the general lines.
    auto take = [&](kj::Array<kj::String>& lines, const kj::String* relic) {
        if (lines.isEmpty())
            return false;
        const int32_t index = int32_t(random.nextU32() % uint32_t(lines.count()));
        // Parsed before it leaves the set: a line that does not parse stays where it was.
        parsed = parseClueLine(lines[index]);
        lines.takeAt(index);
        if (relic) {
            // A copy, since relic may point into shuffledRelicLandmarkIds, where takeAt removes
            // that very element.
            const kj::String taken = *relic;
            const int32_t shuffled = shuffledRelicLandmarkIds.indexOf(taken);
            // The relic may already be gone from the list, as the inside lines of a landmark can
            // be given out again after its turn.
            if (shuffled >= 0)
                shuffledRelicLandmarkIds.takeAt(shuffled);
            int32_t* count = category->requestedClueCountByRelic.find(taken);
            if (!count)
                count = category->requestedClueCountByRelic.insert(taken, 0);
            ++*count;
        } else {
            ++category->generalClueCount;
        }
        return true;
    };
    auto takeRelic = [&](const kj::String& id, bool inside) {
        ClueSetByRelic* relic = category->leadingToRelicAt.find(id);
        if (!relic)
            return false;
        kj::Array<kj::String>& lines = inside ? preferPrivate(isInterior, relic->insidePrivate, relic->insidePublic)
                                              : preferPrivate(isInterior, relic->outsidePrivate, relic->outsidePublic);
        return take(lines, &id);
    };
    auto takeOtherRelic = [&] {
        // Returns as soon as a line is taken, because take changes the list this loop walks. The
        // current landmark is passed over; its inside lines are tried separately.
        for (const kj::String& id : shuffledRelicLandmarkIds)
            if (!(id == landmark) && takeRelic(id, false))
                return true;
        return false;
    };
    auto takeGeneral = [&] { return take(isInterior ? category->generalPrivate : category->generalPublic, nullptr); };
    const bool hasLandmark = !landmark.isEmpty();
    bool isTaken = false;
    // With ratios of 0.4 for this relic and 0.3 for the others, r = 0.35 starts with this
    // landmark, r = 0.8 with other relics (0.8 >= 0.7) and r = 0.5 with general lines. Without a
    // landmark, r = 0.35 goes to the general branch. Each || chain stops at the first success, so
    // at most one line is removed.
    if (hasLandmark && (clueSet->exhaustInsideCluesFirstForLandmarkIds.contains(landmark) ||
                        r <= clueSet->ratioOfCluesLeadingToThisRelic)) {
        isTaken = takeRelic(landmark, true) || takeOtherRelic() || takeGeneral();
    } else if (r >= 1.0f - clueSet->ratioOfCluesLeadingToOtherRelics) {
        isTaken = takeOtherRelic() || (hasLandmark && takeRelic(landmark, true)) || takeGeneral();
    } else {
        isTaken = takeGeneral() || (hasLandmark && takeRelic(landmark, true)) || takeOtherRelic();
    }
    if (isTaken)
        return &parsed;
    // Parsed once, at first use, and static so that the returned pointer stays valid after the
    // call.
    static const ClueLine noClue = parseClueLine(kj::String(kNoClueLine));
    return &noClue;
}

int32_t StoryGenerator::giveClue(const EntityForm& form, const kj::Vector3<float>& position, PersistentEntityData& data)
{
    ClueLine parsed;
    const ClueLine* line = takeClueLine(form, position, parsed);
    if (!line)
        return 0;
    // The line is already taken and parsed here, so a parse error leaves data unchanged.
    injectClueDialogue(line->dialogue, data.dialogueChoices);
    injectClueGreetings(line->greetings, data.dialogueNpcGreetings);
    // Counts the line's greetings whether they filled marked places or were appended; a line with
    // dialogue alone gives 0.
    return line->greetings.count();
}
