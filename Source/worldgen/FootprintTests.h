#pragma once
// The ground tests of placement: the largest height difference over nine points of an object's
// footprint (its corners and those of the footprint at half size, and its centre) against a range.
#include "engine/math/Geometry.h"
#include "engine/math/Vector.h"

class SpawnGround;

// True when range.x <= the largest difference of the nine ground heights <= range.y; a point off
// the ground counts as height -1.
bool heightDiffInRange(const kj::Vector2<float>& range, const SpawnGround& ground, const kj::Vector2<float> (&points)[9]);
// True at once when range.y < 0; else heightDiffInRange over the box's footprint in x and y.
bool footprintHeightDiffInRange(const kj::Vector2<float>& range, const SpawnGround& ground,
                                const kj::OrientedBox& bounds);
