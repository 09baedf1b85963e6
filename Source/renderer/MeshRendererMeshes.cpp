// MeshRenderer: the mesh pass. Every render instance is culled against the volume that can cast
// shadows into the view, hidden, given its level of detail and turned into draw items; each pass
// then culls the items against its own camera into the opaque and alpha-tested draw lists.
#include "renderer/MeshRenderer.h"

#include "data/components/CharacterComponents.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "engine/io/Log.h"
#include "engine/render/Camera.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "renderer/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Mesh drawing works in two stages that share m_drawItems. First renderMeshes calls beginMeshes to
// build the caster planes and empty the items, then addInstance for each instance, which appends
// one item per surviving part. Later a pass calls collectDrawEntries, sortDrawEntries, its draws,
// refreshPreviousPoses in the geometry-buffer pass, and clearDrawEntries. Entries point at items
// and items point at the instances' pose arrays, so neither may be rebuilt between collecting and
// clearing. Static instances keep their bounds and matrix in slots that last across frames until
// released.
float planeDistance(const kj::Plane& p, const kj::Vector3<float>& v) noexcept
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

float dot3(const kj::Plane& p, const kj::Vector3<float>& v) noexcept
{
    return p.a * v.x + p.b * v.y + p.c * v.z;
}

kj::Vector3<float> normalised(kj::Vector3<float> v) noexcept
{
    v.normalize();
    return v;
}

// Sphere outside one of the first count planes.
bool isSphereOutside(const kj::Plane* planes, int32_t count, const kj::Vector3<float>& c, float r) noexcept
{
    // Needs unit normals pointing inwards, as the distance is compared with r. A sphere that just
    // touches a plane from behind counts as outside: r = 2 at distance -2 is dropped, at -1.9
    // kept.
    for (int32_t i = 0; i < count; ++i)
        if (planeDistance(planes[i], c) <= -r)
            return true;
    return false;
}

// All eight corners behind one of the planes.
bool areCornersOutside(const kj::Plane* planes, int32_t count, const kj::Vector3<float> (&corners)[8]) noexcept
{
    // One plane must have the whole box behind it. A box outside near a corner of the volume, but
    // behind no single plane, is kept, which costs work but loses nothing visible.
    for (int32_t i = 0; i < count; ++i) {
        bool allBehind = true;
        for (const kj::Vector3<float>& corner : corners)
            if (planeDistance(planes[i], corner) > 0.0f) {
                allBehind = false;
                break;
            }
        if (allBehind)
            return true;
    }
    return false;
}

// The config's graphics, or the defaults before a world has set one.
const GraphicsConfig& graphicsOf(const GameConfig* config) noexcept
{
    static const GraphicsConfig defaults;
    return config ? config->graphicsConfig : defaults;
}

} // namespace

bool buildSilhouettePlane(const kj::Plane& a, const kj::Plane& b, const kj::Vector3<float>& c,
                          const kj::Vector3<float>& d, const kj::Vector3<float>& light, kj::Plane& out) noexcept
{
    // Opposite signs mean the light direction runs with one plane and against the other, so their
    // shared edge lies on the outline seen from the light. A zero, with the light parallel to a
    // plane, gives no silhouette plane.
    const float da = dot3(a, light);
    const float db = dot3(b, light);
    if (da * db >= 0.0f)
        return false;
    // The plane holds the edge and the light direction. Swapping only a with b, or only c with d,
    // would turn it round; swapping both pairs leaves it as it is.
    const kj::Vector3<float> edge = normalised(d - c);
    kj::Vector3<float> n = normalised(kj::cross(edge, light));
    if (da < 0.0f)
        n = n * -1.0f;
    out = kj::Plane{n.x, n.y, n.z, -(n.x * c.x + n.y * c.y + n.z * c.z)};
    return true;
}

int compareDrawEntries(const MeshDrawEntry& a, const MeshDrawEntry& b) noexcept
{
    // Puts entries of one effect side by side, and within it those of one part, so that equal
    // neighbours can be batched. The order rests on addresses and can differ from run to run.
    const auto ea = reinterpret_cast<uintptr_t>(a.effect), eb = reinterpret_cast<uintptr_t>(b.effect);
    if (ea != eb)
        return ea < eb ? -1 : 1;
    const auto pa = reinterpret_cast<uintptr_t>(a.part), pb = reinterpret_cast<uintptr_t>(b.part);
    if (pa != pb)
        return pa > pb ? -1 : 1;
    return 0;
}

bool isBoxInsideClip(const AABB& box, const kj::Matrix44& m) noexcept
{
    // Planes w+x, w-x, w+y, w-y, w-z as column combinations of m.
    static constexpr int kColumn[5] = {0, 0, 1, 1, 2};
    static constexpr float kSign[5] = {1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
    const kj::Vector3<float>& c = box.center;
    const kj::Vector3<float>& h = box.halfExtents;
    // A plane rejects the box only when the centre plus the projected extents still fall behind
    // it, so a box that merely overlaps passes. With an identity matrix and w + x, a box at x = -3
    // with half size 1 gives -2 < -1 and fails; at x = -1.5 it gives -0.5 and passes. The lower z
    // bound has no plane here.
    for (int i = 0; i < 5; ++i) {
        const int k = kColumn[i];
        const float s = kSign[i];
        const float nx = m(0, 3) + s * m(0, k), ny = m(1, 3) + s * m(1, k), nz = m(2, 3) + s * m(2, k);
        const float d = m(3, 3) + s * m(3, k);
        if (nx * c.x + ny * c.y + nz * c.z + std::fabs(nx) * h.x + std::fabs(ny) * h.y + std::fabs(nz) * h.z < -d)
            return false;
    }
    return true;
}

bool findDrawnBox(const MeshDrawItem& item, const kj::Vector3<float>* wind, kj::Vector3<float>& lo,
                  kj::Vector3<float>& hi) noexcept
{
    const AssetData& part = *item.part;
    const bool leaves = part.specialShader == SpecialShader::Leaves;
    // Parts whose drawn vertices may leave the stored box, including leaves without a known wind,
    // get no box; collectDrawEntries then treats them as not hidden.
    if (part.skinningInfo.bonePerVertex != 0 || part.specialShader == SpecialShader::Eyes ||
        (leaves && !wind))
        return false;
    const kj::Matrix44& m = item.world;
    const kj::Vector3<float>& c = part.aabb.center;
    const kj::Vector3<float>& h = part.aabb.halfExtents;
    float centre[3], half[3];
    for (int k = 0; k < 3; ++k) {
        centre[k] = c.x * m(0, k) + c.y * m(1, k) + c.z * m(2, k) + m(3, k);
        half[k] = h.x * std::fabs(m(0, k)) + h.y * std::fabs(m(1, k)) + h.z * std::fabs(m(2, k));
    }
    if (leaves) {
        // The sway, wind.xy * sin(...) * 0.02 * z for a vertex at model height z, with room for
        // rounding.
        const float z = std::max(std::fabs(c.z - h.z), std::fabs(c.z + h.z));
        half[0] += std::fabs(wind->x) * 0.02f * z * 1.01f + 0.01f;
        half[1] += std::fabs(wind->y) * 0.02f * z * 1.01f + 0.01f;
    }
    lo = {centre[0] - half[0], centre[1] - half[1], centre[2] - half[2]};
    hi = {centre[0] + half[0], centre[1] + half[1], centre[2] + half[2]};
    // One NaN or infinity in either corner spoils the sum, so a broken matrix also ends as no box.
    return std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
}

void MeshRenderer::renderMeshes(const Camera& camera, Terrain* terrain, float floorHeight)
{
    const kj::Vector3<float>* light = nullptr;
    kj::Vector3<float> direction;
    if (!shared::weatherView.isEmpty() && shared::weatherView[0].directionalLight) {
        direction = shared::weatherView[0].directionalLight->direction;
        light = &direction;
    }
    // Has to come first: addInstance culls against the planes built here and appends to the item
    // list emptied here.
    beginMeshes(camera, light);
    for (const shared::InstanceViewCursor& row : shared::instanceView)
        addInstance(*row.instance, row.staticInstance, row.headTracking, row.hide);
    if (terrain) {
        kj::Vector4<float> planes[6];
        for (int32_t i = 0; i < 6; ++i) {
            const kj::Plane& p = camera.frustumPlanes[i];
            planes[i] = {p.a, p.b, p.c, p.d};
        }
        terrain->cullRegions(planes, floorHeight);
    }
}

void MeshRenderer::beginMeshes(const Camera& camera, const kj::Vector3<float>* lightDirection)
{
    initGBufferEffects();
    m_drawItems.removeAll();
    camera.getBiasedViewProjection(m_lodViewProjection);
    m_cameraPosition = camera.position;
    const kj::Plane* frustum = camera.frustumPlanes;
    m_casterPlaneCount = 0;
    if (!lightDirection) {
        // No light casts shadows: the view itself bounds what is drawn.
        for (int32_t i = 0; i < 6; ++i)
            m_casterPlanes[m_casterPlaneCount++] = frustum[i];
        return;
    }
    const kj::Vector3<float> light = normalised(*lightDirection);
    // Keeps the planes whose inward normal leans along light. With light pointing towards the
    // source, a caster behind such a plane throws its shadow further out and can be dropped;
    // behind the other planes its shadow may still enter the view.
    for (int32_t i = 0; i < 6; ++i)
        if (dot3(frustum[i], light) > 0.0f)
            m_casterPlanes[m_casterPlaneCount++] = frustum[i];
    // The order has to match camera.frustumPlanes, because kEdges indexes it by these names. A row
    // of kEdges is an edge's two planes followed by its two corners.
    enum { Left, Right, Bottom, Top, Near, Far };
    static constexpr int8_t kEdges[12][4] = {{Near, Bottom, 0, 1}, {Near, Right, 1, 2},  {Near, Top, 2, 3},
                                             {Near, Left, 3, 0},   {Bottom, Far, 4, 5},  {Right, Far, 5, 6},
                                             {Top, Far, 6, 7},     {Left, Far, 7, 4},    {Right, Top, 6, 2},
                                             {Right, Bottom, 1, 5}, {Left, Top, 3, 7},   {Left, Bottom, 4, 0}};
    const kj::Vector3<float>* corners = camera.frustumCorners.corners;
    for (const auto& e : kEdges) {
        kj::Plane plane;
        // When the array is full, the remaining planes are left out, which widens the volume and
        // culls less.
        if (m_casterPlaneCount < kMaxCasterPlanes &&
            buildSilhouettePlane(frustum[e[0]], frustum[e[1]], corners[e[2]], corners[e[3]], light, plane))
            m_casterPlanes[m_casterPlaneCount++] = plane;
    }
}

int32_t MeshRenderer::takeInstanceSlot()
{
    if (!m_freeSlots.isEmpty()) {
        const int32_t slot = m_freeSlots.last();
        m_freeSlots.removeLast();
        return slot;
    }
    if (m_slotCount >= kMaxInstanceSlots) {
        if (!m_loggedSlotsFull)
            print_message("MeshRenderer: all %d static instance slots are taken; further static instances are not drawn\n",
                          kMaxInstanceSlots);
        m_loggedSlotsFull = true;
        return -1;
    }
    m_slotRecords.append(InstanceCullRecord{});
    m_slotMatrices.append(kj::Matrix44{});
    return m_slotCount++;
}

void MeshRenderer::addInstance(InstanceComponent& instance, StaticInstanceComponent* staticInstance,
                               HeadTrackingComponent* headTracking, HideComponent* hide)
{
    if (!staticInstance || staticInstance->isDynamic) {
        if (instance.isHidden)
            return;
        InstanceCullRecord record;
        kj::Matrix44 world;
        if (!instance.computeCullBounds(record, world))
            return;
        addInstanceDrawItems(instance, headTracking, hide, record, world, false);
        return;
    }
    int32_t& slot = staticInstance->cacheIndex;
    if (slot >= m_slotCount)
        slot = -1;
    // A slot given back while the entity stayed clean has nothing cached any more.
    if (staticInstance->cachedIsDirty || slot < 0) {
        InstanceCullRecord record;
        kj::Matrix44 world;
        if (!instance.computeCullBounds(record, world))
            return;
        // Taken only after the bounds are known, so a failure there uses up no slot. On either
        // early return the instance stays dirty or without a slot, and is tried again on the next
        // call.
        if (slot < 0)
            slot = takeInstanceSlot();
        if (slot < 0)
            return;
        staticInstance->cachedIsDirty = false;
        m_slotRecords[slot] = record;
        m_slotMatrices[slot] = world;
    }
    addInstanceDrawItems(instance, headTracking, hide, m_slotRecords[slot], m_slotMatrices[slot], true);
}

void MeshRenderer::addInstanceDrawItems(InstanceComponent& instance, HeadTrackingComponent* headTracking,
                                        HideComponent* hide, const InstanceCullRecord& record,
                                        const kj::Matrix44& world, bool isStatic)
{
    const bool culled = record.sphereRadius > 0.0f
                            ? isSphereOutside(m_casterPlanes, m_casterPlaneCount, record.sphereCentre, record.sphereRadius)
                            : areCornersOutside(m_casterPlanes, m_casterPlaneCount, record.corners);
    if (culled) {
        instance.isCulled = true;
        return;
    }
    const bool wasCulled = instance.isCulled;
    instance.isCulled = false;
    if (instance.isHidden)
        return;

    const kj::Vector3<float> position{world(3, 0), world(3, 1), world(3, 2)};
    float h = 0.0f, g = 1.0f, o = 1.0f;
    if (hide) {
        if (hide->isVerticalHidingEnabled) {
            const float rowLength = std::sqrt(world(0, 0) * world(0, 0) + world(0, 1) * world(0, 1) + world(0, 2) * world(0, 2));
            // Sinks the item by its full height times hideValue, with the length of row 0 as the
            // scale: half extent 1.5, scale 2 and hideValue 0.5 give -3.
            h = -(2.0f * instance.aabb.halfExtents.z * rowLength * hide->hideValue);
        }
        if (hide->isScaleHidingEnabled)
            g = std::max(0.0f, 1.0f - hide->hideValue);
        if (hide->isOpacityHidingEnabled)
            o = std::max(0.0f, 1.0f - hide->hideValue);
        const float a = hide->nearHideInvisibleDistance, b = hide->nearHideVisibleDistance;
        if (a >= 0.0f && b >= 0.0f) {
            const float t = (position - m_cameraPosition).length();
            // Fades linearly between the two distances: a = 2, b = 6 and t = 3 give 0.25. Equal
            // distances do not reach the division, since one of the first two tests holds.
            const float u = t <= a ? 0.0f : t >= b ? 1.0f : (t - a) / (b - a);
            o = std::min(o, u);
        }
    }

    kj::Array<BonePose>& current = instance.dynamicSkeleton.modelPoses;
    kj::Array<BonePose>& previous = instance.dynamicSkeleton.previousPoses;
    // For a static instance both pose pointers stay equal, which refreshPreviousPoses takes as the
    // sign to leave it alone.
    BonePose* previousPoses = current.data();
    if (isStatic) {
        previous.clear();
    } else {
        const bool wasEmpty = previous.isEmpty();
        previous.resize(current.count());
        // After a culled spell or without history, old poses would show as a jump, so the history
        // starts from the current pose with the same offset that refreshPreviousPoses adds. This
        // is why wasCulled and wasEmpty are read before the flag and the array change.
        if (wasCulled || wasEmpty || !keepPoseHistory)
            for (int32_t i = 0; i < current.count(); ++i) {
                previous[i] = current[i];
                previous[i].translation.z += h;
            }
        previousPoses = previous.data();
    }

    kj::Matrix44 matrix = world;
    // Row 3 is left alone, so the item shrinks about its own origin instead of sliding towards the
    // world's.
    if (g != 1.0f)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 4; ++c)
                matrix(r, c) *= g;
    matrix(3, 2) += h;

    const GraphicsConfig& graphics = graphicsOf(m_config);
    const int32_t n = instance.lodAssets.count();
    const kj::Vector3<float> toItem = kj::Vector3<float>{matrix(3, 0), matrix(3, 1), matrix(3, 2)} - m_cameraPosition;
    const float d2 = toItem.lengthSquared();
    int32_t level = 0;
    if (n > 0 && graphics.enableLOD) {
        // Squared distances: past 120 the last level is used, and up to 50 level 0. In between, an
        // item in the camera's view keeps level 0, and one outside it drops to level 4 beyond 100
        // or else to level 1, capped at n. With n = 2, an item out of view at 110 gets level 2.
        if (d2 > 14400.0f) {
            level = n;
        } else if (d2 > 2500.0f) {
            if (!isBoxInsideClip(instance.aabb, kj::multiply(matrix, m_lodViewProjection)))
                level = std::max(0, std::min(n, d2 > 10000.0f ? 4 : 1));
        }
    }
    const kj::Array<AssetData*>& parts = instance.resolvedAssets;
    int32_t first = 0, count = parts.count();
    if (n > 0) {
        // The array holds the parts level after level: 12 parts with n = 2 are 4 a level, and
        // level 1 starts at index 4.
        count = parts.count() / (n + 1);
        first = level * count;
    }

    float threshold = 0.0f;
    if (instance.isScreenAreaBasedCullingEnabled) {
        // Squared to match the squared size over squared distance below. With a multiplier of 1, a
        // half diagonal of 1 is dropped from about 167 units on.
        const float t = 0.006f / graphics.objectRenderDistanceMultiplier;
        threshold = t * t;
    }
    for (int32_t i = first; i < first + count; ++i) {
        const AssetData* part = parts[i];
        if (!part)
            continue;
        const kj::Vector3<float>& e = part->aabb.halfExtents;
        const kj::Vector3<float> v{e.x * matrix(0, 0) + e.y * matrix(1, 0) + e.z * matrix(2, 0),
                                   e.x * matrix(0, 1) + e.y * matrix(1, 1) + e.z * matrix(2, 1),
                                   e.x * matrix(0, 2) + e.y * matrix(1, 2) + e.z * matrix(2, 2)};
        // Written as a negation so that 0 / 0 is skipped too; a part with a size at distance zero
        // gives infinity and stays.
        if (!(threshold < v.lengthSquared() / d2))
            continue;
        if (m_drawItems.count() >= kMaxDrawItems) {
            if (!m_loggedItemsFull)
                print_message("MeshRenderer: more than %d mesh draw items in a frame; the rest are not drawn\n",
                              kMaxDrawItems);
            m_loggedItemsFull = true;
            return;
        }
        MeshDrawItem& item = m_drawItems.append(MeshDrawItem{});
        item.world = matrix;
        item.part = part;
        item.currentPoses = current.data();
        item.previousPoses = previousPoses;
        item.poseCount = current.count();
        item.headTracking = headTracking;
        item.instance = &instance;
        item.verticalOffset = h;
        item.opacity = o;
        item.sphereCentre = record.sphereCentre;
        item.sphereRadius = record.sphereRadius;
    }
}

void MeshRenderer::appendEntry(kj::Array<MeshDrawEntry>& list, const MeshDrawEntry& entry)
{
    if (list.count() >= kMaxDrawEntries) {
        if (!m_loggedEntriesFull)
            print_message("MeshRenderer: more than %d mesh draw entries in a pass; the rest are not drawn\n",
                          kMaxDrawEntries);
        m_loggedEntriesFull = true;
        return;
    }
    list.append(entry);
}

void MeshRenderer::collectDrawEntries(Pass pass, const kj::Matrix44& viewProjection,
                                      const MeshOcclusion* occlusion)
{
    kj::Plane planes[6];
    viewProjection.getFrustumPlanes(planes);
    for (const MeshDrawItem& item : m_drawItems) {
        const AssetData* part = item.part;
        if (item.sphereRadius > 0.0f) {
            if (isSphereOutside(planes, 4, item.sphereCentre, item.sphereRadius))
                continue;
        } else if (!isBoxInsideClip(part->aabb, kj::multiply(item.world, viewProjection))) {
            continue;
        }
        const bool hasAlpha = bool(part->alphaTexture);
        kj::RenderEffect* effect =
            chooseEffect(pass, part->specialShader, part->skinningInfo.bonePerVertex, hasAlpha, item.opacity);
        if (!effect)
            continue;
        kj::Vector3<float> lo, hi;
        // A hidden entry is still recorded, so that refreshPreviousPoses keeps its poses current
        // for when it comes back into sight. The order of the tests matters: lo and hi are used
        // only once findDrawnBox has succeeded.
        const bool hidden = occlusion && occlusion->isBoxHidden &&
                            findDrawnBox(item, occlusion->wind, lo, hi) &&
                            occlusion->isBoxHidden(lo, hi);
        appendEntry(hasAlpha ? m_alphaEntries : m_opaqueEntries,
                    MeshDrawEntry{effect, part, &item, hidden});
    }
}

void MeshRenderer::sortDrawEntries()
{
    const auto less = [](const MeshDrawEntry& a, const MeshDrawEntry& b) { return compareDrawEntries(a, b) < 0; };
    std::sort(m_opaqueEntries.begin(), m_opaqueEntries.end(), less);
    std::sort(m_alphaEntries.begin(), m_alphaEntries.end(), less);
    for (kj::Array<MeshDrawEntry>* list : {&m_opaqueEntries, &m_alphaEntries}) {
        // Packs the visible entries in place. The write position does not pass the entry being
        // read, so nothing unread is overwritten and the sorted order holds: visible, hidden,
        // visible ends with kept = 2.
        int32_t kept = 0;
        for (const MeshDrawEntry& entry : *list) {
            if (entry.hidden)
                m_hiddenEntries.append(entry);
            else
                (*list)[kept++] = entry;
        }
        list->resize(kept);
    }
}

void MeshRenderer::clearDrawEntries() noexcept
{
    m_opaqueEntries.removeAll();
    m_alphaEntries.removeAll();
    m_hiddenEntries.removeAll();
}

void MeshRenderer::refreshPreviousPoses()
{
    for (const kj::Array<MeshDrawEntry>* list :
         {&m_opaqueEntries, &m_alphaEntries, &m_hiddenEntries})
        for (const MeshDrawEntry& entry : *list) {
            const MeshDrawItem& item = *entry.item;
            if (item.currentPoses == item.previousPoses || !item.previousPoses)
                continue;
            const SkinningInfo& skin = entry.part->skinningInfo;
            // Overwrites from the current pose before adding the offset, so a bone shared by
            // several parts is not shifted twice. Indices past the pose array are ignored.
            auto copy = [&](int32_t bone) {
                if (bone >= item.poseCount)
                    return;
                item.previousPoses[bone] = item.currentPoses[bone];
                item.previousPoses[bone].translation.z += item.verticalOffset;
            };
            if (skin.bonePerVertex == 0)
                copy(skin.firstIndex);
            else
                for (uint8_t bone : skin.boneIds)
                    copy(bone);
        }
}

void MeshRenderer::releaseSlot(StaticInstanceComponent& staticInstance)
{
    if (staticInstance.cacheIndex < 0)
        return;
    if (m_freeSlots.reserve(m_freeSlots.count() + 1))
        m_freeSlots.append(staticInstance.cacheIndex);
    // Keeps a second release from putting the same slot on the free list, which would give it to
    // two instances. It also makes addInstance compute the bounds afresh.
    staticInstance.cacheIndex = -1;
}

void MeshRenderer::releaseInstance(int32_t entityId)
{
    // Works through the entity's row, so it has to be called while that row is still in the view;
    // an unknown id is ignored.
    const int32_t row = shared::instanceView.findRow(entityId);
    if (row < 0)
        return;
    if (StaticInstanceComponent* staticInstance = shared::instanceView[row].staticInstance)
        releaseSlot(*staticInstance);
}
