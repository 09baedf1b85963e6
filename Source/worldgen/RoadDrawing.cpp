/*
 * Turns a road's centre line into a flat ribbon mesh, draws it into a depth target on the GPU and
 * reads the depths back as surface heights for the world grids. renderRoadsOnGpu drives the
 * sequence: it rejects known roads, refines the points, draws, raises banks for the main road,
 * writes the covered cells and finally adds sockets. Until the cells are written a road's points
 * are in grid cells with heights as fractions of the world height; afterwards they are scaled to
 * world units. The generator carries the GPU objects, the accumulated coverage and the random
 * stream from road to road, so the order of roads and of draws affects the result.
 */
#include "worldgen/RoadDrawing.h"

#include "engine/core/Exception.h"
#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/Noise.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gpu = kj::gpu;

namespace {

// Compared with squared lengths, so it stands for a length of about 0.003.
constexpr float kDegenerate = 1e-5f;

kj::Vector3<float> side(const kj::Vector3<float>& d) noexcept
{
    // A quarter turn in the ground plane: (1, 0) becomes (0, -1). Leaving z at 0 keeps the ribbon
    // level across its width.
    return kj::Vector3<float>(d.y, -d.x, 0.0f);
}

// The unit side of a direction, or zero when the direction has no length.
kj::Vector3<float> unitSide(const kj::Vector3<float>& d) noexcept
{
    kj::Vector3<float> s = side(d);
    if (s.lengthSquared() <= kDegenerate)
        return kj::Vector3<float>(0.0f, 0.0f, 0.0f);
    s.normalize();
    return s;
}

} // namespace

// Emits exactly two vertices per point and a quad of two triangles between neighbouring pairs, so
// three distinct points in a line give 6 vertices and 4 triangles. The mesh is emptied first, and
// stays empty for fewer than two points, which drawRoadDepth then reports as an error.
void buildRoadMesh(const kj::Array<WorldMapRoadPoint>& points, float halfWidth, int32_t width, int32_t height,
                   MeshArrays& mesh)
{
    mesh.vertices.removeAll();
    mesh.triangles.removeAll();
    const int32_t n = points.count();
    if (n < 2)
        return;
    mesh.vertices.reserve(2 * n);
    mesh.triangles.reserve(2 * (n - 1));
    auto pair = [&](const kj::Vector3<float>& p, kj::Vector3<float> s, bool quad) {
        // Without a usable side both vertices collapse onto the point. Still appending two keeps
        // the pair layout that the index arithmetic below depends on.
        if (s.lengthSquared() <= kDegenerate) {
            mesh.vertices.append(p);
            mesh.vertices.append(p);
            return;
        }
        s.normalize();
        s *= halfWidth;
        mesh.vertices.append(p - s);
        mesh.vertices.append(p + s);
        if (!quad)
            return;
        // The previous pair is v - 4 and v - 3, the new one v - 2 and v - 1. At the second point v
        // is 4, giving triangles (1, 0, 2) and (1, 2, 3).
        const uint32_t v = uint32_t(mesh.vertices.count());
        mesh.triangles.append(TriangleU32{v - 3, v - 4, v - 2});
        mesh.triangles.append(TriangleU32{v - 3, v - 2, v - 1});
    };
    const kj::Vector3<float>& p0 = points[0].position;
    pair(p0, side(points[1].position - p0), false);
    for (int32_t i = 1; i + 1 < n; ++i) {
        const kj::Vector3<float>& p = points[i].position;
        // Adding unit sides makes the cross line bisect the bend however unequal the two segments
        // are, and a zero-length segment simply adds nothing. The sum is normalised again in pair,
        // so the cross line keeps its length and the ribbon narrows a little at sharp bends.
        pair(p, unitSide(p - points[i - 1].position) + unitSide(points[i + 1].position - p), true);
    }
    const kj::Vector3<float>& pn = points[n - 1].position;
    pair(pn, side(pn - points[n - 2].position), true);

    // Maps grid cells to clip space: with a width of 512, x = 384 becomes (384 - 256) / 256 = 0.5.
    // The height passes through unchanged because it is used as the depth.
    const float hw = float(width) * 0.5f, hh = float(height) * 0.5f;
    for (kj::Vector3<float>& v : mesh.vertices)
        v = kj::Vector3<float>((v.x - hw) / hw, (v.y - hh) / hh, v.z);
}

namespace {

bool endIsUnnamed(const kj::String& portal, const kj::String& landmark) noexcept
{
    return portal.isEmpty() && landmark.isEmpty();
}

} // namespace

// Returns the index of the first stored road that joins the same ends as the candidate, or -1.
// Names decide when all four ends have one; otherwise the geometry is compared point by point.
int32_t findMatchingRoad(const kj::Array<WorldMapRoad>& roads, const WorldMapRoad& road, float tileScale,
                         float worldHeight)
{
    for (int32_t i = 0; i < roads.count(); ++i) {
        const WorldMapRoad& e = roads[i];
        const bool unnamed = endIsUnnamed(e.startPortal, e.startLandmark) || endIsUnnamed(e.endPortal, e.endLandmark) ||
                             endIsUnnamed(road.startPortal, road.startLandmark) ||
                             endIsUnnamed(road.endPortal, road.endLandmark);
        if (unnamed) {
            if (e.points.count() != road.points.count())
                continue;
            bool same = true;
            for (int32_t k = 0; k < e.points.count() && same; ++k) {
                const kj::Vector3<float>& p = road.points[k].position;
                // Stored roads are in world units while the candidate is still in grid units, so
                // its points are scaled by the same factors before the exact comparison.
                same = e.points[k].position == kj::Vector3<float>(p.x * tileScale, p.y * tileScale, p.z * worldHeight);
            }
            if (same)
                return i;
            continue;
        }
        // A road from A to B counts as the same as one from B to A. Portals and landmarks must
        // both agree, and two empty names agree, so an end that has only a portal still matches.
        const bool portals = (e.startPortal == road.startPortal && e.endPortal == road.endPortal) ||
                             (e.startPortal == road.endPortal && e.endPortal == road.startPortal);
        const bool landmarks = (e.startLandmark == road.startLandmark && e.endLandmark == road.endLandmark) ||
                               (e.startLandmark == road.endLandmark && e.endLandmark == road.startLandmark);
        if (portals && landmarks)
            return i;
    }
    return -1;
}

kj::Vector3<float> interpolateCentripetalCatmullRom(const kj::Vector3<float>& p0, const kj::Vector3<float>& p1,
                                                    const kj::Vector3<float>& p2, const kj::Vector3<float>& p3,
                                                    float t)
{
    // The knots advance by the square root of each chord, the first being 0. Points 4 apart give
    // knots 0, 2, 4 and 6. This spacing keeps the curve from forming loops or cusps between
    // unevenly spaced points.
    const float t1 = std::sqrt((p1 - p0).length());
    const float t2 = t1 + std::sqrt((p2 - p1).length());
    const float t3 = t2 + std::sqrt((p3 - p2).length());
    // Coinciding p1 and p2 leave no curve between them (and every later term would divide by 0).
    if (t2 == t1)
        return p1;
    // T runs from t1 to t2, so t = 0 yields p1 and t = 1 yields p2. With the knots 0, 2, 4 and 6,
    // t = 0.5 gives T = 3.
    const float T = t1 + t * (t2 - t1);
    // p0 equals p1 at the start of a road, where subdivideRoad passes the end point twice; using
    // p1 directly avoids dividing by a zero knot interval. a3 treats the far end the same way.
    const kj::Vector3<float> a1 = t1 == 0.0f ? p1 : p0 * ((t1 - T) / t1) + p1 * (T / t1);
    const kj::Vector3<float> a2 = p1 * ((t2 - T) / (t2 - t1)) + p2 * ((T - t1) / (t2 - t1));
    const kj::Vector3<float> a3 = t3 == t2 ? p2 : p2 * ((t3 - T) / (t3 - t2)) + p3 * ((T - t2) / (t3 - t2));
    const kj::Vector3<float> b1 = a1 * ((t2 - T) / t2) + a2 * (T / t2);
    const kj::Vector3<float> b2 = a2 * ((t3 - T) / (t3 - t1)) + a3 * ((T - t1) / (t3 - t1));
    return b1 * ((t2 - T) / (t2 - t1)) + b2 * ((T - t1) / (t2 - t1));
}

// Inserts count curve points between each pair of neighbours and keeps the original points. Three
// distinct points with count 3 become 2 * 4 + 1 = 9, the new ones at t = 0.25, 0.5 and 0.75.
// Inserted points get only a position; their other members keep their defaults.
void subdivideRoad(kj::Array<WorldMapRoadPoint>& points, int32_t count)
{
    const int32_t n = points.count();
    if (n < 2 || count <= 0)
        return;
    kj::Array<WorldMapRoadPoint> out;
    out.reserve((n - 1) * (count + 1) + 1);
    const float step = 1.0f / float(count + 1);
    for (int32_t k = 0; k + 1 < n; ++k) {
        out.append(points[k]);
        const kj::Vector3<float>& p1 = points[k].position;
        const kj::Vector3<float>& p2 = points[k + 1].position;
        // Coinciding neighbours have no curve between them, and filling the gap would only add
        // more duplicates.
        if (p1 == p2)
            continue;
        // The clamped indices repeat the first or last point where a road has no further
        // neighbour.
        const kj::Vector3<float>& p0 = points[std::max(k - 1, 0)].position;
        const kj::Vector3<float>& p3 = points[std::min(k + 2, n - 1)].position;
        for (int32_t j = 1; j <= count; ++j)
            out.emplace().position = interpolateCentripetalCatmullRom(p0, p1, p2, p3, float(j) * step);
    }
    out.append(points[n - 1]);
    points.swap(out);
}

// Stamps randomly chosen, sized and turned brushes along the road into mask, one series for each
// brush pass. The order of the random draws is part of the result: position, bag refill if due,
// size, opacity, angle. Reordering them changes every later draw for the same seed.
void applyRoadBrushPasses(RoadGenerator& generator, const WorldMapRoad& road, FloatGrid& mask)
{
    const int32_t n = road.points.count();
    if (n < 1)
        return;
    float length = 0.0f;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const kj::Vector3<float> d = road.points[i + 1].position - road.points[i].position;
        // Only the ground distance counts, so slopes do not add stamps.
        length += kj::Vector2<float>(d.x, d.y).length();
    }
    BrushLibrary* library = generator.context->brushLibrary;
    for (const GenRoadPassBrushPass& pass : generator.params->brushPasses) {
        // The negated test also catches NaN, and it comes before the division by the step.
        if (!(pass.brushStep > 0.0f))
            throw kj::Exception(kj::String::format("Invalid brush step (%.2f): must be greater than zero!",
                                                   double(pass.brushStep)));
        const int32_t k = pass.brushes.count();
        if (k == 0)
            continue;
        // Rounded to the nearest whole number: a length of 100 with a step of 8 gives 12.5 and so
        // 13 stamps. A road shorter than half a step gets none.
        const int32_t stamps = int32_t(std::floor(length / pass.brushStep + 0.5f));
        const float g = float(n) / float(stamps);
        kj::Array<int32_t> bag;
        for (int32_t i = 0; i < stamps; ++i) {
            const float u = generator.random.nextUnit();
            // Each stamp is jittered within its own share of the points, so stamps spread along
            // the whole road. With n = 50 and 10 stamps g is 5, and stamp 2 with u = 0.5 lands on
            // point 10. The clamp is needed because the first share starts below 0. Spacing
            // follows point indices, not distance.
            const int32_t at = std::clamp(int32_t(std::floor(float(i) * g - g / 2.0f + u * g + 0.5f)), 0, n - 1);
            // The bag holds each brush once and is refilled in shuffled order when empty, so with
            // three brushes every run of three stamps from the start of a pass uses each brush
            // once.
            if (bag.isEmpty()) {
                for (int32_t j = 0; j < k; ++j)
                    bag.append(j);
                for (int32_t j = 0; j < k; ++j)
                    std::swap(bag[j], bag[int32_t(generator.random.nextU32() % uint32_t(k))]);
            }
            const kj::String& name = pass.brushes[bag.last()];
            bag.removeLast();
            const FloatGrid* brush = library ? library->findBrush(name.cStr()) : nullptr;
            // A brush not yet in the library is loaded on first use and looked up again; if it is
            // still missing, or there is no library, the exception below ends the pass.
            if (!brush && library) {
                library->loadBrush(name.cStr());
                brush = library->findBrush(name.cStr());
            }
            if (!brush || brush->width() <= 0)
                throw kj::Exception(kj::String::format("Unknown brush \"%s\" used for road!", name.cStr()));
            const float size =
                pass.sizeMetersRange.x + generator.random.nextUnit() * (pass.sizeMetersRange.y - pass.sizeMetersRange.x);
            const float opacity =
                pass.opacityRange.x + generator.random.nextUnit() * (pass.opacityRange.y - pass.opacityRange.x);
            StampRotation rotation;
            rotation.freeAngle = true;
            rotation.angleDegrees = generator.random.nextUnit() * 360.0f;
            const kj::Vector3<float>& p = road.points[at].position;
            // The scale is relative to the brush's own width: a size of 30 with a brush 60 cells
            // wide gives 0.5.
            mask.stampScaled(*brush, size / float(brush->width()), opacity, kj::Vector2<float>(p.x, p.y), rotation);
        }
    }
}

// Appends sockets at jittered points along the road, each with a normal pointing to one side. It
// expects points already in world units, since the spacing is a fixed distance.
void addRoadSockets(const WorldMapRoad& road, int32_t roadIndex, kj::Array<RoadSocket>& sockets,
                    RoadGenerator& generator)
{
    const int32_t n = road.points.count();
    auto at = [&](int32_t i) { return kj::Vector2<float>(road.points[i].position.x, road.points[i].position.y); };
    float length = 0.0f;
    // The ends of the road are left out of the measured length. With six points or fewer the
    // length stays 0 and no socket is made.
    if (n > 6) {
        for (int32_t i = 2; i + 1 <= n - 4; ++i)
            length += (at(i + 1) - at(i)).length();
    }
    // About one socket per 50 units: a length of 120 gives 2.4 + 0.5, floored to 2. The count is
    // capped by the number of usable points.
    const int32_t wanted = int32_t(std::floor(length * 0.02f + 0.5f));
    const int32_t usable = n >= 5 ? n - 4 : 0;
    const int32_t count = std::min(wanted, usable);
    if (count <= 0)
        return;
    const float g = float(usable) / float(count);
    sockets.reserve(sockets.count() + count);
    // Gives the unit vector from point to towards point from, or (1, 0) where the points coincide,
    // so the result always has length 1.
    auto back = [&](int32_t from, int32_t to) {
        if (from == to)
            return kj::Vector2<float>(1.0f, 0.0f);
        kj::Vector2<float> d = at(from) - at(to);
        if (d.lengthSquared() <= kDegenerate)
            return kj::Vector2<float>(1.0f, 0.0f);
        d.normalize();
        return d;
    };
    for (int32_t i = 0; i < count; ++i) {
        const float u = generator.random.nextUnit();
        // The same jitter as for brush stamps, shifted by two points. With n = 24 and 4 sockets g
        // is 5, and socket 1 with u = 0.5 lands on point 7.
        const int32_t v =
            std::clamp(int32_t(std::floor(float(i) * g + 2.0f - g / 2.0f + u * g + 0.5f)), 0, n - 3);
        const kj::Vector2<float> a = back(std::clamp(v - 1, 0, n - 3), v);
        const kj::Vector2<float> b = back(v, std::clamp(v + 1, 0, n - 3));
        // The directions of the two adjoining segments are averaged. On a hairpin they cancel out,
        // and the incoming segment's direction is used instead.
        kj::Vector2<float> direction = a + b;
        if (direction.lengthSquared() > kDegenerate)
            direction.normalize();
        else if (a.lengthSquared() > kDegenerate)
            direction = a;
        else
            direction = b;
        RoadSocket& socket = sockets.emplace();
        socket.position = at(v);
        // A quarter turn of the direction: (1, 0) gives the normal (0, 1).
        socket.normal = kj::Vector2<float>(-direction.y, direction.x);
        socket.roadIndex = roadIndex;
        socket.pointIndex = v;
        // A road grown from this socket ranks one level below the road it leaves.
        socket.depth = road.depth + 1;
    }
}

// ---- The GPU side ---------------------------------------------------------------------------

// The depth target and the program of a road pass on its device, made at the first drawing.
struct RoadGpuState {
    ~RoadGpuState()
    {
        releaseTarget();
        for (gpu::Object* object : {static_cast<gpu::Object*>(vertexShader), static_cast<gpu::Object*>(layout),
                                    static_cast<gpu::Object*>(rasterizer), static_cast<gpu::Object*>(depthState)})
            if (object)
                object->release();
    }
    void releaseTarget()
    {
        if (depthView)
            depthView->release();
        if (depthTexture)
            depthTexture->release();
        // Clearing the pointers and the size lets this run again, from makeTarget or the
        // destructor, without a second release.
        depthView = nullptr;
        depthTexture = nullptr;
        width = height = 0;
    }

    gpu::Texture2D* depthTexture = nullptr;
    gpu::DepthStencilView* depthView = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    gpu::Shader* vertexShader = nullptr;
    gpu::InputLayout* layout = nullptr;
    gpu::RasterizerState* rasterizer = nullptr;
    gpu::DepthStencilState* depthState = nullptr;
};

RoadGenerator::~RoadGenerator()
{
    // Must be defined where RoadGpuState is complete, so that its destructor releases the GPU
    // objects. A generator that never drew holds null, which delete accepts.
    delete gpu;
}

namespace {

// Clip-space x and y, the height as depth: every covered texel takes the surface's height
// whatever it held, both faces drawn, heights outside [0, 1] clamped rather than clipped.
const char* const kRoadVertexShader = R"(#version 450
layout(location = 0) in vec3 a_position;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(a_position, 1.0); }
)";
const gpu::ShaderInput kRoadInputs[] = {{"POSITION", 0, 0}};
const gpu::InputElementDesc kRoadElements[] = {{"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0}};

// Creates just the objects that are still missing, so later roads reuse them. The shader has to
// come first because the input layout is made against it.
bool makeProgram(gpu::Device& device, RoadGpuState& state)
{
    if (state.vertexShader && state.layout && state.rasterizer && state.depthState)
        return true;
    if (!state.vertexShader) {
        gpu::ShaderCode code;
        code.stage = gpu::ShaderStage::Vertex;
        code.glsl = kRoadVertexShader;
        code.glslLength = uint32_t(std::strlen(kRoadVertexShader));
        code.inputs = kRoadInputs;
        code.inputCount = 1;
        state.vertexShader = device.createShader(code);
        if (!state.vertexShader || state.vertexShader->failureLog())
            return false;
    }
    if (!state.layout)
        state.layout = device.createInputLayout(kRoadElements, 1, *state.vertexShader);
    if (!state.rasterizer) {
        gpu::RasterizerDesc desc;
        desc.cullMode = gpu::CullMode::None;
        desc.depthClipEnable = false;
        state.rasterizer = device.createRasterizerState(desc);
    }
    if (!state.depthState) {
        gpu::DepthStencilDesc desc;
        desc.depthFunc = gpu::ComparisonFunc::Always;
        state.depthState = device.createDepthStencilState(desc);
    }
    return state.layout && state.rasterizer && state.depthState;
}

// A depth target of exactly the grid's size (made again when the grid's size changes).
bool makeTarget(gpu::Device& device, RoadGpuState& state, int32_t width, int32_t height)
{
    // Roads drawn on a grid of the same size share one target; its old contents do not matter
    // because every drawing clears it.
    if (state.depthView && state.width == width && state.height == height)
        return true;
    state.releaseTarget();
    gpu::Texture2DDesc desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    // Typeless storage allows the depth view to interpret the texels as D32Float while the texture
    // is also bindable as a shader resource.
    desc.format = gpu::Format::R32Typeless;
    desc.bindFlags = gpu::BindDepthStencil | gpu::BindShaderResource;
    state.depthTexture = device.createTexture2D(desc);
    if (!state.depthTexture)
        return false;
    state.depthView = device.createDepthStencilView(*state.depthTexture, gpu::Format::D32Float, false);
    if (!state.depthView) {
        // The texture is dropped along with the failed view, so that the next call starts from
        // nothing.
        state.releaseTarget();
        return false;
    }
    state.width = width;
    state.height = height;
    return true;
}

void releaseAll(gpu::Buffer* a, gpu::Buffer* b)
{
    if (a)
        a->release();
    if (b)
        b->release();
}

} // namespace

// Draws the mesh and fills depth with one height per cell, clearValue where the road does not
// reach. On failure it returns false with *error pointing to a static string, which the caller
// must not free. The vertex and index buffers live for one call only and are released on every
// path after their creation.
bool drawRoadDepth(RoadGenerator& generator, const MeshArrays& mesh, int32_t width, int32_t height, float clearValue,
                   FloatGrid& depth, const char** error)
{
    static const char* const kNoGeometry = "Unable to create geometry!";
    static const char* const kNoReadBack = "Unable to read GPU texture!";
    gpu::Device* device = generator.device;
    if (!device || mesh.triangles.isEmpty() || mesh.vertices.isEmpty() || width <= 0 || height <= 0) {
        *error = kNoGeometry;
        return false;
    }
    if (!generator.gpu)
        generator.gpu = new RoadGpuState();
    RoadGpuState& state = *generator.gpu;

    const uint32_t vertexBytes = uint32_t(mesh.vertices.count()) * uint32_t(sizeof(kj::Vector3<float>));
    const uint32_t indexBytes = uint32_t(mesh.triangles.count()) * uint32_t(sizeof(TriangleU32));
    gpu::Buffer* vertices =
        device->createBuffer(gpu::BufferDesc{vertexBytes, gpu::Usage::Immutable, gpu::BindVertexBuffer, 0},
                             mesh.vertices.begin());
    gpu::Buffer* indices =
        device->createBuffer(gpu::BufferDesc{indexBytes, gpu::Usage::Immutable, gpu::BindIndexBuffer, 0},
                             mesh.triangles.begin());
    if (!vertices || !indices || !makeProgram(*device, state)) {
        releaseAll(vertices, indices);
        *error = kNoGeometry;
        return false;
    }
    if (!makeTarget(*device, state, width, height)) {
        releaseAll(vertices, indices);
        *error = kNoReadBack;
        return false;
    }

    gpu::DeviceContext& context = device->immediateContext();
    context.setRenderTargets(nullptr, state.depthView);
    gpu::Viewport viewport;
    viewport.width = float(width);
    viewport.height = float(height);
    context.setViewport(viewport);
    // Texels no triangle covers keep this value, and that is how callers tell road from ground.
    context.clearDepthStencilView(*state.depthView, clearValue, 0);
    context.setInputLayout(state.layout);
    context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    const uint32_t stride = uint32_t(sizeof(kj::Vector3<float>)), offset = 0;
    context.setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context.setIndexBuffer(indices, gpu::Format::R32Uint, 0);
    context.setShader(gpu::ShaderStage::Vertex, state.vertexShader);
    // No pixel shader or colour target is bound, since the depth written by the rasterizer is all
    // that is wanted.
    context.setShader(gpu::ShaderStage::Pixel, nullptr);
    context.setRasterizerState(state.rasterizer);
    context.setDepthStencilState(state.depthState, 0);
    context.setBlendState(nullptr, nullptr, ~0u);
    context.drawIndexed(uint32_t(mesh.triangles.count()) * 3, 0, 0);

    if (depth.width() != width || depth.height() != height)
        depth = FloatGrid(width, height);
    // The rows are read tightly packed at 4 bytes per cell, so depth must already have exactly the
    // target's size.
    const bool read = context.readSubresource(*state.depthTexture, 0, 0, depth.cells(),
                                              uint32_t(int64_t(width) * height * 4));
    // Unbinding comes before the read result is checked, so a failed read also leaves the context
    // without references to this road's buffers and target.
    context.setRenderTargets(nullptr, nullptr);
    gpu::Buffer* none = nullptr;
    context.setVertexBuffers(0, 1, &none, &stride, &offset);
    context.setIndexBuffer(nullptr, gpu::Format::R32Uint, 0);
    releaseAll(vertices, indices);
    if (!read) {
        *error = kNoReadBack;
        return false;
    }
    // Texture row 0 is the top: grid row i is texture row height - 1 - i.
#pragma omp parallel for schedule(static) if (depth.cellCount() >= kParallelCheapCells)
    for (int32_t i = 0; i < height / 2; ++i)
        std::swap_ranges(depth.row(i), depth.row(i) + width, depth.row(height - 1 - i));
    return true;
}

namespace {

// Enlarges the coverage grid while keeping old coverage centred: going from 100 x 100 to 200 x 200
// shifts it by 50 cells both ways. New cells start uncovered, and a grid already large enough is
// left alone.
void growCoverage(FloatGrid& coverage, int32_t width, int32_t height)
{
    if (coverage.width() >= width && coverage.height() >= height)
        return;
    FloatGrid grown(width, height, 0.0f);
    const int32_t ow = coverage.width(), oh = coverage.height();
    const int32_t d = std::max((height - oh) / 2, (width - ow) / 2);
#pragma omp parallel for schedule(static) if (grown.cellCount() >= kParallelCheapCells)
    for (int32_t y = 0; y < oh; ++y) {
        const int32_t ty = y + d;
        if (ty < 0 || ty >= height)
            continue;
        for (int32_t x = 0; x < ow; ++x) {
            const int32_t tx = x + d;
            if (tx >= 0 && tx < width)
                grown.at(tx, ty) = coverage.at(x, y);
        }
    }
    coverage = std::move(grown);
}

// The exact comparison works because an untouched texel returns the very value it was cleared to.
// A surface cell that happens to equal it counts as uncovered.
FloatGrid coveredMask(const FloatGrid& depth, float clearValue)
{
    FloatGrid mask(depth.width(), depth.height(), 0.0f);
    const int64_t n = depth.cellCount();
    const float* d = depth.cells();
    float* m = mask.cells();
#pragma omp parallel for schedule(static) if (n >= kParallelCheapCells)
    for (int64_t i = 0; i < n; ++i)
        m[i] = d[i] != clearValue ? 1.0f : 0.0f;
    return mask;
}

// Lifts the terrain beside the road towards a smoothed, slightly noisy bank and fades the effect
// out towards the road itself. It reads the points in grid units, so it must run before they are
// scaled to world units.
void raiseBanks(RoadGenerator& generator, const RoadPassGrids& grids, const WorldMapRoad& road, const FloatGrid& depth,
                float clearValue)
{
    FloatGrid& height = *grids.height;
    const int32_t W = height.width(), H = height.height();
    const float Q = generator.worldHeight();

    FloatGrid wide(W, H, 0.0f);
    applyRoadBrushPasses(generator, road, wide);
    FloatGrid scratch(W, H);
    // The copy is taken before any height changes, so every cell reads the old terrain and the row
    // order has no effect.
    FloatGrid blurred = height;
    if (generator.params->roadMaskBlurRadius > 0)
        blurred.boxBlur(scratch, generator.params->roadMaskBlurRadius);

    // Masks of the road blurred ever wider; the widest is only written out.
    FloatGrid narrow[7];
    narrow[0] = coveredMask(depth, clearValue);
    for (int32_t i = 1; i < 4; ++i)
        narrow[i] = narrow[0];
    narrow[0].boxBlur(scratch, 1);
    narrow[1].boxBlur(scratch, 2);
    narrow[2].boxBlur(scratch, 4);
    narrow[3].boxBlur(scratch, 8);
    // From here each mask blurs the previous one again, so the radii add up and the masks reach
    // progressively further from the road.
    narrow[4] = narrow[3];
    narrow[4].boxBlur(scratch, 8);
    narrow[5] = narrow[4];
    narrow[5].boxBlur(scratch, 16);
    const bool dump = generator.params->debugDumpOutput;
    if (dump) {
        narrow[6] = narrow[5];
        narrow[6].boxBlur(scratch, 32);
    }

    const FloatGrid& mask = *grids.roadMask;
    // Heights are fractions of the world height Q, hence the division; no bank target may lie
    // below this level near the water.
    const float lowest = generator.params->waterOffset / Q + generator.waterLevel;
#pragma omp parallel for schedule(static) if (int64_t(W) * H >= kParallelModerateCells)
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            // The weight is the brushed area minus earlier roads and everything close to this one.
            // The factor 2 on the widest mask makes the product zero or negative wherever that
            // mask reaches 0.5, and such cells are skipped.
            const float b = (1.0f - mask.at(x, y)) * wide.at(x, y) * (1.0f - narrow[0].at(x, y)) *
                            (1.0f - narrow[1].at(x, y)) * (1.0f - narrow[2].at(x, y)) * (1.0f - narrow[3].at(x, y)) *
                            (1.0f - narrow[4].at(x, y)) * (1.0f - 2.0f * narrow[5].at(x, y));
            if (b <= 0.0f)
                continue;
            // The bank stands about 10 world units above the smoothed terrain; with Q = 200 that
            // is 0.05. The noise varies it by roughly a third of a unit.
            const float f = std::max(blurred.at(x, y) + 10.0f / Q + simplexNoise2D(float(x), float(y)) * 0.33f / Q,
                                     lowest);
            float& h = height.at(x, y);
            // A blend by weight: h = 0.40 and f = 0.50 with b = 0.25 give 0.425.
            h = b >= 1.0f ? f : h + b * (f - h);
        }
    }

    if (dump) {
        wide.saveTga("Debug/RoadGenerator-HeightMaskWideRoad");
        blurred.saveTga("Debug/RoadGenerator-HeightMapWideRoad");
        for (int32_t i = 0; i < 7; ++i)
            narrow[i].saveTga(kj::String::format("Debug/RoadGenerator-HeightMaskNarrowRoad%d", i).cStr());
    }
}

} // namespace

// Adds one road to the world and returns its index in the road list, or -1 if it was rejected or
// could not be drawn. The argument itself stays unchanged; all work is done on the copy in the
// list. Pass null for sockets to skip them.
int32_t renderRoadsOnGpu(RoadGenerator& generator, const RoadPassGrids& grids, const WorldMapRoad& road,
                         kj::Array<RoadSocket>* sockets)
{
    const WorldGenContext& context = *generator.context;
    const float tileScale = context.tileScale;
    const float Q = generator.worldHeight();
    kj::Array<WorldMapRoad>& roads = *grids.roads;
    // Both rejections, this one and the missing biome below, come before the list, the grids or
    // the random stream are touched.
    if (road.points.count() < 2 || findMatchingRoad(roads, road, tileScale, Q) >= 0)
        return -1;
    const uint16_t biome = context.biomeTable ? context.biomeTable->findBiomeId(road.biome.cStr()) : 0xFFFF;
    if (biome == 0xFFFF)
        return -1;

    const int32_t index = roads.count();
    // The reference points into the list, so nothing may be appended to roads while copy is in
    // use.
    WorldMapRoad& copy = roads.append(road);
    if (generator.waterLevel > 0.0f)
        generator.raiseRoadAboveWater(copy);
    // Subdividing after the water adjustment makes the inserted points follow the raised line.
    subdivideRoad(copy.points, context.roads.roadSubdivisionCount);

    FloatGrid& height = *grids.height;
    const int32_t W = height.width(), H = height.height();
    growCoverage(generator.roadCoverage, W, H);

    // A drawn value is unlikely to equal a road height, whereas a fixed 0 or 1 would clash with
    // heights clamped to the ends of the depth range.
    const float clearValue = generator.random.nextUnit();
    MeshArrays mesh;
    buildRoadMesh(copy.points, copy.width * 0.5f, W, H, mesh);
    FloatGrid depth;
    const char* error = nullptr;
    if (!drawRoadDepth(generator, mesh, W, H, clearValue, depth, &error)) {
        // Nothing was drawn: no cell may count as covered, so the road is dropped whole and the
        // world goes on without it.
        print_message("%s\n", error);
        roads.removeLast();
        return -1;
    }

    // Banks go first so that the road surface written below has the last word on covered cells. At
    // this point the road mask still shows only earlier roads.
    if (copy.name == "RoadMain")
        raiseBanks(generator, grids, copy, depth, clearValue);

    FloatGrid& coverage = generator.roadCoverage;
    Grid16& biomes = *grids.biome;
    Grid16& occupation = *grids.occupation;
    FloatGrid& mask = *grids.roadMask;
    // Cells an earlier road covers keep its biome and height.
#pragma omp parallel for schedule(static) if (int64_t(W) * H >= kParallelCheapCells)
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const float d = depth.at(x, y);
            if (d == clearValue)
                continue;
            if (coverage.at(x, y) <= 0.0f)
                biomes.at(x, y) = biome;
            float& h = height.at(x, y);
            // Coverage 0 takes the road's height and coverage 1 keeps the old one: with d = 0.30
            // and h = 0.50 the result is 0.30 or 0.50. The biome and height must both be settled
            // before coverage is set to 1 below.
            h = d + (h - d) * coverage.at(x, y);
            mask.at(x, y) = 1.0f;
            coverage.at(x, y) = 1.0f;
            occupation.at(x, y) = kRoadOccupation;
        }
    }

    // Scaling waits until here because the mesh, the banks and the grid writes need grid units.
    // Later calls to findMatchingRoad and the socket spacing rely on world units.
    for (WorldMapRoadPoint& point : copy.points)
        point.position = kj::Vector3<float>(point.position.x * tileScale, point.position.y * tileScale,
                                            point.position.z * Q);
    if (sockets)
        addRoadSockets(copy, index, *sockets, generator);
    return index;
}
