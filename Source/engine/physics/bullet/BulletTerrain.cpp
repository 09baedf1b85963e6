// The terrain height field on Bullet: a btHeightfieldTerrainShape of 16-bit heights on a static
// body, up along physics x, its samples' materials read by the queries through the shape's faces.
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

// Environment + Damageables + 0x40000.
constexpr uint32_t kTerrainGroup = 0x40108;
constexpr uint32_t kNoEntity = 0xFFFFFFFFu;
constexpr float kHeightUnit = 3.0518509e-5f;   // 1 / 32767

// The face of the cell under an engine-space point: twice the cell's sample index (the sample that
// carries the cell's materials); kHoleFace in a hole, kNoFace off the grid.
int32_t terrainFaceAt(const void* user, const Vector3<float>& point)
{
    const auto* field = static_cast<const TerrainHeightField*>(user);
    int32_t x = int32_t(std::floor(point.x / field->columnScale));
    int32_t y = int32_t(std::floor(point.y / field->rowScale));
    x = std::clamp(x, 0, field->columns - 2);
    y = std::clamp(y, 0, field->rows - 2);
    int32_t index = (field->rows - 2 - y) * field->columns + x;
    if (index < 0 || index >= field->samples.count())
        return kNoFace;
    if (field->samples[index].materialIndex0 == kHoleMaterial)
        return kHoleFace;
    return 2 * index;
}

PhysicsMaterial* terrainFaceMaterial(const void* user, int32_t faceIndex)
{
    const auto* field = static_cast<const TerrainHeightField*>(user);
    int32_t sample = faceIndex / 2;
    if (sample < 0 || sample >= field->samples.count())
        return nullptr;
    const HeightFieldSample& s = field->samples[sample];
    uint8_t index = (faceIndex % 2) == 0 ? s.materialIndex0 : s.materialIndex1;
    return index < field->materials.count() ? field->materials[index] : nullptr;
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
    field->shapeHeights.removeAll();
    field->shapeHeights.reserve(columns * rows);
    int16_t lowest = 32767;
    int16_t highest = -32768;
    for (int32_t c = 0; c < columns; ++c) {
        for (int32_t y = 0; y < rows; ++y) {
            int16_t height = field->samples[(rows - 1 - y) * columns + c].height;
            field->shapeHeights.append(height);
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    float low = float(lowest) * field->heightScale;
    float high = float(highest) * field->heightScale;
    // Up along the shape's own z, turned onto physics x (its x onto physics y, its y onto z): Bullet's
    // rays over a height field miss cells when its up axis is x.
    auto* shape = new btHeightfieldTerrainShape(rows, columns, field->shapeHeights.data(), field->heightScale, low, high,
                                                2, PHY_SHORT, false);
    shape->setLocalScaling(btVector3(field->rowScale, field->columnScale, 1.0f));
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
    field->shape.faceUser = field;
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
    field->context->queues.actorsToRemove.append(field->actor);
    field->context->queues.actorsToRelease.append(field->actor);
    field->actor = nullptr;
}

} // namespace kj
