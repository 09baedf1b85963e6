#pragma once
// The item rules' slots in the world tick: clearing the use-window flags, the inventories, the
// quick-slot action requests, the equipment update and the item use. Each does nothing while the
// world lacks what it needs (entity factory, physics context, quest storage).
class TickRules;

void installItemRules(TickRules& rules);
