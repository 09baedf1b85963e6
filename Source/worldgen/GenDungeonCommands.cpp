// The dungeon commands' effects: candidate sockets from the rooms and corridors (output cells),
// kept when they pass canPlaceSocket and appended to the list named by the command.
#include "engine/core/Exception.h"
#include "engine/math/Line.h"
#include "worldgen/BspDungeonGenerator.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenRandom.h"
#include "worldgen/SocketLines.h"

namespace {

using Vector2f = kj::Vector2<float>;

// Callers run this before they touch the generator, so a bad parameter throws with the socket
// lists and the blocking set still unchanged.
void requireAtLeastOne(const GenDungeonCmd& command, const char* field, int32_t value)
{
    if (value < 1)
        throw kj::Exception(kj::String::format("%s '%s': %s must be at least 1, not %d", command.name(),
                                               command.m_name.cStr(), field, value));
}

// The frame of every placing command: the list joins the blocking set before (selfBlocking) or
// after the candidates that make(offer) offers are tested.
template <class Make>
void placeSockets(BspDungeonGenerator& generator, const GenDungeonCmd& command, bool useContent, Make make)
{
    kj::Array<SocketPoint>& list = generator.getSocketList(command.m_name.cStr());
    if (command.selfBlocking)
        generator.addBlockingList(list);
    const kj::Array<kj::Rect2f> noContent;
    const kj::Array<kj::Rect2f>& content = useContent ? generator.contentRects : noContent;
    // Candidates are judged one at a time in the order offered, so under selfBlocking the first of
    // two that exclude each other wins. A refused one is dropped without a message.
    const auto offer = [&](const SocketPoint& candidate) {
        if (canPlaceSocket(generator.blockingLists, content, candidate))
            list.append(candidate);
    };
    // make also gets the list itself, which only the roof grid uses, to take points out again.
    make(offer, list);
    if (!command.selfBlocking)
        generator.addBlockingList(list);
}

SocketPoint socketAt(float x, float y, float value, Vector2f normal = Vector2f(1.0f, 0.0f))
{
    SocketPoint point;
    point.position = Vector2f(x, y);
    point.normal = normal;
    point.value = value;
    return point;
}

// The points of a line made into candidates one by one.
template <class Offer>
void offerAlongLine(Offer& offer, const kj::Line2f& line, int32_t count, float value, float offset, int32_t side)
{
    kj::Array<SocketPoint> points;
    addSocketsAlongLine(line, count, value, offset, side, false, points);
    for (const SocketPoint& point : points)
        offer(point);
}

// The length is cut to a whole number before the division rounds down again: a line from x = 3 to
// x = 12 with step 4 gives 9 / 4 = 2. A line shorter than step gives 0.
int32_t lineCount(const kj::Line2f& line, int32_t step)
{
    return int32_t((line.end - line.start).length()) / step;
}

// Converting once to float keeps the halves in the centre formulas: (h - 1) / 2 is 1.5 for h = 4,
// where integer arithmetic would give 1.
struct RectF {
    float x, y, w, h;
    explicit RectF(const kj::Rect2i& r) : x(float(r.x)), y(float(r.y)), w(float(r.width)), h(float(r.height)) {}
};

} // namespace

void GenCmdAddSocketDependency::run(BspDungeonGenerator& generator) const
{
    // The lookup yields a pointer to the owning pointer, hence the double dereference below. The
    // named list must already exist when this command runs.
    kj::AutoPtr<kj::Array<SocketPoint>>* list = generator.socketLists.find(m_name);
    if (!list)
        throw kj::Exception(
            kj::String::format("No sockets with name '%s'. Couldn't add to block list.\n", m_name.cStr()));
    generator.addBlockingList(**list);
}

void GenCmdClearSocketDependencies::run(BspDungeonGenerator& generator) const
{
    // Only the blocking set is emptied: the named socket lists keep their points, and the content
    // rectangles go on blocking.
    generator.blockingLists.clear();
}

void GenCmdCorridorDoors::run(BspDungeonGenerator& generator) const
{
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        for (const kj::Rect2i& corridor : generator.corridors) {
            const RectF c(corridor);
            // The longer axis decides which two ends get a door; a square corridor takes the
            // second branch, while the wall and centre commands skip it. The last cell is at x + w
            // - 1, so x = 10, y = 5, w = 8, h = 3 and offset 1 put the doors at (9, 6) and (18,
            // 6), facing away from the corridor.
            if (c.w > c.h) {
                offer(socketAt(c.x - offset, c.y + (c.h - 1.0f) / 2.0f, radius, Vector2f(-1.0f, 0.0f)));
                offer(socketAt(c.x + (c.w - 1.0f) + offset, c.y + (c.h - 1.0f) / 2.0f, radius, Vector2f(1.0f, 0.0f)));
            } else {
                offer(socketAt(c.x + (c.w - 1.0f) / 2.0f, c.y - offset, radius, Vector2f(0.0f, -1.0f)));
                offer(socketAt(c.x + (c.w - 1.0f) / 2.0f, c.y + (c.h - 1.0f) + offset, radius, Vector2f(0.0f, 1.0f)));
            }
        }
    });
}

void GenCmdCorridorWalls::run(BspDungeonGenerator& generator) const
{
    requireAtLeastOne(*this, "step", step);
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        for (const kj::Rect2i& corridor : generator.corridors) {
            const RectF c(corridor);
            kj::Line2f a, b;
            // The two lines run through the outermost rows of cells: x = 10 and w = 8 give a line
            // from 10 to 17. Their side arguments differ because the corridor lies on opposite
            // hands of the two.
            if (c.w > c.h) {
                a = kj::Line2f(Vector2f(c.x, c.y), Vector2f(c.x + c.w - 1.0f, c.y));
                b = kj::Line2f(Vector2f(c.x, c.y + c.h - 1.0f), Vector2f(c.x + c.w - 1.0f, c.y + c.h - 1.0f));
            } else if (c.w < c.h) {
                a = kj::Line2f(Vector2f(c.x, c.y + c.h - 1.0f), Vector2f(c.x, c.y));
                b = kj::Line2f(Vector2f(c.x + c.w - 1.0f, c.y + c.h - 1.0f), Vector2f(c.x + c.w - 1.0f, c.y));
            } else {
                continue;
            }
            const int32_t count = lineCount(a, step);
            offerAlongLine(offer, a, count, radius, offset, 1);
            offerAlongLine(offer, b, count, radius, offset, 0);
        }
    });
}

void GenCmdCorridorCenter::run(BspDungeonGenerator& generator) const
{
    requireAtLeastOne(*this, "step", step);
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        for (const kj::Rect2i& corridor : generator.corridors) {
            const RectF c(corridor);
            kj::Line2f line;
            if (c.w > c.h)
                line = kj::Line2f(Vector2f(c.x, c.y + (c.h - 1.0f) / 2.0f),
                                  Vector2f(c.x + c.w - 1.0f, c.y + (c.h - 1.0f) / 2.0f));
            else if (c.w < c.h)
                line = kj::Line2f(Vector2f(c.x + (c.w - 1.0f) / 2.0f, c.y + c.h - 1.0f),
                                  Vector2f(c.x + (c.w - 1.0f) / 2.0f, c.y));
            else
                continue;
            offerAlongLine(offer, line, lineCount(line, step), radius, offset, 3);
        }
    });
}

void GenCmdRoomCenter::run(BspDungeonGenerator& generator) const
{
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        for (const kj::Rect2i& room : generator.rooms) {
            const RectF r(room);
            // Half the full size is added, not half of size - 1 as for corridors: x = 10 and w = 5
            // give 12.5, where the corridor formula would give 12.
            offer(socketAt(r.x + r.w / 2.0f, r.y + r.h / 2.0f, radius));
        }
    });
}

void GenCmdRoomCenterCluster::run(BspDungeonGenerator& generator) const
{
    requireAtLeastOne(*this, "count", count);
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        const float k = clusterRadius;
        for (const kj::Rect2i& room : generator.rooms) {
            const RectF r(room);
            const uint32_t n = drawIndex(generator.random, uint32_t(count)) + 1u;
            for (uint32_t i = 0; i < n; ++i) {
                // The draws are separate statements because C++ leaves the evaluation order of
                // function arguments unspecified; inside the call, fx and fy could swap between
                // compilers for the same seed.
                const float fx = generator.random.nextUnit();
                const float fy = generator.random.nextUnit();
                // Spreads the points over a square from -k to k around the room centre: k = 4 and
                // fx = 0.25 give 2 - 4 = -2. A large clusterRadius can reach beyond the room.
                offer(socketAt(r.x + r.w / 2.0f + 2.0f * k * fx - k, r.y + r.h / 2.0f + 2.0f * k * fy - k, radius));
            }
        }
    });
}

// Its list joins the blocking set after each room when it is not self-blocking.
void GenCmdRoomGrid::run(BspDungeonGenerator& generator) const
{
    requireAtLeastOne(*this, "gridMax", gridMax);
    kj::Array<SocketPoint>& list = generator.getSocketList(m_name.cStr());
    if (selfBlocking)
        generator.addBlockingList(list);
    for (const kj::Rect2i& room : generator.rooms) {
        const kj::Rect2i inner(room.x + inset, room.y + inset, room.width - 2 * inset, room.height - 2 * inset);
        const int32_t nx = int32_t(drawIndex(generator.random, uint32_t(gridMax))) + 1;
        const int32_t ny = int32_t(drawIndex(generator.random, uint32_t(gridMax))) + 1;
        // Steps are whole cells and the remainder is split between both sides to centre the grid:
        // an inner width of 10 with nx = 3 gives stepX = 3 and x0 = inner.x + 2, so the columns
        // are 2.5, 5.5 and 8.5 from inner.x.
        const int32_t stepX = inner.width / nx, stepY = inner.height / ny;
        const int32_t x0 = inner.x + (inner.width - stepX * (nx - 1)) / 2;
        const int32_t y0 = inner.y + (inner.height - stepY * (ny - 1)) / 2;
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const SocketPoint candidate =
                    socketAt(float(x0 + i * stepX) + 0.5f, float(y0 + j * stepY) + 0.5f, radius);
                if (canPlaceSocket(generator.blockingLists, generator.contentRects, candidate))
                    list.append(candidate);
            }
        // Without selfBlocking the first room is judged before this run adds the list; from the
        // second room on the list is in the blocking set.
        if (!selfBlocking)
            generator.addBlockingList(list);
    }
}

void GenCmdRoomWalls::run(BspDungeonGenerator& generator) const
{
    requireAtLeastOne(*this, "step", step);
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        for (const kj::Rect2i& room : generator.rooms) {
            const RectF r(room);
            // Opposite walls share a count, rounded down: w = 10 and step 3 give 3. The four lines
            // form one closed loop, so the room is on the same hand of each and one side argument
            // fits them.
            const int32_t across = int32_t(r.w) / step, down = int32_t(r.h) / step;
            offerAlongLine(offer, kj::Line2f(Vector2f(r.x, r.y + r.h), Vector2f(r.x + r.w, r.y + r.h)), across, radius,
                           offset, 0);
            offerAlongLine(offer, kj::Line2f(Vector2f(r.x + r.w, r.y + r.h), Vector2f(r.x + r.w, r.y)), down, radius,
                           offset, 0);
            offerAlongLine(offer, kj::Line2f(Vector2f(r.x + r.w, r.y), Vector2f(r.x, r.y)), across, radius, offset, 0);
            offerAlongLine(offer, kj::Line2f(Vector2f(r.x, r.y), Vector2f(r.x, r.y + r.h)), down, radius, offset, 0);
        }
    });
}

void GenCmdRoomCorners::run(BspDungeonGenerator& generator) const
{
    placeSockets(generator, *this, true, [&](auto& offer, kj::Array<SocketPoint>&) {
        const float j = placementRadius;
        for (const kj::Rect2i& room : generator.rooms) {
            const RectF r(room);
            const float ix = r.x + 1.0f, iy = r.y + 1.0f, iw = r.w - 2.0f, ih = r.h - 2.0f;
            const Vector2f centre(ix + iw / 2.0f, iy + ih / 2.0f);
            const Vector2f corners[4] = {Vector2f(r.x + 1.0f, r.y + r.h - 1.0f),
                                         Vector2f(r.x + r.w - 1.0f, r.y + r.h - 1.0f),
                                         Vector2f(r.x + r.w - 1.0f, r.y + 1.0f), Vector2f(r.x + 1.0f, r.y + 1.0f)};
            // count is a number of tries per corner, not of sockets; 0 or less yields none, so it
            // needs no check.
            for (const Vector2f& corner : corners)
                for (int32_t n = 0; n < count; ++n) {
                    const float fx = generator.random.nextUnit();
                    const float fy = generator.random.nextUnit();
                    const Vector2f p(corner.x + 2.0f * j * fx - j, corner.y + 2.0f * j * fy - j);
                    // Only jitter that lands in the inner rectangle passes: with r.x = 0 and j =
                    // 2, x is drawn from -1 to 3 at the left corners and values below 1 are
                    // refused. The draws are already spent, so a refusal does not shift the
                    // numbers later tries get.
                    if (!(ix <= p.x && p.x < ix + iw && iy <= p.y && p.y < iy + ih))
                        continue;
                    Vector2f normal(centre.x - p.x, centre.y - p.y);
                    normal.normalize();
                    offer(socketAt(p.x, p.y, radius, normal));
                }
        }
    });
}

void GenCmdRoofGrid::run(BspDungeonGenerator& generator) const
{
    requireAtLeastOne(*this, "step", step);
    placeSockets(generator, *this, !ignoreContentBlocking, [&](auto& offer, kj::Array<SocketPoint>& list) {
        // Only whole steps are laid out: a grid 50 wide with step 8 gives 6 columns, at 4, 12 and
        // so on up to 44, each point with radius 4.
        const int32_t rows = generator.gridSize.y / step, columns = generator.gridSize.x / step, half = step / 2;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < columns; ++j)
                offer(socketAt(float(half + j * step), float(half + i * step), float(step) * 0.5f));
        // Only points near a room or a corridor stay, whichever command put them in the list.
        const auto near = [](const SocketPoint& p, const kj::Array<kj::Rect2i>& rects) {
            // For this command's own points the reach is three quarters of a step: step 8 gives
            // radius 4 and e = 6. Touching an edge counts as near.
            const float e = 1.5f * p.value;
            for (const kj::Rect2i& rect : rects) {
                const RectF r(rect);
                if (p.position.x + e >= r.x && p.position.y + e >= r.y && p.position.x - e <= r.x + r.w &&
                    p.position.y - e <= r.y + r.h)
                    return true;
            }
            return false;
        };
        for (int32_t k = 0; k < list.count();) {
            if (near(list[k], generator.rooms) || near(list[k], generator.corridors)) {
                ++k;
            } else {
                // The last point fills the gap, which avoids shifting the rest but changes the
                // list's order. k stays put because the point moved in has not been tested yet.
                list[k] = list.last();
                list.removeLast();
            }
        }
    });
}
