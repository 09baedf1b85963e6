/*
 * Puts one text through a chain of readers: the bare tokenizer, the reflected parser reading and
 * then skipping a value, a list of typed blocks, a menu, a story, a clue file and a single clue
 * line. Each reader after the tokenizer runs under its own ParseError handler, so a text refused
 * by one still reaches the next. Broken token rules end in abort(), which no handler can catch.
 * The readers share the text buffer and the tag parser, which has to be registered before the
 * first parse.
 */
#include "FuzzSeed.h"
#include "TextFuzzInput.h"

#include "engine/core/Exception.h"
#include "engine/app/InputEvent.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiHierarchy.h"
#include "engine/text/ReflectParser.h"
#include "engine/text/Tokenizer.h"

#include "data/PersistentEntityData.h"
#include "world/ClueSet.h"
#include "world/StoryClues.h"
#include "world/StoryFiles.h"
#include "world/StoryGenerator.h"

#include "support/ParserSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kj::fuzz {

namespace {

// Prints the kind and place of the token at fault, then aborts instead of throwing, so that no
// catch block on the way out can hide the failure.
[[noreturn]] void broken(const char* what, const Token& token)
{
    std::fprintf(stderr, "text fuzz: %s (token kind %d at %d, length %d)\n", what, int(token.kind), token.start,
                 token.length);
    std::abort();
}

// Tags are read by a custom parser from one string literal.
void registerTagParser()
{
    // The initializer of the static runs once per process, so later inputs do not register the
    // parser again.
    static const bool registered = [] {
        // The string is consumed whether or not there is a tag to fill. Without a target only the
        // store is left out, so the parser ends up behind the literal in both cases.
        ReflectParser::registerCustomParser<kjtest::TestTag>([](ReflectParser& parser, kjtest::TestTag* tag) {
            String text = parser.parseString();
            if (tag)
                tag->value = text;
        });
        return true;
    }();
    (void)registered;
}

// Every token up to the end: each inside the text, each after the one before, the end repeated.
void tokenizeAll(const char* text, int32_t size)
{
    // Compares each token with previousEnd, the tokenizer position after the token before it. The
    // tokenizer gets only a pointer, so the text must be zero-terminated, and size must be its
    // length without the terminator.
    Tokenizer tokenizer;
    tokenizer.start(text);
    int32_t previousEnd = 0;
    for (int32_t count = 0;; ++count) {
        // This is a reference to the tokenizer's current token, not a copy. next() replaces what
        // it shows, so the checks and getText() have to come before that call.
        const Token& token = tokenizer.current;
        // Ends the loop if the tokenizer stops advancing. With a text of 2 characters count may
        // reach 3; at 4 the run aborts.
        if (count > size + 1)
            broken("more tokens than characters", token);
        if (token.start < 0 || token.length < 0 || token.start + token.length > size)
            broken("token outside the text", token);
        // The position may equal size, which is the end of the text, and may stay where it was,
        // but it may not move back.
        if (tokenizer.pos > size || tokenizer.pos < previousEnd)
            broken("position outside the text or going back", token);
        if (token.start < previousEnd)
            broken("token overlaps the one before", token);
        // Keeps the position rather than start plus length, so characters consumed beyond the
        // token's own range cannot turn up again in the next token.
        previousEnd = tokenizer.pos;
        // The returned text is dropped; the call is made only to run the conversion of an ordinary
        // quoted string. Verbatim strings are left out.
        if (token.kind == TokenType::String && !token.verbatim)
            tokenizer.getText(token);
        if (token.kind == TokenType::EndOfStream) {
            // Asking for one more token after the end must give the end again, so a caller that
            // looks too far still sees a finished text.
            tokenizer.next();
            if (tokenizer.current.kind != TokenType::EndOfStream)
                broken("the end of the text did not repeat", tokenizer.current);
            break;
        }
        tokenizer.next();
    }
    tokenizer.getLine(tokenizer.current.line);
}

// The blocks of a configuration file: a type name and its value, until the end or an error.
void parseBlocks(const char* text)
{
    // One parser reads all the blocks, so each value starts where its type name ended and the next
    // name follows the value. An empty text holds no blocks and returns without an error.
    ReflectParser parser;
    parser.setSource("fuzz.txt", text);
    while (parser.getToken().kind != TokenType::EndOfStream) {
        String name = parser.parseIdentifier();
        // Four types are accepted. A name that finds no type, or a different one, is refused here,
        // before anything is instantiated through the type pointer.
        const RTTIType* type = findTypeByName(name.cStr());
        if (type != typeOf<kjtest::TextEverything>() && type != typeOf<kjtest::Shape>() &&
            type != typeOf<kjtest::Circle>() && type != typeOf<kjtest::TestSettings>())
            throw parser.makeError("unknown config element");
        // The object is known only by its RTTI type, so it has to be destroyed through the same
        // type's ops. That happens once on either path: after a good parse, or in the handler,
        // which then passes the error on.
        void* object = type->ops.instantiate();
        try {
            parser.parseValue(object, type);
        } catch (...) {
            type->ops.destroy(object);
            throw;
        }
        type->ops.destroy(object);
    }
}

// Draws nothing.
class NullCanvas : public GuiCanvas {
public:
    void begin(const Vector2<float>&) override {}
    void end() override {}
    void drawImage(const Rect2f&, const char*, const Vector4<float>&, RGBA, float) override {}
    void drawText(const Rect2f&, const char*, const GuiTextStyle&, GuiTextAlign) override {}
    // Text measures 0 by 0 here, so a layout that depends on text size has to cope with an empty
    // extent.
    Vector2<float> measureText(const char*, const GuiTextStyle&) override { return {0.0f, 0.0f}; }
};

// The text as a menu description: every screen it holds built, run for a frame with a click and
// drawn; a missing theme or screen is a kj::Exception, never a null pointer.
void buildMenus(const char* text)
{
    AutoPtr<MenuConfig> config(new MenuConfig());
    {
        ReflectParser parser;
        parser.setSource("Menu.txt", text);
        parser.parseValue(config.get(), typeOf<MenuConfig>());
    }
    // The names are copied first because config is moved into the hierarchy below and may not be
    // used after that; this is also why the virtual screen size is read back through
    // hierarchy.menuConfig().
    Array<String> names;
    for (const auto& screen : config->screens)
        names.append(screen.key);
    GuiHierarchy hierarchy;
    hierarchy.setMenuConfig(std::move(config));
    Gui gui(hierarchy.menuConfig()->virtualScreenSize, {640.0f, 360.0f});
    NullCanvas canvas;
    for (const String& name : names) {
        // The handler covers building alone. A screen that cannot be built, such as one whose
        // label names a missing theme, is skipped, while an exception from the frame that follows
        // leaves the function.
        try {
            hierarchy.buildWidgets(name.cStr());
        } catch (const Exception&) {
            continue;
        }
        InputEvent press;
        press.type = kInputMouse;
        press.mousePhase = MousePhase::ButtonDown;
        press.mouseButton = kj::MouseButton::Left;
        press.position = {100, 100};
        // Press and release, both at (100, 100), are handed over between beginFrame() and
        // update(), so the widgets see a whole click within one frame. Drawing comes after
        // endFrame(). The same event object serves for both halves, with only the phase changed.
        gui.beginFrame(0.016f);
        gui.handleInput(press, nullptr);
        press.mousePhase = MousePhase::ButtonUp;
        gui.handleInput(press, nullptr);
        hierarchy.update(gui, 0.0f, 0.5f);
        gui.endFrame(false);
        gui.draw(canvas, true);
    }
    try {
        hierarchy.buildWidgets("no such screen");
        std::fprintf(stderr, "text fuzz: a missing screen was built\n");
        std::abort();
    } catch (const Exception&) {
    }
}

// The text as a story file: read and checked, then prepared, every form's name resolved (a loop
// of mappings is the one error allowed) and its texts expanded.
void readStory(const char* text)
{
    StoryGenerator story(1);
    readStoryText(story, "fuzz.txt", text);
    // Runs once the whole text has been read and before any name is resolved or any text expanded.
    story.prepareBuckets();
    // Takes the names from the forms and from the name mapping, copied so that no loop over the
    // story's own containers is running while names are resolved. A name found in both is tried
    // twice.
    kj::Array<kj::String> names;
    for (const auto& entry : story.entityForms)
        names.append(entry.key);
    for (const auto& entry : story.nameMapping)
        names.append(entry.key);
    for (const kj::String& name : names) {
        try {
            // Resolving can lead from one name to a form of another name. The texts expanded are
            // those of the form it ends at; if there is no such form, find() gives null and
            // nothing is expanded.
            ResolvedTemplateAndForm resolved = story.resolveTemplateAndForm(name, true);
            story.resolveMappedName(name);
            if (EntityForm* form = story.entityForms.find(resolved.formName))
                for (const WeightedString& entry : form->weightedNames.array)
                    story.expandWords(entry.value, 0);
        } catch (const ParseError&) {
            // A ParseError is passed on to runTextInput() and ends the work on this story. Its
            // handler stands first so that the broader one below does not get it; that one takes
            // other kj exceptions, such as a loop of mappings, and the next name is tried.
            throw;
        } catch (const Exception&) {
        }
    }
}

// The text as a clue file: read and checked, then every character category handed clues until
// they run out; a checked set never fails.
void readClues(const char* text)
{
    // Declared before the story, which is given its address: locals are destroyed in reverse
    // order, so the set outlives the generator that points to it.
    ClueSet clues;
    readClueText(clues, "fuzz.txt", text);
    StoryGenerator story(1);
    story.clueSet = &clues;
    kj::Array<kj::String> categories;
    for (const auto& entry : clues.npcCategories)
        categories.append(entry.key);
    for (const kj::String& category : categories) {
        EntityForm form;
        form.category = category;
        // Eight rounds with the same form, each with fresh entity data and a position one unit
        // further along the first axis, from (0, 0, 0) to (7, 0, 0). There is no handler here, so
        // an exception from giveClue() leaves the function.
        for (int i = 0; i < 8; ++i) {
            PersistentEntityData data;
            story.giveClue(form, {float(i), 0.0f, 0.0f}, data);
        }
    }
}

} // namespace

void runTextInput(const uint8_t* data, std::size_t size)
{
    // The limit is 1048576 bytes: an input of exactly that size is read, a longer one is dropped.
    // It also keeps the conversion of the length to int32_t in range.
    if (size > (1u << 20))
        return;
    registerTagParser();
    // A copy of exactly the text and its terminator, so a read past the end is caught.
    std::vector<char> text(data, data + size);
    // The input may hold no zero byte or several. The added one makes sure strlen() stops, and the
    // text ends at the first: the bytes a, b, 0, c become a vector of 5, a length of 2 and, after
    // the resize, 3 characters including the terminator.
    text.push_back(0);
    const int32_t length = int32_t(std::strlen(text.data()));
    text.resize(std::size_t(length) + 1);

    tokenizeAll(text.data(), length);
    try {
        kjtest::TextEverything everything;
        ReflectParser parser;
        parser.setSource("fuzz.txt", text.data());
        parser.parseValue(&everything, typeOf<kjtest::TextEverything>());
    } catch (const ParseError&) {
    }
    try {
        // A new parser starts again at the beginning, this time with no object to fill, so the
        // skipping code has to find its way through the same text by the type alone.
        ReflectParser parser;
        parser.setSource("fuzz.txt", text.data());
        parser.skipValue(typeOf<kjtest::TextEverything>());
    } catch (const ParseError&) {
    }
    try {
        parseBlocks(text.data());
    } catch (const ParseError&) {
    }
    try {
        buildMenus(text.data());
    } catch (const ParseError&) {
    }
    try {
        readStory(text.data());
    } catch (const ParseError&) {
    }
    try {
        readClues(text.data());
    } catch (const ParseError&) {
    }
    try {
        parseClueLine(String(text.data()));
    } catch (const ParseError&) {
    }
}

void writeTextSeeds(const char* folder)
{
    // Pairs of a file name and a text, with no selector byte in front, because runTextInput()
    // gives the same text to all its readers. The hostile ones aim at single edges: a grid of
    // 2147483647 by 2147483647 cells, whose product no 32-bit count can hold, a price range that
    // ends at -1 below its start of 0, or two names mapped to each other.
    static const char* const kSeeds[][2] = {
        {"seed-everything", "{\n"
                            "  all = { i32 = -12 u8 = 300 flag = true f = 1.5 d = 2.25e-3 // a comment\n"
                            "    text = \"two  words\" mode = Auto small = Big triple = [1 2 3] words = ['a' '''b c''']\n"
                            "    ints = [1 0x10 -3] strings = ['x' 'y'] nested = [[1 2] []] bases = [{ state = 1 }]\n"
                            "    table = { 'k' : 2 } lists = { 1 : ['x'] } maybe = 4 maybeText = 'm'\n"
                            "    shape = Circle { id = 1 radius = 0.5 } shared = { id = 2 } base = { speed = 3 }\n"
                            "    tag = 'tag' }\n"
                            "  math = { v2f = (1.5, -2) v3f = (1, 2, 3) v4f = (1, 2, 3, 4) v2i = (4, 5) v3i = (1,2,3)\n"
                            "    v3d = (0.1, 2, 1.e3) v4b = (true, false, TRUE, FALSE) color = (1, 0.5, 0)\n"
                            "    rgba = (255, 128, 0, 64) rotation = (0, 90, 0)\n"
                            "    matrix = { a = [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1] } rect = { x = 0 y = 1 width = 64 }\n"
                            "    line = { start = (0, 0) end = (1, 2) } margin = { left = 1 } path = [(1, 2, 3)] }\n"
                            "  named = { 'c' : { id = 3 radius = infinity } } next = { next = { } }\n"
                            "  /* block\n comment */\n"
                            "}\n"},
        {"seed-blocks", "TextEverything { all = { i32 = 1 } }\nShape { id = 2 }\nCircle { radius = 2 }\n"
                        "TestSettings { volume = 3 title = 'title' mode = On }\n"},
        {"seed-tokens", "a!=b == >= <= < > ( ) [ ] { } # + - * / . , : ; ? ! 0.5.3 1.5-2 1e5 1.e5 -0x80000000"
                        " 0xFFFFFFFF 99999999999 \"\" '' '''''' infinityX -infinity"},
        {"hostile-open-string", "{ all = { text = \"never closed"},
        {"hostile-open-verbatim", "{ all = { text = '''never closed''"},
        {"hostile-open-comment", "{ all = { i32 = 1 /* never closed"},
        {"seed-menu", "{ themes = { 'T' : { fontSize = 30 colorHover = (255, 0, 0) soundClick = 'Click' } }\n"
                      "  screens = { 'S' : {\n"
                      "    menus = { 'M' : { theme = 'T' positionEnd = (10, 10) size = (200, 40) isSelectable = true\n"
                      "                      items = [ { action = 'A' name = 'a' } { action = 'B' isEnabled = false } ] } }\n"
                      "    lists = { 'L' : { theme = 'T' columnWidths = [ 100 50 ] columnsSelectable = [ true ] } }\n"
                      "    iconGrids = { 'G' : { theme = 'T' columns = 3 rows = 2 capacity = 4 cellImage = 'c' } }\n"
                      "    textBoxes = { 'X' : { theme = 'T' text = 't' } } checkBoxes = { 'C' : { theme = 'T' } }\n"
                      "    radioButtons = { 'R' : { theme = 'T' options = [ 'x' 'y' ] } }\n"
                      "    sliders = { 'D' : { theme = 'T' minValue = 1 maxValue = 0 } }\n"
                      "    slotButtons = { 'O' : { theme = 'T' slots = [ 'Head' ] image = 'i' } }\n"
                      "    images = { 'I' : { image = 'p' layer = 3 color = (1, 2, 3, 4) } }\n"
                      "    labels = { 'B' : { theme = 'T' text = 'l' alignment = Right fontSize = 9 } }\n"
                      "    buttonRects = { 'U' : { theme = 'T' text = 'u' positionStart = (0, 0) } } } } }\n"},
        {"hostile-menu-sizes", "{ themes = { 'T' : { } } screens = { 'S' : {\n"
                               "  iconGrids = { 'G' : { theme = 'T' columns = 2147483647 rows = 2147483647 } }\n"
                               "  lists = { 'L' : { theme = 'T' size = (1.0e30, 1.0e38) rowHeight = 1.0e-30 } }\n"
                               "  images = { 'I' : { layer = 2147483647 } } }\n"
                               "  'S2' : { labels = { 'N' : { theme = 'missing' } } } } }\n"},
        {"hostile-deep-nesting", nullptr},
        {"hostile-abstract-pointee", "{ abstract = { item = { } } }"},
        {"hostile-invalid-bytes", "{ all = { i32 = 1 @ \x01\xff } }"},
        {"seed-story", "StoryGenerator {\n"
                       "  words = { '<Adjective>' : [ 'old' '3' 'grim' ] 'Trade' : [ '<Adjective> fisher' ] }\n"
                       "  entityNameMapping = { 'Stranger' : [ 'Villager' 'Guard' '2' ] }\n"
                       "  nameMapping = { 'Tree' : 'Stranger' }\n"
                       "  entityForms = { 'Villager' : { entityTemplates = [ 'VillagerMale' ] names = [ 'Ole <Trade>' ]\n"
                       "    category = 'Villager' moneyRange = (5, 20) wander = false } 'Guard' : { } }\n"
                       "}\n"},
        {"seed-clues", "ClueSet {\n"
                       "  relicLandmarkIds = [ 'Crypt' ] exhaustInsideCluesFirstForLandmarkIds = [ 'Crypt' ]\n"
                       "  ratioOfCluesLeadingToThisRelic = 0.5\n"
                       "  npcCategories = { 'Villager' : { generalPublic = [ 'Plain.' ]\n"
                       "    leadingToRelicAt = { 'Crypt' : { outsidePublic = [\n"
                       "      \"[GREETING_REQUIRED_FLAG='']Psst.[REQUIRED_FLAG='Seen']The altar moves.\" ] } } } }\n"
                       "}\n"},
        {"seed-clue-line", "[GREETING_REQUIRED_FLAG='']HEY, I HAVE NO CLUE...[REQUIRED_FLAG='']Sorry."},
        {"hostile-story-range", "StoryGenerator { entityForms = { 'Guard' : { priceRange = (0, -1) } } }"},
        {"hostile-story-loop", "StoryGenerator { nameMapping = { 'A' : 'B' 'B' : 'A' } entityNameMapping = { 'B' : [ 'A' ] } }"},
        {"hostile-clue-line", "ClueSet { npcCategories = { 'V' : { generalPublic = [ '[REQUIRED_FLAG=x]' 'a]' ] } } }"},
    };
    // A null text marks the entry whose contents are built at run time by deepNesting(); the
    // others are written as they stand.
    for (const auto& seed : kSeeds)
        writeSeed(folder, seed[0], seed[1] ? std::string(seed[1]) : deepNesting());
}

} // namespace kj::fuzz
