/*
 * Turns a clip name into the AnimationInfo to play, in two stages: the inventory's items may
 * replace the name, then the name's bag in the AnimationComponent tells which variant is current.
 * The bag is read at its end and shrinks there. Both bag functions resolve the name themselves, so
 * they must be given the same inventory and unresolved name to meet at the same bag.
 */
#include "simulation/ActionClips.h"

#include "data/components/ComponentTypes.h"
#include "engine/math/Random.h"
#include "simulation/TickViews.h"

#include <utility>

namespace {

struct ClipItemViewCursor {
    ItemComponent* item;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { item = kj::requiredComponent<ItemComponent>(e); }
    using Fields = kj::CursorFields<ItemComponent>;
};

using ClipItemViewType = tick::RequiringView<ClipItemViewCursor, ItemComponent>;

ClipItemViewType& clipItemView()
{
    static ClipItemViewType view;
    return view;
}

const kj::String* lookUp(const kj::SharedPtr<kj::Hash<kj::String, kj::String>>& table, const kj::String& name)
{
    return table ? table->find(name) : nullptr;
}

} // namespace

// The result points into an item's table or is name itself, so it lasts no longer than they do.
const char* clipNameOverride(const InventoryComponent& inventory, const char* name)
{
    kj::String key(name);
    for (const ItemSlot& slot : inventory.itemSlots) {
        const ClipItemViewCursor* row = clipItemView().find(slot.entityId);
        if (!row)
            continue;
        const ItemComponent& item = *row->item;
        if (item.isInUse)
            if (const kj::String* value = lookUp(item.useOwnerAnimationOverrides, key))
                return value->cStr();
        if (const kj::String* value = lookUp(item.equipOwnerAnimationOverrides, key))
            return value->cStr();
    }
    return name;
}

void moveClipVariantOn(AnimationComponent& animation, const InventoryComponent* inventory, const char* name,
                       bool shuffle)
{
    static kj::Random random;
    kj::String key(inventory ? clipNameOverride(*inventory, name) : name);
    const kj::Array<AnimationInfo>* variants = animation.animations ? animation.animations->find(key) : nullptr;
    if (!variants)
        return;
    kj::Array<uint32_t>* bag = animation.animationIndices.find(key);
    if (!bag)
        bag = animation.animationIndices.insert(key, kj::Array<uint32_t>());
    // The last index left is the variant now current, so moving on from it means a refill, not an
    // empty bag.
    if (bag->count() > 1) {
        bag->removeLast();
        return;
    }
    const int32_t n = variants->count();
    bag->clear();
    // Filled backwards because the end is current: 3 variants give 2, 1, 0, played as 0, 1, 2.
    for (int32_t i = n - 1; i >= 0; --i)
        bag->append(uint32_t(i));
    if (shuffle && n > 0)
        for (int32_t j = 0; j < n; ++j)
            std::swap((*bag)[j], (*bag)[int32_t(random.nextU32() % uint32_t(n))]);
}

const AnimationInfo* currentClipVariant(AnimationComponent& animation, const InventoryComponent* inventory,
                                        const char* name)
{
    kj::String key(inventory ? clipNameOverride(*inventory, name) : name);
    const kj::Array<AnimationInfo>* variants = animation.animations ? animation.animations->find(key) : nullptr;
    if (!variants)
        return nullptr;
    // Passes name, not key, since the callee applies the overrides itself and a key would be
    // replaced twice.
    if (!animation.animationIndices.find(key))
        moveClipVariantOn(animation, inventory, name, false);
    const kj::Array<uint32_t>* bag = animation.animationIndices.find(key);
    if (!bag || bag->isEmpty() || int32_t(bag->last()) >= variants->count())
        return nullptr;
    return &(*variants)[int32_t(bag->last())];
}
