#pragma once
// The box on the inventory screen that describes the item under the pointer or the pad cursor:
// name, price, description, required level, stats and, with a pad, up to three button hints. It
// owns no widgets: the screen's hooks hand it the labels and images of the screen description,
// and once per frame the screen calls update, which fills the texts, shows or hides the pieces
// and places them beside the item. The box shows once the pointer has rested on one item for
// kDelay seconds.
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/gui/GuiCanvas.h"
#include "engine/math/Vector.h"

#include <cstdint>

class EntityFactory;
class PersistentEntityData;
namespace kj {
class Gui;
class GuiCanvas;
class GuiIconGrid;
class GuiImageRect;
class GuiLabelRect;
class GuiSlotButton;
template <class T>
class Array;
} // namespace kj

class ItemDescriptionPanel {
public:
    static constexpr float kDelay = 0.25f;

    // What one frame's update needs besides the item.
    struct Frame {
        float dt = 0.0f;
        kj::Gui* gui = nullptr;
        kj::GuiCanvas* canvas = nullptr; // measures the description; null: no height
        const PersistentEntityData* item = nullptr;
        kj::Vector2<float> position;
        const kj::GuiSlotButton* slot = nullptr; // the pad cursor's slot, or null
        const kj::Array<kj::GuiSlotButton*>* slotButtons = nullptr;
        bool pointerMoved = false;
        kj::Vector2<float> virtualScreenSize{1280.0f, 720.0f};
        int32_t playerLevel = 1;
        float priceFactor = 1.0f;
        bool isPlayerSide = true;
        int32_t mode = 0;
        bool isGamePadPS4 = false;
        bool isGamepadInUse = false;
    };

    ItemDescriptionPanel();
    void update(const Frame& frame);
    // The name of the first piece the screen description lacks, or null when it has them all.
    const char* missingWidget() const;

    EntityFactory* entityFactory = nullptr;
    kj::GuiIconGrid* grid = nullptr;
    const kj::Hash<kj::String, bool>* dissolvedTemplates = nullptr;
    kj::GuiLabelRect* nameLabel = nullptr;
    kj::GuiLabelRect* priceLabel = nullptr;
    kj::GuiLabelRect* descriptionLabel = nullptr;
    kj::GuiLabelRect* attributeLabel = nullptr;
    kj::GuiLabelRect* hintLabels[3] = {};
    kj::GuiImageRect* detailsRectangle = nullptr;
    kj::GuiImageRect* detailsTopBar = nullptr;
    kj::GuiImageRect* goldIcon = nullptr;
    kj::GuiImageRect* hintIcons[3] = {};
    kj::GuiImageRect* hintExtraIcon = nullptr;
    float delay = 0.0f;
    float flashTime = 0.0f;
    const PersistentEntityData* describedItem = nullptr;
    kj::GuiLabelRect* requiredLevelLabel = nullptr;
    kj::GuiTextStyle requiredLevelStyle;

private:
    void reset();
    void layOut(const Frame& frame, int32_t usedHints, float textHeight);
};
