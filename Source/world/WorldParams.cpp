/*
 * Registers the shared world settings with reflection and holds the calculations made on them: the
 * sun's angle at an hour, the choice of a dream and the base seed. The sun angle rests on
 * wrapHours, which brings every hour and every difference of hours onto one 24-hour clock.
 * findDream asks each recipe in turn through isMatched, which checks the flags first and then
 * pairs required names with consumed items through matchesItem and assign.
 */
#include "world/WorldParams.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

MinimapParams::~MinimapParams() = default;
KJ_REGISTER_CLASS(MinimapParams, kj::RTTINoParent, KJ_FIELD(resolution), KJ_FIELD(areaWidth), KJ_FIELD(position),
                  KJ_FIELD(rotation), KJ_FIELD(pitch), KJ_FIELD(scale), KJ_FIELD(scaleHeight),
                  KJ_FIELD(scalePlayerMarker), KJ_FIELD(fogCellSize), KJ_FIELD(fogIntensityScale),
                  KJ_FIELD(fogIntensityOffset), KJ_FIELD(maxTrailCells));

TimeParams::~TimeParams() = default;
KJ_REGISTER_CLASS(TimeParams, kj::RTTINoParent, KJ_FIELD(timeOfDayStepMultiplier), KJ_FIELD(startTimeOfDay),
                  KJ_FIELD(isStartTimeOfDayOnlyFirstTime), KJ_FIELD(durationOfDay), KJ_FIELD(timeOfNightEnd),
                  KJ_FIELD(timeOfSunrise), KJ_FIELD(timeOfDayStart), KJ_FIELD(timeOfDayEnd), KJ_FIELD(timeOfSunset),
                  KJ_FIELD(timeOfNightStart), KJ_FIELD(sunAngleAtTimeOfSunrise), KJ_FIELD(sunAngleAtTimeOfSunset));

DreamRecipe::~DreamRecipe() = default;
KJ_REGISTER_CLASS(DreamRecipe, kj::RTTINoParent, KJ_FIELD(world), KJ_FIELD(entrance), KJ_FIELD(textSequence),
                  KJ_FIELD(requiredItems), KJ_FIELD(requiredFlags));

WorldParams::~WorldParams() = default;
KJ_REGISTER_CLASS(WorldParams, kj::RTTINoParent, KJ_FIELD(seed), KJ_FIELD(regionSize), KJ_FIELD(tileScale),
                  KJ_FIELD(noiseTextureSize), KJ_FIELD(waterTextureName), KJ_FIELD(gravity),
                  KJ_FIELD(roadWorldHeightCostRange), KJ_FIELD(roadHorizontalCostPerMeter),
                  KJ_FIELD(roadVerticalCostPerMeter), KJ_FIELD(roadWaterCost), KJ_FIELD(roadLandmarkCost),
                  KJ_FIELD(roadTurnCost), KJ_FIELD(mainRoadMaxInclinationAngle), KJ_FIELD(sideRoadMaxInclinationAngle),
                  KJ_FIELD(mainRoadMapDimensions), KJ_FIELD(sideRoadMapDimensions), KJ_FIELD(roadSubdivisionCount),
                  KJ_FIELD(background), KJ_FIELD(time), KJ_FIELD(worldModifiers), KJ_FIELD(landmarkModifiers),
                  KJ_FIELD(areaModifiers), KJ_FIELD(roadModifiers), KJ_FIELD(dreamRecipes),
                  KJ_FIELD(landmarkEntitySpawners), KJ_FIELD(biomeEntitySpawners));

namespace {

// Hours into [0, 24).
float wrapHours(float hours) noexcept
{
    // fmod keeps the sign of its first operand, so a negative difference needs the step below: 25
    // gives 1, while -5 stays -5 and becomes 19.
    const float wrapped = std::fmod(hours, 24.0f);
    return wrapped < 0.0f ? wrapped + 24.0f : wrapped;
}

// Whether the required name matches a consumed item: in full, or by the text before its "*".
bool matchesItem(const kj::String& required, const kj::String& item)
{
    const int32_t star = required.find("*");
    if (star < 0)
        return required == item;
    // The length test comes first so that memcmp stays inside the item's text. With "Red*" star is
    // 3 and "RedApple" matches; a lone "*" has star 0 and matches every item.
    return item.length() >= star && std::memcmp(item.cStr(), required.cStr(), std::size_t(star)) == 0;
}

// Finds an item for required name r, moving earlier names to other items where that frees one
// (augmenting path), so that a wildcard taken first cannot block an exact name.
bool assign(const std::vector<std::vector<bool>>& fits, int32_t r, std::vector<int32_t>& itemOwner,
            std::vector<bool>& visited)
{
    for (std::size_t item = 0; item < itemOwner.size(); ++item) {
        if (!fits[std::size_t(r)][item] || visited[item])
            continue;
        // Marked before the recursion, so a displaced name cannot ask for the same item again;
        // without the mark two names could displace each other endlessly.
        visited[item] = true;
        // Say "Red*" holds RedApple and the exact name "RedApple" comes next, with RedPlum free:
        // the recursion moves "Red*" to RedPlum, and RedApple changes owner.
        if (itemOwner[item] < 0 || assign(fits, itemOwner[item], itemOwner, visited)) {
            itemOwner[item] = r;
            return true;
        }
    }
    return false;
}

} // namespace

float TimeParams::sunAngle(float timeOfDay) const noexcept
{
    const float sunrise = wrapHours(timeOfSunrise);
    const float sunset = wrapHours(timeOfSunset);
    const float now = wrapHours(timeOfDay);
    // Wrapping the difference lets the day cross midnight: sunrise 20 and sunset 4 give 8 hours.
    const float dayLength = wrapHours(sunset - sunrise);
    const float sinceSunrise = wrapHours(now - sunrise);
    // With the default times the day lasts 14 hours, so 14:00 is 7 hours in and gives 0 + 180 * 7
    // / 14 = 90 degrees.
    if (sinceSunrise <= dayLength) {
        // Equal sunrise and sunset hours would divide 0 by 0 at that very hour.
        if (dayLength <= 0.0f)
            return sunAngleAtTimeOfSunrise;
        return sunAngleAtTimeOfSunrise + (sunAngleAtTimeOfSunset - sunAngleAtTimeOfSunrise) * (sinceSunrise / dayLength);
    }
    // Above zero here, since sinceSunrise is at most 24 and exceeded dayLength.
    const float nightLength = 24.0f - dayLength;
    const float sinceSunset = wrapHours(now - sunset);
    // The added 360 keeps the angle rising through the night. By default 02:00 is 5 of 10 night
    // hours after sunset, giving 180 + 180 * 0.5 = 270.
    return sunAngleAtTimeOfSunset +
           (sunAngleAtTimeOfSunrise + 360.0f - sunAngleAtTimeOfSunset) * (sinceSunset / nightLength);
}

bool DreamRecipe::isMatched(const kj::Array<kj::String>& consumedItems, const kj::Set<kj::String>& questFlags) const
{
    for (const kj::String& flag : requiredFlags)
        if (!questFlags.contains(flag))
            return false;
    const int32_t n = requiredItems.count();
    if (consumedItems.count() < n)
        return false;
    // Only the newest n items count: with 5 consumed and 2 required, first is 3 and items 3 and 4
    // are compared. An older item cannot stand in for one of them.
    const int32_t first = consumedItems.count() - n;
    const std::size_t size = std::size_t(n);
    std::vector<std::vector<bool>> fits(size, std::vector<bool>(size));
    for (int32_t r = 0; r < n; ++r)
        for (int32_t i = 0; i < n; ++i)
            fits[std::size_t(r)][std::size_t(i)] = matchesItem(requiredItems[r], consumedItems[first + i]);
    std::vector<int32_t> itemOwner(std::size_t(n), -1);
    for (int32_t r = 0; r < n; ++r) {
        // Cleared for each name, as a mark holds for one search only, while itemOwner carries the
        // pairs found so far.
        std::vector<bool> visited(std::size_t(n), false);
        // When no chain of moves frees an item for this name, no other pairing of the whole list
        // exists either, so the search can stop.
        if (!assign(fits, r, itemOwner, visited))
            return false;
    }
    return true;
}

const DreamRecipe* findDream(const kj::Array<DreamRecipe>& recipes, const kj::Array<kj::String>& consumedItems,
                             const kj::Set<kj::String>& questFlags)
{
    // Order is priority: a recipe that requires nothing matches at once and hides those after it.
    // The result points into recipes and lives no longer than that element.
    for (const DreamRecipe& recipe : recipes)
        if (recipe.isMatched(consumedItems, questFlags))
            return &recipe;
    return nullptr;
}

int32_t WorldParams::baseSeed() const noexcept
{
    // A given seed of 0 counts as given, because the test is for presence and not for the value.
    if (seed.hasValue())
        return *seed;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The unsigned steps keep the low 32 bits, so large counts come out negative. Two calls within
    // one second give the same seed.
    return int32_t(uint32_t(uint64_t(seconds.count())));
}
