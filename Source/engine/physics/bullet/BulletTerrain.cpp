// The terrain height field on Bullet: a btHeightfieldTerrainShape of 16-bit heights on a static
// body, up along physics x, its samples' materials read by the queries and contacts through the
// shape's faces.
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/TerrainHeightField.h"
#include "engine/physics/bullet/BulletScene.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace kj {

namespace {

constexpr uint32_t kTerrainGroup =
    uint32_t(CollisionFilter::Environment) | uint32_t(CollisionFilter::Damageables) | kCollisionTerrain;
static_assert(kTerrainGroup == 0x40108);
constexpr uint32_t kNoEntity = 0xFFFFFFFFu;
constexpr float kHeightUnit = 3.0518509e-5f;   // 1 / 32767

// The height field's Bullet shape, with everything the queries and contacts read of it: it lives
// as long as its body, whatever becomes of the record. Its own x runs along the grid rows (the
// engine's y), its y along the columns (the engine's x). Triangles of hole cells are never handed
// to a collision, overlap or sweep; rays skip them by their faces.
class TerrainShape final : public btHeightfieldTerrainShape {
public:
    TerrainShape(int32_t rows, int32_t columns, Array<int16_t>&& heights, float heightScale, float low, float high)
        : btHeightfieldTerrainShape(rows, columns, heights.data(), heightScale, low, high, 2, PHY_SHORT, false),
          m_heights(std::move(heights))
    {
    }

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override
    {
        if (!hasHoles) {
            btHeightfieldTerrainShape::processAllTriangles(callback, aabbMin, aabbMax);
            return;
        }
        HoleSkipper skipper(*this, *callback);
        btHeightfieldTerrainShape::processAllTriangles(&skipper, aabbMin, aabbMax);
    }

    // The face of grid cell (x, y): twice the index of the sample that carries its materials.
    int32_t faceOfCell(int32_t x, int32_t y) const noexcept
    {
        x = std::clamp(x, 0, columns - 2);
        y = std::clamp(y, 0, rows - 2);
        return 2 * ((rows - 2 - y) * columns + x);
    }

    bool isHoleFace(int32_t face) const noexcept
    {
        return face >= 0 && face < faceMaterials.count() && faceMaterials[face] == kHoleMaterial;
    }

    int32_t columns = 0;
    int32_t rows = 0;
    float rowScale = 0.0f;
    float columnScale = 0.0f;
    // Two per sample, as the samples hold them: the material indices of the cell's triangles.
    Array<uint8_t> faceMaterials;
    bool hasHoles = false;
    Array<PhysicsMaterial*> materials;
    // The body's shape once its record is gone.
    PhysicsShape kept;

private:
    class HoleSkipper : public btTriangleCallback {
    public:
        HoleSkipper(const TerrainShape& shape, btTriangleCallback& next) noexcept : m_shape(shape), m_next(next) {}

        void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
        {
            // The cell of the triangle's centre, in the shape's own grid (centred on its origin).
            const btVector3 centre = (triangle[0] + triangle[1] + triangle[2]) / btScalar(3);
            const btVector3& scale = m_shape.getLocalScaling();
            const int32_t row = int32_t(std::floor(centre.x() / scale.x() + m_shape.m_width * btScalar(0.5)));
            const int32_t column = int32_t(std::floor(centre.y() / scale.y() + m_shape.m_length * btScalar(0.5)));
            if (!m_shape.isHoleFace(m_shape.faceOfCell(column, row)))
                m_next.processTriangle(triangle, partId, triangleIndex);
        }

    private:
        const TerrainShape& m_shape;
        btTriangleCallback& m_next;
    };

    Array<int16_t> m_heights; // read by Bullet in place, grid row fastest
};

// The face of the cell under an engine-space point; kHoleFace in a hole.
int32_t terrainFaceAt(const void* user, const Vector3<float>& point)
{
    const auto* terrain = static_cast<const TerrainShape*>(user);
    if (terrain->columns < 2 || terrain->rows < 2)
        return kNoFace;
    int32_t face = terrain->faceOfCell(int32_t(std::floor(point.x / terrain->columnScale)),
                                       int32_t(std::floor(point.y / terrain->rowScale)));
    if (face >= terrain->faceMaterials.count())
        return kNoFace;
    return terrain->isHoleFace(face) ? kHoleFace : face;
}

PhysicsMaterial* terrainFaceMaterial(const void* user, int32_t faceIndex)
{
    const auto* terrain = static_cast<const TerrainShape*>(user);
    if (faceIndex < 0 || faceIndex >= terrain->faceMaterials.count())
        return nullptr;
    uint8_t index = terrain->faceMaterials[faceIndex];
    return index < terrain->materials.count() ? terrain->materials[index] : nullptr;
}

} // namespace

float TerrainSource::heightAt(int32_t x, int32_t y) const noexcept
{
    if (x < 0 || y < 0 || x >= columns || y >= rows || int64_t(y) * columns + x >= heights.count())
        return -1.0f;
    return heights[y * columns + x];
}

uint16_t TerrainSource::biomeAt(int32_t x, int32_t y) const noexcept
{
    if (x < 0 || y < 0 || x >= biomeColumns || y >= biomeRows || int64_t(y) * biomeColumns + x >= biomeIds.count())
        return 0xFFFF;
    return biomeIds[y * biomeColumns + x];
}

int32_t findPhysicsMaterialIndex(const Array<PhysicsMaterial*>& materials, const TerrainBiome& biome) noexcept
{
    for (int32_t i = 0; i < materials.count(); ++i) {
        const PhysicsMaterial* material = materials[i];
        if (!material || !material->userData)
            continue;
        if (*material->userData == biome.materialName && material->staticFriction == biome.staticFriction &&
            material->dynamicFriction == biome.dynamicFriction && material->restitution == biome.restitution)
            return i;
    }
    return -1;
}

void setHeightFieldSampleMaterial(HeightFieldSample& sample, int32_t x, int32_t y, const TerrainSource& terrain,
                                  const Array<PhysicsMaterial*>& materials)
{
    uint16_t id = terrain.biomeAt(x, y - 1);
    const TerrainBiome* biome = nullptr;
    for (const TerrainBiome& candidate : terrain.biomes) {
        if (candidate.id == id) {
            biome = &candidate;
            break;
        }
    }
    if (!biome) {
        print_message("No valid biome found!\n");
        return;
    }
    if (biome->name == "BiomeHole") {
        sample.materialIndex0 = kHoleMaterial;
        sample.materialIndex1 = kHoleMaterial;
        return;
    }
    int32_t index = findPhysicsMaterialIndex(materials, *biome);
    if (index < 0)
        return;
    // Seven bits, and 127 is the hole.
    if (index >= kHoleMaterial) {
        print_message("Terrain material index %d of biome %s out of range\n", index, biome->name.cStr());
        return;
    }
    sample.materialIndex0 = uint8_t(index);
    sample.materialIndex1 = uint8_t(index);
}

TerrainHeightField* createTerrainHeightField(TerrainHeightField* field, const TerrainSource& terrain,
                                             PhysicsContext& context, const Array<PhysicsMaterial*>& materials)
{
    const int32_t columns = terrain.columns;
    const int32_t rows = terrain.rows;
    if (columns < 2 || rows < 2 || int64_t(columns) * rows != terrain.heights.count() ||
        int64_t(terrain.biomeColumns) * terrain.biomeRows != terrain.biomeIds.count())
        throw Exception(String::format("createTerrainHeightField: a terrain of %d x %d samples does not match its grids",
                                       columns, rows));
    if (!context.hasScene())
        throw Exception("createTerrainHeightField: no scene");

    field->columns = columns;
    field->rows = rows;
    field->context = &context;
    field->materials = materials;
    field->samples.removeAll();
    field->samples.reserve(columns * rows);
    for (int32_t i = 0; i < columns * rows; ++i)
        field->samples.append(HeightFieldSample{32767, 0, 0});
    if (rows >= 3 && columns >= 3) {
        for (int32_t r = 1; r <= rows - 2; ++r) {
            for (int32_t c = 1; c <= columns - 2; ++c) {
                HeightFieldSample& sample = field->samples[r * columns + c];
                int32_t y = rows - 1 - r;
                sample.height = int16_t(terrain.heightAt(c, y) * 32767.0f);
                setHeightFieldSampleMaterial(sample, c, y, terrain, materials);
            }
        }
    }

    field->heightScale = terrain.maxHeight * kHeightUnit;
    field->rowScale = terrain.extentY / float(rows);
    field->columnScale = terrain.extentX / float(columns);

    // Bullet's grid: its width along physics y (the engine's y, grid rows), its length along
    // physics z (the engine's x, grid columns).
    Array<int16_t> shapeHeights;
    shapeHeights.reserve(columns * rows);
    int16_t lowest = 32767;
    int16_t highest = -32768;
    for (int32_t c = 0; c < columns; ++c) {
        for (int32_t y = 0; y < rows; ++y) {
            int16_t height = field->samples[(rows - 1 - y) * columns + c].height;
            shapeHeights.append(height);
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    float low = float(lowest) * field->heightScale;
    float high = float(highest) * field->heightScale;
    // Up along the shape's own z, turned onto physics x (its x onto physics y, its y onto z): Bullet's
    // rays over a height field miss cells when its up axis is x.
    auto* shape = new TerrainShape(rows, columns, std::move(shapeHeights), field->heightScale, low, high);
    shape->setLocalScaling(btVector3(field->rowScale, field->columnScale, 1.0f));
    shape->columns = columns;
    shape->rows = rows;
    shape->rowScale = field->rowScale;
    shape->columnScale = field->columnScale;
    shape->materials = materials;
    shape->faceMaterials.reserve(2 * columns * rows);
    for (const HeightFieldSample& sample : field->samples) {
        shape->faceMaterials.append(sample.materialIndex0);
        shape->faceMaterials.append(sample.materialIndex1);
        shape->hasHoles = shape->hasHoles || sample.materialIndex0 == kHoleMaterial;
    }
    const btMatrix3x3 turn(0, 0, 1, 1, 0, 0, 0, 1, 0);
    // Bullet centres the grid on the body's origin.
    btTransform pose(turn,
                     btVector3((low + high) * 0.5f, float(rows - 1) * field->rowScale * 0.5f,
                               float(columns - 1) * field->columnScale * 0.5f));
    auto* motionState = new btDefaultMotionState(pose);
    auto* rigid = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, motionState, shape));

    field->shape.name = "Terrain";
    context.setShapeFilterData(&field->shape, kTerrainGroup, uint32_t(CollisionFilter::All), kNoEntity, kNoEntity);
    field->shape.material = materials.isEmpty() ? nullptr : materials[0];
    field->shape.faceAt = &terrainFaceAt;
    field->shape.faceMaterial = &terrainFaceMaterial;
    field->shape.faceUser = shape;
    rigid->setUserPointer(&field->shape);
    rigid->setUserIndex(-1);
    field->actor = new PhysicsBody(AutoPtr<btCollisionObject>(rigid), AutoPtr<btCollisionShape>(shape),
                                   AutoPtr<btMotionState>(motionState));
    field->shape.body = field->actor;
    context.queues.actorsToAdd.append(field->actor);
    return field;
}

void destroyTerrainHeightField(TerrainHeightField* field)
{
    if (!field->actor || !field->context)
        return;
    // The record's shape goes with the record: the body answers through its own copy.
    auto* terrain = static_cast<TerrainShape*>(field->actor->getCollisionShape());
    terrain->kept = field->shape;
    field->actor->getObject()->setUserPointer(&terrain->kept);
    field->context->emptyQueryCaches(nullptr, &field->shape);
    field->context->queues.actorsToRemove.append(field->actor);
    field->context->queues.actorsToRelease.append(field->actor);
    field->actor = nullptr;
}

} // namespace kj
