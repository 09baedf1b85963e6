/*
 * Slurs a line of text in place by working on its tokens, words and separators alike.
 * addSpeechFiller walks the tokens once to insert pauses, swap marks and drop words, then repeats
 * cleanUpRound until the punctuation is tidy, then decides the ending, restores capitals and joins
 * the result. The order matters: the clean-up settles which token is last before the ending looks
 * at it, and capitals come after the marks are final. The draws come from two separate static
 * generators, one in speechRandom and one in randomUnitFloat.
 */
#include "game/DrunkenSpeech.h"

#include "engine/math/Random.h"

#include <algorithm>
#include <vector>

namespace {

// The effect's own generator: the gate, the filler word, the marks and the repeat.
kj::Random& speechRandom()
{
    static kj::Random random;
    return random;
}

// (output AND 0x0FFFFFFF) x 2^-28, in [0, 1).
float unitDraw(kj::Random& random)
{
    return float(double(random.nextU32() & 0x0FFFFFFFu) * (1.0 / 268435456.0));
}

bool isSpace(const kj::String& word)
{
    return word == " ";
}

bool isSentenceEnd(const kj::String& word)
{
    return word == "." || word == "?" || word == "!";
}

// The token list together with the positions of pauses that stand for dropped words. Those
// positions are indices into the list. removeAt corrects them but insert does not, so
// addSpeechFiller marks position j first and then inserts at j, which makes the inserted mark the
// pause and leaves earlier positions valid.
class Tokens {
public:
    explicit Tokens(const kj::String& text)
    {
        kj::Array<kj::String> words = text.splitWords(true);
        for (kj::String& word : words)
            list.push_back(std::move(word));
    }

    int32_t count() const { return int32_t(list.size()); }
    kj::String& operator[](int32_t i) { return list[std::size_t(i)]; }

    void insert(int32_t at, const char* word) { list.insert(list.begin() + at, kj::String(word)); }
    void append(const kj::String& word) { list.push_back(word); }

    // Removes a token; pause positions at it go, those after it move down by one.
    void removeAt(int32_t at)
    {
        list.erase(list.begin() + at);
        std::vector<int32_t> kept;
        for (int32_t p : pauses)
            if (p != at)
                kept.push_back(p > at ? p - 1 : p);
        pauses = std::move(kept);
    }
    bool isPause(int32_t at) const { return std::find(pauses.begin(), pauses.end(), at) != pauses.end(); }
    void addPause(int32_t at) { pauses.push_back(at); }

    kj::String join() const
    {
        kj::String out;
        for (const kj::String& word : list)
            out += word.cStr();
        return out;
    }

private:
    std::vector<kj::String> list;
    std::vector<int32_t> pauses;
};

// One round of the clean-up; true when something was removed.
bool cleanUpRound(Tokens& tokens)
{
    bool changed = false;
    for (int32_t i = 0; i + 1 < tokens.count();) {
        if (isPunctuationWord(tokens[i]) && isPunctuationWord(tokens[i + 1])) {
            // Of two neighbouring marks the first stays, unless only the second is a pause for a
            // dropped word. A plain "," followed by such a "..." therefore leaves "...". The index
            // stays put afterwards, because the next token has moved into the gap and must be
            // compared too.
            tokens.removeAt(!tokens.isPause(i) && tokens.isPause(i + 1) ? i : i + 1);
            changed = true;
            continue;
        }
        ++i;
    }
    for (int32_t i = 0; i + 1 < tokens.count();) {
        if (isSpace(tokens[i]) && isPunctuationWord(tokens[i + 1])) {
            tokens.removeAt(i);
            changed = true;
            continue;
        }
        ++i;
    }
    for (int32_t i = 0; i + 1 < tokens.count();) {
        if (isSpace(tokens[i]) && isSpace(tokens[i + 1])) {
            tokens.removeAt(i + 1);
            changed = true;
            continue;
        }
        ++i;
    }
    return changed;
}

} // namespace

UnitFloatDraw randomUnitFloat()
{
    static kj::Random random;
    return {unitDraw(random), 1.0f};
}

bool isPunctuationWord(const kj::String& word)
{
    return word == "." || word == "?" || word == "!" || word == "," || word == ";" || word == ":" || word == "...";
}

void addSpeechFiller(kj::String& text, float drunkenness)
{
    // At a drunkenness of 0.8 the chance is 0.4 per token; from 2 upwards nearly no token is
    // passed over.
    const float chance = drunkenness * 0.5f;
    // Written as not above zero so that a drunkenness that is not a number also leaves the text
    // alone.
    if (text.isEmpty() || !(chance > 0.0f))
        return;
    kj::Random& random = speechRandom();
    Tokens tokens(text);
    std::vector<kj::String> longWords;
    bool isWordDropped = false;

    for (int32_t j = 1; j < tokens.count();) {
        // After a dropped word the gate is bypassed, so the token that follows is certain to be
        // handled and can take the pause.
        if (!isWordDropped && unitDraw(random) >= chance) {
            ++j;
            continue;
        }
        // An insertion or removal in the list makes this reference stale, so the branches below
        // use it only before such a change.
        kj::String& token = tokens[j];
        if (isSpace(token)) {
            bool hesitates = true;
            if (isWordDropped)
                tokens.addPause(j);
            else
                hesitates = randomUnitFloat().value < 0.25f;
            if (hesitates) {
                isWordDropped = false;
                if (randomUnitFloat().value >= 0.65f) {
                    tokens.insert(j, "...");
                    j += 1;
                } else {
                    // The insertions all go in at j and so run backwards: the result reads mark,
                    // space, "um" or "uh", comma, and then the original space, which j += 4
                    // reaches again.
                    const bool isComma = randomUnitFloat().value < 0.5f;
                    tokens.insert(j, ",");
                    tokens.insert(j, (random.nextU32() & 1u) ? "um" : "uh");
                    tokens.insert(j, " ");
                    tokens.insert(j, isComma ? "," : "...");
                    j += 4;
                }
            }
            ++j;
            continue;
        }
        if (isPunctuationWord(token)) {
            if (isWordDropped) {
                tokens.addPause(j);
                token = "...";
                isWordDropped = false;
            } else if (token == ":" || token == ";") {
                // Colons and semicolons always turn into a pause, a comma stays, and the other
                // marks are redrawn from four, so one in four comes out unchanged.
                token = "...";
            } else if (token != ",") {
                static const char* const kMarks[] = {".", "?", "!", "..."};
                token = kMarks[random.nextU32() & 3u];
            }
            ++j;
            continue;
        }
        // Taken before the drop is decided, so a word that goes missing here can still come back
        // as the question at the end.
        if (token.length() > 4)
            longWords.push_back(token);
        if (drunkenness >= 0.6f) {
            const float r = randomUnitFloat().value;
            if (r >= 0.5f) {
                tokens.removeAt(j);
                isWordDropped = true;
                continue;
            }
            if (r >= 0.48f && token.length() >= 3)
                token = kj::toUpper(token.cStr());
        }
        ++j;
    }

    // One round can create work for the next: in "," " " "." the space goes first, and only then
    // do the two marks stand side by side. The loop ends because a round that reports a change has
    // shortened the list.
    while (cleanUpRound(tokens)) {
    }

    if (tokens.count() > 0) {
        const int32_t last = tokens.count() - 1;
        if (isWordDropped) {
            // The text ended on a dropped word with no separator after it to carry the pause, so
            // the last token, normally the space before that word, becomes the pause.
            tokens[last] = "...";
        } else if (!tokens.isPause(last)) {
            // The two empty entries mean no new mark: half the draws with four entries, two in
            // five once "!" joins at 0.7.
            const char* marks[] = {"", "", "?", "...", "!"};
            const uint32_t markCount = drunkenness >= 0.7f ? 5u : 4u;
            const char* mark = marks[random.nextU32() % markCount];
            if (*mark) {
                // After a word the mark is added, and a word of one or two characters gets "..."
                // whichever mark was drawn. A final mark or space is replaced instead.
                if (!isPunctuationWord(tokens[last]) && !isSpace(tokens[last]))
                    tokens.append(kj::String(tokens[last].length() < 3 ? "..." : mark));
                else
                    tokens[last] = mark;
            }
            if (drunkenness >= 0.6f && !longWords.empty() && unitDraw(random) <= 0.02f) {
                tokens.append(kj::String(" "));
                tokens.append(longWords[random.nextU32() % uint32_t(longWords.size())]);
                tokens.append(kj::String("?"));
            }
        }
    }

    // The flag starts out false, so the first word keeps its case. Commas, spaces and pauses
    // neither raise nor clear it, which lets a capital carry over them to the next word.
    bool isCapitalDue = false;
    for (int32_t i = 0; i < tokens.count(); ++i) {
        kj::String& token = tokens[i];
        if (isSentenceEnd(token)) {
            isCapitalDue = true;
        } else if (isCapitalDue && !isPunctuationWord(token) && !isSpace(token)) {
            isCapitalDue = false;
            if (!token.isEmpty()) {
                const kj::String first = kj::toUpper(token.substring(0, 1).cStr());
                token = first.concat(token.substring(1));
            }
        }
    }

    text = tokens.join();
}
