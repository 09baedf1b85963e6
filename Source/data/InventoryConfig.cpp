/*
 * Registers the inventory configuration and its entry type for reflection. GuiIconGridEntry is
 * declared in an engine GUI header, but its fields are registered here, beside the class that
 * stores it.
 */
#include "data/InventoryConfig.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_CLASS(GuiIconGridEntry, kj::RTTINoParent, KJ_FIELD(templateNames), KJ_FIELD(tab), KJ_FIELD(background),
                  KJ_FIELD(position), KJ_FIELD(damage), KJ_FIELD(damageByPlayer), KJ_FIELD(armor),
                  KJ_FIELD(useStaminaCost), KJ_FIELD(price), KJ_FIELD(requiredLevel),
                  KJ_FIELD(isAllowedInMasterInventory));

InventoryConfig::~InventoryConfig() = default;
KJ_REGISTER_CLASS(InventoryConfig, kj::RTTINoParent, KJ_FIELD(entries));
