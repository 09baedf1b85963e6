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

// One per world. Built by the world setup, never through reflection (its type refuses to make
// one); a block of text fills an existing generator.
class StoryGenerator {
public:
    using BucketTable = kj::Hash<kj::String, WeightedStringArray>;

    explicit StoryGenerator(uint32_t seed);
    StoryGenerator(const StoryGenerator&) = default;
    StoryGenerator& operator=(const StoryGenerator&) = default;

    kj::Hash<kj::String, kj::String> nameMapping; // replaced by the world's chosen mapping
    kj::Hash<kj::String, kj::Array<kj::String>> entityNameMapping; // name -> weighted replacements
    kj::SharedPtr<BucketTable> entityNameBuckets; // made from entityNameMapping
    kj::Hash<kj::String, kj::Array<kj::String>> words; // named weighted word lists
    kj::SharedPtr<BucketTable> wordBuckets; // made from words
    kj::Hash<kj::String, EntityForm> entityForms;
    kj::Random random;
    kj::String interiorLandmarkId;
    ClueSet* clueSet = nullptr; // the world's
    bool isInterior = false;
    kj::Array<kj::String> shuffledRelicLandmarkIds;
};
KJ_DECLARE_CLASS(StoryGenerator);
