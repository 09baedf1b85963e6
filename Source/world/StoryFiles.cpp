#include "world/StoryFiles.h"

#include "engine/core/Exception.h"
#include "engine/io/Stream.h"
#include "engine/text/ReflectParser.h"
#include "world/ClueSet.h"
#include "world/StoryClues.h"
#include "world/StoryGenerator.h"

#include <cstring>

namespace {

// The blocks of a configuration text: those of T fill object (at most one block), those of other
// registered types are read and dropped.
template <class T>
void parseBlocks(kj::ReflectParser& parser, T& object)
{
    const kj::RTTIType* type = kj::typeOf<T>();
    bool isSeen = false;
    while (parser.getToken().kind != kj::TokenType::EndOfStream) {
        const kj::String name = parser.parseIdentifier();
        if (std::strcmp(name.cStr(), type->name) == 0) {
            parser.parseValue(&object, type);
            if (isSeen)
                throw parser.makeError(kj::String::format("duplicate config element: %s", type->name).cStr());
            isSeen = true;
            continue;
        }
        const kj::RTTIType* other = kj::findTypeByName(name.cStr());
        if (!other)
            throw parser.makeError("unknown config element");
        parser.skipValue(other);
    }
}

// The parser's error at the first token after start that matches, or, when none does, an error
// that names only the source.
template <class Match>
kj::ParseError errorAt(const char* sourceName, const char* text, const char* message, Match&& match)
{
    kj::ReflectParser locator;
    locator.setSource(sourceName, text);
    kj::Tokenizer& tokenizer = locator.getTokenizer();
    while (tokenizer.current.kind != kj::TokenType::EndOfStream) {
        if (match(tokenizer))
            return locator.makeError(message);
        tokenizer.next();
    }
    return kj::ParseError(kj::String::format("Parse error in %s:\n  %s\n", sourceName, message));
}

void checkRanges(const StoryGenerator& generator, const char* sourceName, const char* text)
{
    for (const auto& entry : generator.entityForms) {
        const EntityForm& form = entry.value;
        const struct {
            const char* field;
            const kj::Vector2<int32_t>& range;
        } ranges[] = {
            {"moneyRange", form.moneyRange},
            {"damageRange", form.damageRange},
            {"damageBaseChangeRange", form.damageBaseChangeRange},
            {"useStaminaCostRange", form.useStaminaCostRange},
            {"carryStaminaCostRange", form.carryStaminaCostRange},
            {"priceRange", form.priceRange},
        };
        for (const auto& range : ranges) {
            if (range.range.y >= range.range.x)
                continue;
            const kj::String message =
                kj::String::format("entity form '%s': %s (%d, %d) ends below its start", entry.key.cStr(),
                                   range.field, range.range.x, range.range.y);
            // The field after the form's name.
            bool isInForm = false;
            throw errorAt(sourceName, text, message.cStr(), [&](kj::Tokenizer& tokenizer) {
                const kj::Token& token = tokenizer.current;
                if (token.kind == kj::TokenType::String && tokenizer.getText(token) == entry.key)
                    isInForm = true;
                return isInForm && token.kind == kj::TokenType::Identifier &&
                       tokenizer.currentIs(range.field, int32_t(std::strlen(range.field)));
            });
        }
    }
}

void checkClueLines(const ClueSet& clues, const char* sourceName, const char* text)
{
    forEachClueLine(clues, [&](const kj::String& line) {
        try {
            parseClueLine(line);
        } catch (const kj::ParseError& error) {
            throw errorAt(sourceName, text, error.what(), [&](kj::Tokenizer& tokenizer) {
                return tokenizer.current.kind == kj::TokenType::String && tokenizer.getText(tokenizer.current) == line;
            });
        }
    });
}

kj::String readText(const char* path, kj::FileSystem* fileSystem)
{
    kj::AutoPtr<kj::InStream> stream = fileSystem->openRead(path ? path : "");
    return stream->readAllText();
}

// Fills object from the text's block of T. The parser's error for an unknown field does not say
// where it stands: it is given the place, as the parser's other errors are.
template <class T>
void parseText(const char* sourceName, const char* text, T& object)
{
    kj::ReflectParser parser;
    parser.setSource(sourceName, text);
    try {
        parseBlocks(parser, object);
    } catch (const kj::ParseError& error) {
        if (std::strncmp(error.what(), "Parse error in ", 15) == 0)
            throw;
        throw parser.makeError(error.what());
    }
}

// The entries of from enter into: added, or replacing those of the same key.
template <class V>
void mergeInto(kj::Hash<kj::String, V>& into, const kj::Hash<kj::String, V>& from)
{
    for (const auto& entry : from) {
        if (V* value = into.find(entry.key))
            *value = entry.value;
        else
            into.insert(entry.key, entry.value);
    }
}

} // namespace

void readStoryText(StoryGenerator& generator, const char* sourceName, const char* text)
{
    // Read on its own first: a list in the text replaces what the reader held, and the files
    // add to one generator.
    StoryGenerator read(0);
    parseText(sourceName, text, read);
    checkRanges(read, sourceName, text);
    mergeInto(generator.words, read.words);
    mergeInto(generator.entityForms, read.entityForms);
    mergeInto(generator.entityNameMapping, read.entityNameMapping);
    mergeInto(generator.nameMapping, read.nameMapping);
}

void readStoryFile(StoryGenerator& generator, const char* path, kj::FileSystem* fileSystem)
{
    const kj::String text = readText(path, fileSystem);
    readStoryText(generator, path, text.cStr());
}

void readClueText(ClueSet& clues, const char* sourceName, const char* text)
{
    parseText(sourceName, text, clues);
    checkClueLines(clues, sourceName, text);
}

void readClueFile(ClueSet& clues, const char* path, kj::FileSystem* fileSystem)
{
    const kj::String text = readText(path, fileSystem);
    readClueText(clues, path, text.cStr());
}
