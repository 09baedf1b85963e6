#pragma once
// The order of a container's cells on the inventory screen: by the CategoryComponent of the
// first item's template (orderGlobal, then orderLocal; a cell without items, an unknown template
// or one without the component counts as 0 and 0), then by the first template name of the
// cell's entry, compared byte by byte (a strict prefix first, no names as the empty string).
// Template lookups are repeated for every comparison. The sort is the engine's (kj::sort): equal
// cells keep their order up to 8 cells, not beyond.
#include <cstdint>

class EntityFactory;
namespace kj {
struct GuiIconGridItem;
}

// -1, 0 or +1 as a orders before, with or after b.
int32_t compareGridCells(EntityFactory& entityFactory, const kj::GuiIconGridItem& a, const kj::GuiIconGridItem& b);

// Sorts count cells from cells in place.
void sortGridCells(kj::GuiIconGridItem* cells, int32_t count, EntityFactory& entityFactory);
