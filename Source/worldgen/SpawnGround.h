#pragma once
// The ground spawners place on: the world map's height grid (raw heights 0 to 1) with its cells
// per world unit and the height scale, the same grid the world's terrain is built from. And the
// tilt of an orientation toward the ground's normal.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

class FloatGrid;
struct WorldGenContext;

class SpawnGround {
public:
    // No grid: every height is -1 and the normal is up.
    SpawnGround() = default;
    SpawnGround(const FloatGrid* heights, float cellsPerUnit, float heightScale) noexcept;
    // The context's world map heights, 1 / tileScale and the world size's z.
    static SpawnGround ofContext(const WorldGenContext& context) noexcept;

    // The height of the Ground snap: bilinear at (x s, y s) times the height scale; -1 when that
    // cell, truncated toward zero, lies outside the grid.
    float groundHeight(float x, float y) const;
    // The terrain's normal at a position: from the corner cell and its two upper neighbours
    // (coordinates clamped to the grid), (h00 - h10, h00 - h01) scaled by the cells spanned by
    // the height scale, then made unit length.
    kj::Vector3<float> normal(float x, float y) const;

private:
    const FloatGrid* m_heights = nullptr;
    float m_cellsPerUnit = 1.0f;
    float m_heightScale = 1.0f;
};

// Turns orientation toward the normal by weight (0 keeps it, 1 puts its up axis on the normal),
// at most maxAngle degrees.
kj::Quaternion alignOrientationToNormal(const kj::Quaternion& orientation, const kj::Vector3<float>& normal,
                                        float weight, float maxAngle);
// alignOrientationToNormal with the ground's normal at the point, up to 180 degrees; the
// orientation unchanged for a weight of 0 or below.
kj::Quaternion alignToTerrain(const kj::Vector2<float>& groundPoint, const kj::Quaternion& orientation,
                              const SpawnGround& ground, float weight);
