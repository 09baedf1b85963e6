/*
 * Lays out a dungeon as axis-aligned rectangles, paints it into grids and fills it with spawners.
 * generate places a first room, grows corridors and rooms in turn from a list of door candidates,
 * joins dead ends, prunes, adds pools and scales the result to grid units. rasterizeRooms and
 * populateRooms read the rooms and description indices it leaves, so it must run first and
 * params.roomDescs must stay unchanged in between. populateRooms runs the socket commands on this
 * generator and turns the socket lists into object spawners. Reseeding makes the draws repeatable.
 */
#include "worldgen/BspDungeonGenerator.h"

#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/text/ConfigParser.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/FolderPath.h"
#include "worldgen/GenRandom.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/Grid.h"
#include "worldgen/LoadingProgress.h"
#include "worldgen/Spawners.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

using Vector2i = kj::Vector2<int32_t>;

// What a corridor joins, as indices into rooms and corridors. The array of these is index-aligned
// with corridors through growth and dead-end joining; pruning removes corridors without their
// links, so the links are not used after that.
struct CorridorLinks {
    Vector2i direction;
    kj::Array<int32_t> rooms;
    kj::Array<int32_t> corridors;
};

// The room descriptions still to place, drawn from the back.
class RoomDescBag {
public:
    RoomDescBag(uint32_t seed, const kj::Array<GenRoomDesc>& descs) : m_descs(descs)
    {
        // The bag has its own random stream, started from the same seed as the generator's. Size
        // draws therefore do not shift the draws for doors and corridors.
        m_random.seed(seed);
        for (int32_t i = 0; i < descs.count(); ++i) {
            const kj::Vector2<int32_t>& range = descs[i].countRange;
            const int32_t count = drawInt(m_random, range.x, range.y);
            // One entry per wanted room: if description 0 draws 2 and description 1 draws 1, the
            // entries are 0, 0, 1 before the shuffle. A count of 0 or less adds none.
            for (int32_t k = 0; k < count; ++k)
                entries.append(i);
        }
        const uint32_t n = uint32_t(entries.count());
        // Swaps each entry with one drawn from the whole list. With no entries the loop does not
        // run, so the remainder by 0 is not reached.
        for (uint32_t j = 0; j < n; ++j)
            std::swap(entries[int32_t(j)], entries[int32_t(m_random.nextU32() % n)]);
    }

    // Height first, then width.
    Vector2i drawRoomSize(int32_t descIndex)
    {
        const GenRoomDesc& desc = m_descs[descIndex];
        // The order of the two draws is part of the seeded sequence; swapping them would change
        // the dungeon a seed gives.
        const int32_t h = drawInt(m_random, desc.minSize.y, desc.maxSize.y);
        const int32_t w = drawInt(m_random, desc.minSize.x, desc.maxSize.x);
        return Vector2i(w, h);
    }

    // The last entry goes to the front.
    void rotate()
    {
        if (entries.count() < 2)
            return;
        // Entries 3, 1, 2 become 2, 3, 1, so the next room is tried with description 1 and 2 waits
        // until the others have had a turn.
        const int32_t last = entries.last();
        for (int32_t i = entries.count() - 1; i > 0; --i)
            entries[i] = entries[i - 1];
        entries[0] = last;
    }

    // Indices into the descriptions. The last one is next, and callers remove it once its room
    // stands.
    kj::Array<int32_t> entries;

private:
    kj::Random m_random;
    // A reference, so the descriptions must outlive the bag.
    const kj::Array<GenRoomDesc>& m_descs;
};

bool overlaps(const kj::Rect2i& a, const kj::Rect2i& b)
{
    // The comparisons are strict, so rectangles that merely touch do not overlap: x 0 with width 5
    // and x 5 are neighbours. Growth relies on this, since a corridor has to touch its rooms.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool overlapsAny(const kj::Rect2i& rect, const kj::Array<kj::Rect2i>& list)
{
    for (const kj::Rect2i& other : list)
        if (overlaps(rect, other))
            return true;
    return false;
}

// Inside 1 .. W - 1 and 1 .. H - 1.
bool insideMargin(const kj::Rect2i& rect, const Vector2i& cells)
{
    // The sums are taken in 64 bits so that they cannot overflow. On an axis of 20 cells, a start
    // of 1 with length 18 ends at 19 and just fits.
    return rect.x >= 1 && rect.y >= 1 && int64_t(rect.x) + rect.width <= cells.x - 1 &&
           int64_t(rect.y) + rect.height <= cells.y - 1;
}

[[noreturn]] void refuse(const char* what)
{
    throw kj::Exception(kj::String::format("Dungeon: %s", what));
}

// Parameters whose draws would divide by zero or wrap.
void checkLayoutParams(const GenDungeonParams& params)
{
    if (params.snapScale < 1)
        throw kj::Exception(kj::String::format("Dungeon: snapScale must be at least 1, not %d", params.snapScale));
    if (params.corridorMinLen < 1 || params.corridorMaxLen < params.corridorMinLen)
        throw kj::Exception(kj::String::format("Dungeon: corridor lengths (%d, %d) are not a range of at least 1",
                                               params.corridorMinLen, params.corridorMaxLen));
    if (params.corridorWidth < 1)
        throw kj::Exception(kj::String::format("Dungeon: corridorWidth must be at least 1, not %d", params.corridorWidth));
    // Equal ends pass in each of these ranges, which is how a fixed count or size is written.
    for (const GenRoomDesc& desc : params.roomDescs) {
        if (desc.countRange.y < desc.countRange.x)
            throw kj::Exception(kj::String::format("Dungeon: room '%s': countRange (%d, %d) has its maximum below its minimum",
                                                   desc.name.cStr(), desc.countRange.x, desc.countRange.y));
        if (desc.minSize.x < 1 || desc.minSize.y < 1 || desc.maxSize.x < desc.minSize.x ||
            desc.maxSize.y < desc.minSize.y)
            throw kj::Exception(kj::String::format(
                "Dungeon: room '%s': sizes (%d, %d) to (%d, %d) are not a range of at least 1", desc.name.cStr(),
                desc.minSize.x, desc.minSize.y, desc.maxSize.x, desc.maxSize.y));
    }
}

// y = H/4 + (r mod (H - 2 (H/4) - h + 1)), for one axis.
int32_t drawFirstRoomCoordinate(kj::Random& random, int32_t cells, int32_t size)
{
    // For a room of 10 in 40 cells the span is 40 - 20 - 10 + 1 = 11, so it starts at 10 to 20 and
    // ends at 30 at the latest. A room of 21 gives 0 and is refused before the remainder is taken.
    const int64_t span = int64_t(cells) - 2 * (cells / 4) - size + 1;
    if (span < 1)
        throw kj::Exception(kj::String::format(
            "Dungeon: a first room %d cells long does not fit the central half of %d layout cells", size, cells));
    return cells / 4 + int32_t(random.nextU32() % uint32_t(span));
}

} // namespace

BspDungeonGenerator::BspDungeonGenerator()
{
    // A time-based start for draws made before generate or populateRooms reseeds. The double goes
    // through 64 bits because microseconds soon exceed 32, and converting such a double directly
    // would be undefined.
    random.seed(uint32_t(uint64_t(kj::getTimeSeconds() * 1.0e6)));
}

void BspDungeonGenerator::addDoorCandidates(const kj::Rect2i& rect, int32_t roomIndex, int32_t corridorIndex,
                                            int32_t chance, const kj::Vector2<float>& range, int32_t sideMask,
                                            kj::Array<DoorCandidate>& candidates)
{
    // Half the corridor width keeps the opening away from the corners: with corridorWidth 3 and a
    // wall of 10, offsets are clamped to 1 to 8, so the corridor covers cells within 0 to 9.
    const int32_t half = std::max(params.corridorWidth / 2, 1);
    // The outer max keeps the upper bound from falling below half on short walls; std::clamp is
    // undefined when its bounds are reversed.
    const int32_t maxX = std::max(half, rect.width - half - 1);
    const int32_t maxY = std::max(half, rect.height - half - 1);
    struct Side {
        int32_t mask; // the mask other than 0 that visits it
        bool alongX;  // the offset runs along x
        Vector2i base;
        Vector2i direction;
    };
    // A base on the low side is the rectangle's first cell, on the high side one past its last;
    // generate places rooms and corridors by that. The order of the sides fixes the order of the
    // draws.
    const Side sides[4] = {
        {2, true, Vector2i(rect.x, rect.y), Vector2i(0, -1)},
        {2, true, Vector2i(rect.x, rect.y + rect.height), Vector2i(0, 1)},
        {1, false, Vector2i(rect.x + rect.width, rect.y), Vector2i(1, 0)},
        {1, false, Vector2i(rect.x, rect.y), Vector2i(-1, 0)},
    };
    for (const Side& side : sides) {
        // Masked sides are skipped before the draw, so they use up no random numbers.
        if (sideMask != 0 && sideMask != side.mask)
            continue;
        // The draw is 0 to 99: a chance of 100 passes each time, and 0 or less does not pass.
        if (int64_t(random.nextU32() % 100u) >= chance)
            continue;
        const float t = range.x + random.nextUnit() * (range.y - range.x);
        DoorCandidate candidate;
        if (side.alongX)
            candidate.position = Vector2i(side.base.x + std::clamp(int32_t(float(rect.width) * t), half, maxX), side.base.y);
        else
            candidate.position =
                Vector2i(side.base.x, side.base.y + std::clamp(int32_t(float(rect.height) * t), half, maxY));
        candidate.direction = side.direction;
        // One of the two indices is -1. A roomIndex below 0 means the candidate sits on a
        // corridor, and generate then places a room there; otherwise it places a corridor.
        candidate.roomIndex = roomIndex;
        candidate.corridorIndex = corridorIndex;
        candidates.append(candidate);
    }
}

int32_t BspDungeonGenerator::generate(uint32_t seed, const kj::Vector2<int32_t>& size)
{
    // Runs before any member changes, so bad parameters leave the earlier layout in place. It also
    // keeps snapScale from being 0 in the divisions below.
    checkLayoutParams(params);
    gridSize = size;
    // The layout is made in coarse cells and multiplied back at the end. Division truncates: size
    // 130 with snapScale 4 gives 32 cells, and the last 2 units stay outside the layout.
    cellGridSize = Vector2i(size.x / params.snapScale, size.y / params.snapScale);
    const int32_t W = cellGridSize.x, H = cellGridSize.y;
    random.seed(seed);
    rooms.clear();
    corridors.clear();
    pools.clear();
    roomDescIndices.clear();

    RoomDescBag bag(seed, params.roomDescs);
    if (bag.entries.isEmpty())
        refuse("the room descriptions ask for no room");

    kj::Array<DoorCandidate> candidates;
    kj::Array<CorridorLinks> links;
    {
        const int32_t d = bag.entries.last();
        bag.entries.removeLast();
        const Vector2i roomSize = bag.drawRoomSize(d);
        // The first room draws y before x; like the other draws, the order is part of what a seed
        // means.
        const int32_t y = drawFirstRoomCoordinate(random, H, roomSize.y);
        const int32_t x = drawFirstRoomCoordinate(random, W, roomSize.x);
        rooms.append(kj::Rect2i(x, y, roomSize.x, roomSize.y));
        roomDescIndices.append(d);
        // Chance 100 gives the first room a candidate on each of its four sides, so growth has
        // somewhere to start whatever roomDoorChance says.
        addDoorCandidates(rooms[0], 0, -1, 100, params.roomDoorOffset, 0, candidates);
    }

    // Growth: corridors from room walls, rooms at corridor ends.
    int32_t tries = params.placementTries;
    bool lastSucceeded = true;
    bool haveCurrent = false;
    DoorCandidate current;
    while (!candidates.isEmpty() && !bag.entries.isEmpty()) {
        bool takeNew = true;
        // A failed candidate is tried again with fresh draws until tries runs out. placementTries
        // of 3 thus means up to 4 attempts, the first one included.
        if (!lastSucceeded && tries >= 1) {
            --tries;
            takeNew = false;
        } else if (!(lastSucceeded && tries >= 1)) {
            // The tries are used up and the last candidate was for a room, so another description
            // gets the next turn. Without this, one room too large to fit could hold up the rest.
            if (haveCurrent && current.roomIndex < 0)
                bag.rotate();
        }
        if (takeNew) {
            // Cluster takes the oldest candidate, which spreads growth evenly around the start;
            // Tunnel takes the newest, which follows one branch as far as it goes.
            if (params.form == GenDungeonForm::Cluster)
                current = candidates.takeAt(0);
            else if (params.form == GenDungeonForm::Tunnel)
                current = candidates.takeAt(candidates.count() - 1);
            else
                throw kj::Exception("Invalid dungeon form!");
            haveCurrent = true;
            lastSucceeded = false;
            tries = params.placementTries;
        }

        if (current.roomIndex < 0) {
            // The description is looked at but stays in the bag until the room fits. Each retry
            // draws a new size for it.
            const Vector2i s = bag.drawRoomSize(bag.entries.last());
            kj::Rect2i room(0, 0, s.x, s.y);
            // The room is centred on the corridor's axis and starts where the corridor ends. For a
            // position x of 20 and width 8, direction +1 covers 20 to 27 and direction -1 covers
            // 12 to 19.
            if (current.direction.y != 0) {
                room.x = current.position.x - s.x / 2;
                room.y = current.direction.y > 0 ? current.position.y : current.position.y - s.y;
            } else {
                room.y = current.position.y - s.y / 2;
                room.x = current.direction.x >= 0 ? current.position.x : current.position.x - s.x;
            }
            // The extra ring keeps at least one cell of wall between rooms. Corridors are tested
            // against the bare room, because the grown one would hit the corridor it is being
            // attached to.
            const kj::Rect2i grown(room.x - 1, room.y - 1, room.width + 2, room.height + 2);
            lastSucceeded = insideMargin(grown, cellGridSize) && !overlapsAny(grown, rooms) &&
                            !overlapsAny(room, corridors);
            if (lastSucceeded) {
                const int32_t index = rooms.count();
                rooms.append(room);
                roomDescIndices.append(bag.entries.last());
                bag.entries.removeLast();
                addDoorCandidates(room, index, -1, params.roomDoorChance, params.roomDoorOffset, 0, candidates);
                // corridorIndex still fits, as corridors are appended but not removed during
                // growth.
                links[current.corridorIndex].rooms.append(index);
            }
        } else {
            const int32_t length = drawInt(random, params.corridorMinLen, params.corridorMaxLen);
            const int32_t width = params.corridorWidth;
            const bool horizontal = current.direction.y == 0;
            kj::Rect2i corridor, test;
            if (horizontal) {
                corridor = kj::Rect2i(current.direction.x < 0 ? current.position.x - length : current.position.x,
                                      current.position.y - width / 2, length, width);
                // Widened across its direction but not along it: walls stay between parallel
                // passages, while the start may touch the room it leaves.
                test = kj::Rect2i(corridor.x, corridor.y - 1, corridor.width, corridor.height + 2);
            } else {
                corridor = kj::Rect2i(current.position.x - width / 2,
                                      current.direction.y < 0 ? current.position.y - length : current.position.y,
                                      width, length);
                test = kj::Rect2i(corridor.x - 1, corridor.y, corridor.width + 2, corridor.height);
            }
            lastSucceeded = insideMargin(test, cellGridSize) && !overlapsAny(test, rooms) &&
                            !overlapsAny(test, corridors);
            if (lastSucceeded) {
                const int32_t index = corridors.count();
                corridors.append(corridor);
                // Appended together with the corridor to keep both arrays aligned. The room the
                // corridor leaves is its first link; a second comes when a room is placed at its
                // end.
                CorridorLinks& link = links.emplace();
                link.direction = current.direction;
                link.rooms.append(current.roomIndex);
                // The mask selects the two short ends and the range 0.5 to 0.5 their middle. The
                // end at the starting room gets a candidate too, but a room there would normally
                // run into that room.
                addDoorCandidates(corridor, -1, index, 100, kj::Vector2<float>(0.5f, 0.5f), horizontal ? 1 : 2,
                                  candidates);
            }
        }
    }

    // Dead ends: extended into a neighbour where one is near.
    for (int32_t i = 0; i < corridors.count(); ++i) {
        if (links[i].rooms.count() >= 2)
            continue;
        const int32_t dx = links[i].direction.x, dy = links[i].direction.y;
        // ax is 1 for a horizontal corridor and ay for a vertical one, while s is the sign of the
        // direction. They let the code below serve all four directions.
        const int32_t ax = std::abs(dx), ay = std::abs(dy), s = dx + dy;
        const kj::Rect2i own = corridors[i];
        // One cell wider on each side, so that anything which would run along the extended
        // corridor without a wall is noticed.
        kj::Rect2i test(own.x - ay, own.y - ax, own.width + 2 * ay, own.height + 2 * ax);
        while (test.width < params.corridorMaxLen) {
            // Growing toward lower coordinates moves the origin as well, so the far end stays put.
            if (s < 0) {
                test.x -= ax;
                test.y -= ay;
            }
            test.width += ax;
            test.height += ay;
            if (!insideMargin(test, cellGridSize))
                break;
            int32_t hitCorridor = -1, hitRoom = -1;
            // Corridors are looked at before rooms, so a corridor wins when both are hit. The
            // corridor being extended is left out by comparing rectangles.
            for (int32_t j = 0; j < corridors.count() && hitCorridor < 0; ++j)
                if (!(corridors[j] == own) && overlaps(test, corridors[j]))
                    hitCorridor = j;
            for (int32_t j = 0; j < rooms.count() && hitCorridor < 0 && hitRoom < 0; ++j)
                if (overlaps(test, rooms[j]))
                    hitRoom = j;
            if (hitCorridor < 0 && hitRoom < 0)
                continue;
            const kj::Rect2i& hit = hitCorridor >= 0 ? corridors[hitCorridor] : rooms[hitRoom];
            // Undoes the last step and the side cells, leaving a corridor that touches what it
            // hit. From (10, 10, 5, 3) heading +x toward a room at x 18, the test reaches width 9
            // before it overlaps, and extended becomes (10, 10, 8, 3), which ends at 18.
            kj::Rect2i extended = test;
            if (s < 0) {
                extended.x += ax;
                extended.y += ay;
            }
            extended.width -= ax;
            extended.height -= ay;
            extended.x += ay;
            extended.y += ax;
            extended.width -= 2 * ay;
            extended.height -= 2 * ax;
            // The whole end must lie within the side it meets. A hit by the widened edge or by
            // part of the end gives no proper opening, and the corridor keeps its old length.
            const bool abuts = ax != 0 ? hit.y <= extended.y && extended.y + extended.height <= hit.y + hit.height
                                       : hit.x <= extended.x && extended.x + extended.width <= hit.x + hit.width;
            if (abuts) {
                corridors[i] = extended;
                if (hitCorridor >= 0) {
                    links[i].corridors.append(hitCorridor);
                    // Linked both ways, so the corridor that was hit also gains a link for the
                    // pruning below.
                    links[hitCorridor].corridors.append(i);
                } else {
                    links[i].rooms.append(hitRoom);
                }
            }
            // The first obstacle ends the search, whether or not it could be joined.
            break;
        }
    }

    // Pruning: duplicates joining the same rooms, then corridors with fewer than two links.
    kj::Array<kj::Rect2i> removed;
    for (int32_t i = 0; i < corridors.count(); ++i) {
        if (links[i].rooms.count() < 2)
            continue;
        for (int32_t j = i + 1; j < corridors.count(); ++j) {
            if (links[j].rooms.count() < 2)
                continue;
            bool covered = true;
            // A later corridor is dropped when an earlier one reaches all its rooms, in either
            // order: links 0, 1 and 1, 0 count as the same connection.
            for (int32_t room : links[j].rooms)
                covered = covered && links[i].rooms.contains(room);
            if (covered)
                removed.append(corridors[j]);
        }
    }
    for (int32_t i = 0; i < corridors.count(); ++i)
        if (links[i].rooms.count() + links[i].corridors.count() < 2)
            removed.append(corridors[i]);
    for (const kj::Rect2i& rect : removed) {
        const int32_t index = corridors.indexOf(rect);
        // A rectangle can be collected more than once; after its first removal the lookup finds
        // nothing and the repeat is ignored.
        if (index >= 0)
            corridors.removeAt(index);
    }

    if (!bag.entries.isEmpty())
        print_message("ROOMS: %d rooms were not placed! (fallback not implemented yet)\n", bag.entries.count());

    // Pools in some plain rooms.
    for (int32_t k = 0; k < rooms.count(); ++k) {
        if (!params.roomDescs[roomDescIndices[k]].contentFile.isEmpty())
            continue;
        if (int64_t(random.nextU32() % 101u) >= params.poolChance)
            continue;
        const kj::Rect2i& room = rooms[k];
        const bool wide = room.height < room.width;
        // A margin of a fifth of the longer side, taken off all four sides.
        const int32_t m = int32_t(0.2f * float(std::max(room.width, room.height)));
        const kj::Rect2i inner(room.x + m, room.y + m, room.width - 2 * m, room.height - 2 * m);
        const int32_t innerLength = wide ? inner.width : inner.height;
        // One or two pools along the longer side, each followed by a gap of its own length, with
        // half a gap at either end. An inner length of 48 with 2 pools gives length 12 at offsets
        // 6 and 30.
        int32_t n = int32_t(random.nextU32() & 1u) + 1;
        int32_t div = 2 * n;
        int32_t length = innerLength / div;
        // Drops to one pool when two would be shorter than 10 cells: an inner length of 24 gives 6
        // for two, so a single pool of 12 at offset 6 is made.
        while (length < 10 && n > 1) {
            --n;
            div -= 2;
            length = innerLength / div;
        }
        int32_t offset = length / 2;
        for (int32_t p = 0; p < n; ++p) {
            pools.append(wide ? kj::Rect2i(inner.x + offset, inner.y, length, inner.height)
                              : kj::Rect2i(inner.x, inner.y + offset, inner.width, length));
            offset += 2 * length;
        }
    }

    // Up to here everything is in layout cells; the later methods expect grid units, so all three
    // lists are scaled together.
    if (params.snapScale > 1) {
        const int32_t k = params.snapScale;
        for (kj::Array<kj::Rect2i>* list : {&rooms, &corridors, &pools})
            for (kj::Rect2i& rect : *list)
                rect = kj::Rect2i(rect.x * k, rect.y * k, rect.width * k, rect.height * k);
    }
    return 0;
}

void BspDungeonGenerator::rasterizeRooms(const BiomeTable& biomes, FloatGrid& heights, Grid16& biomeIds) const
{
    // Height 1 stands for solid wall everywhere, and the floors are then cut into it. Later fills
    // overwrite earlier ones, so pools must come after the rooms they lie in.
    heights.fill(1.0f);
    for (const kj::Rect2i& room : rooms)
        heights.fillRect(params.roomFloorHeight, room.x, room.y, room.width, room.height);
    for (const kj::Rect2i& corridor : corridors)
        heights.fillRect(params.corridorFloorHeight, corridor.x, corridor.y, corridor.width, corridor.height);
    for (const kj::Rect2i& pool : pools) {
        // The pool is filled at half the floor height and then again at 0 two cells further in,
        // which leaves a step around the edge.
        heights.fillRect(0.5f * params.roomFloorHeight, pool.x, pool.y, pool.width, pool.height);
        heights.fillRect(0.0f, pool.x + 2, pool.y + 2, pool.width - 4, pool.height - 4);
    }
    for (int32_t i = 0; i < rooms.count(); ++i) {
        const kj::String& biome = params.roomDescs[roomDescIndices[i]].biome;
        if (biome.isEmpty())
            continue;
        const uint16_t id = biomes.findBiomeId(biome.cStr());
        if (id == BiomeTable::kNoBiome)
            throw kj::Exception(kj::String::format("Room description has invalid biome name '%s'!\n", biome.cStr()));
        const kj::Rect2i& room = rooms[i];
        // One cell beyond the room, so the surrounding wall takes the biome too. Where the rings
        // of two rooms meet, the later room wins; rooms without a biome leave the ids as they
        // were.
        biomeIds.fillRect(id, room.x - 1, room.y - 1, room.width + 2, room.height + 2);
    }
}

kj::Array<SocketPoint>& BspDungeonGenerator::getSocketList(const char* name)
{
    const kj::String key(name);
    if (kj::AutoPtr<kj::Array<SocketPoint>>* list = socketLists.find(key))
        return **list;
    // Each list is allocated on its own, so a reference handed out earlier stays valid when
    // further names are added to the table.
    kj::AutoPtr<kj::Array<SocketPoint>>* list = socketLists.insert(key);
    list->reset(new kj::Array<SocketPoint>());
    return **list;
}

void BspDungeonGenerator::addBlockingList(kj::Array<SocketPoint>& list)
{
    // Stores the address, not a copy: sockets added to the list later block as well, and the list
    // must stay alive as long as it is registered.
    blockingLists.appendUnique(&list);
}

kj::Array<kj::SharedPtr<GenSpawner>>& BspDungeonGenerator::populateRooms(kj::Array<kj::SharedPtr<GenSpawner>>& out,
                                                                         uint32_t seed,
                                                                         const kj::Vector3<float>& worldSize,
                                                                         float cellSize, const char* contentFolder,
                                                                         kj::FileSystem& files)
{
    // Reseeded so that the content depends on this seed and not on how many numbers generate drew.
    random.seed(seed);
    socketLists.clear();
    blockingLists.clear();
    contentRects.clear();
    out.clear();

    for (int32_t i = 0; i < rooms.count(); ++i) {
        const GenRoomDesc& desc = params.roomDescs[roomDescIndices[i]];
        if (desc.contentFile.isEmpty())
            continue;
        const kj::String relative = kj::String::format("Worlds/Rooms/%s", desc.contentFile.cStr());
        const kj::String path = pathBelowFolder(contentFolder, relative.cStr());
        GenLandmarkParams content;
        {
            ConfigParser parser(path.cStr(), &files);
            parser.parse(&content);
        }
        const kj::Rect2i& room = rooms[i];
        const kj::Vector2<float> middle(float(room.x) + float(room.width) * 0.5f,
                                        float(room.y) + float(room.height) * 0.5f);
        // Filled for all rooms before the first socket command runs, so a command sees the
        // complete list of areas taken by room content.
        contentRects.append(kj::Rect2f(middle.x - content.sizeWU.x * 0.5f, middle.y - content.sizeWU.y * 0.5f,
                                       content.sizeWU.x, content.sizeWU.y));
        // The group stands at the room's middle, scaled from grid cells by cellSize, with its
        // floor height scaled by the world's height.
        out.append(kj::SharedPtr<GenSpawner>(new SpawnerGroup(
            kj::Vector3<float>(middle.x * cellSize, middle.y * cellSize, params.roomFloorHeight * worldSize.z),
            kj::Quaternion(0.0f, 0.0f, 0.0f, 1.0f), content.spawners)));
    }

    const int32_t n = params.socketCommands.count();
    for (int32_t i = 0; i < n; ++i) {
        const GenDungeonCmd* command = params.socketCommands[i].get();
        const char* text = command ? command->name() : "Unknown";
        // Progress is the share of commands already done: 4 commands report 0, 0.25, 0.5 and 0.75.
        // A null command is reported as well but not run.
        LoadingProgress::instance().setDetail(kj::getTimeSeconds(), text, (1.0f / float(n)) * float(i));
        // Commands run in their configured order, so one can build on lists filled by those before
        // it.
        if (command)
            command->run(*this);
    }

    for (const auto& entry : socketLists) {
        const GenDungeonCmd* owner = nullptr;
        // A list belongs to the first command whose m_name equals its key. A list without such a
        // command is treated as an ordinary, non-roof one.
        for (const kj::AutoPtr<GenDungeonCmd>& command : params.socketCommands)
            if (command && command->m_name == entry.key) {
                owner = command.get();
                break;
            }
        // The string_view makes this a comparison of text; comparing the two char pointers would
        // test addresses.
        const bool roof = owner && std::string_view(owner->name()) == "GenCmdRoofGrid";
        for (const SocketPoint& point : *entry.value) {
            auto* object = new SpawnerObject();
            kj::SharedPtr<GenSpawner> spawner(object);
            object->name = entry.key;
            object->position = kj::Vector3<float>(point.position.x * cellSize, point.position.y * cellSize,
                                                  roof ? params.roofHeight * cellSize : 0.0f);
            // Without snapping the roof height set above stands.
            if (roof)
                object->snapMode = SpawnerSnapMode::None;
            // Turns the object about z by the negated angle of the socket's normal: (1, 0) gives 0
            // and (0, 1) gives about -1.571.
            object->orientation =
                kj::Quaternion::fromEulerAngles(0.0f, 0.0f, -std::atan2(point.normal.y, point.normal.x));
            // No random tilt or turn, so the object keeps facing along the normal.
            object->angleJitterMax = kj::Vector3<float>(0.0f, 0.0f, 0.0f);
            out.append(spawner);
        }
    }
    return out;
}

bool canPlaceSocket(const kj::Array<kj::Array<SocketPoint>*>& blocking, const kj::Array<kj::Rect2f>& contentRects,
                    const SocketPoint& candidate)
{
    const kj::Vector2<float>& p = candidate.position;
    const float r = candidate.value;
    for (const kj::Array<SocketPoint>* list : blocking)
        for (const SocketPoint& q : *list) {
            const float dx = p.x - q.position.x, dy = p.y - q.position.y;
            const float reach = r + q.value;
            // Circles may touch: radii 2 and 3 at distance 5 give 25 >= 25 and pass. The negated
            // form also refuses a candidate whose distance is NaN.
            if (!(dx * dx + dy * dy >= reach * reach))
                return false;
        }
    for (const kj::Rect2f& rect : contentRects)
        if (rect.x <= p.x + r && p.x - r < rect.x + rect.width && rect.y <= p.y + r && p.y - r < rect.y + rect.height)
            return false;
    return true;
}
