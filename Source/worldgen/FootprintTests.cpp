/*
 * Judges how uneven the ground is under an object by comparing sampled heights.
 * footprintHeightDiffInRange turns a box into nine points in x and y and passes them to
 * heightDiffInRange, which reads the ground at them and tests the widest gap between any two.
 */
#include "worldgen/FootprintTests.h"

#include "worldgen/SpawnGround.h"

#include <cmath>

bool heightDiffInRange(const kj::Vector2<float>& range, const SpawnGround& ground, const kj::Vector2<float> (&points)[9])
{
    float heights[9];
    for (int i = 0; i < 9; ++i)
        heights[i] = ground.groundHeight(points[i].x, points[i].y);
    float largest = -3.4028235e38f;
    // The widest gap equals the highest minus the lowest height: heights spread between 2 and 5
    // give 3.
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j)
            largest = std::fmax(largest, std::fabs(heights[i] - heights[j]));
    return range.x <= largest && largest <= range.y;
}

bool footprintHeightDiffInRange(const kj::Vector2<float>& range, const SpawnGround& ground,
                                const kj::OrientedBox& bounds)
{
    if (range.y < 0.0f)
        return true;
    const kj::Vector2<float> p0(bounds.center.x, bounds.center.y);
    // The z parts of the axes are dropped, so a tilted box is tested over its flattened outline.
    const kj::Vector2<float> ax(bounds.halfExtents.x * bounds.axisX.x, bounds.halfExtents.x * bounds.axisX.y);
    const kj::Vector2<float> ay(bounds.halfExtents.y * bounds.axisY.x, bounds.halfExtents.y * bounds.axisY.y);
    kj::Vector2<float> points[9];
    points[0] = p0;
    int n = 1;
    // Half extents of 2 and 1 give corners 2 by 1 off the centre, then points 1 by 0.5 off it.
    for (float s : {1.0f, 0.5f}) {
        points[n++] = kj::Vector2<float>(p0.x - s * (ax.x + ay.x), p0.y - s * (ax.y + ay.y));
        points[n++] = kj::Vector2<float>(p0.x + s * (ax.x - ay.x), p0.y + s * (ax.y - ay.y));
        points[n++] = kj::Vector2<float>(p0.x + s * (ay.x - ax.x), p0.y + s * (ay.y - ax.y));
        points[n++] = kj::Vector2<float>(p0.x + s * (ax.x + ay.x), p0.y + s * (ax.y + ay.y));
    }
    return heightDiffInRange(range, ground, points);
}
