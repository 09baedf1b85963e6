/*
 * Holds the process's single table of service functions, stored as a copy, so the installer's own
 * table need not outlive the call; reading it before installation throws.
 */
#include "worldgen/MapObjectServices.h"

#include "engine/core/Exception.h"

namespace {

// Both are initialised at compile time, so an install made during static initialisation is not
// overwritten later.
constinit MapObjectServices g_services;
constinit bool g_isInstalled = false;

} // namespace

void installMapObjectServices(const MapObjectServices& services) noexcept
{
    g_services = services;
    g_isInstalled = true;
}

const MapObjectServices& mapObjectServices()
{
    if (!g_isInstalled)
        throw kj::Exception("map objects: no entity factory services are installed");
    return g_services;
}
