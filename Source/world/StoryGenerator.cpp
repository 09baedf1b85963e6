#include "world/StoryGenerator.h"

#include "data/DialogueChoice.h"
#include "engine/core/Exception.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"

#include <cstring>
#include <utility>

EntityForm::~EntityForm() = default;

StoryGenerator::StoryGenerator(uint32_t seed)
{
    random.seed(seed);
}

void StoryGenerator::prepareBuckets()
{
    entityNameBuckets = kj::makeShared<BucketTable>(BucketRandom::buildBucketTable(entityNameMapping));
    entityNameMapping.clear();
    wordBuckets = kj::makeShared<BucketTable>(BucketRandom::buildBucketTable(words));
    words.clear();
    auto fill = [](kj::Array<kj::String>& list, WeightedStringArray& weighted) {
        BucketRandom::fillWeightedBucketArray(list, weighted);
        list.removeAll();
    };
    for (auto& entry : entityForms) {
        EntityForm& form = entry.value;
        fill(form.entityTemplates, form.weightedEntityTemplates);
        fill(form.names, form.weightedNames);
        fill(form.descriptions, form.weightedDescriptions);
        fill(form.greetings, form.weightedGreetings);
        fill(form.greetingsAnimalMask, form.weightedGreetingsAnimalMask);
        fill(form.greetingsRidingWolf, form.weightedGreetingsRidingWolf);
        fill(form.quests, form.weightedQuests);
    }
}

namespace {

// A text looked up in the string-keyed tables with its kj::hashString, worked out once for the
// lookups of several tables (or, for a tag, for the tag with its brackets and without).
struct HashedText {
    const char* text;
    int32_t length;
    uint32_t hash;
};

uint32_t hashKey(const HashedText& key) noexcept
{
    return key.hash;
}

bool keysEqual(const kj::String& a, const HashedText& b) noexcept
{
    return a.length() == b.length && std::memcmp(a.cStr(), b.text, std::size_t(b.length)) == 0;
}

HashedText hashedText(const kj::String& text) noexcept
{
    return HashedText{text.cStr(), text.length(), uint32_t(kj::hashString(text))};
}

[[noreturn]] void throwCircular(const kj::String& name)
{
    throw kj::Exception(kj::String::format("Circular reference while resolving name \"%s\"!", name.cStr()));
}

} // namespace

const kj::String& StoryGenerator::resolveName(const kj::String& name, bool isRandomPick, EntityForm*& form)
{
    const int32_t steps = nameMapping.count() + (entityNameBuckets ? entityNameBuckets->count() : 0);
    // The tables are not changed while the walk runs: current may point into them.
    const kj::String* current = &name;
    form = nullptr;
    for (int32_t step = 0;; ++step) {
        const HashedText key = hashedText(*current);
        const kj::String* next = nameMapping.find(key);
        if (!next) {
            if (EntityForm* found = entityForms.find(key)) {
                form = found;
                return *current;
            }
            if (WeightedStringArray* bucket = entityNameBuckets ? entityNameBuckets->find(key) : nullptr) {
                if (isRandomPick)
                    next = bucket->pick(random);
                else if (!bucket->array.isEmpty())
                    next = &bucket->array[0].value;
            }
        }
        if (!next)
            return *current;
        if (step == steps)
            throwCircular(name);
        current = next;
    }
}

ResolvedNameAndForm StoryGenerator::resolveNameAndForm(const kj::String& name, bool isRandomPick)
{
    EntityForm* form = nullptr;
    const kj::String& resolved = resolveName(name, isRandomPick, form);
    return ResolvedNameAndForm{resolved, form};
}

kj::String StoryGenerator::resolveMappedName(const kj::String& name)
{
    const int32_t steps = nameMapping.count() + (entityNameBuckets ? entityNameBuckets->count() : 0);
    kj::String current = name;
    for (int32_t step = 0;; ++step) {
        const kj::String* next = nameMapping.find(current);
        if (!next)
            if (WeightedStringArray* bucket = entityNameBuckets ? entityNameBuckets->find(current) : nullptr)
                next = bucket->pick(random);
        if (!next)
            return current;
        if (step == steps)
            throwCircular(name);
        current = kj::String(*next);
    }
}

StoryGenerator::ResolvedTemplate StoryGenerator::resolveTemplate(const kj::String& name, bool isRandomPick)
{
    ResolvedTemplate result;
    EntityForm* form = nullptr;
    const kj::String& resolved = resolveName(name, isRandomPick, form);
    if (form) {
        WeightedStringArray& templates = form->weightedEntityTemplates;
        const kj::String* picked = nullptr;
        if (isRandomPick)
            picked = templates.pick(random);
        else if (!templates.array.isEmpty())
            picked = &templates.array[0].value;
        if (picked) {
            result.templateName = picked;
            result.form = resolved.isEmpty() ? nullptr : form;
            result.formName = &resolved;
            return result;
        }
    }
    result.templateName = &resolved;
    return result;
}

ResolvedTemplateAndForm StoryGenerator::resolveTemplateAndForm(const kj::String& name, bool isRandomPick)
{
    const ResolvedTemplate resolved = resolveTemplate(name, isRandomPick);
    ResolvedTemplateAndForm result;
    // A form's pick is taken up to its first NUL (a copy assignment), the name reached whole.
    if (resolved.formName) {
        result.templateName = *resolved.templateName;
        result.formName = kj::String(*resolved.formName);
    } else {
        result.templateName = kj::String(*resolved.templateName);
    }
    return result;
}

namespace {

// A text being expanded: its characters and a terminator, in a block kept between calls.
class ExpansionText {
public:
    ExpansionText() = default;
    ExpansionText(const ExpansionText&) = delete;
    ExpansionText& operator=(const ExpansionText&) = delete;
    ~ExpansionText() { kj::deallocate(m_data); }

    const char* data() const noexcept { return m_data ? m_data : ""; }
    std::size_t size() const noexcept { return m_size; }
    void clear() noexcept { m_size = 0; }
    void append(const char* text, std::size_t count)
    {
        if (m_size + count + 1 > m_capacity)
            grow(m_size + count + 1);
        std::memcpy(m_data + m_size, text, count);
        m_size += count;
    }
    // Ends the text with its terminator.
    void finish() noexcept
    {
        if (m_data)
            m_data[m_size] = 0;
    }
    void swap(ExpansionText& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    void grow(std::size_t needed)
    {
        std::size_t capacity = m_capacity < 256 ? 256 : m_capacity;
        while (capacity < needed)
            capacity *= 2;
        char* block = static_cast<char*>(kj::allocate(capacity));
        if (m_size)
            std::memcpy(block, m_data, m_size);
        kj::deallocate(m_data);
        m_data = block;
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The buffers of expandWords, kept between calls: the text of one depth is read from one while
// the next depth is written to the other.
struct ExpansionBuffers {
    ExpansionText in;
    ExpansionText out;
};

thread_local ExpansionBuffers expansionBuffers;

// kj::hashString of '<' + inner + '>' from the hash of inner, of length characters: the hash
// is h = -27, then h = h * 31 + c, so the brackets add 31^(length + 1) * (30 * -27 + '<') to
// 31 times the inner hash, and then '>'.
uint32_t bracketedHash(uint32_t inner, int32_t length) noexcept
{
    uint32_t power = 31u; // 31^(length + 1)
    for (uint32_t base = 31u, n = uint32_t(length); n; n >>= 1, base *= base)
        if (n & 1u)
            power *= base;
    return power * (30u * uint32_t(-27) + uint32_t('<')) + 31u * inner + uint32_t('>');
}

// One pass over the text up to its terminator, whose first '<' is at open: each tag with a word
// list replaced by a word drawn from it, into out. Whether anything was replaced; hasTag is
// cleared when the result surely holds no '<'.
bool expandOnce(const char* text, const char* open, StoryGenerator::BucketTable& words, kj::Random& random,
                ExpansionText& out, bool& hasTag)
{
    out.clear();
    hasTag = false;
    bool isReplaced = false;
    const char* run = text; // the start of the characters not yet copied
    while (open) {
        const kj::String* word = nullptr;
        const char* close = std::strchr(open + 1, '>');
        if (close) {
            const int32_t innerLength = int32_t(close - open - 1);
            const uint32_t innerHash = uint32_t(kj::hashString(open + 1, innerLength));
            // A list is keyed by its tag with the brackets; one keyed by the bare word (as the
            // game's own story file writes them, 'Adjective' for "<Adjective>") serves the tag
            // when no bracketed key exists, so both spellings of a story file expand.
            WeightedStringArray* list =
                words.find(HashedText{open, innerLength + 2, bracketedHash(innerHash, innerLength)});
            if (!list)
                list = words.find(HashedText{open + 1, innerLength, innerHash});
            if (list)
                word = list->pick(random);
        }
        if (word) {
            const std::size_t length = std::size_t(word->length());
            out.append(run, std::size_t(open - run));
            out.append(word->cStr(), length);
            hasTag = hasTag || std::memchr(word->cStr(), '<', length);
            isReplaced = true;
            run = close + 1;
            open = std::strchr(run, '<');
        } else {
            // The '<' stays, and the text goes on after it.
            hasTag = true;
            open = std::strchr(open + 1, '<');
        }
    }
    out.append(run, std::strlen(run));
    out.finish();
    return isReplaced;
}

// The expansion of a text whose first '<' is at open, in the buffers' out.
const ExpansionText& expandIntoBuffers(const char* text, const char* open, int32_t depth,
                                       StoryGenerator::BucketTable& words, kj::Random& random)
{
    ExpansionBuffers& buffers = expansionBuffers;
    bool hasTag = false;
    bool isReplaced = expandOnce(text, open, words, random, buffers.out, hasTag);
    // A text in which something was replaced is expanded again, while it still has a tag.
    for (; isReplaced && depth < 10 && hasTag && (open = std::strchr(buffers.out.data(), '<')); ++depth) {
        buffers.in.swap(buffers.out);
        // open points into the block that in now holds.
        isReplaced = expandOnce(buffers.in.data(), open, words, random, buffers.out, hasTag);
    }
    return buffers.out;
}

} // namespace

kj::String StoryGenerator::expandWords(const kj::String& text, int32_t depth)
{
    const char* open = wordBuckets ? std::strchr(text.cStr(), '<') : nullptr;
    if (!open)
        return text;
    const ExpansionText& out = expandIntoBuffers(text.cStr(), open, depth, *wordBuckets, random);
    return kj::String(out.data(), int32_t(out.size()));
}

void StoryGenerator::expandWordsInPlace(kj::String& text)
{
    const char* open = wordBuckets ? std::strchr(text.cStr(), '<') : nullptr;
    if (!open)
        return;
    // Written over in place: no text made and moved in.
    const ExpansionText& out = expandIntoBuffers(text.cStr(), open, 0, *wordBuckets, random);
    std::memcpy(text.resizeForOverwrite(int32_t(out.size())), out.data(), out.size());
}

void StoryGenerator::expandDialogueChoiceWords(DialogueChoice& choice)
{
    expandWordsInPlace(choice.playerText);
    for (kj::Array<kj::String>* texts :
         {&choice.npcTextsFirstTime, &choice.npcTexts, &choice.npcTextsMidConversation, &choice.narratorTextChoices})
        for (kj::String& text : *texts)
            expandWordsInPlace(text);
    for (kj::SharedPtr<DialogueChoice>& sub : choice.choices)
        if (sub)
            expandDialogueChoiceWords(*sub);
}

int32_t StoryGenerator::drawInRange(const kj::Vector2<int32_t>& range) noexcept
{
    return range.y < range.x ? range.x : drawInt(random, range.x, range.y);
}

void cloneDialogueChoiceTree(kj::SharedPtr<DialogueChoice>& choice)
{
    if (!choice)
        return;
    choice = kj::SharedPtr<DialogueChoice>(new DialogueChoice(*choice));
    for (kj::SharedPtr<DialogueChoice>& sub : choice->choices)
        cloneDialogueChoiceTree(sub);
}

KJ_REGISTER_CLASS(EntityForm, kj::RTTINoParent,
                  KJ_FIELD(entityTemplates),
                  KJ_FIELD(names),
                  KJ_FIELD(descriptions),
                  KJ_FIELD(greetings),
                  KJ_FIELD(greetingsAnimalMask),
                  KJ_FIELD(greetingsRidingWolf),
                  KJ_FIELD(quests),
                  KJ_FIELD(category),
                  KJ_FIELD(weightedEntityTemplates),
                  KJ_FIELD(weightedNames),
                  KJ_FIELD(weightedDescriptions),
                  KJ_FIELD(weightedGreetings),
                  KJ_FIELD(weightedGreetingsAnimalMask),
                  KJ_FIELD(weightedGreetingsRidingWolf),
                  KJ_FIELD(weightedQuests),
                  KJ_FIELD(equipItems),
                  KJ_FIELD(inventoryItems),
                  KJ_FIELD(moneyRange),
                  KJ_FIELD(damageRange),
                  KJ_FIELD(damageBaseChangeRange),
                  KJ_FIELD(useStaminaCostRange),
                  KJ_FIELD(carryStaminaCostRange),
                  KJ_FIELD(priceRange),
                  KJ_FIELD(wander));

KJ_REGISTER_CLASS(StoryGenerator, kj::RTTINoParent,
                  KJ_FIELD(words),
                  KJ_FIELD(entityForms),
                  KJ_FIELD(entityNameMapping),
                  KJ_FIELD(nameMapping),
                  KJ_FIELD(random));
