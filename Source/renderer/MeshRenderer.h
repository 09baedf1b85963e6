#pragma once
// MeshRenderer: the one object that draws the 3D world. It owns what every world pass shares: one
// buffer per uniform block and per texture-slot record (world/render), the mesh effects of the
// geometry-buffer and shadow passes, the full-screen triangle, the quad-list geometry, the
// weapon-trail ribbon buffers, the mip-dirty list of render targets, the frame clock that drives
// the shaders' animated time and the previous frame's camera matrices.
//
//   MeshRenderer renderer;                             // after GameGraphics::init, effects loaded
//   renderer.init(&config, "Marsh", 4096, 4096, 600);  // once per loaded world
//   renderer.updateClock(dt, foliageDistance);         // once per running frame
//   kj::Matrix44 viewProj;
//   renderer.setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);
//   renderer.drawFullScreen("Render_DuplicateImage", "HDR1", "PreviousColor");
//
// Every named resource (effect, texture, sub-texture, frame buffer) is looked up where it is used;
// a missing one throws kj::Exception "Resource \"%s\" (of type %s) not found", which leaves the
// calling pass at once. Made on the graphics initialisation thread, used on the main thread only.
#include "data/AssetData.h"
#include "data/components/InstanceComponents.h"
#include "engine/core/Array.h"
#include "engine/core/SharedCell.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RenderEffect.h"

#include <cstdint>
#include <functional>

class Camera;
class DynamicGeometry;
class GameConfig;
class HeadTrackingComponent;
class HideComponent;
class Terrain;
class WeatherComponent;
struct TerrainRenderLists;
struct MaterialResource;
struct TerrainUniforms;

namespace kj {
class BatchBase;
class FrameBuffer;
class GeometryBase;
class IndexBufferBase;
class ResourceBufferBase;
class Texture2D;
class UniformBufferBase;
class VertexBufferBase;
} // namespace kj

// A render target whose mip chain is regenerated before it is next sampled, when needsMips is set.
struct MipDirtyEntry {
    kj::Texture2D* texture = nullptr;
    bool needsMips = false;
};

// A viewport rectangle in pixels for MeshRenderer::setRenderTarget.
struct RenderTargetViewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The quad list of count quads without vertex buffer: 32-bit indices, quad q drawing (4q, 4q+1,
// 4q+2) and (4q+1, 4q+2, 4q+3); the vertex shader builds each corner from its vertex number.
kj::SharedPtr<kj::GeometryBase> makeQuadListGeometry(int32_t quadCount);

// The translation by this frame's sub-pixel jitter in normalised units (z 0): the offset of
// frameNumber modulo 4 from (-0.125, -0.375), (0.375, -0.125), (0.125, 0.375), (-0.375, 0.125) pixels,
// divided by the screen size.
kj::Matrix44 computeTemporalJitter(int32_t screenWidth, int32_t screenHeight, uint64_t frameNumber);

// One drawable part of one instance for this frame.
struct MeshDrawItem {
    // Rows 0 to 2 scaled by the hide scale; translation z plus the vertical hide offset.
    kj::Matrix44 world;
    const AssetData* part = nullptr;
    const BonePose* currentPoses = nullptr;
    // The instance's previous-pose array, or the current poses again for a static instance.
    BonePose* previousPoses = nullptr;
    // Entries of both pose arrays.
    int32_t poseCount = 0;
    const HeadTrackingComponent* headTracking = nullptr;
    InstanceComponent* instance = nullptr;
    float verticalOffset = 0.0f;
    // Below 1 draws with the "AlphaTestLodFade" effects.
    float opacity = 0.0f;
    kj::Vector3<float> sphereCentre;
    // 0 when the part's box is culled instead.
    float sphereRadius = 0.0f;
};

// One part to draw in the current pass with its effect.
struct MeshDrawEntry {
    kj::RenderEffect* effect = nullptr;
    const AssetData* part = nullptr;
    const MeshDrawItem* item = nullptr;
    bool hidden = false; // by the pass's occlusion: sorted with the others, then kept apart
};

// One instanced draw: a run of entries with the same effect and part.
struct InstancedDrawRecord {
    kj::RenderEffect* effect = nullptr;
    const AssetData* part = nullptr;
    int32_t startIndex = 0;
    int32_t boneCount = 0;
    int32_t opacityIndex = 0;
    int32_t instanceCount = 0;
};

// The water terrain the geometry-buffer pass draws after the meshes.
struct WaterTerrainRenderData {
    kj::Texture2D* albedo = nullptr;
    kj::Texture2D* normal = nullptr;
    kj::Texture2D* roughness = nullptr;
    kj::SharedPtr<kj::GeometryBase> geometry;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float waterHeight = 0.0f;
};

// Whether the edge CD between the frustum planes a and b is a silhouette edge seen along the light
// direction; if so, out is the plane through it that bounds the light-extended volume.
bool buildSilhouettePlane(const kj::Plane& a, const kj::Plane& b, const kj::Vector3<float>& c,
                          const kj::Vector3<float>& d, const kj::Vector3<float>& light, kj::Plane& out) noexcept;

// What the geometry-buffer pass knows of the meshes' surroundings: whether a world box is hidden
// behind what was drawn before the meshes (from the pass's eye), and the wind the leaves sway
// with (null when not known: leaves are then not tested).
struct MeshOcclusion {
    std::function<bool(const kj::Vector3<float>& lo, const kj::Vector3<float>& hi)> isBoxHidden;
    const kj::Vector3<float>* wind = nullptr;
};

// The world box, lo to hi, that every vertex of the item's part lies in when drawn: its box placed
// by the item's matrix, for leaves widened in x and y by the most the sway moves a vertex (the
// wind times a fiftieth of its model height). False where that is not known: skinned parts, eyes,
// leaves without the wind.
bool findDrawnBox(const MeshDrawItem& item, const kj::Vector3<float>* wind, kj::Vector3<float>& lo,
                  kj::Vector3<float>& hi) noexcept;

// The order of both draw lists: effect address ascending, then part address descending.
int compareDrawEntries(const MeshDrawEntry& a, const MeshDrawEntry& b) noexcept;

// Whether a model-space box placed by toClip lies inside the clip planes w+x, w-x, w+y, w-y and
// w-z (the near plane is not tested).
bool isBoxInsideClip(const AABB& box, const kj::Matrix44& toClip) noexcept;

// The translation of the first bone of the instance's skeleton whose name contains pattern, from
// its current poses; (0, 0, 0) for a null instance, no match or a bone past the poses.
kj::Vector3<float> findBonePosition(const InstanceComponent* instance, const char* pattern);

// The terrain block's blend-map size, tile scale and weather tint (from the weather's snow and
// desert strengths; without a weather component the tint is left as it was).
void fillTerrainUniforms(const kj::Texture2D& blendMap, const TerrainRenderLists& lists,
                         const WeatherComponent* weather, TerrainUniforms& out);
// The foliage atlases into the material slots; a missing atlas throws.
void fillFoliageAtlasMaterial(MaterialResource& out);
// The water's textures into the material slots, "WorldHeight" as its alpha; missing, it throws.
void fillWaterTerrainMaterial(const WaterTerrainRenderData& water, MaterialResource& out);

class MeshRenderer {
public:
    // Passes of the mesh effect choice.
    enum class Pass : int32_t { GBuffer, ShadowMap };
    // Modes of setupCameraUniforms.
    static constexpr int32_t kShadowPass = 0;
    static constexpr int32_t kGBufferPass = 1;
    static constexpr int32_t kLightingPass = 2;
    // Capacities of the mesh pass: what does not fit is dropped (logged once).
    static constexpr int32_t kMaxDrawItems = 16384;
    static constexpr int32_t kMaxDrawEntries = 16384;
    static constexpr int32_t kMaxInstanceSlots = 32768;
    static constexpr int32_t kMaxCasterPlanes = 15;
    // Transform slots of 112 bytes in TransformsTextureBuffer, the last kept for the water record;
    // opacities in MeshOpacitiesTextureBuffer; 48-byte records of the shadow pass.
    static constexpr int32_t kTransformSlotFloats = 28;
    static constexpr int32_t kTransformSlots = 37449;
    static constexpr int32_t kInstanceTransformSlots = 37448;
    static constexpr int32_t kOpacitySlots = 8192;
    static constexpr int32_t kShadowRecordFloats = 12;
    static constexpr int32_t kShadowRecords = 65536;
    // Capacities of the weapon-trail ribbon.
    static constexpr int32_t kTrailTriangles = 2048;
    static constexpr int32_t kTrailVertices = 2049;

    // Builds every buffer and looks the mesh effects up; a missing effect throws, the buffers made
    // before it are released.
    MeshRenderer();
    MeshRenderer(const MeshRenderer&) = delete;
    MeshRenderer& operator=(const MeshRenderer&) = delete;
    ~MeshRenderer();

    // Once per loaded world: keeps the configuration (not owned), the world's name and size. The
    // clock, the camera history and the mip-dirty list go on from the last world.
    void init(GameConfig* config, const kj::String& worldName, float sizeX, float sizeY, float heightScale);
    // Looks the mesh effects up again, so that a reloaded effect file draws from the next frame.
    void initGBufferEffects();
    // The effect of one mesh part: the pass, its special shader, its bones per vertex (0 to 4),
    // whether it has an alpha texture and the draw item's opacity. Null only for a slot the effect
    // files leave empty.
    kj::RenderEffect* chooseEffect(Pass pass, SpecialShader shader, int32_t boneCount, bool hasAlphaTexture,
                                   float opacity) const noexcept;

    // The mesh pass. renderMeshes, once per frame with the gameplay camera, turns every row of the
    // instance view into draw items and ends by culling the terrain's regions to the camera; with
    // no weather entity the shadow casters are culled by the camera's frustum alone.
    // beginMeshes and addInstance are its two halves: the caster volume, then one instance.
    void renderMeshes(const Camera& camera, Terrain* terrain, float floorHeight);
    void beginMeshes(const Camera& camera, const kj::Vector3<float>* lightDirection);
    void addInstance(InstanceComponent& instance, StaticInstanceComponent* staticInstance,
                     HeadTrackingComponent* headTracking, HideComponent* hide);
    // Culls the draw items against a pass camera and appends them to the opaque and alpha-tested
    // lists with their effects. With an occlusion, entries whose drawn box (findDrawnBox) it
    // proves hidden are marked so.
    void collectDrawEntries(Pass pass, const kj::Matrix44& viewProjection,
                            const MeshOcclusion* occlusion = nullptr);
    // Sorts both lists by compareDrawEntries, then moves the hidden entries, in their order, to
    // the hidden list (not drawn; their poses are still refreshed and drawInstanceBatches marks
    // their textures used): the others keep the order the sort gives them with the hidden ones
    // among them, which is not stable.
    void sortDrawEntries();
    void clearDrawEntries() noexcept;
    // Stores the bones' current poses of the drawn and the hidden items as the next frame's
    // previous poses.
    void refreshPreviousPoses();
    // Gives the static-instance slot of the entity back; no row or no slot is ignored.
    void releaseInstance(int32_t entityId);
    void releaseSlot(StaticInstanceComponent& staticInstance);

    // The instanced batches. The write steps fill the transform (kTransformSlots x 28 floats) and
    // opacity records of both lists in the given memory and the draw records, and return the next
    // free transform slot (the water record's) or the shadow record count; opacityCount gets the
    // opacities written. The draw steps map the texture buffers, write into them and draw.
    int32_t writeInstanceBatches(float* transforms, float* opacities, const kj::Matrix44& view,
                                 const WaterTerrainRenderData& water, int32_t& opacityCount);
    int32_t writeShadowInstanceBatches(float* records, const kj::Matrix44& shadowViewProjection);
    void drawInstanceBatches(const kj::Matrix44& view, const WaterTerrainRenderData& water);
    // The water plane into the geometry buffer, its transform in the slot after the last batch's.
    void drawWaterTerrain(const WaterTerrainRenderData& water);
    void drawShadowInstanceBatches(const kj::Matrix44& shadowViewProjection);

    // The scene pass the world runs once for the geometry buffer and once per shadow camera: the
    // player's limbs for the shaders, the terrain set-up and depth pre-pass of the nearest tiles,
    // the meshes through the instanced batches, the water terrain, the foliage and the terrain
    // tiles; a shadow pass draws the meshes only. Both lists are emptied.
    void renderTerrainAndFoliage(const Camera& camera, TerrainRenderLists& lists, const WaterTerrainRenderData& water,
                                 Pass pass);
    // Draws counted by the ground steps of the last geometry-buffer pass.
    struct GroundDrawCounts {
        int32_t depthTiles = 0;
        int32_t foliage = 0;
        int32_t tiles = 0;
    };
    const GroundDrawCounts& groundDrawCounts() const noexcept { return m_groundDraws; }

    const kj::Array<MeshDrawItem>& drawItems() const noexcept { return m_drawItems; }
    const kj::Array<MeshDrawEntry>& opaqueEntries() const noexcept { return m_opaqueEntries; }
    const kj::Array<MeshDrawEntry>& alphaTestedEntries() const noexcept { return m_alphaEntries; }
    const kj::Array<MeshDrawEntry>& hiddenEntries() const noexcept { return m_hiddenEntries; }
    const kj::Array<InstancedDrawRecord>& instancedDrawRecords() const noexcept { return m_drawRecords; }
    const kj::Plane* casterPlanes() const noexcept { return m_casterPlanes; }
    int32_t casterPlaneCount() const noexcept { return m_casterPlaneCount; }
    int32_t instanceSlotCount() const noexcept { return m_slotCount; }
    const kj::Array<int>& freeInstanceSlots() const noexcept { return m_freeSlots; }
    const kj::Array<InstanceCullRecord>& slotCullRecords() const noexcept { return m_slotRecords; }
    const kj::Array<kj::Matrix44>& slotMatrices() const noexcept { return m_slotMatrices; }
    // Whether skinned instances keep last frame's poses for motion; clear, they have none.
    bool keepPoseHistory = true;

    // Advances the clock by step seconds and keeps the foliage render distance; the wraps move only
    // on frames whose parity flag is set and whose total changed.
    void updateClock(float step, float foliageRenderDistance);

    // Writes texture into Texture<slot>Resource (slots 0 to 12; others do nothing). A bound render
    // target whose mips are marked dirty gets its mip chain regenerated first.
    void bindTexture(int32_t slot, kj::Texture2D* texture);
    // The same with a texture or a sub-texture's container found by name; a missing name throws.
    void bindTextureByName(int32_t slot, const char* name);
    void bindSubTextureByName(int32_t slot, const char* name);

    // Fills CameraUniforms from camera for mode (kShadowPass, kGBufferPass, kLightingPass) and
    // works out this frame's jitter of temporal anti-aliasing (published in the block, not folded
    // into the matrices); viewProj gets the biased view-projection. Binding the buffer is left to
    // the caller. A camera component's history-reset flag makes this frame's matrices the
    // previous ones, and is cleared.
    void setupCameraUniforms(kj::Matrix44& viewProj, const Camera& camera, int32_t mode);

    // Binds the frame buffer of name, with viewport or the whole target, and marks a mip-mapped
    // target's mips dirty (never "LinearDepthBuffer").
    kj::FrameBuffer& setRenderTarget(const char* name, const RenderTargetViewport* viewport = nullptr);
    // Draws effect over the whole of target with source's texture in slot 0.
    void drawFullScreen(const char* effect, const char* source, const char* target);
    // As drawFullScreen("Render_DuplicateImage", source, target), through a device copy when the
    // two surfaces are alike (the same pixels, no draw).
    void duplicateImage(const char* source, const char* target);
    // Applies the effect's states and draws the full-screen triangle with its program.
    void drawFullScreenTriangle(const char* effect);

    // The buffer of a uniform block or texture-slot record, by its type.
    const kj::SharedCell<kj::UniformBufferBase>& uniformBuffer(const kj::RTTIType& type) const;
    const kj::SharedCell<kj::ResourceBufferBase>& resourceBuffer(const kj::RTTIType& type) const;

    // Shared geometry and buffers of the passes.
    const kj::SharedPtr<kj::GeometryBase>& fullScreenTriangle() const noexcept { return m_fullScreenTriangle; }
    const kj::SharedPtr<kj::GeometryBase>& trailGeometry() const noexcept { return m_trailGeometry; }
    const kj::SharedPtr<kj::VertexBufferBase>& trailVertices() const noexcept { return m_trailVertexBuffer; }
    DynamicGeometry* lightGeometry() const noexcept { return m_lightGeometry.get(); }
    // The point-light volumes' instance stream (kLightVolumesPerDraw records, rewritten whole by
    // each draw) and its batch.
    kj::VertexBufferBase* lightVolumeInstances() const noexcept { return m_lightVolumeInstances.get(); }
    kj::BatchBase* lightVolumeBatch() const noexcept { return m_lightVolumeBatch.get(); }
    // The quad list, rebuilt when the capacity asked differs from the one built (-1 before).
    const kj::SharedPtr<kj::GeometryBase>& quadList(int32_t quadCount);
    int32_t quadCapacity() const noexcept { return m_quadCapacity; }

    const kj::Array<MipDirtyEntry>& mipDirtyList() const noexcept { return m_mipDirty; }

    // The world.
    GameConfig* config() const noexcept { return m_config; }
    const kj::String& worldName() const noexcept { return m_worldName; }
    const kj::Vector3<float>& worldSize() const noexcept { return m_worldSize; }

    // The clock and its wraps.
    double totalTime() const noexcept { return m_totalTime; }
    double previousTotalTime() const noexcept { return m_previousTotalTime; }
    float lastTimeStep() const noexcept { return m_lastTimeStep; }
    float wrap01() const noexcept { return m_wrap01; }
    float previousWrap01() const noexcept { return m_previousWrap01; }
    float wrapTau() const noexcept { return m_wrapTau; }
    float foliageRenderDistance() const noexcept { return m_foliageRenderDistance; }

    // Flipped once per geometry-buffer pass by the terrain and foliage pass.
    bool frameParity = false;

    // The previous frame's camera, kept by the pass that ends a frame.
    kj::Matrix44 previousView;
    kj::Matrix44 previousProjection;
    kj::Matrix44 previousViewProjection;

    // Per-frame values the passes leave for the camera uniforms.
    kj::Vector2<float> jitter;
    kj::Vector2<float> previousJitter;
    kj::Vector3<float> playerFootLeft;
    kj::Vector3<float> playerFootRight;
    kj::Vector3<float> playerHandLeft;
    kj::Vector3<float> playerHandRight;
    kj::Vector3<float> playerOrigin;
    float playerFluteIntensity = 0.0f;
    // Set for a frame whose view does not follow from the last one (a camera cut, a quest
    // dialogue's close-up opening or closing): the anti-aliasing starts its history afresh from
    // it. Cleared by the pass that ends the frame.
    bool isHistoryDropped = false;
    // Whether the frames drawn last showed a quest dialogue.
    bool wasDialogueFocused = false;
    int32_t radianceCountdown = 0;
    int32_t blueNoiseIndex = 0;
    int32_t shadowPassCounter = 1;
    int32_t performanceMarkerBalance = 0;

private:
    // The mesh effects by group, indexed [bone count][variant] (plain, "AlphaTest",
    // "AlphaTestLodFade"); the shadow block has no third variant.
    struct EffectTable {
        kj::Handle<kj::RenderEffect> gbuffer[5][3];
        kj::Handle<kj::RenderEffect> shadow[5][3];
        kj::Handle<kj::RenderEffect> shadowGhost, shadowLeaves, shadowLeavesAlphaTest, shadowSmoke;
        kj::Handle<kj::RenderEffect> eyesWithBone, eyes;
        kj::Handle<kj::RenderEffect> rim[5][3];
        kj::Handle<kj::RenderEffect> ghost[5][3];
        kj::Handle<kj::RenderEffect> glowWithBone, glow;
        kj::Handle<kj::RenderEffect> leaves[3];
        kj::Handle<kj::RenderEffect> cloud, glassRefraction, lightingDisabled, snow, smoke, water;
    };

    // The 15 uniform and texture buffers, then the 17 texture-slot records, in the order of their
    // types (world/render).
    static constexpr int32_t kUniformBlockCount = 15;
    static constexpr int32_t kResourceBlockCount = 17;

    kj::SharedCell<kj::UniformBufferBase> m_uniforms[kUniformBlockCount];
    kj::SharedCell<kj::ResourceBufferBase> m_resources[kResourceBlockCount];
    kj::SharedPtr<kj::GeometryBase> m_fullScreenTriangle;
    kj::SharedPtr<kj::GeometryBase> m_quadList;
    int32_t m_quadCapacity = -1;
    kj::SharedPtr<kj::IndexBufferBase> m_trailIndexBuffer;
    kj::SharedPtr<kj::VertexBufferBase> m_trailVertexBuffer;
    kj::SharedPtr<kj::GeometryBase> m_trailGeometry;
    kj::SharedPtr<DynamicGeometry> m_lightGeometry;
    kj::SharedPtr<kj::VertexBufferBase> m_lightVolumeInstances;
    kj::SharedPtr<kj::BatchBase> m_lightVolumeBatch;
    EffectTable m_effects;

    void addInstanceDrawItems(InstanceComponent& instance, HeadTrackingComponent* headTracking, HideComponent* hide,
                              const InstanceCullRecord& record, const kj::Matrix44& world, bool isStatic);
    int32_t takeInstanceSlot();
    void appendEntry(kj::Array<MeshDrawEntry>& list, const MeshDrawEntry& entry);

    kj::Array<MeshDrawItem> m_drawItems;
    kj::Array<MeshDrawEntry> m_opaqueEntries;
    kj::Array<MeshDrawEntry> m_alphaEntries;
    kj::Array<MeshDrawEntry> m_hiddenEntries; // in view, hidden by the occlusion
    kj::Array<InstancedDrawRecord> m_drawRecords;
    // The transform slot the last drawInstanceBatches left for the water plane.
    int32_t m_waterTransformSlot = 0;
    int32_t m_slotCount = 0;
    kj::Array<int> m_freeSlots;
    kj::Array<InstanceCullRecord> m_slotRecords;
    kj::Array<kj::Matrix44> m_slotMatrices;
    kj::Plane m_casterPlanes[kMaxCasterPlanes];
    int32_t m_casterPlaneCount = 0;
    kj::Matrix44 m_lodViewProjection;
    kj::Vector3<float> m_cameraPosition;
    GroundDrawCounts m_groundDraws;
    bool m_loggedItemsFull = false;
    bool m_loggedEntriesFull = false;
    bool m_loggedSlotsFull = false;
    bool m_loggedTransformsFull = false;
    kj::Array<MipDirtyEntry> m_mipDirty;

    double m_previousTotalTime = 0.0;
    double m_totalTime = 0.0;
    float m_lastTimeStep = 0.0f;
    GameConfig* m_config = nullptr;
    kj::String m_worldName;
    float m_previousWrap01 = 0.0f;
    float m_wrap01 = 0.0f;
    float m_wrapTau = 0.0f;
    kj::Vector3<float> m_worldSize{1.0f, 1.0f, 1.0f};
    float m_foliageRenderDistance = 0.0f;
};
