// What the story generator makes with the entity factory: the persistent data of generated
// characters and their items, and the generator of a world with the inventory configuration.
#include "world/StoryGenerator.h"

#include "data/DialogueChoice.h"
#include "data/PersistentEntityData.h"
#include "data/components/HudComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityTemplate.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "world/StoryClues.h"

#include <utility>

StoryGenerator::StoryGenerator(bool isInterior_, const kj::String& interiorLandmarkId_, ClueSet* clueSet_,
                               const WorldMap* worldMap_)
    : interiorLandmarkId(interiorLandmarkId_), worldMap(worldMap_), clueSet(clueSet_), isInterior(isInterior_)
{
    try {
        // createEntityData applies these entries to each record it makes from a form.
        inventoryEntries = readInventoryConfigEntries();
    } catch (const kj::Exception&) {
        // Without entries, items keep their template's statistics.
    }
}

namespace {

// Returns a reference, so the fallback for a missing form name must outlive the call; hence the
// static empty string.
const kj::String& formNameOf(const auto& resolved)
{
    static const kj::String none;
    return resolved.formName ? *resolved.formName : none;
}

} // namespace

// An empty form name skips the lookup and passes a null form, which leaves the record as the
// template made it apart from word expansion in its dialogue.
kj::SharedPtr<PersistentEntityData> StoryGenerator::createEntityData(const kj::String& templateName,
                                                                     const kj::String& formName,
                                                                     const kj::Vector3<float>& position,
                                                                     EntityFactory& factory)
{
    EntityForm* form = formName.isEmpty() ? nullptr : entityForms.find(formName);
    return createEntityData(templateName, form, formName, position, factory, 0);
}

// Lets resolveTemplate split one name into a template and an optional form, then starts at depth 0
// like the overload above.
kj::SharedPtr<PersistentEntityData> StoryGenerator::createEntityDataByName(const kj::String& name,
                                                                           const kj::Vector3<float>& position,
                                                                           EntityFactory& factory)
{
    const ResolvedTemplate resolved = resolveTemplate(name, true);
    return createEntityData(*resolved.templateName, resolved.form, formNameOf(resolved), position, factory, 0);
}

// Draws the form's texts, makes the record from the template, then lays the form's greetings,
// statistics and items over it. Items come from calling this method again one level deeper. The
// result is null for an empty or unknown template name, so callers have to test it.
kj::SharedPtr<PersistentEntityData> StoryGenerator::createEntityData(const kj::String& templateName, EntityForm* form,
                                                                     const kj::String& formName,
                                                                     const kj::Vector3<float>& position,
                                                                     EntityFactory& factory, int32_t depth)
{
    if (templateName.isEmpty())
        return {};
    const kj::EntityTemplate* found = factory.findTemplate(templateName);
    if (!found)
        return {};
    // Only a form makes this method call itself, so a plain template may still sit at the limit.
    // The outermost record has depth 0 and its items depth 1; a form that holds itself would
    // otherwise recurse without end.
    if (form && depth >= kMaxItemDepth)
        throw kj::Exception(kj::String::format(
            "Entity form \"%s\": items nest deeper than %d (does an item hold itself?)", formName.cStr(),
            kMaxItemDepth));

    // The form's name, description and clue line are drawn first (making the record draws
    // nothing), so that the record is made with room for the clue's choices and greetings.
    kj::String pickedName;
    kj::String pickedDescription;
    // Tracked apart from the text: a picked name that expands to nothing still replaces the
    // template's name.
    bool hasName = false;
    bool hasDescription = false;
    // Declared outside the block below because clue is still read long after takeClueLine has been
    // given this object.
    ClueLine parsed;
    const ClueLine* clue = nullptr;
    if (form) {
        // The picks share one random source, so changing their order changes what gets generated
        // from the same random state.
        if (const kj::String* picked = form->weightedNames.pick(random)) {
            pickedName = expandWords(*picked, 0);
            hasName = true;
        }
        if (const kj::String* picked = form->weightedDescriptions.pick(random)) {
            pickedDescription = expandWords(*picked, 0);
            hasDescription = true;
        }
        if (found->findComponent(LabelComponent::s_typeId))
            clue = takeClueLine(*form, position, parsed);
    }
    RecordDialogueRoom room;
    if (clue) {
        room.choices = clue->dialogue.count();
        room.greetings = clue->greetings.count();
    }
    // Without clue greetings a form's greetings replace the template's: at most one of each list.
    const bool isReplacingGreetings = form && room.greetings == 0 && !form->weightedGreetings.array.isEmpty();
    // Here room.greetings is an upper limit. With the plain and the wolf list filled and the mask
    // list empty it is 1 + 0 + 1 = 2, though a text that expands to nothing adds no greeting.
    if (isReplacingGreetings) {
        room.isReplacingGreetings = true;
        room.greetings = 1 + int32_t(!form->weightedGreetingsAnimalMask.array.isEmpty()) +
                         int32_t(!form->weightedGreetingsRidingWolf.array.isEmpty());
    }
    kj::SharedPtr<PersistentEntityData> data = factory.createPersistentEntityDataFromTemplate(templateName, *found, room);
    PersistentEntityData& d = *data;
    // The choices are held by shared pointers and their words are rewritten in place at the end,
    // so the record needs its own trees first; otherwise the expansion could change trees that
    // others hold.
    for (kj::SharedPtr<DialogueChoice>& choice : d.dialogueChoices)
        cloneDialogueChoiceTree(choice);

    if (form) {
        if (hasName)
            d.name = std::move(pickedName);
        if (hasDescription) {
            d.description = std::move(pickedDescription);
            d.hasDescription = true;
        }

        // Done before the final loop over dialogueChoices, so the words in injected choices are
        // expanded as well.
        if (clue) {
            injectClueDialogue(clue->dialogue, d.dialogueChoices);
            injectClueGreetings(clue->greetings, d.dialogueNpcGreetings);
        }

        if (isReplacingGreetings) {
            d.dialogueNpcGreetings.removeAll();
            d.dialogueNpcGreetings.reserveExactly(room.greetings);
            // Adds one greeting from the list, or returns null when nothing was picked or the text
            // expands to nothing. The entry is created only once its text is known, so no blank
            // greeting stays behind. Callers use the pointer before the next call adds another
            // entry.
            auto greet = [&](WeightedStringArray& list) -> DialogueNpcGreetingInfo* {
                const kj::String* picked = list.pick(random);
                if (!picked)
                    return nullptr;
                kj::String text = expandWords(*picked, 0);
                if (text.isEmpty())
                    return nullptr;
                DialogueNpcGreetingInfo& greeting = d.dialogueNpcGreetings.emplace();
                greeting.text = std::move(text);
                return &greeting;
            };
            greet(form->weightedGreetings);
            // All five masks go into the one greeting's list, and only if that greeting was really
            // added.
            if (DialogueNpcGreetingInfo* masked = greet(form->weightedGreetingsAnimalMask))
                for (const char* mask : {"MaskChicken", "MaskFox", "MaskPigMedium", "MaskWildBoar", "MaskWolf"})
                    masked->requiredAnyEquippedItemOnShow.append(kj::String(mask));
            if (DialogueNpcGreetingInfo* riding = greet(form->weightedGreetingsRidingWolf))
                riding->isPlayerRidingWolfRequired = true;
        }

        // Unlike the name and description, these values replace the record's whenever there is a
        // form.
        d.aiWander = form->wander;
        d.itemDamage = float(drawInRange(form->damageRange));
        d.itemDamageBaseChange = float(drawInRange(form->damageBaseChangeRange));
        d.itemUseStaminaCost = float(drawInRange(form->useStaminaCostRange));
        d.itemCarryStaminaCost = float(drawInRange(form->carryStaminaCostRange));
        d.itemPrice = drawInRange(form->priceRange);
        // Comes after the item draws so that the entries meet the drawn values and are not
        // overwritten by them. The money is drawn afterwards and replaces whatever the record
        // held.
        applyInventoryConfigEntries(d, inventoryEntries, false);
        d.inventoryMoney = drawInRange(form->moneyRange);

        // Makes an item at the owner's position, one level deeper. An item name may resolve to a
        // form with items of its own, which is what the depth limit bounds.
        auto createItem = [&](const kj::String& name) {
            const ResolvedTemplate resolved = resolveTemplate(name, true);
            return createEntityData(*resolved.templateName, resolved.form, formNameOf(resolved), position, factory,
                                    depth + 1);
        };
        // The form's items replace the template's.
        if (!form->equipItems.isEmpty() || !form->inventoryItems.isEmpty()) {
            // Either list being filled clears all of the template's items; when both are empty the
            // template's items stay.
            d.inventoryItems.removeAll();
            d.inventoryItems.reserveExactly(form->equipItems.count() + form->inventoryItems.count());
        }
        if (!form->equipItems.isEmpty()) {
            // Equipped items go to the front of inventoryItems and the count covers just those
            // that were made: for A, B and C with B giving null, the list starts A, C and the
            // count is 2. Appending the other items first would break this match.
            d.autoEquipItemCount = 0;
            for (const kj::String& name : form->equipItems) {
                if (kj::SharedPtr<PersistentEntityData> item = createItem(name)) {
                    d.inventoryItems.append(std::move(item));
                    ++d.autoEquipItemCount;
                }
            }
        }
        for (const kj::String& name : form->inventoryItems)
            if (kj::SharedPtr<PersistentEntityData> item = createItem(name))
                d.inventoryItems.append(std::move(item));
    }

    // Runs with or without a form, since a template's own choices can hold words to expand.
    for (kj::SharedPtr<DialogueChoice>& choice : d.dialogueChoices)
        if (choice)
            expandDialogueChoiceWords(*choice);
    return data;
}
