// The components of items, inventories, crafting, attachments, weapon trails, money, loot and dig
// spots: the component flag under clone and copy, what a clone shares and what it copies, the
// run-time members the archive leaves alone, the weapon trail's texture from the registry, the
// attachment the entity factory makes, a template block of each component parsed into an entity
// and committed, and the game's own templates of Entities/Items.txt. Every field through the
// archive: EveryFieldRoundTripTest.cpp; the rows of the schema: SchemaTest.cpp.
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/reflection/Resource.h"

#include "support/ArchiveSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameModelsSupport.h"
#include "support/PackedDataSupport.h"
#include "support/TextureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The caller receives the sole reference, so the use counts in the tests start from 1. Only the
// template name is set.
kj::SharedPtr<PersistentEntityData> savedItem(const char* templateName)
{
    kj::SharedPtr<PersistentEntityData> item(new PersistentEntityData());
    item->templateName = templateName;
    return item;
}

// Takes an item through three stages: its values when made, a clone that must carry the changed
// values, and an archive round trip that must not. The inventory and the item slot then go through
// shorter versions of the same checks.
TEST(ItemComponents, RunTimeMembersStartAtTheirValuesACloneCarriesThemAndTheArchiveLeavesThem)
{
    // Made through the type's reflection operations, which return an untyped pointer. Nothing owns
    // the object, so it has to go back through ops.destroy of the same type once the checks are
    // done.
    auto* item = static_cast<ItemComponent*>(kj::typeOf<ItemComponent>()->ops.instantiate());
    EXPECT_FALSE(item->isUseRequested);
    EXPECT_TRUE(item->isReadyForUse);
    EXPECT_FALSE(item->isJustEquipped);
    EXPECT_EQ(item->baselineOpIndex, -1);
    EXPECT_FALSE(item->persistentData);
    EXPECT_TRUE(item->levitatingOnArea.isEmpty());

    // Each run-time member is moved away from the value checked above, so a member that the clone
    // forgot would show up with its starting value.
    item->addFactionBits.set(4);
    item->isUseRequested = true;
    item->isReadyForUse = false;
    item->isJustEquipped = true;
    item->baselineOpIndex = 2;
    item->persistentData = savedItem("AshSpear");
    item->levitatingOnArea = "Shrine";
    // Price is an ordinary stored field. It serves as the control: when it arrives below, the
    // members that stay at their defaults were left out by the archive and not lost in a failed
    // read.
    item->price = 9;

    kj::AutoPtr<kj::ComponentBase> clone = item->clone();
    const auto& copy = static_cast<const ItemComponent&>(*clone);
    EXPECT_TRUE(copy.addFactionBits.test(4));
    EXPECT_TRUE(copy.isUseRequested);
    EXPECT_FALSE(copy.isReadyForUse);
    EXPECT_TRUE(copy.isJustEquipped);
    EXPECT_EQ(copy.baselineOpIndex, 2);
    EXPECT_EQ(copy.persistentData.get(), item->persistentData.get()) << "shared";
    // The item and its clone hold one reference each. The local pointer that savedItem returned
    // was a temporary and no longer counts.
    EXPECT_EQ(item->persistentData.useCount(), 2);
    EXPECT_EQ(copy.levitatingOnArea, "Shrine");

    // Reads into a new component and not into the item, whose changed members would hide whether
    // the archive had touched them.
    ItemComponent back;
    kjtest::readValue(kjtest::writeValue(*item), back);
    EXPECT_EQ(back.price, 9);
    EXPECT_FALSE(back.addFactionBits.test(4)) << "no factions named, so the load hook leaves the bits";
    EXPECT_FALSE(back.isUseRequested);
    EXPECT_TRUE(back.isReadyForUse);
    EXPECT_EQ(back.baselineOpIndex, -1);
    EXPECT_FALSE(back.persistentData);
    EXPECT_TRUE(back.levitatingOnArea.isEmpty());
    // The clone outlives the item and still holds its own reference to the saved data, which is
    // freed when the clone goes at the end of the test.
    kj::typeOf<ItemComponent>()->ops.destroy(item);

    auto* inventory = static_cast<InventoryComponent*>(kj::typeOf<InventoryComponent>()->ops.instantiate());
    // This optional starts out holding a value of 0, which is not the same as being empty.
    ASSERT_TRUE(inventory->collectSpawnCooldown.hasValue()) << "set, at 0";
    EXPECT_EQ(inventory->collectSpawnCooldown.value(), 0.0f);
    EXPECT_EQ(inventory->craftingCurrentRecipeIndex, -1);
    EXPECT_EQ(inventory->accessKind, InventoryAccess::None);
    inventory->stolenItemCount = 3;
    inventory->isCraftingProductReady = true;
    // Emptied here because a new inventory holds a value: the restored one can only have a value
    // below if the archive left the member alone.
    inventory->collectSpawnCooldown.reset();
    // The control for the inventory, as price was for the item.
    inventory->money = 12;
    InventoryComponent restored;
    kjtest::readValue(kjtest::writeValue(*inventory), restored);
    EXPECT_EQ(restored.money, 12);
    EXPECT_EQ(restored.stolenItemCount, 0);
    EXPECT_FALSE(restored.isCraftingProductReady);
    EXPECT_TRUE(restored.collectSpawnCooldown.hasValue());
    kj::typeOf<InventoryComponent>()->ops.destroy(inventory);

    // -1 stands for no entity in the slot; a zero would look like an entity id.
    auto* slot = static_cast<ItemSlot*>(kj::typeOf<ItemSlot>()->ops.instantiate());
    EXPECT_EQ(slot->entityId, -1);
    kj::typeOf<ItemSlot>()->ops.destroy(slot);
}

// Follows two saved items through a clone by their use counts, then changes the clone's recipes
// and slots to show that those are not shared. The ore sits in one place of the inventory and the
// hammer in two, so the counts tell the places apart.
TEST(InventoryComponent, ACloneSharesTheCraftingItemsAndCopiesTheRunningCrafting)
{
    InventoryComponent forge;
    kj::SharedPtr<PersistentEntityData> ore = savedItem("IronOre");
    kj::SharedPtr<PersistentEntityData> hammer = savedItem("Hammer");
    forge.craftingItems.append(ore);
    forge.craftingItems.append(hammer);
    forge.craftingCurrentRecipeIndex = 1;
    forge.craftingStartWorldTime = 86400.5;
    forge.craftingUseEffectIds.append(77);
    CraftingRecipe& recipe = forge.craftingRecipes.emplace();
    recipe.requiredItems.append("IronOre");
    ItemSlot& slot = forge.itemSlots.emplace();
    slot.name = "Weapon_R";
    // The second place that holds the hammer, after craftingItems. It is the reason why the counts
    // of the hammer run ahead of those of the ore.
    slot.item = hammer;
    slot.entityId = 31;
    // The starting counts: the ore has the local pointer and craftingItems, which makes 2, and the
    // hammer has the slot on top of that, which makes 3.
    ASSERT_EQ(ore.useCount(), 2);
    ASSERT_EQ(hammer.useCount(), 3);

    kj::AutoPtr<kj::ComponentBase> clone = forge.clone();
    auto& copy = static_cast<InventoryComponent&>(*clone);
    ASSERT_EQ(copy.craftingItems.count(), 2);
    EXPECT_EQ(copy.craftingItems[0].get(), ore.get());
    EXPECT_EQ(copy.craftingItems[1].get(), hammer.get());
    EXPECT_EQ(ore.useCount(), 3) << "one more reference each";
    // Three references before the clone, plus one from the copied craftingItems and one from the
    // copied slot, make 5. The ore gains only the first of these and goes from 2 to 3.
    EXPECT_EQ(hammer.useCount(), 5) << "the copied slot shares its item too";
    EXPECT_EQ(copy.craftingCurrentRecipeIndex, 1);
    EXPECT_EQ(copy.craftingStartWorldTime, 86400.5);
    ASSERT_EQ(copy.craftingUseEffectIds.count(), 1);
    EXPECT_EQ(copy.craftingUseEffectIds[0], 77);
    ASSERT_EQ(copy.itemSlots.count(), 1);
    EXPECT_EQ(copy.itemSlots[0].name, "Weapon_R");
    // The entity id is copied as a plain number, so for now the clone's slot names the same entity
    // as the source's.
    EXPECT_EQ(copy.itemSlots[0].entityId, 31);

    // Recipes and slots are the clone's own.
    copy.craftingRecipes[0].requiredItems.append("Charcoal");
    copy.itemSlots[0].name = "Back";
    EXPECT_EQ(forge.craftingRecipes[0].requiredItems.count(), 1);
    EXPECT_EQ(forge.itemSlots[0].name, "Weapon_R");
}

TEST(WeaponTrailComponent, TakesItsTextureFromTheRegistryAndEveryTrailSharesIt)
{
    // The registered type name is part of the error message that the next test compares in full,
    // so a rename would show here first.
    EXPECT_STREQ(kj::typeOf<kj::SubTexture2D>()->name, "SubTexture2D");
    WeaponTrailComponent first;
    // One trail is made by its constructor and the other by the reflection operations, so both
    // ways of making one are shown to fill in the texture.
    auto* second = static_cast<WeaponTrailComponent*>(kj::typeOf<WeaponTrailComponent>()->ops.instantiate());
    EXPECT_EQ(first.texture.getName(), "WeaponTrail-01");
    ASSERT_TRUE(first.texture.hasValue());
    // The trail holds the registry's own cell, not a copy of it, so the pointers compare equal.
    EXPECT_EQ(first.texture.getCell(), kj::findResource<kj::SubTexture2D>("WeaponTrail-01"));
    EXPECT_EQ(second->texture.getCell(), first.texture.getCell()) << "one cell for every trail";
    EXPECT_EQ(second->weaponTrail.firstSample, 0);
    EXPECT_EQ(second->weaponTrail.sampleEnd, 0);
    EXPECT_EQ(second->weaponTrail.hitTestedEnd, 0);
    kj::typeOf<WeaponTrailComponent>()->ops.destroy(second);
}

// Registers the game's textures again when the test ends, whatever it did to the registry.
struct TexturesRestored {
    // A destructor does this because it also runs when a fatal assertion returns early or an
    // exception leaves the test. The registry is shared by the tests of one process, and an empty
    // one would make later trails throw.
    ~TexturesRestored() { kjtest::registerStartupTextures(); }
};

TEST(WeaponTrailComponent, IsNotMadeWhileItsTextureIsNotRegistered)
{
    // Declared before anything else, so it is destroyed last, after the trail made at the end of
    // the test.
    TexturesRestored restore;
    // Removes every registered texture, not only the trail's, so the restoring step has to bring
    // back the whole set.
    kj::clearResources<kj::SubTexture2D>();
    const char* const expected = "Resource \"WeaponTrail-01\" (of type SubTexture2D) not found";
    // The constructor looks its texture up and throws when it is missing. Reaching the line after
    // it means that a trail was made without one, which is reported as a failure.
    try {
        WeaponTrailComponent trail;
        ADD_FAILURE() << "made without its texture";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), expected);
    }
    const kj::RTTITypeClass* type = kj::typeOf<WeaponTrailComponent>();
    // The head of the pool's free list is noted before the attempt. Instantiating takes storage
    // from the pool before the constructor runs, so a throwing constructor must not keep that
    // storage.
    void* head = WeaponTrailComponent::freeListHead();
    try {
        type->ops.instantiate();
        ADD_FAILURE() << "instantiated without its texture";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), expected);
    }
    // With a free slot at hand, the failed attempt takes it and gives it back, so the head is the
    // same again. With an empty list there is no earlier head to compare with, and the check is
    // skipped.
    if (head) {
        EXPECT_EQ(WeaponTrailComponent::freeListHead(), head) << "the storage went back to the pool";
    }

    // Once the texture is registered again, the same constructor succeeds, so the earlier failures
    // left nothing behind. The guard repeats this registration at the end of the test, so the call
    // has to bear being made twice.
    kjtest::registerStartupTextures();
    WeaponTrailComponent trail;
    EXPECT_TRUE(trail.texture.hasValue());
}

TEST(WeaponTrailComponent, ACloneCopiesEverySampleAndTheThreeIndices)
{
    WeaponTrailComponent trail;
    // Fills every sample with values that depend on its index, so a copy that stops early or
    // shifts the samples differs somewhere. Halves and 256ths are exact in a float, which allows
    // the exact comparisons below.
    for (int i = 0; i < WeaponTrail::kMaxSamples; ++i) {
        trail.weaponTrail.pointsA[i] = {float(i), 1.0f, 2.0f};
        trail.weaponTrail.pointsB[i] = {3.0f, float(i) * 0.5f, 4.0f};
        trail.weaponTrail.ages[i] = float(i) / 256.0f;
    }
    trail.weaponTrail.firstSample = 12;
    // One past the last sample, 255, so the index is at the far end of its range.
    trail.weaponTrail.sampleEnd = 256;
    trail.weaponTrail.hitTestedEnd = 200;
    trail.particleIds.append(5);

    kj::AutoPtr<kj::ComponentBase> clone = trail.clone();
    const auto& copy = static_cast<const WeaponTrailComponent&>(*clone);
    // Compares the whole struct byte for byte, which covers the three arrays and the three indices
    // at once. The separate checks after it make a failure easier to read.
    EXPECT_EQ(std::memcmp(&copy.weaponTrail, &trail.weaponTrail, sizeof(WeaponTrail)), 0);
    EXPECT_EQ(copy.weaponTrail.pointsA[255].x, 255.0f);
    // The last sample by hand: 255 times 0.5 is 127.5.
    EXPECT_EQ(copy.weaponTrail.pointsB[255].y, 127.5f);
    EXPECT_EQ(copy.weaponTrail.firstSample, 12);
    EXPECT_EQ(copy.weaponTrail.sampleEnd, 256);
    EXPECT_EQ(copy.weaponTrail.hitTestedEnd, 200);
    // The particle ids and the texture are members of the component outside the WeaponTrail
    // struct, so the byte comparison says nothing about them.
    ASSERT_EQ(copy.particleIds.count(), 1);
    EXPECT_EQ(copy.texture.getCell(), trail.texture.getCell());
}

TEST(AttachmentComponent, TheFactorysConstructorSetsTheTieAndLeavesTheRestAtTheirDefaults)
{
    // The arguments are the parent's entity id, the bone's name, the position offset and the
    // orientation offset, the last being a quarter turn about z.
    AttachmentComponent fresh(17, "Hip_L", {0.0f, 0.05f, 0.1f}, {0.0f, 0.0f, 0.7071068f, 0.7071068f});
    EXPECT_EQ(fresh.parentEntityId, 17);
    // The constructor stores the bone's name but does not look the bone up, so the index stays at
    // -1 even though a bone is named.
    EXPECT_EQ(fresh.boneIndex, -1);
    EXPECT_EQ(fresh.boneName, "Hip_L");
    EXPECT_EQ(fresh.positionOffset.z, 0.1f);
    EXPECT_EQ(fresh.orientationOffset.w, 0.7071068f);
    EXPECT_TRUE(fresh.removeIfNoParent);
    EXPECT_FALSE(fresh.isTransferAllowed);
    EXPECT_FALSE(fresh.isTransferRequested);
    EXPECT_TRUE(fresh.isFollowingParent);
    EXPECT_EQ(fresh.attachedAtWorldTime, 0.0);

    const AttachmentComponent loose;
    EXPECT_EQ(loose.parentEntityId, -1);
    EXPECT_EQ(loose.boneIndex, -1);
    // The default orientation has w at 1, the quaternion of no rotation; an all-zero one would not
    // be a rotation at all.
    EXPECT_EQ(loose.orientationOffset.w, 1.0f);
}

using ItemTemplates = kjtest::DatabaseTest;

// One block per component, each naming fields of several kinds.
const char kEveryComponent[] = R"(
Everything {
    InventoryComponent {
        defaultItems = ['Apple' 'Rope']
        isLootingEnabled = true
        stealingChance = 0.75
        money = 30
        craftingUseEffects = [ { templateName = 'Smoke' } ]
        craftingRecipes = [ { requiredItems = ['Fish*'] requiredItemsConditionComparison = AtMost producedItems = ['Stew'] } ]
        craftingWaitTimeInHours = 1.5
        sensor = { type = Sphere radius = 2 }
        itemSlots = [ { name = 'Weapon_R' attachBoneName = 'Hand_R' } { name = 'Back' } ]
        deathEjectAABB = { center = (0, 0, 1) halfExtents = (0.5, 0.5, 1) }
        deathEjectImpulseRangeHorizontal = (-1, 1)
    }
    WeaponTrailComponent { duration = 0.4 color = (255, 0, 0, 200) texture = 'Trail-Fire' spawns = [ { templateName = 'Embers' } ] }
    AttachmentSpawnerComponent { secondarySpawns = [ { templateName = 'Cloak' } { templateName = 'Hood' } ] }
    AttachmentComponent { parentEntityId = 4 boneName = 'Head' removeIfNoParent = false orientationOffset = (0, 0, 1, 0) }
    ItemComponent {
        usableSlots = ['Weapon_R']
        useOwnerAnimationOverrides = { 'Swing' : 'SwingHeavy' }
        aimAnimationOverride = 'AimLow'
        npcEquipScale = 0.9
        addFactions = ['Smiths']
        maxBulletCount = 4
        isDroppable = false
        endingAlignment = Elves
    }
    StatComponent { damageBase = 10 }
    MoneyComponent { value = 7 }
    LootDropComponent { armor = 0.5 experience = 0.1 }
    DigSpotComponent { buriedItems = ['Bone'] digCount = 3 isGrave = false killAfterDug = true }
    TreasureLocatorComponent { markerEntity = 'Cross' distance = 12 }
}
)";

// Takes the text above through parsing, a transaction and a commit, then looks at the entity in
// the database. For each component it checks fields that the text names and some that it leaves
// out, which must keep their defaults.
TEST_F(ItemTemplates, ABlockOfEachComponentReachesTheCommittedEntity)
{
    // Has to come before the parse: the text names this texture, and a name that is not in the
    // registry is a parse error, as the next test shows.
    kj::registerResource("Trail-Fire", kj::SharedPtr<kj::SubTexture2D>(new kj::SubTexture2D()));
    auto library = kjtest::loadText(kEveryComponent);
    // Instantiating only adds the entity to the transaction under id 50. The lookup follows the
    // commit for that reason.
    library->getTemplate("Everything")->instantiate(transaction(), 50);
    transaction().commit();
    kj::Entity* entity = kj::EntityDatabase::findEntity(50);
    ASSERT_NE(entity, nullptr);
    // One component for each of the ten blocks in the text, so none was dropped and none was
    // added.
    EXPECT_EQ(entity->componentCount(), 10);

    const auto* inventory = entity->getComponent<InventoryComponent>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(inventory->defaultItems);
    EXPECT_EQ((*inventory->defaultItems)[1], "Rope");
    EXPECT_TRUE(inventory->isLootingEnabled);
    EXPECT_EQ(inventory->stealingChance, 0.75f);
    // Not named in the text, so this is the default. The forge in the last test shows a template
    // that turns it off.
    EXPECT_TRUE(inventory->isStealingForcedDisabled);
    EXPECT_EQ(inventory->money, 30);
    ASSERT_TRUE(inventory->craftingUseEffects);
    EXPECT_EQ((*inventory->craftingUseEffects)[0].templateName, "Smoke");
    ASSERT_EQ(inventory->craftingRecipes.count(), 1);
    EXPECT_EQ(inventory->craftingRecipes[0].requiredItems[0], "Fish*");
    EXPECT_EQ(inventory->craftingRecipes[0].requiredItemsConditionComparison, RequiredItemComparisonMode::AtMost);
    EXPECT_EQ(inventory->craftingRecipes[0].producedItems[0], "Stew");
    EXPECT_EQ(inventory->craftingWaitTimeInHours, 1.5f);
    ASSERT_TRUE(inventory->sensor);
    EXPECT_EQ(inventory->sensor->type, CollisionShapeType::Sphere);
    ASSERT_EQ(inventory->itemSlots.count(), 2);
    EXPECT_EQ(inventory->itemSlots[0].attachBoneName, "Hand_R");
    EXPECT_EQ(inventory->itemSlots[1].name, "Back");
    // The slots in the text name no entity, and a parsed slot starts at -1 just like one made by
    // the reflection operations.
    EXPECT_EQ(inventory->itemSlots[1].entityId, -1);
    EXPECT_EQ(inventory->deathEjectAABB.halfExtents.z, 1.0f);
    EXPECT_EQ(inventory->deathEjectImpulseRangeHorizontal.y, 1.0f);
    // The text sets the horizontal range only; the vertical one keeps its default and is not
    // filled in from its neighbour.
    EXPECT_EQ(inventory->deathEjectImpulseRangeVertical.x, 10.0f);
    EXPECT_EQ(inventory->activeQuickEquipSlot, -1);

    const auto* trail = entity->getComponent<WeaponTrailComponent>();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->duration, 0.4f);
    // Green and alpha are checked because their values, 0 and 200, differ: channels read in
    // another order would show.
    EXPECT_EQ(trail->color.g, 0);
    EXPECT_EQ(trail->color.a, 200);
    EXPECT_EQ(trail->texture.getName(), "Trail-Fire");
    // The name in the text was resolved to the registered cell, replacing the default texture that
    // the constructor had looked up.
    EXPECT_EQ(trail->texture.getCell(), kj::findResource<kj::SubTexture2D>("Trail-Fire"));
    ASSERT_TRUE(trail->spawns);
    EXPECT_EQ((*trail->spawns)[0].templateName, "Embers");
    EXPECT_EQ(trail->length, 0.9f);

    const auto* spawner = entity->getComponent<AttachmentSpawnerComponent>();
    ASSERT_NE(spawner, nullptr);
    // A list that the text does not name stays null, while the secondary list, which it does name,
    // is made.
    EXPECT_FALSE(spawner->spawns);
    ASSERT_TRUE(spawner->secondarySpawns);
    EXPECT_EQ((*spawner->secondarySpawns)[1].templateName, "Hood");

    const auto* attachment = entity->getComponent<AttachmentComponent>();
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->parentEntityId, 4);
    EXPECT_EQ(attachment->boneIndex, -1);
    EXPECT_EQ(attachment->boneName, "Head");
    EXPECT_FALSE(attachment->removeIfNoParent);
    EXPECT_EQ(attachment->orientationOffset.z, 1.0f);

    const auto* item = entity->getComponent<ItemComponent>();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->usableSlots);
    EXPECT_EQ((*item->usableSlots)[0], "Weapon_R");
    ASSERT_TRUE(item->useOwnerAnimationOverrides);
    // The lookup gives a pointer that is null for a missing key, so it is checked before the value
    // is read through it.
    const kj::String* heavy = item->useOwnerAnimationOverrides->find("Swing");
    ASSERT_NE(heavy, nullptr);
    EXPECT_EQ(*heavy, "SwingHeavy");
    EXPECT_EQ(item->aimAnimationOverride, "AimLow");
    EXPECT_EQ(item->openText, "Open");
    ASSERT_TRUE(item->npcEquipScale.hasValue());
    EXPECT_EQ(item->npcEquipScale.value(), 0.9f);
    // The two scales are separate optionals: setting the one for other characters leaves the
    // player's empty.
    EXPECT_FALSE(item->playerEquipScale.hasValue());
    EXPECT_TRUE(item->addFactionBits.test(factionNumber("Smiths"))) << "the load hook ran on the template";
    // The text sets maxBulletCount to 4 and never mentions bulletCount, so the 4 here was derived
    // from the maximum on loading.
    EXPECT_EQ(item->bulletCount, 4) << "the load hook filled the bullets";
    EXPECT_FALSE(item->isDroppable);
    // Only isDroppable is false in the text; dropping at death is a field of its own and keeps its
    // default of true.
    EXPECT_TRUE(item->isDroppableAtDeath);
    EXPECT_EQ(item->endingAlignment, EndingAlignment::Elves);

    EXPECT_EQ(entity->getComponent<StatComponent>()->damageBase, 10.0f);
    EXPECT_EQ(entity->getComponent<MoneyComponent>()->value, 7);
    EXPECT_FALSE(entity->getComponent<MoneyComponent>()->isAutoCollectable);
    EXPECT_EQ(entity->getComponent<LootDropComponent>()->armor, 0.5f);
    // Health is not among the fields the text gives to this component, so its share stays at 0.
    EXPECT_EQ(entity->getComponent<LootDropComponent>()->health, 0.0f);

    const auto* spot = entity->getComponent<DigSpotComponent>();
    ASSERT_NE(spot, nullptr);
    ASSERT_EQ(spot->buriedItems.count(), 1);
    EXPECT_EQ(spot->digCount, 3);
    EXPECT_FALSE(spot->isGrave);
    EXPECT_TRUE(spot->isNameGenerated);
    EXPECT_TRUE(spot->killAfterDug);

    const auto* locator = entity->getComponent<TreasureLocatorComponent>();
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(locator->markerEntity, "Cross");
    EXPECT_EQ(locator->distance, 12.0f);
}

// Checks the wording of two errors and then one near miss that must load. loadError gives the
// message as text, and the search looks for a part of it, so the words around that part may
// change.
TEST_F(ItemTemplates, AnUnknownTextureAndAFieldOfTheTrailsSamplesAreParseErrors)
{
    EXPECT_NE(kjtest::loadError("T { WeaponTrailComponent { texture = 'Trail-Missing' } }\n")
                  .find("Resource \"Trail-Missing\" (of type SubTexture2D) not found"),
              std::string::npos);
    // The samples have no fields: text cannot reach them.
    EXPECT_NE(kjtest::loadError("T { WeaponTrailComponent { weaponTrail = { sampleEnd = 3 } } }\n")
                  .find("field 'sampleEnd' not found in object 'WeaponTrail'"),
              std::string::npos);
    // An empty block for the same member is accepted. So the error above is about the field named
    // inside it, not about the member itself.
    auto library = kjtest::loadText("T { WeaponTrailComponent { weaponTrail = {} } }\n");
    ASSERT_TRUE(library);
}

// The game's template files, packed as the build packs them, with Entities/Items.txt after the
// world's default list.
TEST_F(ItemTemplates, TheItemTemplatesFromThePackedDataArchive)
{
    kjtest::registerGameModels(); // the spear is drawn with the model the build makes
    kjtest::PackedData data;
    // The test goes through the packed archive and not the loose text files, so a failure to pack
    // has to stop it here.
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library =
        data.loadTemplates({"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt",
                            "Entities/Quests.txt", "Entities/Items.txt"});
    ASSERT_TRUE(library);
    const char* const templates[] = {"AshSpear",  "Huntress",   "BeltPouch",  "CopperCoin", "SilverCoin",
                                     "GlowCap",   "SmithForge", "MarshGrave", "DowsingRod"};
    // Ids are given out in the order of the array, from 300 for AshSpear to 308 for DowsingRod.
    // The lookups below use these numbers, so a name added in the middle of the array would shift
    // every later one.
    int id = 300;
    for (const char* name : templates) {
        kj::EntityTemplate* entityTemplate = library->getTemplate(name);
        ASSERT_NE(entityTemplate, nullptr) << name;
        // All nine entities go into one transaction, and none of them is looked up before the
        // single commit after the loop.
        entityTemplate->instantiate(transaction(), id++);
    }
    transaction().commit();

    kj::Entity* spear = kj::EntityDatabase::findEntity(300);
    ASSERT_NE(spear, nullptr);
    const auto* item = spear->getComponent<ItemComponent>();
    ASSERT_TRUE(item->equipOwnerAnimationOverrides);
    EXPECT_EQ(item->equipOwnerAnimationOverrides->count(), 2);
    // The template names its factions, and the bit is found through factionNumber, so the test
    // does not depend on the number a faction happens to get.
    EXPECT_TRUE(item->addFactionBits.test(factionNumber("Hunters")));
    EXPECT_TRUE(item->isTwoHanded);
    EXPECT_EQ(spear->getComponent<WeaponTrailComponent>()->texture.getName(), "WeaponTrail-01");
    // Differs from the default of 0.9 seen in the earlier test, so the value was read from the
    // template; the texture, in contrast, has the name of the default one.
    EXPECT_EQ(spear->getComponent<WeaponTrailComponent>()->length, 1.6f);

    kj::Entity* huntress = kj::EntityDatabase::findEntity(301);
    ASSERT_NE(huntress, nullptr);
    EXPECT_EQ(huntress->getComponent<StatComponent>()->damageBase, 6.0f);
    ASSERT_TRUE(huntress->getComponent<AttachmentSpawnerComponent>()->soundSpawns);
    const auto* inventory = huntress->getComponent<InventoryComponent>();
    ASSERT_TRUE(inventory->defaultItems);
    EXPECT_EQ(inventory->defaultItems->count(), 3);
    EXPECT_EQ(inventory->deathEjectImpulseRangeVertical.y, 9.0f);

    // Id 302 is the third name of the array, BeltPouch.
    EXPECT_EQ(kj::EntityDatabase::findEntity(302)->getComponent<AttachmentComponent>()->boneName, "Hip_L");
    // The silver coin takes the copper coin's components with its own value.
    const auto* silver = kj::EntityDatabase::findEntity(304)->getComponent<MoneyComponent>();
    EXPECT_EQ(silver->value, 10);
    EXPECT_TRUE(silver->isAutoCollectable);
    // Id 305 is GlowCap, which restores a quarter of the stamina if the field is taken as a share.
    EXPECT_EQ(kj::EntityDatabase::findEntity(305)->getComponent<LootDropComponent>()->stamina, 0.25f);

    // Id 306 is SmithForge. The count is asserted before the two recipes are indexed.
    const auto* forge = kj::EntityDatabase::findEntity(306)->getComponent<InventoryComponent>();
    ASSERT_EQ(forge->craftingRecipes.count(), 2);
    EXPECT_EQ(forge->craftingRecipes[0].otherEntity, "Smith");
    EXPECT_EQ(forge->craftingRecipes[0].requiredItemsConditionComparison, RequiredItemComparisonMode::Last);
    EXPECT_EQ(forge->craftingRecipes[1].requiredItemsConditionNumber, 1);
    // The default is true, as the entity made from the text block shows, so this template must
    // switch it off itself.
    EXPECT_FALSE(forge->isStealingForcedDisabled);

    // Ids 307 and 308 are MarshGrave and DowsingRod, the last two names of the array.
    EXPECT_EQ(kj::EntityDatabase::findEntity(307)->getComponent<DigSpotComponent>()->digCount, 2);
    EXPECT_EQ(kj::EntityDatabase::findEntity(308)->getComponent<TreasureLocatorComponent>()->distance, 20.0f);
}

} // namespace
