/*
 * Answers height and slope queries on the world map's height grid and tilts orientations to that
 * slope. A query takes world coordinates, scales them to cells and reads a grid that is only
 * pointed to, so the grid must outlive the SpawnGround. Without a grid, or with an empty one, the
 * height is -1 and the normal points up.
 */
#include "worldgen/SpawnGround.h"

#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>

SpawnGround::SpawnGround(const FloatGrid* heights, float cellsPerUnit, float heightScale) noexcept
    : m_heights(heights), m_cellsPerUnit(cellsPerUnit), m_heightScale(heightScale)
{
}

SpawnGround SpawnGround::ofContext(const WorldGenContext& context) noexcept
{
    const FloatGrid* heights = context.worldMap ? &context.worldMap->heights : nullptr;
    const float heightScale = context.worldSize ? context.worldSize->z : 1.0f;
    return SpawnGround(heights, 1.0f / context.tileScale, heightScale);
}

float SpawnGround::groundHeight(float x, float y) const
{
    if (!m_heights || m_heights->isEmpty())
        return -1.0f;
    // With a tileScale of 2, x = 5 gives gx = 2.5. Values between -1 and 0 pass the test below
    // because they truncate to cell 0.
    const float gx = x * m_cellsPerUnit;
    const float gy = y * m_cellsPerUnit;
    // Compared before truncating, so that NaN and huge values count as outside.
    if (!(gx > -1.0f && gy > -1.0f && gx < float(m_heights->width()) && gy < float(m_heights->height())))
        return -1.0f;
    return m_heights->sampleBilinear(gx, gy) * m_heightScale;
}

kj::Vector3<float> SpawnGround::normal(float x, float y) const
{
    if (!m_heights || m_heights->isEmpty())
        return {0.0f, 0.0f, 1.0f};
    const FloatGrid& grid = *m_heights;
    // The comparison turns NaN and negative values into 0, and the upper bound is applied before
    // the cast, so the conversion to int32_t stays in range.
    const float fx = std::min(x * m_cellsPerUnit > 0.0f ? x * m_cellsPerUnit : 0.0f, float(grid.width()));
    const float fy = std::min(y * m_cellsPerUnit > 0.0f ? y * m_cellsPerUnit : 0.0f, float(grid.height()));
    const int32_t ix = int32_t(fx);
    const int32_t iy = int32_t(fy);
    const int32_t x0 = std::min(ix, grid.width() - 1);
    // In the last column x1 equals x0, so the slope along x is 0 there; the last row does the same
    // for y.
    const int32_t x1 = std::min(ix + 1, grid.width() - 1);
    const int32_t y0 = std::min(iy, grid.height() - 1);
    const int32_t y1 = std::min(iy + 1, grid.height() - 1);
    // Raw heights run from 0 to 1, so this brings the rise into cells, the unit of the run. With
    // 0.5 cells per unit and a height scale of 101, ceil(50.5) gives 51.
    const float cellsZ = std::ceil(m_cellsPerUnit * m_heightScale);
    const float h00 = grid.at(x0, y0);
    const float dx = (h00 - grid.at(x1, y0)) * cellsZ;
    const float dy = (h00 - grid.at(x0, y1)) * cellsZ;
    const float inverseLength = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
    return {dx * inverseLength, dy * inverseLength, inverseLength};
}

kj::Quaternion alignOrientationToNormal(const kj::Quaternion& orientation, const kj::Vector3<float>& normal,
                                        float weight, float maxAngle)
{
    if (!(weight > 0.0f))
        return orientation;
    const kj::Vector3<float> up = kj::rotate(orientation, kj::Vector3<float>(0.0f, 0.0f, 1.0f));
    kj::Vector3<float> axis = kj::cross(normal, up);
    const float lengthSquared = kj::dot(axis, axis);
    // Parallel and exactly opposite vectors give no usable axis, so both leave the orientation as
    // it is.
    if (!(lengthSquared > 0.00001f))
        return orientation;
    axis = axis * (1.0f / std::sqrt(lengthSquared));
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const float angle = std::acos(std::clamp(kj::dot(normal, up), -1.0f, 1.0f));
    kj::Quaternion turn;
    kj::Quaternion::fromAxisAngle(turn, axis, std::min(angle, maxAngle * 0.017453292f));
    kj::Quaternion aligned;
    // The cap applies before the weight: 60 degrees off with maxAngle 40 and weight 0.5 turns by
    // 20.
    kj::slerp(aligned, weight, orientation, orientation * turn);
    return aligned;
}

kj::Quaternion alignToTerrain(const kj::Vector2<float>& groundPoint, const kj::Quaternion& orientation,
                              const SpawnGround& ground, float weight)
{
    if (!(weight > 0.0f))
        return orientation;
    return alignOrientationToNormal(orientation, ground.normal(groundPoint.x, groundPoint.y), weight, 180.0f);
}
