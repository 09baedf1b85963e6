/*
 * Keeps the fog's bit storage, copies and swaps a map's records, links landmarks to their
 * parameters and takes the snapshot that a save writes. The field list registered at the end
 * decides what the "Data" archive holds, and takeSaveState encodes the map through it.
 * takeRecordsFrom names the same fields by hand, so a new reflected field belongs in both places.
 * Landmarks hold plain pointers to their parameters, so linking comes after the parameter array
 * has reached its final storage.
 */
#include "worldgen/WorldMap.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <cstring>
#include <utility>

void BitGrid::setSize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        throw kj::Exception(kj::String::format("BitGrid: invalid size %d x %d", width, height));
    // The old bits survive here, so a caller that needs a clear grid of the same size must also
    // call fill(false).
    if (width == m_width && height == m_height)
        return;
    // Computed in 64 bits so that large dimensions cannot overflow. A 10 x 5 grid has 50 bits,
    // which take 7 bytes and so 2 words.
    const int64_t bytes = (int64_t(width) * height + 7) / 8;
    const int64_t words = (bytes + 3) / 4;
    if (words > INT32_MAX)
        throw kj::Exception(kj::String::format("BitGrid: invalid size %d x %d", width, height));
    // Built aside and swapped in last, so a failed allocation leaves the grid with its old size
    // and bits.
    kj::Array<uint32_t> storage;
    storage.resize(int32_t(words));
    for (uint32_t& word : storage)
        word = 0;
    m_words.swap(storage);
    m_width = width;
    m_height = height;
}

void BitGrid::fill(bool value)
{
    // This also sets the spare bits after the last cell. get never reaches them, but words() shows
    // them.
    for (uint32_t& word : m_words)
        word = value ? 0xFFFFFFFFu : 0u;
}

bool BitGrid::get(int32_t x, int32_t y) const noexcept
{
    // Checked per axis, because an x equal to the width would otherwise land on the first cell of
    // the next row.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    // With width 10, cell (3, 4) has index 43: word 1, bit 11.
    const int64_t index = x + int64_t(y) * m_width;
    return (m_words[int32_t(index >> 5)] >> (index & 31)) & 1u;
}

void BitGrid::set(int32_t x, int32_t y, bool value) noexcept
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const int64_t index = x + int64_t(y) * m_width;
    uint32_t& word = m_words[int32_t(index >> 5)];
    const uint32_t bit = 1u << (index & 31);
    word = value ? (word | bit) : (word & ~bit);
}

WorldMap::WorldMap(const WorldMap& other)
{
    *this = other;
}

WorldMap& WorldMap::operator=(const WorldMap& other)
{
    if (this == &other)
        return *this;
    // The landmarks bring along their pointers to the parameters, while landmarkParamsArray is not
    // copied. Those parameters must therefore outlive this map too, or the landmarks must be
    // linked again.
    landmarks = other.landmarks;
    areas = other.areas;
    roads = other.roads;
    roadSegmentSpawners = other.roadSegmentSpawners;
    worldId = other.worldId;
    displayName = other.displayName;
    descriptionShort = other.descriptionShort;
    weatherName = other.weatherName;
    weatherNameOverride = other.weatherNameOverride;
    highestLandmarkHeight = other.highestLandmarkHeight;
    timeOfDay = other.timeOfDay;
    timeOfDayStepMultiplier = other.timeOfDayStepMultiplier;
    return *this;
}

WorldMap::~WorldMap() = default;

WorldMapArea* WorldMap::findArea(const kj::String& name)
{
    for (WorldMapArea& area : areas)
        if (area.name == name)
            return &area;
    return nullptr;
}

const WorldMapArea* WorldMap::findArea(const kj::String& name) const
{
    // The cast is sound because the search changes nothing.
    return const_cast<WorldMap*>(this)->findArea(name);
}

void WorldMap::linkLandmarkParams(kj::Array<WorldMapLandmark>& landmarks, const kj::Array<GenLandmarkParams>& params,
                                  const WorldParams* worldParams)
{
    for (WorldMapLandmark& landmark : landmarks) {
        // The id is the file name, '|' and the tile position.
        const char* id = landmark.landmarkId.cStr();
        const char* bar = std::strchr(id, '|');
        const std::size_t nameLength = bar ? std::size_t(bar - id) : std::strlen(id);
        const GenLandmarkParams* found = nullptr;
        for (const GenLandmarkParams& candidate : params) {
            // Lengths are compared first, so an id starting "Mill|" matches the file name "Mill"
            // but not "Millhouse".
            if (std::size_t(candidate.filename.length()) == nameLength &&
                std::memcmp(candidate.filename.cStr(), id, nameLength) == 0) {
                found = &candidate;
                break;
            }
        }
        if (!found)
            throw kj::Exception(kj::String::format("Landmark \"%s\" no longer defined in the world file!\n",
                                                   landmark.landmarkId.cStr()));
        // Points into the caller's array, which must stay alive and must not reallocate while the
        // landmark is in use.
        landmark.params = found;
        landmark.worldParams = worldParams;
    }
}

void WorldMap::takeRecordsFrom(WorldMap& other) noexcept
{
    landmarks.swap(other.landmarks);
    landmarkParamsArray.swap(other.landmarkParamsArray);
    roads.swap(other.roads);
    areas.swap(other.areas);
    roadSegmentSpawners.swap(other.roadSegmentSpawners);
    std::swap(worldId.identifier, other.worldId.identifier);
    std::swap(worldId.filename, other.worldId.filename);
    std::swap(displayName, other.displayName);
    std::swap(descriptionShort, other.descriptionShort);
    std::swap(weatherName, other.weatherName);
    std::swap(weatherNameOverride, other.weatherNameOverride);
    std::swap(highestLandmarkHeight, other.highestLandmarkHeight);
    std::swap(timeOfDay, other.timeOfDay);
    std::swap(timeOfDayStepMultiplier, other.timeOfDayStepMultiplier);
    std::swap(lastVisitedTimeOfDay, other.lastVisitedTimeOfDay);
    std::swap(version, other.version);
    std::swap(dayIndex, other.dayIndex);
    std::swap(lastVisitedDayIndex, other.lastVisitedDayIndex);
    std::swap(fixedCameraSlot, other.fixedCameraSlot);
    std::swap(isTimeDisplayAllowed, other.isTimeDisplayAllowed);
}

WorldMapSaveState WorldMap::takeSaveState()
{
    // Set before encoding, so that the archive carries the current version.
    version = kWorldMapVersion;
    WorldMapSaveState state;
    kj::MemoryOutStream stream;
    // Starts with 1 MiB so that a typical archive does not regrow the buffer step by step.
    stream.getArray().reserve(1 << 20);
    kj::BinaryOutArchiver archiver(stream);
    archiver.writeObject(kj::typeOf<WorldMap>(), this);
    // Flushed before the array is taken, so that the bytes are complete.
    stream.flush();
    state.data.swap(stream.getArray());
    state.fogOfWar = fogOfWar;
    // Only a pointer: this map must outlive the state, and its generated grids must stay unchanged
    // until the save has finished.
    state.grids = this;
    return state;
}

KJ_REGISTER_CLASS(WorldMap, kj::RTTINoParent,
                  KJ_FIELD(landmarks),
                  KJ_FIELD(landmarkParamsArray),
                  KJ_FIELD(roads),
                  KJ_FIELD(areas),
                  KJ_FIELD(roadSegmentSpawners),
                  KJ_FIELD(worldId),
                  KJ_FIELD(displayName),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(weatherNameOverride),
                  KJ_FIELD(highestLandmarkHeight),
                  KJ_FIELD(timeOfDay),
                  KJ_FIELD(timeOfDayStepMultiplier),
                  KJ_FIELD(lastVisitedTimeOfDay),
                  KJ_FIELD(version),
                  KJ_FIELD(dayIndex),
                  KJ_FIELD(lastVisitedDayIndex),
                  KJ_FIELD(fixedCameraSlot),
                  KJ_FIELD(isTimeDisplayAllowed));
