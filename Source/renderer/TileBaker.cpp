/*
 * Turns one square of the heightfield into a ground mesh and a merged foliage mesh. A baker keeps
 * a unit grid for its detail level; bakeTile stretches it over the tile and fills heights,
 * normals, noise, texture coordinates and tangents in that order, because later steps read or copy
 * what earlier ones wrote. Foliage is scattered next, takes its noise from the ground and darkens
 * the ground under it, and low triangles are clipped last. Random draws are seeded from world
 * positions, so equal inputs give equal tiles. Working lists live in per-thread scratch, so bakes
 * on different threads do not share them.
 */
#include "renderer/TileBaker.h"

#include "data/AssetData.h"
#include "data/MeshBuffers.h"
#include "engine/core/Exception.h"
#include "engine/core/HashFunctions.h"
#include "engine/math/Matrix.h"
#include "engine/math/Random.h"
#include "engine/reflection/Resource.h"
#include "renderer/Terrain.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/Grid.h"
#include "worldgen/Noise.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Per-thread scratch of the bake steps; it keeps its capacity from bake to bake.
struct BakeScratch {
    // One tag per ground vertex, copies included; 0 means that no projection has been given to it
    // yet.
    kj::Array<uint8_t> projectionTags;
    kj::Array<uint32_t> keptIndices;
    // The three instance lists run in parallel, one entry per placed plant. The meshes are
    // borrowed from their assets.
    kj::Array<const Mesh*> instanceMeshes;
    kj::Array<kj::Matrix44> instanceTransforms;
    kj::Array<kj::Quaternion> instanceRotations;
    // The plants grouped by square, and where each square's run starts.
    kj::Array<int32_t> chunkOf;
    // Holds one entry more than there are squares: square c owns the plants from chunkStarts[c] up
    // to, but not including, chunkStarts[c + 1].
    kj::Array<int32_t> chunkStarts;
    kj::Array<const Mesh*> groupedMeshes;
    kj::Array<kj::Matrix44> groupedTransforms;
    kj::Array<kj::Quaternion> groupedRotations;
};

// The reference belongs to the calling thread, and the next bake on that thread overwrites its
// contents.
BakeScratch& bakeScratch()
{
    thread_local BakeScratch scratch;
    return scratch;
}

// The tile's place and spacing, all in single precision.
struct TileFrame {
    int32_t n = 0;                 // vertices per side
    kj::Vector2<float> cellSize;   // world units per heightfield cell
    kj::Vector2<float> origin;     // world position of the first cell
    kj::Vector2<float> extent;     // world size of the tile
    kj::Vector2<float> spacing;    // world units between grid vertices
    float step = 0.0f;             // cells between grid vertices
};

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
float nearest(float v) noexcept { return std::floor(v + 0.5f); }

// nearest(v) clamped to [lo, hi], clamped before the conversion so NaN and huge values stay
// defined (NaN gives lo).
int32_t nearestClamped(float v, int32_t lo, int32_t hi) noexcept
{
    const float r = nearest(v);
    if (!(r >= float(lo)))
        return lo;
    if (r >= float(hi))
        return hi;
    return int32_t(r);
}

// A uniform draw in [0, 1) from the low 28 bits of the next output.
float unitDraw(kj::Random& random) noexcept
{
    return float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
}

// Inlined: as a call its stack-passed vectors stall the normal and projection loops.
[[gnu::always_inline]] inline kj::Vector3<float> faceNormal(const kj::Vector3<float>& p0,
                                                            const kj::Vector3<float>& p1,
                                                            const kj::Vector3<float>& p2) noexcept
{
    // Left unnormalised on purpose of the sums: its length is twice the triangle's area, so larger
    // faces weigh more in a vertex normal.
    return kj::cross(p1 - p0, p2 - p0);
}

// The texture projection of a face: its tag and the coordinate of a corner at p.
struct Projection {
    // 1 and 4 are the two directions along x, 2 and 5 those along y, and 3 is z either way.
    // Opposite walls thus have different tags and do not share texture coordinates.
    uint8_t tag = 0;
    int axis = 2;     // 0: X, 1: Y, 2: Z
    float sign = 0.0f;

    // r is texture units per world unit. On walls the sign flips the horizontal coordinate, so
    // that a texture is not mirrored on the opposite side: with p.y = 4 and r = 0.5, a face
    // towards +x gets 2 and one towards -x gets -2.
    kj::Vector2<float> at(const kj::Vector3<float>& p, float r) const noexcept
    {
        switch (axis) {
        case 0:
            return {sign * p.y * r, p.z * r};
        case 1:
            return {-sign * p.x * r, p.z * r};
        default:
            return {p.x * r, p.y * r};
        }
    }
};

// Projects along the normal's largest component. Ties go to a wall rather than to z: (0.5, 0.2,
// 0.5) passes ax > ay, fails az > ax and becomes x with tag 1. A zero normal ends up as y with tag
// 2 and sign 0.
Projection chooseProjection(const kj::Vector3<float>& f) noexcept
{
    const float ax = std::fabs(f.x), ay = std::fabs(f.y), az = std::fabs(f.z);
    Projection p;
    if (ax > ay) {
        if (az > ax)
            p.tag = 3;
        else {
            p.axis = 0;
            p.tag = f.x >= 0.0f ? 1 : 4;
            p.sign = f.x > 0.0f ? 1.0f : (f.x < 0.0f ? -1.0f : 0.0f);
        }
    } else if (az > ay) {
        p.tag = 3;
    } else {
        p.axis = 1;
        p.tag = f.y <= 0.0f ? 2 : 5;
        p.sign = f.y > 0.0f ? 1.0f : (f.y < 0.0f ? -1.0f : 0.0f);
    }
    return p;
}

// Walks the grid's vertices and the heightfield together: i steps along x and j along y, the same
// layout makeTileGrid uses, so index i * n + j names the same point in both.
void bakePositions(const TileGrid& grid, const TileFrame& frame, const kj::Vector2<int32_t>& firstCell,
                   const Terrain& terrain, Mesh& mesh)
{
    const FloatGrid& heights = terrain.getHeights();
    const float heightScale = terrain.getWorldSize().z;
    const int32_t n = frame.n;
    float cx = float(firstCell.x);
    for (int32_t i = 0; i < n; ++i, cx += frame.step) {
        float cy = float(firstCell.y);
        for (int32_t j = 0; j < n; ++j, cy += frame.step) {
            const int32_t v = i * n + j;
            const kj::Vector3<float>& g = grid.mesh.positions[v];
            // Truncation as unsigned: negative cells fall outside as well. Tested before the
            // conversion so far positions stay defined.
            const bool inside = cx > -1.0f && cy > -1.0f && cx < float(heights.width()) &&
                                cy < float(heights.height());
            // Vertices outside the heightfield take raw height -1, which puts them one full world
            // height below zero.
            const float h = inside ? heights.sampleBilinear(cx, cy) : -1.0f;
            mesh.positions[v] = {frame.extent.x * g.x + frame.origin.x, frame.extent.y * g.y + frame.origin.y,
                                 heightScale * h};
        }
    }
}

// Inner vertices get the area-weighted average of their faces. The edge ring is then overwritten
// from the heightfield, because a tile sees only its own half of the faces around an edge vertex
// and its average would differ from the neighbour's, showing a seam.
void bakeNormals(const TileFrame& frame, const kj::Vector2<int32_t>& firstCell, const Terrain& terrain, Mesh& mesh)
{
    const int32_t n = frame.n;
    mesh.normals.resize(n * n);
    for (int32_t t = 0; t + 2 < mesh.indices.count(); t += 3) {
        const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        const kj::Vector3<float> f = faceNormal(mesh.positions[i0], mesh.positions[i1], mesh.positions[i2]);
        mesh.normals[i0] += f;
        mesh.normals[i1] += f;
        mesh.normals[i2] += f;
    }
    for (kj::Vector3<float>& normal : mesh.normals) {
        const float squared = normal.lengthSquared();
        // Sums shorter than about 0.003 are too small to give a direction, so the normal points
        // straight up.
        if (squared > 1e-5f)
            normal /= std::sqrt(squared);
        else
            normal = {0.0f, 0.0f, 1.0f};
    }

    // Edge vertices take the cell normal, which a neighbouring tile's edge shares.
    auto cellAt = [&](int32_t l) { return int32_t(nearest(float(l) * frame.step)); };
    // Edge vertices may fall between cells, so each takes the nearest one: with a step of 2.2,
    // vertices 1, 2 and 3 read cells 2, 4 and 7. The last vertex lands on the next tile's first
    // cell, so both tiles ask for the same normal there.
    const int32_t last = cellAt(n - 1);
    for (int32_t l = 0; l < n; ++l) {
        mesh.normals[l] = terrain.getCellNormal(firstCell.x, firstCell.y + cellAt(l));
        mesh.normals[(n - 1) * n + l] = terrain.getCellNormal(firstCell.x + last, firstCell.y + cellAt(l));
    }
    // The corners are written by both loops, with the same cell each time.
    for (int32_t i = 0; i < n; ++i) {
        mesh.normals[i * n] = terrain.getCellNormal(firstCell.x + cellAt(i), firstCell.y);
        mesh.normals[i * n + n - 1] = terrain.getCellNormal(firstCell.x + cellAt(i), firstCell.y + last);
    }
}

// Adds three layers of noise whose weights sum to 1 (0.6111, 0.2511 and 0.1378), and stores the
// result in tangentW. Sampling by world position lets the pattern run on across tile borders;
// height counts three times as much as x and y, so slopes vary faster.
void bakeAlbedoNoise(float scale, Mesh& mesh)
{
    const float w3 = 1.0f - 0.6111f - 0.2511f;
    for (int32_t v = 0; v < mesh.positions.count(); ++v) {
        const kj::Vector3<float>& p = mesh.positions[v];
        const float ax = scale * p.x, ay = scale * p.y, az = 3.0f * scale * p.z;
        mesh.tangentW[v] = 0.6111f * simplexNoise3D(ax, ay, az) +
                           0.2511f * simplexNoise3D(2.151f * ax, 2.311f * ay, 2.213f * az) +
                           w3 * simplexNoise3D(4.125f * ax, 4.311f * ay, 4.113f * az);
    }
}

// One projection per triangle; a grid vertex already holding another projection's coordinate is
// copied for this triangle.
void bakeTexCoords(const TileFrame& frame, float textureRepeat, float size, kj::Array<uint8_t>& tags, Mesh& mesh)
{
    const int32_t n = frame.n;
    tags.removeAll();
    tags.resize(n * n);
    mesh.texCoords.resize(n * n);
    // For example, a textureRepeat of 8 on a tile of 32 cells gives 0.25 texture units per world
    // unit.
    const float r = textureRepeat / size;
    for (int32_t t = 0; t + 2 < mesh.indices.count(); t += 3) {
        const kj::Vector3<float> p[3] = {mesh.positions[mesh.indices[t]], mesh.positions[mesh.indices[t + 1]],
                                         mesh.positions[mesh.indices[t + 2]]};
        const Projection projection = chooseProjection(faceNormal(p[0], p[1], p[2]));
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t v = mesh.indices[t + k];
            const kj::Vector2<float> uv = projection.at(p[k], r);
            // The first triangle to reach a vertex settles its projection. A later one with the
            // same tag shares the vertex, since equal position and projection give an equal
            // coordinate. One with another tag, such as a wall (1) meeting the floor (3), gets its
            // own copy; no earlier copy is searched for.
            if (tags[int32_t(v)] == 0) {
                tags[int32_t(v)] = projection.tag;
                mesh.texCoords[int32_t(v)] = uv;
            } else if (tags[int32_t(v)] != projection.tag) {
                // Copied out first: appending may move the channels. The tangents are made
                // afterwards for every vertex, copies included.
                const kj::Vector3<float> position = mesh.positions[int32_t(v)];
                const kj::Vector3<float> normal = mesh.normals[int32_t(v)];
                const float normalW = mesh.normalW[int32_t(v)];
                const float tangentW = mesh.tangentW[int32_t(v)];
                mesh.indices[t + k] = uint32_t(mesh.positions.count());
                mesh.positions.append(position);
                mesh.normals.append(normal);
                mesh.normalW.append(normalW);
                mesh.tangentW.append(tangentW);
                mesh.texCoords.append(uv);
                // Every channel and the tags grow together, so one index stays valid in all of
                // them.
                tags.append(projection.tag);
            }
        }
    }
}

// Solves each triangle for the world direction in which the first texture coordinate grows, sums
// it per vertex and makes it perpendicular to the normal. With edges (2, 0, 0) and (0, 2, 0) and
// texture steps (1, 0) and (0, 1), q is 1 and the tangent is (2, 0, 0), later scaled to length 1.
void bakeTangents(Mesh& mesh)
{
    const int32_t count = mesh.positions.count();
    mesh.tangents.removeAll();
    mesh.tangents.resize(count);
    for (int32_t t = 0; t + 2 < mesh.indices.count(); t += 3) {
        const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        const kj::Vector3<float> e1 = mesh.positions[i1] - mesh.positions[i0];
        const kj::Vector3<float> e2 = mesh.positions[i2] - mesh.positions[i0];
        const kj::Vector2<float> d1 = mesh.texCoords[i1] - mesh.texCoords[i0];
        const kj::Vector2<float> d2 = mesh.texCoords[i2] - mesh.texCoords[i0];
        const float q = 1.0f / (d2.y * d1.x - d1.y * d2.x);
        const kj::Vector3<float> tangent = q * (d2.y * e1 - d1.y * e2);
        mesh.tangents[i0] += tangent;
        mesh.tangents[i1] += tangent;
        mesh.tangents[i2] += tangent;
    }
    for (int32_t v = 0; v < count; ++v) {
        kj::Vector3<float>& tangent = mesh.tangents[v];
        // A sum that cannot be normalised is replaced by the x axis.
        if (!tangent.normalize())
            tangent = {1.0f, 0.0f, 0.0f};
        const kj::Vector3<float>& normal = mesh.normals[v];
        // Takes out the part along the normal, which counts on the normal having length 1, and
        // then restores the length.
        tangent -= kj::dot(normal, tangent) * normal;
        tangent /= tangent.length();
    }
}

// Merges the plants grouped by the square their root stands in (a stable counting sort, so each
// square keeps the generator's order) and lists each non-empty square's indices and box. The
// scratch instance lists keep the generator's order for the shading under the plants.
void bakeFoliageChunks(const TileFrame& frame, BakeScratch& scratch, Mesh& foliageMesh,
                       kj::Array<FoliageChunk>& chunks)
{
    constexpr int32_t k = kFoliageChunksPerSide;
    const int32_t count = scratch.instanceMeshes.count();
    scratch.chunkOf.resize(count);
    scratch.chunkStarts.removeAll();
    scratch.chunkStarts.resize(k * k + 1);
    std::fill(scratch.chunkStarts.begin(), scratch.chunkStarts.end(), 0);
    for (int32_t i = 0; i < count; ++i) {
        const kj::Matrix44& t = scratch.instanceTransforms[i];
        // Elements 12 and 13 are the plant's world x and y. The position is scaled to squares, so
        // with four squares a side a root 30% across gives 1.2 and falls in square 1. The clamp
        // catches roots that rounding puts on the far edge.
        const float fx = (t.a[12] - frame.origin.x) / frame.extent.x * float(k);
        const float fy = (t.a[13] - frame.origin.y) / frame.extent.y * float(k);
        const int32_t cx = std::clamp(int32_t(fx), 0, k - 1);
        const int32_t cy = std::clamp(int32_t(fy), 0, k - 1);
        scratch.chunkOf[i] = cx + cy * k;
        // Counting one slot ahead lets the running sum below turn counts into starts: counts 2, 0,
        // 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
        ++scratch.chunkStarts[cx + cy * k + 1];
    }
    for (int32_t c = 0; c < k * k; ++c)
        scratch.chunkStarts[c + 1] += scratch.chunkStarts[c];
    scratch.groupedMeshes.resize(count);
    scratch.groupedTransforms.resize(count);
    scratch.groupedRotations.resize(count);
    // The next free place of each square; a copy, because chunkStarts is needed unchanged for the
    // boxes.
    int32_t cursor[k * k];
    for (int32_t c = 0; c < k * k; ++c)
        cursor[c] = scratch.chunkStarts[c];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t place = cursor[scratch.chunkOf[i]]++;
        scratch.groupedMeshes[place] = scratch.instanceMeshes[i];
        scratch.groupedTransforms[place] = scratch.instanceTransforms[i];
        scratch.groupedRotations[place] = scratch.instanceRotations[i];
    }
    // With nothing merged there are no indices to refer to, so no squares are listed.
    if (!bakeModels(scratch.groupedMeshes, scratch.groupedTransforms, scratch.groupedRotations,
                    foliageMesh))
        return;
    // Each square's range is found by adding up the model sizes. This holds only while bakeModels
    // appends every model whole and in list order.
    int32_t firstIndex = 0, firstVertex = 0;
    for (int32_t c = 0; c < k * k; ++c) {
        FoliageChunk chunk;
        chunk.firstIndex = firstIndex;
        int32_t vertices = 0;
        for (int32_t i = scratch.chunkStarts[c]; i < scratch.chunkStarts[c + 1]; ++i) {
            chunk.indexCount += scratch.groupedMeshes[i]->indices.count();
            vertices += scratch.groupedMeshes[i]->positions.count();
        }
        if (chunk.indexCount > 0 && vertices > 0) {
            kj::Vector3<float>& lo = chunk.lo;
            kj::Vector3<float>& hi = chunk.hi;
            // Starting from the square's first vertex avoids an artificial starting box, and the
            // test above makes sure there is one.
            lo = hi = foliageMesh.positions[firstVertex];
            for (int32_t v = firstVertex; v < firstVertex + vertices; ++v) {
                const kj::Vector3<float>& p = foliageMesh.positions[v];
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            chunks.append(chunk);
        }
        // Moves on for squares left out of the list too, so that later ranges stay in place.
        firstIndex += chunk.indexCount;
        firstVertex += vertices;
    }
}

// Scatters the foliage candidates into the scratch instance lists and merges them into the mesh.
void scatterFoliage(const TerrainBakeParams& params, const TileFrame& frame, float foliageDensity,
                    const Terrain& terrain, const uint8_t* mask, int32_t maskSize, BakeScratch& scratch,
                    Mesh& foliageMesh, kj::Array<FoliageChunk>* chunks)
{
    // Cleared before anything else, so a tile without plants returns empty results rather than
    // those of an earlier bake.
    foliageMesh.reset();
    if (chunks)
        chunks->removeAll();
    scratch.instanceMeshes.removeAll();
    scratch.instanceRotations.removeAll();
    scratch.instanceTransforms.removeAll();

    // This generator supplies positions only. Everything else about a plant comes from a second
    // one seeded by the plant's own position, so rejecting a candidate or drawing more numbers for
    // it does not move the plants after it.
    kj::Random tile;
    tile.seed(foliageSeed(frame.origin.x, frame.origin.y));
    // The number follows the grid's vertices, so coarser levels try fewer plants: density 0.5 and
    // multiplier 1 give 545 candidates for 33 vertices a side and 145 for 17.
    const float wanted = std::floor(foliageDensity * params.foliageMultiplier * float(frame.n * frame.n) + 0.5f);
    // Kept to what an int32 count holds; NaN and negative counts give none.
    const int32_t count = wanted >= 1.0f ? int32_t(std::min(wanted, 1073741824.0f)) : 0;
    const int32_t cellsX = terrain.getCellsX();

    kj::Random candidate;
    for (int32_t c = 0; c < count; ++c) {
        const float x = frame.origin.x + unitDraw(tile) * frame.extent.x;
        const float y = frame.origin.y + unitDraw(tile) * frame.extent.y;
        // Ids are cut to 16 bits for the table; the -1 for a position outside the biome grid is
        // still -1 afterwards.
        const GenBiome* biome = terrain.findBiome(int16_t(uint16_t(terrain.getBiomeId(x, y) & 0xFFFF)));
        if (!biome || biome->foliageSpawns.isEmpty())
            continue;
        candidate.seed(foliageSeed(x, y));

        const float pick = unitDraw(candidate);
        const FoliageSpawn* rule = nullptr;
        float coverage = 0.0f;
        for (const FoliageSpawn& spawn : biome->foliageSpawns) {
            // Coverages add up to shares of the ground. With 0.2 and 0.3, a pick of 0.35 takes the
            // second rule, and one of 0.7 takes none, leaving half the ground bare.
            coverage += spawn.coverage;
            if (coverage >= pick) {
                rule = &spawn;
                break;
            }
        }
        if (!rule)
            continue;

        kj::Vector3<float> ground;
        const float h = terrain.getHeight(x, y, ground);
        // Slope is measured as 1 - ground.z, so 0 is flat: a range of 0 to 0.3 accepts normals
        // with z from 0.7 to 1. Written as a negated test, it also rejects NaN.
        if (!(ground.z <= 1.0f - rule->slopeThresholdRange.x && ground.z >= 1.0f - rule->slopeThresholdRange.y))
            continue;

        const float mx = std::floor(x / frame.cellSize.x);
        const float my = std::floor(y / frame.cellSize.y);
        // x is checked against the row length because a cell past it would read from the next row.
        // Cells at or past maskSize count as free, so with maskSize 0 the mask pointer is not
        // read.
        if (mx >= 0.0f && my >= 0.0f && mx < float(cellsX)) {
            const int64_t cell = int64_t(mx) + int64_t(my) * cellsX;
            if (cell < maskSize && mask[cell] != 0)
                continue;
        }

        const float jitter = rule->orientationJitter;
        // The order of these draws is part of the result; moving one changes the look of every
        // plant. A jitter of 0.2 and a draw of 0.75 give a tilt of 0.1.
        const float ty = -jitter + 2.0f * jitter * unitDraw(candidate);
        const float tx = -jitter + 2.0f * jitter * unitDraw(candidate);
        kj::Vector3<float> tilt{tx, ty, 1.0f};
        tilt /= tilt.length();
        const float turn = 6.2831855f * unitDraw(candidate);
        kj::Quaternion spin;
        kj::Quaternion::fromAxisAngle(spin, {0.0f, 0.0f, 1.0f}, turn);
        // With no jitter the tilt is straight up, and the lean comes from the ground normal alone.
        const kj::Quaternion rotation = spin * rotationBetween(tilt, ground);

        // An asset that is not registered ends the whole bake with an exception, while one without
        // a mesh merely drops the plant.
        kj::SharedPtr<kj::ResourceCell<AssetData>> asset = kj::findResource<AssetData>(rule->assetName.cStr());
        if (!asset)
            throw kj::Exception(kj::String::format("Resource \"%s\" (of type %s) not found", rule->assetName.cStr(),
                                                   kj::detail::resourceTypeName<AssetData>()));
        // A model kept only on the device has nothing to merge.
        const Mesh* model = asset->resource ? asset->resource->mesh.get() : nullptr;
        if (!model)
            continue;

        const float lo = rule->scaleRange.x, hi = rule->scaleRange.y;
        // One range serves all three axes, but the height is doubled: with a range of 0.5 to 1.5,
        // a draw of 0.25 gives 1.5 for sz and would give 0.75 for sx or sy.
        const float sz = 2.0f * (lo + unitDraw(candidate) * (hi - lo));
        const float sy = lo + unitDraw(candidate) * (hi - lo);
        const float sx = lo + unitDraw(candidate) * (hi - lo);
        // Appended only after every rejection above, so the three lists stay the same length.
        scratch.instanceMeshes.append(model);
        scratch.instanceRotations.append(rotation);
        scratch.instanceTransforms.emplace().compose({x, y, h}, rotation, {sx, sy, sz});
    }

    if (chunks)
        bakeFoliageChunks(frame, scratch, foliageMesh, *chunks);
    else
        bakeModels(scratch.instanceMeshes, scratch.instanceTransforms, scratch.instanceRotations,
                   foliageMesh);
}

// The foliage's albedo noise from the ground under it; the tangent's sign moves to normalW and
// the model's own normalW to the tangent's z.
void fillFoliageChannels(const TileFrame& frame, const Mesh& terrainMesh, Mesh& foliageMesh)
{
    const int32_t count = foliageMesh.positions.count();
    const int32_t n = frame.n;
    foliageMesh.normalW.resize(count);
    foliageMesh.tangentW.resize(count);
    const bool hasTangents = foliageMesh.tangents.count() == count;
    for (int32_t i = 0; i < count; ++i) {
        const kj::Vector3<float>& p = foliageMesh.positions[i];
        // Looks up the nearest grid vertex in the same i * n + j layout. The clamp serves leaves
        // that hang over the tile's edge.
        const int32_t a = nearestClamped((p.x - frame.origin.x) / frame.spacing.x, 0, n - 1);
        const int32_t b = nearestClamped((p.y - frame.origin.y) / frame.spacing.y, 0, n - 1);
        foliageMesh.tangentW[i] = terrainMesh.tangentW[a * n + b];
        // Read before normalW is overwritten below, since the two values change places.
        const float w = foliageMesh.normalW[i];
        if (hasTangents) {
            foliageMesh.normalW[i] = foliageMesh.tangents[i].z < 0.0f ? -1.0f : 1.0f;
            foliageMesh.tangents[i].z = w;
        } else {
            foliageMesh.normalW[i] = 1.0f;
        }
    }
}

// Darkens the inner grid vertex nearest each plant.
void shadeUnderFoliage(const TileFrame& frame, const kj::Array<kj::Matrix44>& transforms, Mesh& terrainMesh)
{
    const int32_t n = frame.n;
    // Fewer than three vertices a side leave no inner vertex to darken.
    if (n < 3)
        return;
    for (const kj::Matrix44& transform : transforms) {
        const int32_t a = nearestClamped((transform.a[12] - frame.origin.x) / frame.spacing.x, 1, n - 2);
        const int32_t b = nearestClamped((transform.a[13] - frame.origin.y) / frame.spacing.y, 1, n - 2);
        // Plants at the same vertex multiply: two give 0.7225. The edge ring stays at 1, so the
        // shading does not break at a tile border.
        terrainMesh.normalW[a * n + b] *= 0.85f;
    }
}

// Drops a triangle only when all three corners are at or below the threshold, so those crossing it
// stay whole: at threshold 10, heights 9, 10 and 10.5 are kept. The vertices remain, and their
// indices keep their meaning.
void clipBelow(float threshold, kj::Array<uint32_t>& kept, Mesh& mesh)
{
    kept.removeAll();
    for (int32_t t = 0; t + 2 < mesh.indices.count(); t += 3) {
        const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        if (mesh.positions[i0].z <= threshold && mesh.positions[i1].z <= threshold &&
            mesh.positions[i2].z <= threshold)
            continue;
        kept.append(i0);
        kept.append(i1);
        kept.append(i2);
    }
    // Copied rather than moved, so the scratch list keeps its storage for the next bake.
    mesh.indices = kept;
}

} // namespace

// Each level halves the cells per side, down to one: size 32 at level 2 gives 8 cells, 9 vertices
// a side and 384 indices. Positions run from 0 to 1 and are scaled to a tile later.
TileGrid makeTileGrid(int32_t lodLevel, int32_t size)
{
    // Shifting by the full width of an int or by a negative count is undefined in C++, so levels
    // outside 0 to 30 fall back to a single cell.
    const int32_t shifted = lodLevel >= 0 && lodLevel < 31 ? size >> lodLevel : 0;
    const int32_t k = std::max(shifted, 1);
    const int32_t n = k + 1;
    TileGrid grid;
    grid.verticesPerSide = n;
    const float e = 1.0f / float(k);
    grid.mesh.positions.reserve(n * n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            grid.mesh.positions.append({std::min(float(i) * e, 1.0f), std::min(float(j) * e, 1.0f), 0.0f});
    grid.mesh.indices.reserve(6 * k * k);
    auto v = [n](int32_t i, int32_t j) { return uint32_t(i * n + j); };
    // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and wind
    // counter-clockwise from above, which makes the face normals of level ground point up.
    for (int32_t i = 0; i < k; ++i)
        for (int32_t j = 0; j < k; ++j)
            for (uint32_t index : {v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i, j + 1)})
                grid.mesh.indices.append(index);
    return grid;
}

// Builds the rotation from the cross product and the dot product plus both lengths, which gives
// the half angle without trigonometry. Equal unit vectors give a zero cross product and d = 2,
// hence no turn.
kj::Quaternion rotationBetween(const kj::Vector3<float>& a, const kj::Vector3<float>& b) noexcept
{
    const float s = a.length() * b.length();
    const float d = kj::dot(a, b) + s;
    if (d >= 1e-6f * s) {
        const kj::Vector3<float> c = kj::cross(a, b);
        return kj::Quaternion(c.x, c.y, c.z, -d).normalized();
    }
    // For opposite vectors the cross product vanishes, so a half turn about an axis perpendicular
    // to a is used instead. The branch picks components that cannot both be zero unless a itself
    // is zero.
    if (std::fabs(a.x) > std::fabs(a.z))
        return kj::Quaternion(-a.y, a.x, 0.0f, 0.0f).normalized();
    return kj::Quaternion(0.0f, -a.z, a.y, 0.0f).normalized();
}

// Works on the bits of the floats, so the smallest change of position gives another input to the
// hash, and 0.0 differs from -0.0. Hashing x twice keeps (x, y) and (y, x) from simply sharing a
// seed.
uint32_t foliageSeed(float x, float y) noexcept
{
    return kj::hashInt32(kj::hashInt32(std::bit_cast<uint32_t>(x))) + kj::hashInt32(std::bit_cast<uint32_t>(y));
}

// The grid depends only on the detail level and tile size, so it is built once here and bakeTile
// just reads it.
TileBaker::TileBaker(const TerrainBakeParams& params, int32_t tileSize)
    : m_params(params), m_tileSize(tileSize), m_grid(makeTileGrid(params.lodLevel, tileSize))
{
}

TileBaker::~TileBaker() = default;

bool TileBaker::bakeTile(const kj::Vector2<int32_t>& firstCell, float foliageDensity, const Terrain& terrain,
                         const uint8_t* foliageMask, int32_t foliageMaskSize, Mesh& terrainMesh,
                         Mesh& foliageMesh, kj::Array<FoliageChunk>* chunks) const
{
    BakeScratch& scratch = bakeScratch();
    const kj::Vector3<float>& worldSize = terrain.getWorldSize();
    const float size = float(m_tileSize);
    TileFrame frame;
    frame.n = m_grid.verticesPerSide;
    frame.cellSize = {worldSize.x / float(terrain.getCellsX()), worldSize.y / float(terrain.getCellsY())};
    frame.origin = {float(firstCell.x) * frame.cellSize.x, float(firstCell.y) * frame.cellSize.y};
    frame.extent = {size * frame.cellSize.x, size * frame.cellSize.y};
    // The grid has at least two vertices a side, so these divisions are by 1 or more. A tile of 32
    // cells with 9 vertices a side has a step of 4.
    frame.step = size / float(frame.n - 1);
    frame.spacing = {frame.extent.x / float(frame.n - 1), frame.extent.y / float(frame.n - 1)};
    const int32_t gridCount = frame.n * frame.n;

    terrainMesh.reset();
    terrainMesh.positions.resize(gridCount);
    terrainMesh.normalW.resize(gridCount);
    std::fill(terrainMesh.normalW.begin(), terrainMesh.normalW.end(), 1.0f);
    terrainMesh.tangentW.resize(gridCount);

    bakePositions(m_grid, frame, firstCell, terrain, terrainMesh);
    // The tile needs its own copy of the indices: the texture step redirects some of them and the
    // clip removes others.
    terrainMesh.indices = m_grid.mesh.indices;
    bakeNormals(frame, firstCell, terrain, terrainMesh);
    bakeAlbedoNoise(m_params.albedoNoiseScale, terrainMesh);
    // Splits vertices, so it follows the normals and the noise. Splitting earlier would break up
    // the averaged normals and leave the copies without values to take over.
    bakeTexCoords(frame, m_params.textureRepeat, size, scratch.projectionTags, terrainMesh);
    bakeTangents(terrainMesh);

    scatterFoliage(m_params, frame, foliageDensity, terrain, foliageMask, foliageMaskSize, scratch,
                   foliageMesh, chunks);
    fillFoliageChannels(frame, terrainMesh, foliageMesh);
    // Uses the transforms scatterFoliage left in the scratch, so no other bake step may clear them
    // in between.
    shadeUnderFoliage(frame, scratch.instanceTransforms, terrainMesh);
    // Last, so that the removed triangles have still counted towards the normals and tangents
    // along the cut.
    clipBelow(m_params.clipThreshold, scratch.keptIndices, terrainMesh);
    return true;
}

// Reports the first setting that fails, in the order below. A high detail level needs no upper
// limit here because makeTileGrid reduces it to a single cell.
void TileBaker::checkBakeParams(const TerrainBakeParams& p)
{
    // Fixed texts, word for word as the error reports of bad world files carry them.
    if (p.lodLevel < 0)
        throw kj::RequireError("Require error in ..\\..\\..\\Source\\TileBaker:166:\n\nExpression: 'p.lodLevel >= 0'\n");
    // Zero is refused for the radius, while the multiplier and threshold below may be zero.
    if (p.aoRadius <= 0)
        throw kj::RequireError("Require error in ..\\..\\..\\Source\\TileBaker:168:\n\nExpression: 'p.aoRadius > 0'\n");
    if (p.aoMultiplier < 0.0f)
        throw kj::RequireError(
            "Require error in ..\\..\\..\\Source\\TileBaker:169:\n\nExpression: 'p.aoMultiplier >= 0.0f'\n");
    if (p.aoThreshold < 0.0f)
        throw kj::RequireError(
            "Require error in ..\\..\\..\\Source\\TileBaker:170:\n\nExpression: 'p.aoThreshold >= 0.0f'\n");
}
