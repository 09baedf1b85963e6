// The items' inventory icons in the game's own data: every item the player can carry names a
// picture, and the build packs that picture into Trevinor.data where the inventory
// screen looks for it (the mod's texture folder).
#include "data/components/ComponentTypes.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/render/Image.h"

#include "support/GameModelsSupport.h"
#include "support/PackedDataSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

template <typename T>
const T* componentOf(const kj::EntityTemplate& t)
{
    const kj::EntityTemplate::ComponentEntry* entry = t.findComponent(T::s_typeId);
    return entry ? static_cast<const T*>(entry->prototype.get()) : nullptr;
}

TEST(ItemIcons, EveryCarriedItemHasItsOwnPackedIcon)
{
    kjtest::registerGameModels(); // the templates name the models the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    // The mod's entity files that hold items, and those they build on, in the mod's order ("Mod.txt").
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt", "Entities/Player.txt", "Entities/Items.txt", "Entities/Wildlife.txt",
         "Entities/Dialogues.txt", "Entities/Oakford.txt"});
    ASSERT_TRUE(library);

    // Items that go into the inventory, and coins, by name.
    std::map<std::string, std::string> icons;
    for (const auto& entry : library->templates()) {
        const kj::EntityTemplate& t = *entry.value;
        const ItemComponent* item = componentOf<ItemComponent>(t);
        if (!(item && item->isAllowedInInventory) && !componentOf<MoneyComponent>(t))
            continue;
        const InventoryIconComponent* icon = componentOf<InventoryIconComponent>(t);
        icons[entry.key.cStr()] = icon ? icon->textureName.cStr() : "";
    }
    // The sample items, each with a picture of its own (a template built on another may share its).
    std::map<std::string, std::string> owners;
    for (const char* name : {"RussetApple", "Bread", "MarshAle", "AshSpear", "CopperCoin", "SilverCoin", "WolfPelt",
                             "OakfordStoreKey", "RiverPearl", "MillersCharm", "Compass"}) {
        ASSERT_EQ(icons.count(name), 1u) << name << " is an item of the sample data";
        const auto [other, isNew] = owners.emplace(icons[name], name);
        EXPECT_TRUE(isNew) << name << " shares its picture with " << other->second;
    }
    EXPECT_EQ(icons.count("CellarCrate"), 0u) << "a crate is carried in the hands, never in the inventory";

    kj::FileInStream archiveFile(KJ_TREVINOR_DATA_PATH);
    kj::ZipFileSystem archive(&archiveFile);
    for (const auto& [name, picture] : icons) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(picture.empty()) << "no InventoryIconComponent";

        kj::AutoPtr<kj::InStream> file = archive.openRead(("Mods/Trevinor/Textures/" + picture + ".png").c_str());
        ASSERT_TRUE(file) << picture << " is not packed";
        kj::Image image;
        image.load(*file);
        ASSERT_EQ(image.width(), 64);
        ASSERT_EQ(image.height(), 64);
        ASSERT_TRUE(image.hasAlpha());
        // A shape that fills a fair part of the cell, with the cell showing round it.
        int opaque = 0, clear = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                opaque += image.pixel(x, y).a > 200;
                clear += image.pixel(x, y).a == 0;
            }
        EXPECT_GT(opaque, 64 * 64 / 16);
        EXPECT_GT(clear, 64 * 64 / 5);
    }
}

} // namespace
