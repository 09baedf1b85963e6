#include "world/StoryGenerator.h"

#include "data/DialogueChoice.h"
#include "engine/core/Exception.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"

#include <cstring>
#include <string>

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
        const kj::String* next = nameMapping.find(*current);
        if (!next) {
            if (EntityForm* found = entityForms.find(*current)) {
                form = found;
                return *current;
            }
            if (WeightedStringArray* bucket = entityNameBuckets ? entityNameBuckets->find(*current) : nullptr) {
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
    if (resolved.formName)
        result.templateName = *resolved.templateName;
    else
        result.templateName = kj::String(*resolved.templateName);
    if (resolved.formName)
        result.formName = kj::String(*resolved.formName);
    return result;
}

namespace {

// The buffers of expandWords, kept between calls: the text of one depth is read from one while
// the next depth is written to the other.
struct ExpansionBuffers {
    std::string in;
    std::string out;
};

thread_local ExpansionBuffers expansionBuffers;

// One pass over the text: each tag with a word list replaced by a word drawn from it, into out.
// Whether anything was replaced.
bool expandOnce(const char* at, StoryGenerator::BucketTable& words, kj::Random& random, std::string& out)
{
    out.clear();
    bool isReplaced = false;
    const char* open = std::strchr(at, '<');
    while (open) {
        out.append(at, open);
        at = open;
        const kj::String* word = nullptr;
        const char* close = std::strchr(at + 1, '>');
        if (close) {
            WeightedStringArray* list = words.find(kj::TextKey{at, int32_t(close - at + 1)});
            if (!list)
                list = words.find(kj::TextKey{at + 1, int32_t(close - at - 1)});
            if (list)
                word = list->pick(random);
        }
        if (word) {
            out.append(word->cStr(), std::size_t(word->length()));
            isReplaced = true;
            at = close + 1;
        } else {
            out += *at++;
        }
        open = std::strchr(at, '<');
    }
    out.append(at);
    return isReplaced;
}

} // namespace

namespace {

// The expansion of a text that holds a '<', in the buffers' out.
const std::string& expandIntoBuffers(const char* text, int32_t depth, StoryGenerator::BucketTable& words,
                                     kj::Random& random)
{
    ExpansionBuffers& buffers = expansionBuffers;
    bool isReplaced = expandOnce(text, words, random, buffers.out);
    // A text in which something was replaced is expanded again, while it still has a tag.
    for (; isReplaced && depth < 10 && std::strchr(buffers.out.c_str(), '<'); ++depth) {
        std::swap(buffers.in, buffers.out);
        isReplaced = expandOnce(buffers.in.c_str(), words, random, buffers.out);
    }
    return buffers.out;
}

} // namespace

kj::String StoryGenerator::expandWords(const kj::String& text, int32_t depth)
{
    if (!wordBuckets || !std::strchr(text.cStr(), '<'))
        return text;
    const std::string& out = expandIntoBuffers(text.cStr(), depth, *wordBuckets, random);
    return kj::String(out.c_str(), int32_t(out.size()));
}

void StoryGenerator::expandWordsInPlace(kj::String& text)
{
    if (!wordBuckets || !std::strchr(text.cStr(), '<'))
        return;
    // Written over in place: no text made and moved in.
    const std::string& out = expandIntoBuffers(text.cStr(), 0, *wordBuckets, random);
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
