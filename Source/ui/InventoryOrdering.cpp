/*
 * Ranks two cells by a pair of numbers looked up for the first item's template, then by the
 * entry's first template name, and sorts an array of cells by that ranking. The sort needs a
 * strict "before" test, so only a negative result counts and equal cells never come before each
 * other.
 */
#include "ui/InventoryOrdering.h"

#include "data/PersistentEntityData.h"
#include "data/components/HudComponents.h"
#include "engine/core/Sort.h"
#include "engine/gui/GuiWidgets.h"
#include "game/factory/EntityFactory.h"

#include <cstring>

namespace {

struct CategoryKey {
    int32_t global = 0;
    int32_t local = 0;
};

CategoryKey categoryOf(EntityFactory& entityFactory, const kj::GuiIconGridItem& cell)
{
    // An emptied cell gets the key 0, 0 but still sorts by name, since the name comes from its
    // entry.
    if (cell.items.isEmpty() || !cell.items[0])
        return {};
    const auto* category =
        entityFactory.getTemplateComponent<CategoryComponent>(cell.items[0]->templateName.cStr());
    return category ? CategoryKey{category->orderGlobal, category->orderLocal} : CategoryKey{};
}

const char* firstTemplateName(const kj::GuiIconGridItem& cell)
{
    return cell.entry.templateNames.isEmpty() ? "" : cell.entry.templateNames[0].cStr();
}

} // namespace

int32_t compareGridCells(EntityFactory& entityFactory, const kj::GuiIconGridItem& a, const kj::GuiIconGridItem& b)
{
    const CategoryKey ka = categoryOf(entityFactory, a);
    const CategoryKey kb = categoryOf(entityFactory, b);
    // Compared, not subtracted, so extreme values cannot overflow.
    if (ka.global != kb.global)
        return ka.global < kb.global ? -1 : 1;
    if (ka.local != kb.local)
        return ka.local < kb.local ? -1 : 1;
    const int order = std::strcmp(firstTemplateName(a), firstTemplateName(b)); // unsigned bytes
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void sortGridCells(kj::GuiIconGridItem* cells, int32_t count, EntityFactory& entityFactory)
{
    if (!cells || count < 2)
        return;
    kj::sort(cells, count, [&](const kj::GuiIconGridItem& a, const kj::GuiIconGridItem& b) {
        return compareGridCells(entityFactory, a, b) < 0;
    });
}
