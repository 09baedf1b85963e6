/*
 * Fills the heads-up display with the entries of a text sequence or a dream, together with the
 * fade times they need. Both starters draw an index from a shuffle bag in the sequence set, load
 * the entries from index 0 and make the skip button available. Text sequences share one bag across
 * pools of different size, while dreams have their own, and a bag is refilled only when empty.
 */
#include "simulation/places/TextSequences.h"

#include "data/TextSequence.h"
#include "data/components/HudComponents.h"
#include "data/components/PortalComponents.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"

#include <utility>

namespace {

// The bags' own generator, seeded from the clock on first use.
kj::Random& bagRandom()
{
    static kj::Random random;
    return random;
}

// Draws an index below count from the bag, refilling it for count when it runs empty; the bag is
// shared with larger pools, so larger indices are passed over. count must be positive.
int32_t drawBelow(kj::Array<int32_t>& bag, int32_t count)
{
    // Ends for a positive count, since a fresh refill holds an index below it. With 1 and 3 left
    // in the bag and a count of 2, 3 is dropped for good and 1 is returned. A count of 0 would
    // leave the bag empty and the read below without an element, so both callers check for an
    // empty pool first.
    for (;;) {
        refillShuffledIndices(bag, count);
        const int32_t index = bag[bag.count() - 1];
        bag.removeLast();
        if (index >= 0 && index < count)
            return index;
    }
}

// The screen is already dark while the transition stands fully in a dream.
bool isScreenInDream()
{
    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    return !transitions.isEmpty() && transitions[0].screenTransition->dreamExitValue >= 1.0f;
}

TextSequenceEntry dreamLine(kj::String text)
{
    TextSequenceEntry entry;
    entry.text = std::move(text);
    entry.waitAfterFadeOut = 0.6f;
    entry.isTimeline = true;
    return entry;
}

} // namespace

void refillShuffledIndices(kj::Array<int32_t>& bag, int32_t count)
{
    if (!bag.isEmpty())
        return;
    for (int32_t i = 0; i < count; ++i)
        bag.append(i);
    kj::Random& random = bagRandom();
    // Visits each pair of places once and swaps it with an even chance, so 5 indices take 10 draws
    // from the generator.
    for (int32_t j = 0; j < count; ++j)
        for (int32_t k = j + 1; k < count; ++k)
            if (random.nextU32() % 100 < 50)
                std::swap(bag[j], bag[k]);
}

bool startTextSequence(const kj::String& name, TextSequenceSet& sequences, HUDComponent& hud)
{
    if (name.isEmpty())
        return false;
    const kj::Array<TextSequence>* pool = sequences.textSequencePoolsById.find(name);
    if (!pool || pool->isEmpty())
        return false;
    const int32_t index = drawBelow(sequences.bucketRandomIndicesTextSequences, pool->count());
    hud.textSequence = (*pool)[index].textSequence;
    hud.textSequenceEntryIndex = 0;
    // In a dream the screen is dark already, so no fade-out is asked for.
    if (isScreenInDream())
        hud.fadeOutRequestDuration = 0.0f;
    else if (name.contains("DeeperIntoElderKingHeart") || name.contains("DeeperIntoCrystalHeart") ||
             name.contains("IngridMakesYourMask"))
        hud.fadeOutRequestDuration = 0.05f;
    else
        hud.fadeOutRequestDuration = 0.5f;
    hud.fadeKeepRequestDuration = 1.0f;
    hud.fadeInRequestDuration = 1.5f;
    hud.isSkipButtonRequested = true;
    return true;
}

void startDream(TextSequenceSet& sequences, HUDComponent& hud)
{
    if (sequences.dreams.isEmpty())
        return;
    const Dream& dream = sequences.dreams[drawBelow(sequences.bucketRandomIndicesDreams, sequences.dreams.count())];
    hud.textSequenceEntryIndex = 0;
    hud.textSequence.removeAll();

    TextSequenceEntry opening;
    opening.text = "You dream.";
    opening.duration = 3.0f;
    opening.wait = 1.5f;
    opening.fadeIn = 1.0f;
    opening.fadeOut = 1.0f;
    opening.waitAfterFadeOut = 2.0f;
    hud.textSequence.append(std::move(opening));

    // The lines are separated by a backslash and an n; a last piece counts only when not empty.
    kj::Array<kj::String> lines;
    const kj::String& text = dream.textSequence;
    int32_t start = 0;
    for (int32_t at = 0; at + 1 < text.length(); ++at) {
        // Looks for the two characters, not a real line break. Two separators in a row give an
        // empty line, which is kept and takes its own time slot.
        if (text[at] == '\\' && text[at + 1] == 'n') {
            lines.append(text.substring(start, at - start));
            start = at + 2;
            ++at;
        }
    }
    if (start < text.length())
        lines.append(text.substring(start));

    const int32_t count = lines.count();
    // The lines share this moment, so they leave the screen together. Three lines give 7.5 + 3.3 =
    // 10.8 seconds; when staggered, the second fades in at 3.7 and the third at 6.2.
    const float fadeOutAt = float(count) * 2.5f + 3.0f + 0.3f;
    for (int32_t e = 0; e < count; ++e) {
        TextSequenceEntry entry = dreamLine(std::move(lines[e]));
        entry.isOnSameScreen = e > 0;
        if (dream.isStaggered && e > 0) {
            entry.fadeInAt = float(e) * 2.5f + 1.2f;
            entry.normalAt = entry.fadeInAt + 0.3f;
        } else {
            entry.fadeInAt = 0.0f;
            entry.normalAt = dream.isStaggered ? 1.5f : 2.5f;
        }
        // A single line may stay longer than the rest; an index outside the lines adds nothing.
        entry.fadeOutAt = fadeOutAt + (e == dream.extraDurationIndex ? dream.extraDuration : 0.0f);
        hud.textSequence.append(std::move(entry));
    }
    hud.fadeOutRequestDuration = 0.0f;
    hud.fadeKeepRequestDuration = 1.0f;
    hud.fadeInRequestDuration = 1.0f;
    hud.isSkipButtonRequested = true;
}
