#include "worldgen/MapObject.h"

MapObjectBase::~MapObjectBase() = default;
