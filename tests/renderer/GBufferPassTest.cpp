// The geometry-buffer pass on OpenGL (llvmpipe) with the game's effect files: a static box, a run
// of three instanced boxes, a skinned box bent by its second bone, a terrain tile, a foliage card
// and the water terrain, drawn by the terrain and foliage pass into three RGBA targets that are
// read back and compared with kept reference pictures.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"

#include "data/MeshBuffers.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/gpu/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/TextureData.h"
#include "game/GameConfig.h"
#include "renderer/MeshRenderer.h"
#include "renderer/RegionRenderDataCache.h"
#include "renderer/Terrain.h"
#include "renderer/TerrainParams.h"
#include "world/WorldParams.h"
#include "world/render/WorldResources.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// One size serves the frame target, the camera viewport and the picture comparison in both tests,
// so it can't be changed without also changing the kept reference pictures.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// A box of half extent h around the origin, 24 vertices with face normals and tangents; with
// skinning, the upper vertices follow bone 1 and the lower ones bone 0.
Mesh boxMesh(float h, bool skinning)
{
    Mesh mesh;
    const kj::Vector3<float> normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each face gets its own four vertices, because neighbouring faces share corner positions but
    // not normals or tangents: 6 faces of 4 vertices give 24, with 36 indices.
    for (const kj::Vector3<float>& n : normals) {
        // u must not be parallel to n, or the cross product below would be zero and the face would
        // collapse. The two z faces therefore take the x axis and the four side faces the z axis.
        const kj::Vector3<float> u = std::fabs(n.z) > 0.5f ? kj::Vector3<float>{1, 0, 0} : kj::Vector3<float>{0, 0, 1};
        // This is n cross u, which makes u cross v equal n again. For n = (1, 0, 0), u is (0, 0,
        // 1) and v is (0, -1, 0), so with h = 0.5 the first corner lands at (0.5, 0.5, -0.5).
        const kj::Vector3<float> v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        const uint32_t first = uint32_t(mesh.positions.count());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const kj::Vector3<float> p = (n + u * c[0] + v * c[1]) * h;
            mesh.positions.append(p);
            mesh.normals.append(n);
            mesh.tangents.append(u);
            mesh.texCoords.append({c[0] * 0.5f + 0.5f, c[1] * 0.5f + 0.5f});
            if (skinning) {
                // Vertices lie only at z = h or z = -h, so none falls on the dividing plane. A
                // side face has two vertices on each bone and is stretched or sheared when the
                // bones move apart, while the top and bottom faces stay rigid.
                const bool upper = p.z > 0.0f;
                mesh.boneIndices.append(Mesh::BoneBytes{uint8_t(upper ? 1 : 0), 0, 0, 0});
                // The whole weight sits in the first slot, so a vertex follows exactly one bone
                // and the zero indices in the other three slots add nothing.
                mesh.boneWeights.append(Mesh::BoneBytes{255, 0, 0, 0});
            }
        }
        // Wound so that the face is front-facing seen from outside.
        for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u})
            mesh.indices.append(first + i);
    }
    return mesh;
}

// A quad in the plane through origin spanned by u and v, normal n, texture coordinates 0..1.
Mesh quadMesh(const kj::Vector3<float>& origin, const kj::Vector3<float>& u, const kj::Vector3<float>& v,
              const kj::Vector3<float>& n)
{
    Mesh mesh;
    // The corners run around the quad: origin, origin + u, origin + u + v, origin + v. The index
    // list relies on this order.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        mesh.positions.append(origin + u * c[0] + v * c[1]);
        mesh.normals.append(n);
        mesh.texCoords.append({c[0], c[1]});
    }
    // The first six indices are the two triangles of the quad and the last six are the same
    // triangles with reversed winding, so the quad shows from both sides whichever way u and v are
    // given. The normal stays n on both sides.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
        mesh.indices.append(i);
    return mesh;
}

// Fixture that stands in for the game's surroundings of the mesh renderer: it registers one-colour
// textures under the names the effects look up, plus a three-colour target with depth named
// "TestGBuffer". Tests build parts with part(), place them with instance() and hand those to the
// renderer. Parts are found again by name, so a part must be registered before an instance names
// it as its root.
class GBufferPassTest : public GameGraphicsGlTest {
protected:
    void SetUp() override
    {
        GameGraphicsGlTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be checked
        // here before anything touches graphics that were never started.
        if (IsSkipped())
            return;
        loadPreset("Low");
        ASSERT_NO_FATAL_FAILURE(startHub());
        m_renderer = std::make_unique<MeshRenderer>();
        m_renderer->init(&m_config, kj::String("Test"), 256.0f, 256.0f, 10.0f);
        m_targets.emplace(kWidth, kHeight, 3, true);
        // Tests select this target by name through setRenderTarget, so the name must match theirs.
        kj::registerResource<kj::FrameBuffer>("TestGBuffer", m_targets->shared());

        for (const char* name : {"SimplexNoiseTexture", "BiomeImportColor", "TerrainBlurMaskTexture",
                                 "blueNoiseTextureArray", "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Normal-Atlas",
                                 "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Roughness-Atlas",
                                 "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Alpha-Atlas", "WorldHeight"})
            solid(name, 0xFFFFFFFFu);
        solid("WorldBlendTexture", 0xFF000000u, 16, 16);
        // Colours are written as 0xAABBGGRR, so this one is red 0x40, green 0xC0, blue 0x20: a
        // green card.
        solid("Mods/Trevinor/Textures/CompressedAtlases/Foliage-Albedo-Atlas", 0xFF20C040u);
        // These names are registered twice, as a plain texture and as a sub-texture covering all
        // of it, so that a lookup of either type succeeds.
        for (const char* name : {"PreviousDepth", "TerrainCover"})
            sub(name, solid(name, 0xFF000000u));
        sub("TerrainColor", solid("TerrainColor", 0xFF3070A0u));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, so the renderer state and the
        // graphics hub may not exist and are tested first. The frame buffer is unbound before
        // m_targets, which owns it, is released, and the instances go before the assets they refer
        // to.
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        m_instances.clear();
        kj::clearResources<AssetData>();
        m_renderer.reset();
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        m_textures.clear();
        m_targets.reset();
        GameGraphicsGlTest::TearDown();
    }

    kj::Texture2D* solid(const char* name, uint32_t rgba, int32_t width = 1, int32_t height = 1)
    {
        return solidShared(name, rgba, width, height).get();
    }

    // A texture of one colour (0xAABBGGRR), registered under name.
    kj::SharedPtr<kj::Texture2D> solidShared(const char* name, uint32_t rgba, int32_t width = 1, int32_t height = 1)
    {
        kj::TextureData data(width, height, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
        // Copying the four bytes of the value puts red first in memory on a little-endian machine,
        // which is the R8G8B8A8 layout.
        for (int32_t i = 0; i < width * height; ++i)
            std::memcpy(static_cast<uint8_t*>(data.data) + 4 * i, &rgba, 4);
        kj::SharedPtr<kj::Texture2D> texture(
            RendererD3D11::createTexture2D(kj::String(name), int32_t(kj::FilterMode::Nearest), data, false));
        kj::registerResource<kj::Texture2D>(name, texture);
        m_textures.push_back(texture);
        return texture;
    }

    void sub(const char* name, kj::Texture2D* texture)
    {
        kj::registerResource<kj::SubTexture2D>(
            name, kj::makeShared<kj::SubTexture2D>(texture, kj::String(name), texture->m_baseWidth,
                                                   texture->m_baseHeight, kj::Vector4<float>{1, 1, 0, 0}));
    }

    kj::SharedPtr<kj::GeometryBase> geometry(const Mesh& mesh)
    {
        kj::Array<uint16_t> indexScratch;
        kj::Array<uint8_t> vertexScratch;
        return MeshBuffers::createGpuBuffers(mesh, indexScratch, vertexScratch, false, "test");
    }

    // A registered part drawing mesh with a plain colour.
    AssetData* part(const char* name, const Mesh& mesh, uint32_t rgba)
    {
        auto asset = kj::makeShared<AssetData>();
        asset->geom = geometry(mesh);
        asset->aabb.halfExtents = {0.5f, 0.5f, 0.5f};
        asset->albedoTexture = solidShared((std::string(name) + "Albedo").c_str(), rgba);
        // Red and green 0x80 with blue 0xFF encode a tangent-space normal pointing straight out of
        // the surface, so the lighting normal is the mesh's own.
        asset->normalTexture = solidShared((std::string(name) + "Normal").c_str(), 0xFFFF8080u);
        asset->roughnessTexture = solidShared((std::string(name) + "Roughness").c_str(), 0xFF808080u);
        asset->skinningInfo.boneIds.append(0);
        kj::registerResource<AssetData>(name, asset);
        // The pointer does not own the asset. It is good until TearDown clears the registered
        // AssetData.
        return asset.get();
    }

    // Places one drawn part at position. rootName and drawn may differ: the root is what the
    // instance is made of by name, while the resolved list holds the part to draw. The bent box
    // uses this, with SkinRoot as its root and BentBox as its drawn part.
    InstanceComponent& instance(const char* rootName, AssetData* drawn, const kj::Vector3<float>& position)
    {
        // Each instance has its own heap allocation, so a returned reference stays valid when
        // later calls make the vector grow.
        m_instances.push_back(std::make_unique<InstanceComponent>());
        InstanceComponent& i = *m_instances.back();
        i.asset = kj::getResource<AssetData>(rootName);
        i.aabb.halfExtents = {0.5f, 0.5f, 0.5f};
        i.resolvedAssets.append(drawn);
        BonePose pose;
        pose.translation = position;
        i.dynamicSkeleton.modelPoses.append(pose);
        return i;
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    std::optional<kjtest::FrameTarget> m_targets;
    std::vector<kj::SharedPtr<kj::Texture2D>> m_textures;
    std::vector<std::unique_ptr<InstanceComponent>> m_instances;
};

TEST_F(GBufferPassTest, DrawsMeshesTerrainFoliageAndWaterIntoTheGeometryBuffer)
{
    PerspectiveCamera camera;
    camera.setPerspective(0, 0, kWidth, kHeight, 0.5f, 100.0f, 60.0f);
    camera.position = {0.0f, -7.0f, 3.5f};
    camera.target = {0.0f, 0.0f, 0.5f};
    camera.updateView();

    AssetData* staticBox = part("StaticBox", boxMesh(0.5f, false), 0xFF2020E0u);
    AssetData* smallBox = part("SmallBox", boxMesh(0.5f, false), 0xFF20E0E0u);
    AssetData* bentBox = part("BentBox", boxMesh(0.5f, true), 0xFFE02080u);
    bentBox->skinningInfo.bonePerVertex = 1;
    bentBox->skinningInfo.boneIds = {0, 1};
    bentBox->skinningInfo.invBindPoses = {kj::Matrix44{}, kj::Matrix44{}};
    // Bone 1 is bound at the middle of the top face. With its pose at (2.7, 0, 1), the upper
    // vertex (0.5, 0.5, 0.5) first becomes (0.5, 0.5, 0) and then (3.2, 0.5, 1). The lower vertex
    // (0.5, 0.5, -0.5) follows bone 0 to (2.7, 0.5, 0), so the box leans half a unit along x and
    // keeps its height.
    bentBox->skinningInfo.invBindPoses[1].translation({0.0f, 0.0f, -0.5f});
    AssetData* skinRoot = part("SkinRoot", boxMesh(0.5f, false), 0xFFFFFFFFu);
    skinRoot->skinningInfo.bonePerVertex = 1;
    skinRoot->skinningInfo.invBindPoses = {kj::Matrix44{}};

    StaticInstanceComponent cache;
    cache.isDynamic = false;
    m_renderer->beginMeshes(camera, nullptr);
    m_renderer->addInstance(instance("StaticBox", staticBox, {-2.2f, 0.0f, 0.5f}), &cache, nullptr, nullptr);
    // The three boxes share one part and stand at x = -1, 0.4 and 1.8, which lets the renderer
    // gather them into a single instanced draw.
    for (int32_t k = 0; k < 3; ++k)
        m_renderer->addInstance(instance("SmallBox", smallBox, {-1.0f + 1.4f * float(k), 1.8f, 0.5f}), nullptr,
                                nullptr, nullptr);
    InstanceComponent& bent = instance("SkinRoot", bentBox, {2.2f, 0.0f, 0.5f});
    BonePose top;
    top.translation = {2.7f, 0.0f, 1.0f};
    // This becomes pose 1, after the pose that instance() stored as pose 0, matching the order of
    // the part's boneIds.
    bent.dynamicSkeleton.modelPoses.append(top);
    bent.boundingRadius = 2.0f;
    m_renderer->addInstance(bent, nullptr, nullptr, nullptr);
    // One static box, three small ones and the bent box. After the pass the same five items must
    // have become three draw records.
    ASSERT_EQ(m_renderer->drawItems().count(), 5);

    // The render lists take raw pointers, so tile and card must stay alive until the pass has run.
    const kj::SharedPtr<kj::GeometryBase> tile = geometry(quadMesh({-6, -4, 0}, {8, 0, 0}, {0, 12, 0}, {0, 0, 1}));
    const kj::SharedPtr<kj::GeometryBase> card = geometry(quadMesh({-1.5f, 3.0f, 0.0f}, {1.2f, 0, 0}, {0, 0, 2.5f}, {0, -1, 0}));
    TerrainRenderLists lists;
    lists.terrain.append(tile.get());
    lists.foliage.append(card.get());
    lists.invTileScale = 1.0f;
    WaterTerrainRenderData water;
    water.albedo = solid("WaterAlbedo", 0xFFA05010u);
    water.normal = solid("WaterNormal", 0xFFFF8080u);
    water.roughness = solid("WaterRoughness", 0xFF808080u);
    // As built, this quad covers x from -2 to 4 and the ground tile x from -6 to 2, so the picture
    // shows ground alone, an overlap and water alone.
    water.geometry = geometry(quadMesh({-2, -4, 0}, {6, 0, 0}, {0, 12, 0}, {0, 0, 1}));
    water.centreX = 4.0f;
    water.waterHeight = -0.05f;

    kj::FrameBuffer& frame = m_renderer->setRenderTarget("TestGBuffer");
    const float clear[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    RendererD3D11::clearColorBuffers(frame, 7, clear);
    // Depth 1 is the far plane, so whatever is drawn first at a pixel passes the depth test.
    RendererD3D11::device()->immediateContext().clearDepthStencilView(*m_targets->depth()->depthView(), 1.0f, 0);

    m_renderer->renderTerrainAndFoliage(camera, lists, water, MeshRenderer::Pass::GBuffer);
    EXPECT_TRUE(lists.terrain.isEmpty() && lists.foliage.isEmpty());
    // The one tile is counted once in the depth pass and once in the colour pass. Drawing the
    // water does not raise the tile count.
    EXPECT_EQ(m_renderer->groundDrawCounts().depthTiles, 1);
    EXPECT_EQ(m_renderer->groundDrawCounts().tiles, 1);
    EXPECT_EQ(m_renderer->groundDrawCounts().foliage, 1);
    ASSERT_EQ(m_renderer->instancedDrawRecords().count(), 3);
    EXPECT_TRUE(m_renderer->opaqueEntries().isEmpty());

    const char* const names[3] = {"GBufferAlbedo", "GBufferNormal", "GBufferId"};
    for (int target = 0; target < 3; ++target)
        EXPECT_TRUE(matchesReference(names[target], kWidth, kHeight, m_targets->readBack(target), {3, 0.01}))
            << names[target];
}

// A 128 x 128 world of unit cells (height scale 16, regions of 8 cells, every tile one quad at
// the finest level): flat ground at 4 and a ridge at 8 over x 48 to 52, seen from 1 above the
// ground at (39, 62.5) along +x. A box past the ridge is proven hidden behind the depth pass's
// tiles: its mesh is not drawn, but its textures are marked used as a draw would; the box in
// front of the ridge is drawn, and without the terrain's proof both are.
TEST_F(GBufferPassTest, MeshesTheTerrainProvesHiddenAreNotDrawnTheirTexturesStillMarkedUsed)
{
    // 128 cells have 129 corners along each side, and a height is stored per corner.
    FloatGrid heights(129, 129);
    Grid16 biomeIds(129, 129);
    for (int32_t y = 0; y < 129; ++y)
        for (int32_t x = 0; x < 129; ++x)
            heights.at(x, y) = x >= 48 && x <= 52 ? 0.5f : 0.25f;
    WorldParams worldParams;
    worldParams.regionSize = {8, 8};
    worldParams.tileScale = 1.0f;
    TerrainParams terrainParams;
    terrainParams.levelsOfDetail.emplace().maxDistance = 1000.0f;
    GraphicsConfig graphics;
    // Declared before the terrain, which is given its address, so that it is destroyed after it.
    BackgroundJobQueue jobs;
    Terrain terrain({128.0f, 128.0f, 16.0f}, worldParams, graphics, heights, biomeIds,
                    kj::SharedPtr<BiomeTable>(), terrainParams, &jobs);
    // All regions share this one flat quad. The ridge exists only in the heights grid.
    const kj::SharedPtr<kj::GeometryBase> tile =
        geometry(quadMesh({0, 0, 4}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    RegionRenderDataCache& cache = terrain.getRenderDataCache();
    for (int32_t y = 0; y < terrain.getRegionsY(); ++y)
        for (int32_t x = 0; x < terrain.getRegionsX(); ++x) {
            RegionRenderData& r = *cache.find(RegionId{x, y});
            r.terrain = tile;
            r.currentBaker = cache.levelBaker(0);
            r.currentDetail = RegionDetail::Far;
        }
    PerspectiveCamera camera;
    camera.setPerspective(0, 0, kWidth, kHeight, 0.1f, 500.0f, 60.0f);
    // The box behind has its top at 5.5 and its near face at x = 58. A line from the eye to that
    // edge is at about 5.24 over x = 48, far below the ridge at 8, so the box is wholly hidden.
    // The other box ends at x = 44.5, before the ground starts to rise at 47.
    camera.position = {39.0f, 62.5f, 5.0f};
    camera.target = {40.0f, 62.5f, 5.0f};
    camera.up = {0.0f, 0.0f, 1.0f};
    camera.updateView();

    AssetData* behind = part("Behind", boxMesh(0.5f, false), 0xFF2020E0u);
    AssetData* before = part("Before", boxMesh(0.5f, false), 0xFF20E0E0u);
    // The plane equation gives 1 for every point, so no region can fall outside and culling leaves
    // the whole terrain in.
    const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
    const kj::Vector4<float> planes[6] = {open, open, open, open, open, open};
    kj::SubTexture2D waterTexture(nullptr, "Textures/Water-01", 1, 1, {});
    m_renderer->setRenderTarget("TestGBuffer");
    for (const bool proven : {true, false}) {
        SCOPED_TRACE(proven);
        m_renderer->beginMeshes(camera, nullptr);
        m_renderer->addInstance(instance("Behind", behind, {58.5f, 62.0f, 5.0f}), nullptr, nullptr,
                                nullptr);
        m_renderer->addInstance(instance("Before", before, {44.0f, 62.5f, 5.0f}), nullptr, nullptr,
                                nullptr);
        terrain.cullRegions(planes, -1000.0f);
        TerrainRenderLists lists;
        terrain.collectRenderLists(camera, lists, true, waterTexture);
        // The list names the terrain that can prove meshes hidden. Clearing the pointer for the
        // second round removes the proof and leaves the rest of the scene the same.
        ASSERT_EQ(lists.ground, &terrain);
        if (!proven)
            lists.ground = nullptr;
        // Textures are stamped with the current frame number, so it is set before the pass. The
        // two rounds use different numbers so that a stamp left by the first cannot satisfy the
        // second.
        RendererD3D11::state()->frameNumber = proven ? 500 : 600;
        // Depth from the first round would otherwise still be there in the second.
        RendererD3D11::device()->immediateContext().clearDepthStencilView(
            *m_targets->depth()->depthView(), 1.0f, 0);
        m_renderer->renderTerrainAndFoliage(camera, lists, WaterTerrainRenderData{},
                                            MeshRenderer::Pass::GBuffer);
        std::vector<const AssetData*> drawn;
        for (const InstancedDrawRecord& record : m_renderer->instancedDrawRecords())
            drawn.push_back(record.part);
        std::vector<const AssetData*> expected{before};
        if (!proven)
            expected.push_back(behind);
        // Only the set of drawn parts matters here, not the order of the draws, so both lists are
        // sorted before they are compared.
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn, expected);
        // Checked in both rounds: the box that was not drawn must carry the same fresh stamp as
        // one that was.
        EXPECT_EQ(behind->albedoTexture->lastUsedFrame, proven ? 500u : 600u);
        EXPECT_EQ(behind->roughnessTexture->lastUsedFrame, proven ? 500u : 600u);
    }
}

} // namespace
