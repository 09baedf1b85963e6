/*
 * Sets up inventory logic for a test: template text is parsed into a library, an EntityFactory
 * works over it, and items are records that name their template by string. The fixture keeps
 * ownership of the items, while grids and slot buttons go to the caller and hold bare pointers to
 * them. InventoryFixture itself does not derive from a gtest class; a test class inherits it
 * beside ::testing::Test, and since gtest builds a new object for each test, no items or queued
 * sounds carry over.
 */
#pragma once
// What the inventory logic tests share: a factory over a few item templates, items made from
// them, grids and slot buttons without a screen, and the names of the sounds the Gui queued.
#include "data/PersistentEntityData.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiWidgets.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace kjtest {

// Food, drink, ammunition, equipment (the spear wastes the shield slot), sounds and categories.
inline const char kInventoryTemplates[] =
    "Apple { ItemComponent { edible = true healingFactor = 0.5 staminaFactor = 0.25 }\n"
    "        NameComponent { name = 'Apple' } CategoryComponent { orderGlobal = 2 } }\n"
    "Apple_Sound { SoundComponent { eatSounds = ['Crunch.wav'] eatSoundVolume = 0.7 } }\n"
    "Ale { ItemComponent { edible = true intoxicationFactor = 0.3 maxDrunkenness = 0.8 }\n"
    "      NameComponent { name = 'Ale' } CategoryComponent { orderGlobal = 2 orderLocal = 1 } }\n"
    "WiseNut { ItemComponent { edible = true experience = 0.5 } NameComponent { name = 'Wise Nut' } }\n"
    "GhoulMeat { ItemComponent { edible = true } NameComponent { name = 'Ghoul Meat' } }\n"
    "Stone { ItemComponent { edible = false } }\n"
    "Arrow { ItemComponent { maxBulletCount = 20 damage = 3 }\n"
    "        InventoryIconComponent { textureName = 'Arrow.png' bulletTextureName = 'ArrowCount.png' }\n"
    "        CategoryComponent { orderGlobal = -1 } }\n"
    "Helmet { ItemComponent { usableSlots = ['Head'] } InventoryIconComponent { textureName = 'Helmet.png' } }\n"
    "Helmet_Sound { SoundComponent { equipSounds = [] equipSoundVolume = 0.4 } }\n"
    "Spear { ItemComponent { usableSlots = ['Weapon_R'] wastedSlots = ['Shield_L'] damage = 12 }\n"
    "        InventoryIconComponent { textureName = 'Spear.png' } }\n"
    "Spear_Sound { SoundComponent { equipSounds = ['Clank.wav'] equipSoundVolume = 0.5 } }\n"
    "Shield { ItemComponent { usableSlots = ['Shield_L'] } InventoryIconComponent { textureName = 'Shield.png' } }\n"
    "Mail { ItemComponent { usableSlots = ['Body'] } }\n";

class InventoryFixture {
public:
    InventoryFixture()
        : library(loadText(kInventoryTemplates)),
          factory(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f})), gui({1280.0f, 720.0f},
                                                                                             {1280.0f, 720.0f})
    {
    }

    // The pointer stays valid until the fixture goes, even as m_items grows, because each item has
    // its own allocation. The name defaults to the template name, so tests can expect the same
    // text for both.
    PersistentEntityData* item(const char* templateName, int32_t price = 0, const char* name = nullptr)
    {
        m_items.push_back(std::make_unique<PersistentEntityData>());
        PersistentEntityData* data = m_items.back().get();
        data->templateName = templateName;
        data->name = name ? name : templateName;
        data->itemPrice = price;
        return data;
    }

    std::unique_ptr<kj::GuiIconGrid> grid(int32_t columns = 4, int32_t capacity = -1)
    {
        kj::GuiIconGridDesc desc;
        desc.columns = columns;
        desc.capacity = capacity;
        // Columns and capacity are set on the grid as well as in the desc, so they hold whatever
        // the constructor takes over from it.
        auto made = std::make_unique<kj::GuiIconGrid>(desc, theme);
        made->columns = columns;
        made->capacity = capacity;
        return made;
    }

    // One cell per stack, each a list of template names.
    void fill(kj::GuiIconGrid& g, const std::vector<std::vector<const char*>>& stacks, int32_t price = 0)
    {
        // Cells are appended after those already there, and neither the capacity nor a cell's
        // count is looked at or set. That lets a test overfill a grid on purpose.
        for (const auto& stack : stacks) {
            kj::GuiIconGridItem& cell = g.cells.append(kj::GuiIconGridItem());
            for (const char* name : stack)
                cell.items.append(item(name, price));
        }
    }

    std::unique_ptr<kj::GuiSlotButton> slot(std::vector<const char*> slots, bool quickEquip = false)
    {
        kj::GuiSlotButtonDesc desc;
        for (const char* s : slots)
            desc.slots.append(kj::String(s));
        desc.isQuickEquipSlot = quickEquip;
        auto made = std::make_unique<kj::GuiSlotButton>(desc, theme);
        made->desc.slots = desc.slots;
        made->desc.isQuickEquipSlot = quickEquip;
        return made;
    }

    std::vector<std::string> sounds() const
    {
        std::vector<std::string> names;
        // Reading leaves the queue as it is, so a test that wants just the new sounds notes the
        // size beforehand.
        for (const kj::Gui::QueuedSound& s : gui.queuedSounds())
            names.push_back(s.name.cStr());
        return names;
    }

    // Members are built in this order: the factory receives pointers to library, config and
    // params, so those three must stay above it, and they then outlive it on destruction.
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<EntityFactory> factory;
    kj::Gui gui;
    kj::GuiThemeDesc theme;

private:
    std::vector<std::unique_ptr<PersistentEntityData>> m_items;
};

} // namespace kjtest
