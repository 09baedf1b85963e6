#include "world/StoryGenerator.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

EntityForm::~EntityForm() = default;

StoryGenerator::StoryGenerator(uint32_t seed)
{
    random.seed(seed);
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
