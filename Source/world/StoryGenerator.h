#pragma once
// The story generator's configuration: the kinds of generated characters (EntityForm) with the
// weighted lists they are drawn from, the world's word lists and name mappings, and the
// generator's random state. The lists are plain string lists in text (see BucketRandom.h for
// their weights); preparing the generator turns them into the weighted fields.
//
//   StoryGenerator {
//       words = { 'Adjective' : [ 'old' '3' 'grim' ] }
//       entityForms = { 'Fisher' : { names = [ 'Ole' 'Ruth' ] category = 'Villager' } }
//   }
//
// What it makes of them: a requested name is resolved through the name mappings to a template
// and, optionally, a form; the form gives the character its name, description, greetings, item
// statistics, money and items, and one clue line from the world's clue set (see StoryClues.h).
//
//   StoryGenerator story(false, kj::String(), &clues, &worldMap);  // reads the inventory entries
//   readStoryFile(story, "Config/Story.txt", fileSystem);           // world/StoryFiles.h
//   story.prepareBuckets();
//   kj::SharedPtr<PersistentEntityData> data = story.createEntityDataByName("Villager", position, factory);
#include "data/InventoryConfig.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "world/BucketRandom.h"
#include "world/ClueSet.h"

#include <cstdint>

class DialogueChoice;
class EntityFactory;
class PersistentEntityData;
struct ClueLine;
struct WorldMap;

// One kind of generated character.
class EntityForm : public kj::ObjectPoolAllocated<EntityForm, 256> {
public:
    EntityForm() = default;
    EntityForm(const EntityForm&) = default;
    EntityForm& operator=(const EntityForm&) = default;
    virtual ~EntityForm();

    // Weighted lists as configured; emptied when the weighted fields are made from them.
    kj::Array<kj::String> entityTemplates;
    kj::Array<kj::String> names;
    kj::Array<kj::String> descriptions;
    kj::Array<kj::String> greetings;
    kj::Array<kj::String> greetingsAnimalMask;
    kj::Array<kj::String> greetingsRidingWolf;
    kj::Array<kj::String> quests;
    kj::String category; // key into the clue set's npcCategories
    WeightedStringArray weightedEntityTemplates;
    WeightedStringArray weightedNames;
    WeightedStringArray weightedDescriptions;
    WeightedStringArray weightedGreetings;
    WeightedStringArray weightedGreetingsAnimalMask;
    WeightedStringArray weightedGreetingsRidingWolf;
    WeightedStringArray weightedQuests;
    kj::Array<kj::String> equipItems;
    kj::Array<kj::String> inventoryItems;
    kj::Vector2<int32_t> moneyRange{0, 0};
    kj::Vector2<int32_t> damageRange{0, 0};
    kj::Vector2<int32_t> damageBaseChangeRange{0, 0};
    kj::Vector2<int32_t> useStaminaCostRange{0, 0};
    kj::Vector2<int32_t> carryStaminaCostRange{0, 0};
    kj::Vector2<int32_t> priceRange{0, 0};
    bool wander = true;
};
KJ_DECLARE_CLASS(EntityForm);

// A requested name resolved: the name reached and the form it names, if any.
struct ResolvedNameAndForm {
    kj::String name;
    EntityForm* form = nullptr;
};

// A requested name resolved to a template, and the form's name (empty without a form).
struct ResolvedTemplateAndForm {
    kj::String templateName;
    kj::String formName;
};

// One per world. Built by the world setup, never through reflection (its type refuses to make
// one); a block of text fills an existing generator. The copy shares the bucket tables.
class StoryGenerator {
public:
    using BucketTable = kj::Hash<kj::String, WeightedStringArray>;

    // Items of items nest at most this deep; deeper is taken for an item that holds itself.
    static constexpr int32_t kMaxItemDepth = 8;

    explicit StoryGenerator(uint32_t seed);
    // The world setup's generator: seeded from the clock, with the inventory configuration's
    // entries read from the data archive (none when it cannot be read). Neither pointer is owned;
    // either may be null.
    StoryGenerator(bool isInterior, const kj::String& interiorLandmarkId, ClueSet* clueSet, const WorldMap* worldMap);
    StoryGenerator(const StoryGenerator&) = default;
    StoryGenerator& operator=(const StoryGenerator&) = default;

    // Once the story files are read: makes the bucket tables from entityNameMapping and words and
    // the forms' weighted lists from their plain lists (each entry weighing 1), emptying the
    // sources.
    void prepareBuckets();

    // Follows a name through nameMapping, then entityNameBuckets (a random pick), until it maps no
    // further. Throws kj::Exception "Circular reference while resolving name \"%s\"!" for a name
    // that still maps after as many steps as there are mappings.
    kj::String resolveMappedName(const kj::String& name);
    // The same, stopping at the first name that is a form (unless nameMapping maps it on). Without
    // isRandomPick a bucket gives its first entry.
    ResolvedNameAndForm resolveNameAndForm(const kj::String& name, bool isRandomPick);
    // The form's template (a pick from its templates, or the first) and the form's name; the
    // resolved name itself when there is no form or the form has no template.
    ResolvedTemplateAndForm resolveTemplateAndForm(const kj::String& name, bool isRandomPick);

    // The persistent data of a new character of the template, dressed by the form (none for an
    // empty or unknown form name); null for an empty or unknown template. The character owns its
    // dialogue. Throws kj::Exception for items nested deeper than kMaxItemDepth.
    kj::SharedPtr<PersistentEntityData> createEntityData(const kj::String& templateName, const kj::String& formName,
                                                         const kj::Vector3<float>& position, EntityFactory& factory);
    // resolveTemplateAndForm with random picks, then createEntityData.
    kj::SharedPtr<PersistentEntityData> createEntityDataByName(const kj::String& name,
                                                               const kj::Vector3<float>& position,
                                                               EntityFactory& factory);

    // The text with every "<Tag>" that has a word list (keyed "<Tag>", or "Tag") replaced by a
    // word drawn from it; other text, tags without a list and a '<' without a '>' stay. A text in
    // which something was replaced is expanded again, up to depth 10. Callers pass depth 0.
    kj::String expandWords(const kj::String& text, int32_t depth);
    // Expands the player's, the character's and the narrator's lines of the choice and of every
    // choice below it.
    void expandDialogueChoiceWords(DialogueChoice& choice);

    // Hands the character of the form at the position one clue line from the clue set and
    // injects it into its dialogue and greetings (StoryClues.h); the number of greeting segments.
    int32_t giveClue(const EntityForm& form, const kj::Vector3<float>& position, PersistentEntityData& data);

    kj::Hash<kj::String, kj::String> nameMapping; // replaced by the world's chosen mapping
    kj::Hash<kj::String, kj::Array<kj::String>> entityNameMapping; // name -> weighted replacements
    kj::SharedPtr<BucketTable> entityNameBuckets; // made from entityNameMapping
    kj::Hash<kj::String, kj::Array<kj::String>> words; // named weighted word lists
    kj::SharedPtr<BucketTable> wordBuckets; // made from words
    kj::Hash<kj::String, EntityForm> entityForms;
    kj::Random random;
    kj::Array<GuiIconGridEntry> inventoryEntries; // the inventory configuration's
    kj::String interiorLandmarkId; // the landmark an interior's characters belong to
    const WorldMap* worldMap = nullptr; // the world's, for the landmark under a character
    ClueSet* clueSet = nullptr; // the world's
    bool isInterior = false;
    // The relics still waiting for a clue, shuffled; refilled when empty.
    kj::Array<kj::String> shuffledRelicLandmarkIds;

private:
    // resolveTemplateAndForm's result in place: the template's name (in the form's list, the
    // tables or the name asked for), the form found on the way (null without a form name) and
    // its name (null without a form).
    struct ResolvedTemplate {
        const kj::String* templateName = nullptr;
        EntityForm* form = nullptr;
        const kj::String* formName = nullptr;
    };
    // The walk of resolveNameAndForm: the name reached (name itself or a mapping's entry) and its
    // form.
    const kj::String& resolveName(const kj::String& name, bool isRandomPick, EntityForm*& form);
    ResolvedTemplate resolveTemplate(const kj::String& name, bool isRandomPick);
    // form is the form of that name, null for none.
    kj::SharedPtr<PersistentEntityData> createEntityData(const kj::String& templateName, EntityForm* form,
                                                         const kj::String& formName,
                                                         const kj::Vector3<float>& position, EntityFactory& factory,
                                                         int32_t depth);
    // Replaces text by its expansion (expandWords from depth 0), leaving it as it is when it
    // holds no tag.
    void expandWordsInPlace(kj::String& text);
    // An integer in [range.x, range.y]; range.x when the range is empty.
    int32_t drawInRange(const kj::Vector2<int32_t>& range) noexcept;
    // The parsed clue line for a character of the form at the position: a line taken out of the
    // clue set (parsed into parsed before it leaves) or, when the category has run out, the
    // parsed kNoClueLine; null when the form's category gives none.
    const ClueLine* takeClueLine(const EntityForm& form, const kj::Vector3<float>& position, ClueLine& parsed);
    // The name of the landmark the character at the position belongs to; empty for none.
    kj::String landmarkNameAt(const kj::Vector3<float>& position) const;
};
KJ_DECLARE_CLASS(StoryGenerator);

// Replaces the shared choice by its own copy, and each choice below it the same way.
void cloneDialogueChoiceTree(kj::SharedPtr<DialogueChoice>& choice);
