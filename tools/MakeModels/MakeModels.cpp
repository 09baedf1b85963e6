// MakeModels: builds the game's first models as POD files, with the textures they use.
//   MakeModels <output folder>     writes Mods/Trevinor/Models/*.pod and Mods/Trevinor/Textures/*.dds
//
// Models are authored Y up and facing +Z, as the import expects: it turns the model's +Z into the
// game's +x (where an entity faces), +X into +y and +Y into up, so what lies along a body's x (a
// wall, a chest, the pelt) is built along +Z. A swung item (the spear) is authored in its own
// axes instead, its node turning the import's turn back. A crate, a rock, a tree (trunk and leaves), a door
// with its handle, the lighting pass's light sphere, a skinned figure over a seven-bone skeleton
// with a walk cycle in Figure_Walk.pod, the forests' trees and bushes, the stones, moss, shrine,
// grave mound and village fixtures placed about the world, the house fronts round the village's
// doors, the reeve's store (walls, chest, sacks), the wolf's pelt, coins, the pick-ups' balls,
// the shrine's relics and the crypt's key, the terrain's foliage clumps and the world's water plane. Noise comes from a fixed-seed hash, so
// the files are the same on every run.
// Also the figure's other clips (floating, standing, walking and fighting armed, and the hands'
// actions), and the wolf, the sheep and the hare, each a skinned model
// with one "<Model>_<Clip>.pod" file per clip that its entity template's clip table names.
#include "data/PodFile.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

struct V3 {
    float x, y, z;
};

// The channels of one mesh while it is built.
struct Builder {
    std::vector<float> positions, normals, tangents, uvs;
    std::vector<uint8_t> boneIndices, boneWeights;
    std::vector<uint16_t> faces;
    uint8_t bone = 0;
    bool skinned = false;
    // Written only for meshes that carry tangents (the foliage: the terrain baker merges them).
    bool withTangents = false;
    V3 tangent{1, 0, 0};

    uint16_t vertex(V3 p, V3 n, float u, float v)
    {
        positions.insert(positions.end(), {p.x, p.y, p.z});
        normals.insert(normals.end(), {n.x, n.y, n.z});
        tangents.insert(tangents.end(), {tangent.x, tangent.y, tangent.z});
        uvs.insert(uvs.end(), {u, v});
        boneIndices.insert(boneIndices.end(), {bone, 0, 0, 0});
        boneWeights.insert(boneWeights.end(), {255, 0, 0, 0});
        return uint16_t(positions.size() / 3 - 1);
    }

    void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { faces.insert(faces.end(), {a, b, c, a, c, d}); }

    // An axis-aligned box from lo to hi, four vertices per side.
    void box(V3 lo, V3 hi)
    {
        const V3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const V3& f : n) {
            // Two axes spanning the side, so that u × v = f.
            const V3 u = f.x != 0 ? V3{0, 0, -f.x} : f.y != 0 ? V3{1, 0, 0} : V3{f.z, 0, 0};
            const V3 v = f.x != 0 ? V3{0, 1, 0} : f.y != 0 ? V3{0, 0, -f.y} : V3{0, 1, 0};
            auto corner = [&](float su, float sv) {
                const float cx = 0.5f * (lo.x + hi.x), cy = 0.5f * (lo.y + hi.y), cz = 0.5f * (lo.z + hi.z);
                const float ex = 0.5f * (hi.x - lo.x), ey = 0.5f * (hi.y - lo.y), ez = 0.5f * (hi.z - lo.z);
                return V3{cx + (f.x + su * u.x + sv * v.x) * ex, cy + (f.y + su * u.y + sv * v.y) * ey,
                          cz + (f.z + su * u.z + sv * v.z) * ez};
            };
            const uint16_t a = vertex(corner(-1, -1), f, 0, 1);
            const uint16_t b = vertex(corner(1, -1), f, 1, 1);
            const uint16_t c = vertex(corner(1, 1), f, 1, 0);
            const uint16_t d = vertex(corner(-1, 1), f, 0, 0);
            quad(a, b, c, d);
        }
    }

    // A surface of revolution about Y: radius(t) at height(t), t from 0 to 1 over rings.
    template <typename Radius>
    void lathe(int32_t sides, int32_t rings, float y0, float y1, Radius radius)
    {
        const uint16_t first = uint16_t(positions.size() / 3);
        for (int32_t r = 0; r <= rings; ++r) {
            const float t = float(r) / float(rings);
            const float y = y0 + (y1 - y0) * t;
            const float rad = radius(t);
            const float slope = (radius(std::fmin(1.0f, t + 0.01f)) - radius(std::fmax(0.0f, t - 0.01f))) /
                                (0.02f * (y1 - y0));
            for (int32_t s = 0; s <= sides; ++s) {
                const float a = 2.0f * kPi * float(s) / float(sides);
                const float c = std::cos(a), sn = std::sin(a);
                const float len = std::sqrt(1.0f + slope * slope);
                vertex({rad * c, y, rad * sn}, {c / len, -slope / len, sn / len}, float(s) / float(sides), 1.0f - t);
            }
        }
        for (int32_t r = 0; r < rings; ++r)
            for (int32_t s = 0; s < sides; ++s) {
                const uint16_t a = uint16_t(first + r * (sides + 1) + s);
                const uint16_t b = uint16_t(a + sides + 1);
                // Counter-clockwise seen from outside, as the boxes are.
                quad(a, b, uint16_t(b + 1), uint16_t(a + 1));
            }
    }

    PodMesh mesh() const
    {
        PodMesh m;
        m.vertexCount = uint32_t(positions.size() / 3);
        m.faceCount = uint32_t(faces.size() / 3);
        m.vertices = makePodData(PodDataType::Float, 3, positions.data(), m.vertexCount);
        m.normals = makePodData(PodDataType::Float, 3, normals.data(), m.vertexCount);
        if (withTangents)
            m.tangents = makePodData(PodDataType::Float, 3, tangents.data(), m.vertexCount);
        m.texCoords.append(makePodData(PodDataType::Float, 2, uvs.data(), m.vertexCount));
        m.faces = makePodData(PodDataType::UnsignedShort, 1, faces.data(), m.faceCount * 3);
        if (skinned) {
            m.boneIndices = makePodData(PodDataType::UnsignedByte, 4, boneIndices.data(), m.vertexCount);
            m.boneWeights = makePodData(PodDataType::UnsignedByteNorm, 4, boneWeights.data(), m.vertexCount);
        }
        return m;
    }
};

uint32_t hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float noise(uint32_t a, uint32_t b)
{
    return float(hash(a * 73856093U ^ b * 19349663U) & 0xffff) / 65535.0f;
}

// A node with one still key (Y-up position, rotation about X by ax).
PodNode node(const char* name, int32_t mesh, int32_t material, int32_t parent, V3 at)
{
    PodNode n;
    n.name = name;
    n.meshIndex = mesh;
    n.materialIndex = material;
    n.parentIndex = parent;
    n.positions = {at.x, at.y, at.z};
    n.rotations = {0, 0, 0, 1};
    n.scales = {1, 1, 1, 0, 0, 0, 0};
    return n;
}

int32_t addTexture(PodScene& scene, const char* file)
{
    scene.textures.emplace().fileName = file;
    return scene.textures.size() - 1;
}

int32_t addMaterial(PodScene& scene, const char* albedo)
{
    PodMaterial& m = scene.materials.emplace();
    m.diffuseTexture = addTexture(scene, albedo);
    return scene.materials.size() - 1;
}

// Moves, stretches or bends the vertices from first on: f rewrites a position in place.
template <typename F>
void reshape(Builder& b, size_t first, F f)
{
    for (size_t v = first; v < b.positions.size() / 3; ++v) {
        V3 p{b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]};
        f(p, v - first);
        b.positions[3 * v] = p.x;
        b.positions[3 * v + 1] = p.y;
        b.positions[3 * v + 2] = p.z;
    }
}

size_t vertexCount(const Builder& b) { return b.positions.size() / 3; }

// Rigid parts are drawn in their model's root frame, so a child part's offset from the root is
// built into its vertices and its node stays at the root.
Builder movedBy(Builder b, V3 d)
{
    reshape(b, 0, [d](V3& p, size_t) { p = {p.x + d.x, p.y + d.y, p.z + d.z}; });
    return b;
}

PodScene crate()
{
    PodScene scene;
    Builder b;
    b.box({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f});
    scene.meshes.append(b.mesh());
    scene.nodes.append(node("Crate", 0, addMaterial(scene, "Crate-Albedo.dds"), -1, {0, 0, 0}));
    scene.meshNodeCount = 1;
    return scene;
}

PodScene rock()
{
    PodScene scene;
    Builder b;
    const int32_t sides = 16, rings = 10;
    b.lathe(sides, rings, 0.0f, 0.8f, [](float t) { return 0.7f * std::sqrt(std::fmax(0.0f, 1.0f - t * t)) + 0.02f; });
    // Roughen the surface, keeping the seam's vertices together.
    for (size_t v = 0; v < b.positions.size() / 3; ++v) {
        const uint32_t ring = uint32_t(v / (sides + 1)), side = uint32_t(v % (sides + 1)) % sides;
        const float k = 0.85f + 0.3f * noise(ring, side);
        b.positions[3 * v] *= k;
        b.positions[3 * v + 2] *= k;
    }
    scene.meshes.append(b.mesh());
    scene.nodes.append(node("Rock", 0, addMaterial(scene, "Rock-Albedo.dds"), -1, {0, 0, 0}));
    scene.meshNodeCount = 1;
    return scene;
}

PodScene tree()
{
    PodScene scene;
    Builder trunk;
    trunk.lathe(10, 4, 0.0f, 2.0f, [](float t) { return 0.18f - 0.08f * t; });
    Builder leaves;
    leaves.lathe(12, 6, 0.0f, 2.2f, [](float t) { return 1.1f * (1.0f - t) + 0.01f; });
    scene.meshes.append(trunk.mesh());
    scene.meshes.append(movedBy(leaves, {0, 1.6f, 0}).mesh());
    const int32_t bark = addMaterial(scene, "Tree-Albedo.dds");
    const int32_t leaf = addMaterial(scene, "Leaves-Albedo.dds");
    scene.nodes.append(node("Tree", 0, bark, -1, {0, 0, 0}));
    scene.nodes.append(node("Tree_Leaves_Alpha", 1, leaf, 0, {0, 0, 0}));
    scene.meshNodeCount = 2;
    return scene;
}

// The light volume of the lighting pass: a sphere of radius 1 about the origin.
PodScene lightSphere()
{
    PodScene scene;
    Builder b;
    b.lathe(12, 8, -1.0f, 1.0f, [](float t) { return std::sqrt(std::fmax(0.0f, 1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f))); });
    scene.meshes.append(b.mesh());
    scene.nodes.append(node("LightSphere-02", 0, addMaterial(scene, "Rock-Albedo.dds"), -1, {0, 0, 0}));
    scene.meshNodeCount = 1;
    return scene;
}


// An ellipsoid's profile: radius 1 at the middle, closed at both ends.
float ellipsoid(float t) { return std::sqrt(std::fmax(0.0f, 1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f))) + 0.01f; }

// A closed lump about (cx, 0, cz): an ellipsoid of the radius and height, its sides pushed in and
// out by the seed's noise (the seam's vertices move together).
void lump(Builder& b, float cx, float cy, float cz, float radius, float height, uint32_t seed, int32_t sides = 10,
          int32_t rings = 5)
{
    const size_t first = vertexCount(b);
    b.lathe(sides, rings, 0.0f, height, [&](float t) { return radius * ellipsoid(t); });
    reshape(b, first, [&](V3& p, size_t v) {
        const uint32_t ring = uint32_t(v / size_t(sides + 1)), side = uint32_t(v % size_t(sides + 1)) % uint32_t(sides);
        const float k = 0.85f + 0.3f * noise(seed + ring, side);
        p = {cx + p.x * k, cy + p.y, cz + p.z * k};
    });
}

// A tree: its trunk is the root node (the model's name), its crown a child node.
PodScene tree(const char* name, const char* crownName, const Builder& trunk, const Builder& crown, const char* bark,
              const char* leaves, float crownAt)
{
    PodScene scene;
    scene.meshes.append(trunk.mesh());
    scene.meshes.append(movedBy(crown, {0, crownAt, 0}).mesh());
    const int32_t barkMaterial = addMaterial(scene, bark);
    const int32_t leafMaterial = addMaterial(scene, leaves);
    scene.nodes.append(node(name, 0, barkMaterial, -1, {0, 0, 0}));
    scene.nodes.append(node(crownName, 1, leafMaterial, 0, {0, 0, 0}));
    scene.meshNodeCount = 2;
    return scene;
}

PodScene oakTree()
{
    Builder trunk, crown;
    trunk.lathe(8, 3, 0.0f, 2.8f, [](float t) { return 0.3f - 0.12f * t; });
    lump(crown, 0, 0, 0, 2.0f, 3.4f, 11, 12, 6);
    return tree("OakTree", "OakTree_Crown", trunk, crown, "Tree-Albedo.dds", "Crown-Albedo.dds", 2.0f);
}

PodScene birchTree()
{
    Builder trunk, crown;
    trunk.lathe(8, 3, 0.0f, 4.6f, [](float t) { return 0.16f - 0.07f * t; });
    lump(crown, 0, 0, 0, 1.1f, 3.4f, 23, 10, 6);
    return tree("BirchTree", "BirchTree_Crown", trunk, crown, "Birch-Albedo.dds", "Birch-Leaves-Albedo.dds", 3.0f);
}

PodScene spruceTree()
{
    Builder trunk, crown;
    trunk.lathe(8, 2, 0.0f, 1.4f, [](float t) { return 0.22f - 0.06f * t; });
    // Three tiers of needles, each a cone over the last.
    const struct {
        float y0, y1, radius;
    } tiers[] = {{0.0f, 2.6f, 1.7f}, {1.5f, 3.9f, 1.3f}, {2.9f, 5.2f, 0.9f}};
    for (const auto& tier : tiers)
        crown.lathe(10, 2, tier.y0, tier.y1, [&](float t) { return tier.radius * (1.0f - t) + 0.02f; });
    return tree("SpruceTree", "SpruceTree_Crown", trunk, crown, "Tree-Albedo.dds", "Spruce-Albedo.dds", 1.0f);
}

// One mesh node of the name over b, in one material.
PodScene single(const char* name, const Builder& b, const char* albedo)
{
    PodScene scene;
    scene.meshes.append(b.mesh());
    scene.nodes.append(node(name, 0, addMaterial(scene, albedo), -1, {0, 0, 0}));
    scene.meshNodeCount = 1;
    return scene;
}

PodScene hazelBush()
{
    Builder b;
    lump(b, 0.0f, 0.0f, 0.0f, 0.9f, 1.6f, 31, 8, 4);
    lump(b, 0.6f, 0.0f, 0.3f, 0.6f, 1.1f, 37, 8, 4);
    lump(b, -0.5f, 0.0f, 0.4f, 0.55f, 1.0f, 41, 8, 4);
    return single("HazelBush", b, "Crown-Albedo.dds");
}


// A rock of the radius and height, half sunk so that it sits on uneven ground.
PodScene stone(const char* name, float radius, float height, uint32_t seed)
{
    Builder b;
    lump(b, 0, -0.35f * height, 0, radius, 1.35f * height, seed, 10, 5);
    return single(name, b, "Rock-Albedo.dds");
}

PodScene mossPatch()
{
    Builder b;
    b.lathe(10, 2, 0.0f, 0.06f, [](float t) { return 0.6f * (1.0f - t * t) + 0.01f; });
    return single("MossPatch", b, "Moss-Albedo.dds");
}

// A stone post on a plinth under a capstone, where travellers leave offerings.
PodScene shrine()
{
    Builder b;
    b.box({-0.6f, 0.0f, -0.6f}, {0.6f, 0.25f, 0.6f});
    b.box({-0.28f, 0.25f, -0.28f}, {0.28f, 1.4f, 0.28f});
    b.box({-0.45f, 1.4f, -0.45f}, {0.45f, 1.6f, 0.45f});
    return single("Shrine", b, "Shrine-Albedo.dds");
}

// A grave's long mound of loose earth with a leaning headstone.
PodScene graveMound()
{
    Builder b;
    b.lathe(10, 3, 0.0f, 0.35f, [](float t) { return 0.5f * std::sqrt(std::fmax(0.0f, 1.0f - t * t)) + 0.01f; });
    reshape(b, 0, [](V3& p, size_t) { p.x *= 1.9f; });
    b.box({-1.1f, 0.0f, -0.3f}, {-0.95f, 0.7f, 0.3f});
    return single("GraveDigSpot", b, "Dirt-Albedo.dds");
}

PodScene haystack()
{
    Builder b;
    b.lathe(10, 4, 0.0f, 1.7f, [](float t) { return 1.1f * std::sqrt(std::fmax(0.0f, 1.0f - t * t)) + 0.02f; });
    return single("Haystack", b, "Straw-Albedo.dds");
}

// A round well of stones under a small roof on two posts.
PodScene well()
{
    Builder b;
    b.lathe(12, 1, 0.0f, 0.8f, [](float) { return 0.9f; });
    b.box({-1.0f, 0.0f, -0.08f}, {-0.85f, 2.0f, 0.08f});
    b.box({0.85f, 0.0f, -0.08f}, {1.0f, 2.0f, 0.08f});
    b.box({-1.2f, 2.0f, -0.6f}, {1.2f, 2.12f, 0.6f});
    return single("Well", b, "Shrine-Albedo.dds");
}

// The world's water: a flat grid about the origin, wider than the camera's far plane on every
// side, since the world keeps it centred under the camera at the water level. The water pass
// draws the mesh's own coordinates with no node transform, so this one is laid out Z up, in the
// XY plane.
PodScene worldWaterPlane()
{
    Builder b;
    const int32_t cells = 16;
    const float half = 600.0f, step = 2.0f * half / float(cells);
    for (int32_t i = 0; i <= cells; ++i)
        for (int32_t j = 0; j <= cells; ++j)
            b.vertex({-half + step * float(j), -half + step * float(i), 0.0f}, {0, 0, 1}, float(j), float(i));
    for (int32_t i = 0; i < cells; ++i)
        for (int32_t j = 0; j < cells; ++j) {
            const uint16_t a = uint16_t(i * (cells + 1) + j);
            const uint16_t c = uint16_t(a + cells + 1);
            b.quad(a, uint16_t(a + 1), uint16_t(c + 1), c);
        }
    return single("WorldWaterPlane", b, "Water-Albedo.dds");
}

// The waystone at the lane into Oakford, where a new game begins: a rough post of stone with a
// cap, tall enough to be seen from the lane.
PodScene waystone()
{
    Builder b;
    b.box({-0.22f, 0.0f, -0.16f}, {0.22f, 1.3f, 0.16f});
    b.box({-0.28f, 1.3f, -0.2f}, {0.28f, 1.42f, 0.2f});
    return single("Waystone", b, "Shrine-Albedo.dds");
}

// A camp's fire pit: a ring of stones about two crossed logs.
PodScene camp()
{
    Builder b;
    for (int32_t i = 0; i < 8; ++i) {
        const float a = 2.0f * kPi * float(i) / 8.0f;
        lump(b, 0.8f * std::cos(a), -0.05f, 0.8f * std::sin(a), 0.22f, 0.28f, 71 + uint32_t(i), 6, 3);
    }
    b.box({-0.6f, 0.0f, -0.08f}, {0.6f, 0.16f, 0.08f});
    b.box({-0.08f, 0.0f, -0.6f}, {0.08f, 0.16f, 0.6f});
    return single("Camp", b, "Rock-Albedo.dds");
}

// The reeve's ash spear, held at the origin: a shaft along +Z and a leaf-shaped head at the far
// end. A swung item is authored in its own axes, not Y up: the swing's trail runs along its z
// over its box's z, so its length lies along z and its node turns the import's Y-up turn back.
PodScene ashSpear()
{
    Builder b;
    b.lathe(6, 1, -0.45f, 1.05f, [](float) { return 0.022f; });
    b.lathe(6, 4, 1.02f, 1.3f, [](float t) { return 0.055f * std::sin(kPi * std::fmin(1.0f, 0.25f + t)) + 0.002f; });
    // The lathe's Y onto Z (and X onto Y, Z onto X: a turn, so the faces keep their winding).
    auto alongZ = [](std::vector<float>& xyz) {
        for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
            const float x = xyz[i], y = xyz[i + 1], z = xyz[i + 2];
            xyz[i] = z;
            xyz[i + 1] = x;
            xyz[i + 2] = y;
        }
    };
    alongZ(b.positions);
    alongZ(b.normals);
    PodScene scene = single("AshSpear", b, "Tree-Albedo.dds");
    // The conjugate of the import's turn (a quarter about -X after a quarter about -Z).
    scene.nodes[0].rotations = {0.5f, 0.5f, 0.5f, 0.5f};
    return scene;
}

// The crypt's hatch: two planks' worth of door in a frame of stone, flush with the ground.
PodScene cryptHatch()
{
    Builder b;
    b.box({-0.9f, 0.0f, -0.9f}, {0.9f, 0.15f, 0.9f});
    b.box({-0.7f, 0.15f, -0.7f}, {0.7f, 0.2f, 0.7f});
    return single("CryptHatch", b, "Door-Albedo.dds");
}

// A house front round a door, to be seen across a village: a stone wall 2.6 m wide and 2.8 m
// high, 0.3 m thick, the plank door in its frame standing 0.1 m proud of its face (+Z, the game's
// +x, where the front looks), and a thatched eave over it, overhanging the door.
PodScene doorFront()
{
    PodScene scene;
    Builder wall;
    wall.box({-1.3f, 0.0f, -0.15f}, {1.3f, 2.8f, 0.15f});
    Builder door;
    door.box({-0.6f, 0.0f, 0.15f}, {0.6f, 2.15f, 0.2f});
    door.box({-0.75f, 0.0f, 0.15f}, {-0.6f, 2.3f, 0.25f});
    door.box({0.6f, 0.0f, 0.15f}, {0.75f, 2.3f, 0.25f});
    door.box({-0.75f, 2.15f, 0.15f}, {0.75f, 2.3f, 0.25f});
    Builder roof;
    roof.box({-1.5f, 2.8f, -0.35f}, {1.5f, 3.1f, 0.45f});
    roof.box({-1.1f, 3.1f, -0.2f}, {1.1f, 3.4f, 0.3f});
    scene.meshes.append(wall.mesh());
    scene.meshes.append(door.mesh());
    scene.meshes.append(roof.mesh());
    scene.nodes.append(node("DoorFront", 0, addMaterial(scene, "Shrine-Albedo.dds"), -1, {0, 0, 0}));
    scene.nodes.append(node("DoorFront_Door", 1, addMaterial(scene, "Door-Albedo.dds"), 0, {0, 0, 0}));
    scene.nodes.append(node("DoorFront_Roof", 2, addMaterial(scene, "Straw-Albedo.dds"), 0, {0, 0, 0}));
    scene.meshNodeCount = 3;
    return scene;
}

// A stone doorstep before a house front's door, 1.6 m wide and 1 m deep, a hand high: it runs
// from the door's face (0.75 m behind the origin along +Z, the game's +x) out before it.
PodScene doorstep()
{
    Builder b;
    b.box({-0.8f, 0.0f, -0.75f}, {0.8f, 0.1f, 0.25f});
    return single("Doorstep", b, "Shrine-Albedo.dds");
}

// The reeve's store: a wall of planks 12 m long (and a 5 m piece, two of which leave a doorway),
// 4.5 m high, over the third-person camera's height, and 0.3 m thick, standing on the origin
// along +Z: the game's +x once the import turns it Z up, along which its body lies.
PodScene storeWall(const char* name, float length)
{
    Builder b;
    b.box({-0.15f, 0.0f, -0.5f * length}, {0.15f, 4.5f, 0.5f * length});
    return single(name, b, "Door-Albedo.dds");
}

// A chest of boards, 1 m long (along +Z, the game's +x), 0.6 m deep and high, with its lid a
// little proud of the body.
PodScene chest()
{
    Builder b;
    b.box({-0.3f, 0.0f, -0.5f}, {0.3f, 0.45f, 0.5f});
    b.box({-0.32f, 0.45f, -0.52f}, {0.32f, 0.6f, 0.52f});
    return single("Chest", b, "Crate-Albedo.dds");
}

// A grain sack: a full round body, drawn in at its tied neck.
PodScene grainSack()
{
    Builder b;
    b.lathe(10, 5, 0.0f, 0.9f, [](float t) { return 0.36f * std::sqrt(std::fmax(0.0f, 1.0f - std::pow(t, 3.0f))) + 0.06f; });
    return single("GrainSack", b, "Straw-Albedo.dds");
}

// A wolf's pelt folded in a bundle about its middle: 0.8 m (along +Z, the game's +x) by 0.5 m and
// 0.24 m high, as thick as its body, so that a foot pressing on it cannot push it through the
// ground; its legs' skins hang out at the corners.
PodScene pelt()
{
    Builder b;
    b.box({-0.25f, -0.12f, -0.4f}, {0.25f, 0.12f, 0.4f});
    for (const float z : {-0.42f, 0.32f})
        for (const float x : {-0.33f, 0.25f})
            b.box({x, -0.12f, z}, {x + 0.08f, -0.06f, z + 0.1f});
    return single("Pelt", b, "Wolf-Albedo.dds");
}

// A coin, 6 cm across, lying flat.
PodScene coin()
{
    Builder b;
    b.lathe(12, 1, 0.0f, 0.008f, [](float) { return 0.03f; });
    return single("Coin", b, "Coin-Albedo.dds");
}

// A pick-up's glowing ball, as big as its body.
PodScene lootOrb()
{
    Builder b;
    b.lathe(10, 6, -0.15f, 0.15f, [](float t) { return 0.15f * std::sqrt(std::fmax(0.0f, 1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f))) + 0.005f; });
    return single("LootOrb", b, "Glow-Albedo.dds");
}

// The river shrine's two relics and the crypt's key, each lying on the origin, bottom down.
// The miller's charm: a brass millstone 30 cm across and 5 cm thick, its top cut by two
// crossing furrows' ridges.
PodScene charm()
{
    Builder b;
    b.lathe(16, 4, 0.0f, 0.05f, [](float t) { return 0.15f * std::sqrt(std::fmax(0.0f, 1.0f - std::pow(2.0f * t - 1.0f, 8.0f))) + 0.002f; });
    b.box({-0.13f, 0.04f, -0.02f}, {0.13f, 0.07f, 0.02f});
    b.box({-0.02f, 0.04f, -0.13f}, {0.02f, 0.07f, 0.13f});
    return single("Charm", b, "Charm-Albedo.dds");
}

// The river pearl: a round pearl 20 cm across.
PodScene pearl()
{
    Builder b;
    b.lathe(12, 8, 0.0f, 0.2f, [](float t) { return 0.1f * std::sqrt(std::fmax(0.0f, 1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f))) + 0.003f; });
    return single("Pearl", b, "Pearl-Albedo.dds");
}

// An iron key lying flat, 24 cm long along Z: a square bow, the shank and a bit to one side.
PodScene key()
{
    Builder b;
    b.box({-0.04f, 0.0f, -0.12f}, {0.04f, 0.02f, -0.11f});
    b.box({-0.04f, 0.0f, -0.05f}, {0.04f, 0.02f, -0.04f});
    b.box({-0.04f, 0.0f, -0.11f}, {-0.03f, 0.02f, -0.05f});
    b.box({0.03f, 0.0f, -0.11f}, {0.04f, 0.02f, -0.05f});
    b.box({-0.008f, 0.0f, -0.04f}, {0.008f, 0.02f, 0.12f});
    b.box({0.008f, 0.0f, 0.06f}, {0.04f, 0.02f, 0.1f});
    return single("Key", b, "Coin-Albedo.dds");
}

// Foliage: crossed blades, each one quad (the foliage pass draws both sides), lit from above like
// the ground they stand on. The terrain baker keeps these meshes on the CPU ("CPU" in the node's
// name), stands each on the ground by its mesh's own +Z and maps the 0..1 coordinates into the
// foliage atlas's grass entry, so unlike the other models these are laid out Z up.
struct Blade {
    float angle, width, height, lean, reach;
};

PodScene foliage(const char* name, std::initializer_list<Blade> blades)
{
    Builder b;
    b.withTangents = true;
    for (const Blade& blade : blades) {
        const V3 d{std::cos(blade.angle), std::sin(blade.angle), 0.0f};
        const V3 side{-d.y, d.x, 0.0f};
        const float h = 0.5f * blade.width;
        b.tangent = d;
        const V3 up{0, 0, 1};
        // reach moves the whole blade outwards (a fern's fronds), lean only its top.
        const V3 base{side.x * blade.reach, side.y * blade.reach, 0.0f};
        const V3 top{base.x + side.x * blade.lean, base.y + side.y * blade.lean, blade.height};
        const uint16_t a = b.vertex({base.x - d.x * h, base.y - d.y * h, 0.0f}, up, 0, 1);
        const uint16_t c = b.vertex({base.x + d.x * h, base.y + d.y * h, 0.0f}, up, 1, 1);
        const uint16_t e = b.vertex({top.x + d.x * h, top.y + d.y * h, top.z}, up, 1, 0);
        const uint16_t f = b.vertex({top.x - d.x * h, top.y - d.y * h, top.z}, up, 0, 0);
        b.quad(a, c, e, f);
    }
    return single(name, b, "Foliage-Albedo-Atlas-Grass.dds");
}

PodScene door()
{
    PodScene scene;
    Builder leaf;
    leaf.box({0, 0, -0.04f}, {1.0f, 2.1f, 0.04f});
    Builder handle;
    handle.box({-0.05f, -0.02f, -0.1f}, {0.05f, 0.02f, 0.1f});
    scene.meshes.append(leaf.mesh());
    scene.meshes.append(movedBy(handle, {0.85f, 1.0f, 0}).mesh());
    const int32_t wood = addMaterial(scene, "Door-Albedo.dds");
    scene.nodes.append(node("Door", 0, wood, -1, {0, 0, 0}));
    scene.nodes.append(node("Door_Handle", 1, wood, 0, {0, 0, 0}));
    scene.meshNodeCount = 2;
    return scene;
}

// The figure's bones: name, parent (POD node index), position relative to the parent. Facing
// +Z with Y up, a model's +X is its left (the import's +X becomes the game's +y, to the left of
// +x): the left limbs are on +X, the right ones, and the weapon hand, on -X.
struct Bone {
    const char* name;
    int32_t parent;
    V3 at;
};
// Node 0 is the mesh node; the bones follow.
const Bone kBones[] = {{"Armature", -1, {0, 0, 0}},  {"Hips", 1, {0, 1.0f, 0}},        {"Spine1", 2, {0, 0.2f, 0}},
                       {"Head", 3, {0, 0.55f, 0}},   {"LegL", 2, {0.15f, 0, 0}},       {"LegR", 2, {-0.15f, 0, 0}},
                       {"ArmL", 3, {0.3f, 0.45f, 0}}, {"ArmR", 3, {-0.3f, 0.45f, 0}},
                       // Where worn items hang: the right hand at the end of its arm, and the back.
                       {"Weapon_R", 8, {-0.035f, -0.58f, 0}}, {"Back", 3, {0, 0.3f, -0.15f}}};
constexpr int32_t kBoneCount = int32_t(sizeof(kBones) / sizeof(kBones[0]));
constexpr int32_t kWalkFrames = 24;

PodNode boneNode(int32_t i, int32_t shift)
{
    const Bone& b = kBones[i];
    return node(b.name, -1, -1, b.parent < 0 ? -1 : b.parent - shift, b.at);
}

PodScene figure()
{
    PodScene scene;
    Builder b;
    b.skinned = true;
    // Batch bones are POD nodes 2.. (Hips to Back): a vertex's bone is its batch position.
    b.bone = 0; // Hips
    b.box({-0.25f, 0.95f, -0.12f}, {0.25f, 1.2f, 0.12f});
    b.bone = 1; // Spine1
    b.box({-0.25f, 1.2f, -0.12f}, {0.25f, 1.7f, 0.12f});
    b.bone = 2; // Head
    b.box({-0.12f, 1.75f, -0.12f}, {0.12f, 2.0f, 0.12f});
    b.bone = 3; // LegL
    b.box({0.08f, 0.0f, -0.07f}, {0.22f, 0.95f, 0.07f});
    b.bone = 4; // LegR
    b.box({-0.22f, 0.0f, -0.07f}, {-0.08f, 0.95f, 0.07f});
    b.bone = 5; // ArmL
    b.box({0.27f, 1.05f, -0.06f}, {0.4f, 1.65f, 0.06f});
    b.bone = 6; // ArmR
    b.box({-0.4f, 1.05f, -0.06f}, {-0.27f, 1.65f, 0.06f});
    PodMesh mesh = b.mesh();
    // The attachment bones are batch bones too (the import's skeleton is the batch bones' chains),
    // though no vertex is skinned to them.
    for (int32_t i = 2; i <= kBoneCount; ++i)
        mesh.batchBones.append(i);
    mesh.batchBoneCounts.append(kBoneCount - 1);
    scene.meshes.append(std::move(mesh));
    scene.nodes.append(node("Figure", 0, addMaterial(scene, "Figure-Albedo.dds"), -1, {0, 0, 0}));
    for (int32_t i = 0; i < kBoneCount; ++i)
        scene.nodes.append(boneNode(i, 0));
    scene.meshNodeCount = 1;
    return scene;
}

// A key turning by pitch about X, then yaw about Y, then roll about Z (radians, right-handed).
// A bone's vertices turn by the conjugate of its key (v·R(q)), so the angles go in negated.
std::array<float, 4> turn(float pitch, float yaw, float roll)
{
    const float cx = std::cos(-0.5f * pitch), sx = std::sin(-0.5f * pitch);
    const float cy = std::cos(-0.5f * yaw), sy = std::sin(-0.5f * yaw);
    const float cz = std::cos(-0.5f * roll), sz = std::sin(-0.5f * roll);
    return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz + sx * sy * cz,
            cx * cy * cz - sx * sy * sz};
}

// A bone's key of a figure clip: turned by pitch and roll, its hips raised by bob. The rolls are
// keyed as for a figure with its right side on +X, the figure mirrored: so they turn the other
// way (a mirror keeps a turn about X and reverses one about Z).
struct FigurePose {
    float pitch = 0.0f;
    float roll = 0.0f;
    float bob = 0.0f;
};

// A clip of the figure's bones only, so their node indices are the model file's less its mesh
// node: frameCount frames, frame f at phase 2 pi f / period, each bone's key from pose(name, phase).
template <class Pose>
PodScene figureClip(int32_t frameCount, int32_t period, Pose pose)
{
    PodScene scene;
    scene.frameCount = frameCount;
    for (int32_t i = 0; i < kBoneCount; ++i) {
        PodNode n = boneNode(i, 1);
        n.positions.removeAll();
        n.rotations.removeAll();
        n.scales.removeAll();
        const std::string name = kBones[i].name;
        for (int32_t f = 0; f < frameCount; ++f) {
            const FigurePose key = pose(name, 2.0f * kPi * float(f) / float(period));
            const V3& at = kBones[i].at;
            for (float v : {at.x, at.y + key.bob, at.z})
                n.positions.append(v);
            for (float v : turn(key.pitch, 0.0f, -key.roll))
                n.rotations.append(v);
            for (float v : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f})
                n.scales.append(v);
        }
        n.animFlags = PodPositionAnimated | PodRotationAnimated | PodScaleAnimated;
        scene.nodes.append(std::move(n));
    }
    return scene;
}

// The walk cycle: legs and arms swinging in opposition, the hips bobbing twice a step.
PodScene figureWalk()
{
    return figureClip(kWalkFrames, kWalkFrames, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "LegL" || name == "ArmR")
            key.pitch = -0.5f * std::sin(phase);
        else if (name == "LegR" || name == "ArmL")
            key.pitch = 0.5f * std::sin(phase);
        else if (name == "Hips")
            key.bob = 0.03f * std::cos(2.0f * phase);
        return key;
    });
}

// Standing: a slow breath in the hips and the arms hanging still. A looping clip: its last
// frame is its first.
PodScene figureIdle()
{
    return figureClip(33, 32, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "Hips")
            key.bob = 0.01f * std::sin(phase);
        else if (name == "ArmL")
            key.roll = 0.03f * std::sin(phase);
        else if (name == "ArmR")
            key.roll = -0.03f * std::sin(phase);
        return key;
    });
}

// The figure drifting down under a glider: arms raised out to the sides, legs hanging and
// swaying, a slow bob. A looping clip: its last frame is its first.
PodScene figureFloatInAir()
{
    return figureClip(33, 32, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "ArmL")
            key.roll = -2.2f + 0.15f * std::sin(phase);
        else if (name == "ArmR")
            key.roll = 2.2f - 0.15f * std::sin(phase);
        else if (name == "LegL")
            key.pitch = 0.15f + 0.12f * std::sin(phase);
        else if (name == "LegR")
            key.pitch = 0.15f - 0.12f * std::sin(phase + 0.6f);
        else if (name == "Hips")
            key.bob = 0.04f * std::sin(phase);
        else if (name == "Head")
            key.pitch = -0.2f;
        return key;
    });
}

// A clip of the figure from key poses: each key gives some bones a pose at its frame (the others
// stand at rest), and a bone eases from one key to the next. The first key is at frame 0, the
// last at frameCount - 1.
struct FigureKey {
    int32_t frame;
    std::vector<std::pair<std::string, FigurePose>> bones;
};

FigurePose poseAt(const FigureKey& key, const std::string& name)
{
    for (const auto& [bone, pose] : key.bones)
        if (bone == name)
            return pose;
    return {};
}

PodScene figureKeyed(int32_t frameCount, const std::vector<FigureKey>& keys)
{
    return figureClip(frameCount, frameCount, [&](const std::string& name, float phase) {
        const float f = phase * float(frameCount) / (2.0f * kPi);
        size_t next = 1;
        while (next + 1 < keys.size() && float(keys[next].frame) < f)
            ++next;
        const FigureKey& a = keys[next - 1];
        const FigureKey& b = keys[next];
        float t = b.frame > a.frame ? (f - float(a.frame)) / float(b.frame - a.frame) : 1.0f;
        t = std::fmin(1.0f, std::fmax(0.0f, t));
        t = t * t * (3.0f - 2.0f * t);
        const FigurePose from = poseAt(a, name), to = poseAt(b, name);
        FigurePose key;
        key.pitch = from.pitch + (to.pitch - from.pitch) * t;
        key.roll = from.roll + (to.roll - from.roll) * t;
        key.bob = from.bob + (to.bob - from.bob) * t;
        return key;
    });
}

// The figure's bones turn forward by a negative pitch for the hanging arms and legs, by a
// positive one for the spine and the head, and for the hand's weapon bone, whose item's z runs
// up the arm at rest; roll lifts the left arm out by a negative angle.
using Keys = std::vector<FigureKey>;

// Standing and walking with a weapon held in the right hand: the forearm forward, the hand at
// the hip, the left arm swinging as in the walk. The hand's item stands upright in the fist: the
// weapon bone turns back what the arm leans forward (an item's z runs up the arm at rest).
PodScene figureIdleArmed()
{
    return figureClip(33, 32, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "Hips")
            key.bob = 0.01f * std::sin(phase);
        else if (name == "ArmR")
            key.pitch = -0.5f;
        else if (name == "Weapon_R")
            key.pitch = 0.5f;
        else if (name == "ArmL")
            key.roll = 0.03f * std::sin(phase);
        return key;
    });
}

PodScene figureWalkArmed()
{
    return figureClip(kWalkFrames, kWalkFrames, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "LegL")
            key.pitch = -0.5f * std::sin(phase);
        else if (name == "LegR" || name == "ArmL")
            key.pitch = 0.5f * std::sin(phase);
        else if (name == "ArmR")
            key.pitch = -0.5f - 0.1f * std::sin(phase);
        else if (name == "Weapon_R")
            key.pitch = 0.5f + 0.1f * std::sin(phase);
        else if (name == "Hips")
            key.bob = 0.03f * std::cos(2.0f * phase);
        return key;
    });
}

// Ready to fight: knees bent, leaning in, the right hand raised before the chest, its item upright.
PodScene figureIdleAggro()
{
    return figureClip(33, 32, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "Hips")
            key.bob = -0.06f + 0.015f * std::sin(phase);
        else if (name == "Spine1")
            key.pitch = 0.15f;
        else if (name == "ArmR")
            key.pitch = -0.9f;
        else if (name == "Weapon_R")
            key.pitch = 0.75f;
        else if (name == "ArmL")
            key.pitch = -0.4f;
        else if (name == "LegL")
            key.pitch = -0.15f;
        else if (name == "LegR")
            key.pitch = 0.15f;
        return key;
    });
}

// The fighter's walk, forward or backward (the legs' swing runs the other way round).
PodScene figureWalkAggro(bool backward)
{
    return figureClip(kWalkFrames, kWalkFrames, [backward](const std::string& name, float phase) {
        FigurePose key;
        const float swing = 0.4f * std::sin(backward ? -phase : phase);
        if (name == "LegL")
            key.pitch = -swing;
        else if (name == "LegR")
            key.pitch = swing;
        else if (name == "Spine1")
            key.pitch = 0.15f;
        else if (name == "ArmR")
            key.pitch = -0.9f;
        else if (name == "Weapon_R")
            key.pitch = 0.75f;
        else if (name == "ArmL")
            key.pitch = -0.4f + 0.2f * swing;
        else if (name == "Hips")
            key.bob = -0.06f + 0.025f * std::cos(2.0f * phase);
        return key;
    });
}

// A fighter's jump: crouch, legs tucked in the air, arms up.
PodScene figureJumpAggro()
{
    return figureKeyed(21, Keys{{0, {{"Hips", {0, 0, -0.06f}}, {"ArmR", {-0.9f, 0, 0}}}},
                                {4, {{"Hips", {0, 0, -0.15f}}, {"Spine1", {0.3f, 0, 0}}, {"ArmR", {-0.6f, 0, 0}}}},
                                {10, {{"LegL", {-0.8f, 0, 0}}, {"LegR", {-0.5f, 0, 0}}, {"ArmR", {-1.2f, 0, 0}},
                                      {"ArmL", {-0.8f, 0, 0}}}},
                                {20, {{"Hips", {0, 0, -0.06f}}, {"ArmR", {-0.9f, 0, 0}}}}});
}

// A blow of the right hand: drawn back, struck forward through frames 4 to 9, drawn in again.
PodScene figureAttack()
{
    return figureKeyed(14, Keys{{0, {{"ArmR", {-0.5f, 0, 0}}}},
                                {3, {{"ArmR", {0.7f, 0, 0}}, {"Spine1", {-0.1f, 0, 0}}}},
                                {6, {{"ArmR", {-1.6f, 0, 0}}, {"Spine1", {0.25f, 0, 0}}, {"LegL", {-0.3f, 0, 0}}}},
                                {9, {{"ArmR", {-1.5f, 0, 0}}, {"Spine1", {0.2f, 0, 0}}, {"LegL", {-0.3f, 0, 0}}}},
                                {13, {{"ArmR", {-0.5f, 0, 0}}}}});
}

// The spear's thrust: drawn back, a lunge with the arm straight out through frames 5 to 10, and
// back to the guard. From the draw to the lunge's end the weapon bone keeps the spear level and
// pointing ahead (its z forward): its pitch, the arm's and the spine's add up to a quarter turn.
// At the guard it stands upright as in the armed idle.
PodScene figureSpearThrust()
{
    const auto level = [](float arm, float spine) { return FigurePose{0.5f * kPi - arm - spine, 0, 0}; };
    return figureKeyed(16, Keys{{0, {{"ArmR", {-0.5f, 0, 0}}, {"Weapon_R", {0.5f, 0, 0}}}},
                                {4, {{"ArmR", {0.5f, 0, 0}}, {"Weapon_R", level(0.5f, -0.1f)},
                                     {"Spine1", {-0.1f, 0, 0}}, {"LegR", {0.2f, 0, 0}}}},
                                {7, {{"ArmR", {-1.55f, 0, 0}}, {"Weapon_R", level(-1.55f, 0.3f)},
                                     {"Spine1", {0.3f, 0, 0}}, {"LegL", {-0.45f, 0, 0}}, {"LegR", {0.3f, 0, 0}},
                                     {"Hips", {0, 0, -0.05f}}}},
                                {10, {{"ArmR", {-1.5f, 0, 0}}, {"Weapon_R", level(-1.5f, 0.25f)},
                                      {"Spine1", {0.25f, 0, 0}}, {"LegL", {-0.4f, 0, 0}}, {"LegR", {0.3f, 0, 0}},
                                      {"Hips", {0, 0, -0.05f}}}},
                                {15, {{"ArmR", {-0.5f, 0, 0}}, {"Weapon_R", {0.5f, 0, 0}}}}});
}

// Digging: the arms swing the shovel up and drive it down at frame 8, the back bent over it.
PodScene figureDig()
{
    return figureKeyed(20, Keys{{0, {}},
                                {5, {{"ArmR", {-1.4f, 0, 0}}, {"ArmL", {-1.2f, 0, 0}}, {"Spine1", {-0.1f, 0, 0}}}},
                                {8, {{"ArmR", {-0.5f, 0, 0}}, {"ArmL", {-0.4f, 0, 0}}, {"Spine1", {0.5f, 0, 0}}}},
                                {13, {{"ArmR", {-0.6f, 0, 0}}, {"ArmL", {-0.5f, 0, 0}}, {"Spine1", {0.4f, 0, 0}}}},
                                {19, {}}});
}

// A kick of the right leg, its foot out through frames 3 to 6.
PodScene figureKick()
{
    return figureKeyed(12, Keys{{0, {}},
                                {2, {{"LegR", {0.4f, 0, 0}}, {"Spine1", {-0.1f, 0, 0}}}},
                                {4, {{"LegR", {-1.3f, 0, 0}}, {"Spine1", {-0.15f, 0, 0}}, {"ArmL", {-0.4f, 0, 0}}}},
                                {6, {{"LegR", {-1.2f, 0, 0}}, {"Spine1", {-0.15f, 0, 0}}}},
                                {11, {}}});
}

// Bending down to take something off the ground and standing up with it.
PodScene figurePickUp()
{
    return figureKeyed(16, Keys{{0, {}},
                                {6, {{"Spine1", {0.9f, 0, 0}}, {"Hips", {0, 0, -0.15f}}, {"ArmR", {-0.5f, 0, 0}},
                                     {"LegL", {-0.3f, 0, 0}}, {"LegR", {-0.3f, 0, 0}}}},
                                {9, {{"Spine1", {0.9f, 0, 0}}, {"Hips", {0, 0, -0.15f}}, {"ArmR", {-0.6f, 0, 0}},
                                     {"LegL", {-0.3f, 0, 0}}, {"LegR", {-0.3f, 0, 0}}}},
                                {15, {}}});
}

// Lifting something heavy up before the chest, or straining at it and letting go.
PodScene figureLift(bool fails)
{
    const float up = fails ? -0.9f : -1.4f;
    return figureKeyed(fails ? 18 : 20,
                       Keys{{0, {}},
                            {6, {{"Spine1", {0.6f, 0, 0}}, {"Hips", {0, 0, -0.12f}}, {"ArmR", {-0.7f, 0, 0}},
                                 {"ArmL", {-0.7f, 0, 0}}}},
                            {fails ? 12 : 14, {{"ArmR", {up, 0, 0}}, {"ArmL", {up, 0, 0}}, {"Spine1", {fails ? 0.4f : -0.1f, 0, 0}}}},
                            {fails ? 17 : 19, {{"ArmR", {fails ? 0.0f : -1.2f, 0, 0}}, {"ArmL", {fails ? 0.0f : -1.2f, 0, 0}}}}});
}

// Pushing a door open with the right hand.
PodScene figureOpenDoor()
{
    return figureKeyed(16, Keys{{0, {}},
                                {6, {{"ArmR", {-1.4f, 0, 0}}, {"Spine1", {0.1f, 0, 0}}}},
                                {9, {{"ArmR", {-1.3f, 0, 0}}, {"Spine1", {0.15f, 0, 0}}, {"LegL", {-0.3f, 0, 0}}}},
                                {15, {}}});
}

// Bending over a chest and raising its lid with both hands.
PodScene figureOpenChest()
{
    return figureKeyed(20, Keys{{0, {}},
                                {7, {{"Spine1", {0.7f, 0, 0}}, {"Hips", {0, 0, -0.1f}}, {"ArmR", {-0.6f, 0, 0}},
                                     {"ArmL", {-0.6f, 0, 0}}}},
                                {13, {{"Spine1", {0.4f, 0, 0}}, {"ArmR", {-1.5f, 0, 0}}, {"ArmL", {-1.5f, 0, 0}}}},
                                {19, {}}});
}

// The flute held to the lips with both hands, the head nodding with the tune.
PodScene figurePlayFlute()
{
    const FigurePose right{-1.7f, 0.3f, 0}, left{-1.7f, -0.3f, 0};
    return figureKeyed(61, Keys{{0, {}},
                                {8, {{"ArmR", right}, {"ArmL", left}}},
                                {20, {{"ArmR", right}, {"ArmL", left}, {"Head", {0.15f, 0, 0}}}},
                                {32, {{"ArmR", right}, {"ArmL", left}, {"Head", {-0.05f, 0, 0}}}},
                                {44, {{"ArmR", right}, {"ArmL", left}, {"Head", {0.15f, 0, 0}}}},
                                {52, {{"ArmR", right}, {"ArmL", left}}},
                                {60, {}}});
}

// The throw's wind-up: the right arm drawn back over the shoulder, held there at the end.
PodScene figureThrow()
{
    return figureKeyed(13, Keys{{0, {}},
                                {12, {{"ArmR", {2.3f, 0, 0}}, {"Spine1", {-0.2f, 0, 0}}, {"LegR", {0.3f, 0, 0}}}}});
}

// A stretch with both arms up and out.
PodScene figureLevelUp()
{
    return figureKeyed(31, Keys{{0, {}},
                                {10, {{"ArmR", {0, 2.6f, 0}}, {"ArmL", {0, -2.6f, 0}}, {"Head", {-0.3f, 0, 0}},
                                      {"Hips", {0, 0, 0.05f}}}},
                                {20, {{"ArmR", {0, 2.6f, 0}}, {"ArmL", {0, -2.6f, 0}}, {"Head", {-0.3f, 0, 0}},
                                      {"Hips", {0, 0, 0.05f}}}},
                                {30, {}}});
}

// Thrown back by a blast: the body bent back, the arms flung out, then caught again.
PodScene figureDamageMine()
{
    return figureKeyed(20, Keys{{0, {}},
                                {4, {{"Spine1", {-0.6f, 0, 0}}, {"Head", {-0.3f, 0, 0}}, {"ArmR", {0, 1.2f, 0}},
                                     {"ArmL", {0, -1.2f, 0}}, {"LegL", {-0.4f, 0, 0}}}},
                                {19, {}}});
}

// Falling down: the knees give, the body folds forward and lies there at the end.
PodScene figureCollapse()
{
    return figureKeyed(25, Keys{{0, {}},
                                {10, {{"Hips", {0, 0, -0.4f}}, {"Spine1", {0.6f, 0, 0}}, {"LegL", {-1.0f, 0, 0}},
                                      {"LegR", {-1.0f, 0, 0}}, {"ArmR", {-0.4f, 0, 0}}, {"ArmL", {-0.4f, 0, 0}}}},
                                {24, {{"Hips", {0, 0, -0.7f}}, {"Spine1", {1.3f, 0, 0}}, {"LegL", {-1.4f, 0, 0}},
                                      {"LegR", {-1.4f, 0, 0}}, {"ArmR", {-1.2f, 0, 0}}, {"ArmL", {-1.2f, 0, 0}}}}});
}

// Lying down to sleep, the sleeper's breath, sitting by a fire and getting up from the ground.
const FigurePose kLyingSpine{-1.4f, 0, 0}, kLyingHips{0, 0, -0.75f}, kLyingLegs{-1.5f, 0, 0};

PodScene figureLieDown()
{
    return figureKeyed(25, Keys{{0, {}},
                                {12, {{"Hips", {0, 0, -0.45f}}, {"LegL", {-1.2f, 0, 0}}, {"LegR", {-1.2f, 0, 0}},
                                      {"Spine1", {0.3f, 0, 0}}}},
                                {24, {{"Hips", kLyingHips}, {"Spine1", kLyingSpine}, {"LegL", kLyingLegs},
                                      {"LegR", kLyingLegs}}}});
}

PodScene figureSleep()
{
    return figureClip(33, 32, [](const std::string& name, float phase) {
        FigurePose key;
        if (name == "Hips")
            key = kLyingHips;
        else if (name == "Spine1")
            key.pitch = kLyingSpine.pitch + 0.02f * std::sin(phase);
        else if (name == "LegL" || name == "LegR")
            key = kLyingLegs;
        return key;
    });
}

PodScene figureSitAtFire()
{
    const FigurePose legs{-1.5f, 0, 0}, arms{-0.8f, 0, 0};
    return figureKeyed(25, Keys{{0, {}},
                                {16, {{"Hips", {0, 0, -0.5f}}, {"LegL", legs}, {"LegR", legs}, {"ArmR", arms},
                                      {"ArmL", arms}, {"Spine1", {0.2f, 0, 0}}}},
                                {24, {{"Hips", {0, 0, -0.5f}}, {"LegL", legs}, {"LegR", legs}, {"ArmR", arms},
                                      {"ArmL", arms}, {"Spine1", {0.15f, 0, 0}}}}});
}

PodScene figureRevive()
{
    return figureKeyed(25, Keys{{0, {{"Hips", {0, 0, -0.5f}}, {"Spine1", {1.0f, 0, 0}}, {"LegL", {-1.2f, 0, 0}},
                                     {"LegR", {-1.2f, 0, 0}}, {"ArmR", {-0.8f, 0, 0}}, {"ArmL", {-0.8f, 0, 0}}}},
                                {12, {{"Hips", {0, 0, -0.25f}}, {"Spine1", {0.5f, 0, 0}}, {"LegL", {-0.6f, 0, 0}},
                                      {"LegR", {-0.3f, 0, 0}}}},
                                {24, {}}});
}

// A quick step aside and back to the feet.
PodScene figureDodge()
{
    return figureKeyed(15, Keys{{0, {}},
                                {4, {{"Hips", {0, 0, -0.15f}}, {"Spine1", {0.4f, 0, 0}}, {"LegL", {-0.7f, 0, 0}},
                                     {"LegR", {0.4f, 0, 0}}, {"ArmR", {-0.6f, 0, 0}}, {"ArmL", {-0.6f, 0, 0}}}},
                                {10, {{"Hips", {0, 0, -0.1f}}, {"Spine1", {0.2f, 0, 0}}, {"LegL", {0.3f, 0, 0}},
                                      {"LegR", {-0.4f, 0, 0}}}},
                                {14, {}}});
}

// Four-legged creatures: one skinned mesh over an eleven-bone skeleton, built facing +Z (the
// game's forward once the import turns it Z up), each species its own proportions and coat, with
// one clip file per clip, "<Species>_<Clip>.pod". The hips carry the body; the chest, the neck,
// the head with its jaw, the tail and the legs hang from them.
struct Quadruped {
    const char* name;
    const char* albedo;
    float legLength, legThickness;
    float bodyHalfWidth, bodyHeight, bodyLength;
    float neckRise, neckReach;
    float headSize, snoutLength;
    float earHeight, tailLength;
};

const Quadruped kWolf = {"Wolf", "Wolf-Albedo.dds", 0.55f, 0.1f, 0.16f, 0.3f, 0.75f, 0.12f, 0.2f, 0.22f, 0.2f,
                         0.08f, 0.45f};
const Quadruped kSheep = {"Sheep", "Sheep-Albedo.dds", 0.38f, 0.1f, 0.26f, 0.45f, 0.7f, 0.12f, 0.18f, 0.2f,
                          0.1f, 0.0f, 0.12f};
const Quadruped kHare = {"Hare", "Hare-Albedo.dds", 0.1f, 0.06f, 0.1f, 0.18f, 0.26f, 0.06f, 0.08f, 0.12f, 0.05f,
                         0.18f, 0.05f};

enum QuadBone : int32_t {
    QArmature,
    QHips,
    QChest,
    QNeck,
    QHead,
    QJaw,
    QTail,
    QLegFL,
    QLegFR,
    QLegBL,
    QLegBR,
    QBoneCount
};

// Bone i's name, parent (POD node index in the model file, whose node 0 is the mesh) and place
// relative to its parent.
Bone quadBone(const Quadruped& q, int32_t i)
{
    const float hipsZ = -0.45f * q.bodyLength;
    const float w = q.bodyHalfWidth - 0.5f * q.legThickness;
    switch (i) {
    case QArmature: return {"Armature", -1, {0, 0, 0}};
    case QHips: return {"Hips", 1, {0, q.legLength, hipsZ}};
    case QChest: return {"Spine1", 2, {0, 0, 0.9f * q.bodyLength}};
    case QNeck: return {"Neck", 3, {0, 0.6f * q.bodyHeight, 0.05f * q.bodyLength}};
    case QHead: return {"Head", 4, {0, q.neckRise, q.neckReach}};
    case QJaw: return {"Jaw", 5, {0, -0.3f * q.headSize, 0.5f * q.headSize}};
    case QTail: return {"Tail", 2, {0, 0.75f * q.bodyHeight, -0.1f * q.bodyLength}};
    case QLegFL: return {"LegFL", 3, {w, 0, 0}};
    case QLegFR: return {"LegFR", 3, {-w, 0, 0}};
    case QLegBL: return {"LegBL", 2, {w, 0, 0}};
    default: return {"LegBR", 2, {-w, 0, 0}};
    }
}

// Where bone i stands in the model's rest pose.
V3 quadBoneAt(const Quadruped& q, int32_t i)
{
    V3 at{0, 0, 0};
    for (int32_t b = i; b >= 0;) {
        const Bone bone = quadBone(q, b);
        at = {at.x + bone.at.x, at.y + bone.at.y, at.z + bone.at.z};
        b = bone.parent - 1;
    }
    return at;
}

PodScene quadruped(const Quadruped& q)
{
    PodScene scene;
    Builder b;
    b.skinned = true;
    // Batch bones are POD nodes 2.. (Hips to LegBR): a vertex's bone is its batch position.
    auto part = [&](int32_t bone, V3 lo, V3 hi) {
        b.bone = uint8_t(bone - 1);
        const V3 at = quadBoneAt(q, bone);
        b.box({at.x + lo.x, at.y + lo.y, at.z + lo.z}, {at.x + hi.x, at.y + hi.y, at.z + hi.z});
    };
    const float hw = q.bodyHalfWidth, bh = q.bodyHeight, bl = q.bodyLength, lt = 0.5f * q.legThickness;
    const float hs = 0.5f * q.headSize;
    // The haunches on the hips, the chest and shoulders in front of them.
    part(QHips, {-hw, -0.1f * bh, -0.1f * bl}, {hw, 0.85f * bh, 0.45f * bl});
    part(QChest, {-hw, -0.1f * bh, -0.45f * bl}, {hw, 0.9f * bh, 0.1f * bl});
    part(QNeck, {-0.6f * hw, -0.2f * bh, -0.05f * bl}, {0.6f * hw, q.neckRise + 0.1f * bh, q.neckReach});
    part(QHead, {-hs, -0.4f * hs, -hs}, {hs, hs, hs});
    // The upper snout on the head, the lower jaw under it.
    part(QHead, {-0.5f * hs, -0.3f * hs, hs}, {0.5f * hs, 0.4f * hs, hs + q.snoutLength});
    part(QJaw, {-0.45f * hs, -0.35f * hs, 0.0f}, {0.45f * hs, 0.05f * hs, 0.5f * hs + q.snoutLength});
    if (q.earHeight > 0.0f) {
        part(QHead, {-0.9f * hs, hs, -0.5f * hs}, {-0.3f * hs, hs + q.earHeight, 0.0f});
        part(QHead, {0.3f * hs, hs, -0.5f * hs}, {0.9f * hs, hs + q.earHeight, 0.0f});
    }
    if (q.tailLength > 0.0f)
        part(QTail, {-0.25f * hw, -0.15f * q.tailLength, -q.tailLength}, {0.25f * hw, 0.1f * q.tailLength, 0.0f});
    for (int32_t leg : {int32_t(QLegFL), int32_t(QLegFR), int32_t(QLegBL), int32_t(QLegBR)})
        part(leg, {-lt, -q.legLength, -lt}, {lt, 0.05f * bh, lt});
    PodMesh mesh = b.mesh();
    for (int32_t i = 2; i <= QBoneCount; ++i)
        mesh.batchBones.append(i);
    mesh.batchBoneCounts.append(QBoneCount - 1);
    scene.meshes.append(std::move(mesh));
    scene.nodes.append(node(q.name, 0, addMaterial(scene, q.albedo), -1, {0, 0, 0}));
    for (int32_t i = 0; i < QBoneCount; ++i) {
        const Bone bone = quadBone(q, i);
        scene.nodes.append(node(bone.name, -1, -1, bone.parent, bone.at));
    }
    scene.meshNodeCount = 1;
    return scene;
}

// One bone's pose in a clip's frame: turns about X (a positive pitch takes the nose or the jaw
// down, a foot back and the tail up), Y (to the side) and Z (a roll), and a move from its rest
// place.
struct BonePoseKey {
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    V3 move{0, 0, 0};
};

// A clip over the quadruped's bones (their indices in the file less its mesh node): pose(frame,
// t, bone) gives each bone's key, t running from 0 to 1 over the frames.
template <typename Pose>
PodScene quadClip(const Quadruped& q, int32_t frames, Pose pose)
{
    PodScene scene;
    scene.frameCount = frames;
    for (int32_t i = 0; i < QBoneCount; ++i) {
        const Bone bone = quadBone(q, i);
        PodNode n = node(bone.name, -1, -1, bone.parent < 0 ? -1 : bone.parent - 1, bone.at);
        n.positions.removeAll();
        n.rotations.removeAll();
        n.scales.removeAll();
        for (int32_t f = 0; f < frames; ++f) {
            const float t = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
            const BonePoseKey k = pose(f, t, i);
            for (float v : {bone.at.x + k.move.x, bone.at.y + k.move.y, bone.at.z + k.move.z})
                n.positions.append(v);
            for (float v : turn(k.pitch, k.yaw, k.roll))
                n.rotations.append(v);
            for (float v : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f})
                n.scales.append(v);
        }
        n.animFlags = PodPositionAnimated | PodRotationAnimated | PodScaleAnimated;
        scene.nodes.append(std::move(n));
    }
    return scene;
}

// 0 → 1 → 0 over t in [a, b], smoothly; 0 outside.
float bump(float t, float a, float b)
{
    if (t <= a || t >= b)
        return 0.0f;
    return std::sin(kPi * (t - a) / (b - a));
}

// 0 up to a, 1 from b on, smoothly between.
float ramp(float t, float a, float b)
{
    if (t <= a)
        return 0.0f;
    if (t >= b)
        return 1.0f;
    const float s = (t - a) / (b - a);
    return s * s * (3.0f - 2.0f * s);
}

bool isFrontLeg(int32_t bone) { return bone == QLegFL || bone == QLegFR; }
bool isLeg(int32_t bone) { return bone >= QLegFL; }

// The clips, each a frame count and a pose per bone; looping clips end where they began. Walking
// moves the legs in diagonal pairs, running in front and back pairs; sizes scale with the legs.
// Standing and breathing; alert, head low and tail up, watching a foe.
PodScene quadIdle(const Quadruped& q, bool alert)
{
    return quadClip(q, 41, [=](int32_t, float t, int32_t bone) {
        const float s = std::sin(2.0f * kPi * t);
        BonePoseKey k;
        if (bone == QChest)
            k.pitch = 0.02f * s + (alert ? 0.1f : 0.0f);
        else if (bone == QNeck && alert)
            k.pitch = 0.3f;
        else if (bone == QHead)
            k.pitch = 0.06f * std::sin(2.0f * kPi * t + 1.0f) - (alert ? 0.25f : 0.0f);
        else if (bone == QTail) {
            k.yaw = (alert ? 0.08f : 0.25f) * std::sin(4.0f * kPi * t);
            k.pitch = alert ? 0.4f : 0.0f;
        } else if (isFrontLeg(bone) && alert)
            k.pitch = -0.15f;
        return k;
    });
}

PodScene quadWalk(const Quadruped& q, int32_t period, float swing, float pairs)
{
    const float lift = 0.06f * q.legLength;
    return quadClip(q, period + 1, [=](int32_t, float t, int32_t bone) {
        const float phase = 2.0f * kPi * t;
        BonePoseKey k;
        if (isLeg(bone)) {
            // Walking: front left with back right; running (pairs 1): both fronts, then both backs.
            const bool left = bone == QLegFL || bone == QLegBL;
            const bool front = isFrontLeg(bone);
            const float offset = pairs > 0.5f ? (front ? 0.0f : kPi) : (left == front ? 0.0f : kPi);
            k.pitch = swing * std::sin(phase + offset);
        } else if (bone == QHips) {
            k.move.y = lift * std::cos(2.0f * phase);
            k.pitch = pairs * 0.08f * std::sin(phase);
        } else if (bone == QChest) {
            k.pitch = -pairs * 0.12f * std::sin(phase);
        } else if (bone == QHead) {
            k.pitch = 0.05f * std::cos(2.0f * phase);
        } else if (bone == QTail) {
            k.yaw = 0.2f * std::sin(phase);
            k.pitch = -0.2f * pairs;
        }
        return k;
    });
}

// Head down to the ground, the jaw working.
PodScene quadEat(const Quadruped& q)
{
    return quadClip(q, 41, [](int32_t, float t, int32_t bone) {
        const float down = ramp(t, 0.0f, 0.15f) * (1.0f - ramp(t, 0.85f, 1.0f));
        BonePoseKey k;
        if (bone == QNeck)
            k.pitch = 0.9f * down;
        else if (bone == QHead)
            k.pitch = 0.4f * down;
        else if (bone == QJaw)
            k.pitch = 0.25f * down * (0.5f + 0.5f * std::sin(12.0f * kPi * t));
        else if (bone == QLegFL || bone == QLegFR)
            k.pitch = -0.1f * down;
        return k;
    });
}

// Head low and forward, the jaw open, the forequarters crouched; shake makes it tremble (a growl).
PodScene quadThreaten(const Quadruped& q, int32_t frames, float shake, bool withJaw)
{
    const float crouch = 0.15f * q.legLength;
    return quadClip(q, frames, [=](int32_t f, float t, int32_t bone) {
        const float on = ramp(t, 0.0f, 0.2f) * (1.0f - ramp(t, 0.8f, 1.0f));
        const float tremble = shake * ((f % 2) ? 1.0f : -1.0f);
        BonePoseKey k;
        if (bone == QHips)
            k.move.y = -0.5f * crouch * on;
        else if (bone == QChest)
            k.pitch = 0.2f * on;
        else if (bone == QNeck)
            k.pitch = 0.35f * on + tremble * on;
        else if (bone == QHead)
            k.pitch = -0.25f * on;
        else if (bone == QJaw && withJaw)
            k.pitch = 0.35f * on + tremble * on;
        else if (bone == QTail)
            k.pitch = 0.5f * on;
        else if (isFrontLeg(bone))
            k.pitch = -0.25f * on;
        else if (isLeg(bone))
            k.pitch = 0.1f * on;
        return k;
    });
}

// A lunge of the head (a bite, or a butt with the jaw shut): drawn back over the first frames, out
// over frames strike to strike + 3, back after.
PodScene quadLunge(const Quadruped& q, int32_t frames, int32_t strike, bool bite)
{
    const float reach = 0.35f * q.bodyLength;
    return quadClip(q, frames, [=](int32_t f, float, int32_t bone) {
        const float draw = f < strike ? float(f) / float(strike) : std::fmax(0.0f, 1.0f - float(f - strike) / 2.0f);
        float out = 0.0f;
        if (f >= strike && f <= strike + 3)
            out = float(f - strike + 1) / 4.0f;
        else if (f > strike + 3)
            out = std::fmax(0.0f, 1.0f - float(f - strike - 3) / float(frames - strike - 4));
        BonePoseKey k;
        if (bone == QHips) {
            k.move.z = reach * out - 0.3f * reach * draw;
        } else if (bone == QNeck) {
            k.pitch = (bite ? -0.3f : 0.5f) * draw + (bite ? 0.45f : 0.7f) * out;
        } else if (bone == QHead) {
            k.pitch = (bite ? -0.3f : 0.4f) * draw + 0.1f * out;
        } else if (bone == QJaw && bite) {
            // Wide open as it lunges, shut at the end of the strike.
            const float open = f <= strike + 2 ? std::fmax(draw, out) : 0.0f;
            k.pitch = 0.6f * open;
        } else if (isFrontLeg(bone)) {
            k.pitch = -0.3f * out - 0.15f * draw;
        } else if (isLeg(bone)) {
            k.pitch = 0.25f * out;
        }
        return k;
    });
}

// Struck: the body jerks aside and rolls away from the blow; yelp adds the head thrown up with the
// jaw open and the tail tucked.
PodScene quadHit(const Quadruped& q, int32_t frames, bool yelp)
{
    const float step = 0.15f * q.bodyLength;
    return quadClip(q, frames, [=](int32_t, float t, int32_t bone) {
        const float hit = bump(t, 0.0f, 1.0f) * (1.0f - 0.5f * t);
        BonePoseKey k;
        if (bone == QHips) {
            k.move = {step * hit, 0.0f, -step * hit};
            k.roll = 0.25f * hit;
        } else if (bone == QChest) {
            k.yaw = 0.2f * hit;
        } else if (bone == QNeck) {
            k.pitch = yelp ? -0.5f * hit : 0.3f * hit;
            k.yaw = -0.3f * hit;
        } else if (bone == QJaw && yelp) {
            k.pitch = 0.5f * hit;
        } else if (bone == QTail) {
            k.pitch = yelp ? -0.9f * hit : -0.3f * hit;
        } else if (isLeg(bone)) {
            k.roll = (bone == QLegFL || bone == QLegBL ? 0.2f : -0.2f) * hit;
        }
        return k;
    });
}

// Down on its side: the legs buckle, the body rolls over and sinks to the ground, the head and
// tail fall slack. Held on its last frame.
PodScene quadDeath(const Quadruped& q)
{
    const float sink = q.legLength - q.bodyHalfWidth;
    return quadClip(q, 31, [=](int32_t, float t, int32_t bone) {
        const float buckle = ramp(t, 0.0f, 0.4f);
        const float fall = ramp(t, 0.2f, 0.85f);
        BonePoseKey k;
        if (bone == QHips) {
            k.move.y = -sink * fall - 0.1f * q.legLength * buckle * (1.0f - fall);
            k.roll = 0.5f * kPi * fall;
        } else if (bone == QNeck) {
            k.pitch = 0.3f * buckle * (1.0f - fall) + 0.1f * fall;
        } else if (bone == QHead) {
            k.roll = 0.2f * fall;
        } else if (bone == QJaw) {
            k.pitch = 0.2f * fall;
        } else if (bone == QTail) {
            k.pitch = -0.3f * fall;
        } else if (isLeg(bone)) {
            k.pitch = (isFrontLeg(bone) ? -0.5f : 0.4f) * buckle * (1.0f - 0.6f * fall);
        }
        return k;
    });
}

// The hare's leap: its hind legs thrust and it stretches out (LeapStart), then it lands front
// feet first and gathers itself (LeapLand).
PodScene hareLeapStart(const Quadruped& q)
{
    return quadClip(q, 9, [](int32_t, float t, int32_t bone) {
        const float push = ramp(t, 0.0f, 0.6f);
        BonePoseKey k;
        if (bone == QHips)
            k.pitch = -0.3f * push;
        else if (bone == QLegBL || bone == QLegBR)
            k.pitch = 1.0f * push;
        else if (isFrontLeg(bone))
            k.pitch = -0.8f * push;
        else if (bone == QNeck)
            k.pitch = -0.2f * push;
        return k;
    });
}

PodScene hareLeapLand(const Quadruped& q)
{
    return quadClip(q, 11, [](int32_t, float t, int32_t bone) {
        const float out = 1.0f - ramp(t, 0.0f, 0.7f);
        BonePoseKey k;
        if (bone == QHips)
            k.pitch = 0.3f * out;
        else if (bone == QLegBL || bone == QLegBR)
            k.pitch = -0.7f * out;
        else if (isFrontLeg(bone))
            k.pitch = -0.5f * out;
        return k;
    });
}

// The hare rears and strikes the ground with a hind foot (Thump), or kicks back with both hind
// legs at what corners it (Kick, out over frames 3 to 6).
PodScene hareThump(const Quadruped& q)
{
    return quadClip(q, 13, [](int32_t, float t, int32_t bone) {
        const float rear = bump(t, 0.0f, 1.0f);
        const float stamp = bump(t, 0.35f, 0.65f);
        BonePoseKey k;
        if (bone == QHips)
            k.pitch = -0.35f * rear;
        else if (bone == QLegBR)
            k.pitch = -0.6f * stamp;
        else if (isFrontLeg(bone))
            k.pitch = 0.35f * rear;
        else if (bone == QHead)
            k.pitch = 0.3f * rear;
        return k;
    });
}

PodScene hareKick(const Quadruped& q)
{
    const float lift = 0.5f * q.legLength;
    return quadClip(q, 11, [=](int32_t f, float, int32_t bone) {
        const float out = f < 3 ? float(f) / 6.0f : f <= 6 ? 1.0f : std::fmax(0.0f, 1.0f - float(f - 6) / 4.0f);
        BonePoseKey k;
        if (bone == QHips) {
            // The rump rises as the forequarters dip, the front feet staying on the ground.
            k.pitch = 0.2f * out;
            k.move.y = lift * out;
        } else if (bone == QLegBL || bone == QLegBR) {
            k.pitch = 1.2f * out;
        } else if (isFrontLeg(bone)) {
            k.pitch = -0.2f * out;
        }
        return k;
    });
}

// Held by the scruff: the legs hang and sway a little.
PodScene hareCarried(const Quadruped& q)
{
    return quadClip(q, 33, [](int32_t, float t, int32_t bone) {
        const float sway = 0.12f * std::sin(2.0f * kPi * t);
        BonePoseKey k;
        if (isFrontLeg(bone))
            k.pitch = 0.4f + sway;
        else if (isLeg(bone))
            k.pitch = -0.5f - sway;
        else if (bone == QNeck)
            k.pitch = 0.3f;
        return k;
    });
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A 64 × 64 RGBA image from a per-texel colour, written as an uncompressed 32-bit DDS file (bytes
// red, green, blue, alpha) with its whole mip chain, each level the 2 × 2 average of the one above.
template <typename Texel>
bool writeImage(const std::filesystem::path& path, Texel texel)
{
    const int32_t size = 64;
    const int32_t levels = 7;
    std::vector<uint8_t> level(size_t(size * size * 4));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            texel(x, y, &level[size_t((y * size + x) * 4)]);

    std::vector<uint8_t> file(128, 0);
    putU32(file, 0, 0x20534444u); // "DDS "
    putU32(file, 4, 124);
    putU32(file, 8, 0x1u | 0x2u | 0x4u | 0x1000u | 0x20000u); // caps, height, width, pixel format, mip count
    putU32(file, 12, uint32_t(size));
    putU32(file, 16, uint32_t(size));
    putU32(file, 20, uint32_t(size * 4));
    putU32(file, 28, uint32_t(levels));
    putU32(file, 76, 32);
    putU32(file, 80, 0x40u | 0x1u); // RGB with alpha
    putU32(file, 88, 32);
    putU32(file, 92, 0x000000FFu);
    putU32(file, 96, 0x0000FF00u);
    putU32(file, 100, 0x00FF0000u);
    putU32(file, 104, 0xFF000000u);
    putU32(file, 108, 0x1000u | 0x400000u | 0x8u); // texture, mipmap, complex
    for (int32_t edge = size; edge >= 1; edge /= 2) {
        file.insert(file.end(), level.begin(), level.end());
        if (edge == 1)
            break;
        const int32_t half = edge / 2;
        std::vector<uint8_t> next(size_t(half * half * 4));
        for (int32_t y = 0; y < half; ++y)
            for (int32_t x = 0; x < half; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    int32_t sum = 0;
                    for (int32_t d = 0; d < 4; ++d)
                        sum += level[size_t((((2 * y + d / 2) * edge) + 2 * x + d % 2) * 4 + c)];
                    next[size_t((y * half + x) * 4 + c)] = uint8_t((sum + 2) / 4);
                }
        level = std::move(next);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

void set(uint8_t* p, float r, float g, float b, float a = 1.0f)
{
    auto c = [](float v) { return uint8_t(std::fmin(255.0f, std::fmax(0.0f, v * 255.0f + 0.5f))); };
    p[0] = c(r);
    p[1] = c(g);
    p[2] = c(b);
    p[3] = c(a);
}

bool writeTextures(const std::filesystem::path& dir)
{
    bool ok = true;
    ok &= writeImage(dir / "Crate-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const bool edge = x < 4 || x >= 60 || y < 4 || y >= 60 || std::abs(x - y) < 3;
        const float grain = 0.1f * noise(uint32_t(x / 2), uint32_t(y));
        edge ? set(p, 0.35f, 0.22f, 0.1f) : set(p, 0.6f + grain, 0.42f + grain, 0.2f);
    });
    ok &= writeImage(dir / "Rock-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.4f + 0.2f * noise(uint32_t(x), uint32_t(y)) + 0.1f * noise(uint32_t(x / 8), uint32_t(y / 8));
        set(p, n, n, n * 0.95f);
    });
    ok &= writeImage(dir / "Tree-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.15f * noise(uint32_t(x), uint32_t(y / 8));
        set(p, 0.35f + n, 0.25f + n, 0.15f);
    });
    ok &= writeImage(dir / "Leaves-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = noise(uint32_t(x / 4), uint32_t(y / 4));
        set(p, 0.15f, 0.35f + 0.3f * n, 0.1f, n > 0.35f ? 1.0f : 0.0f);
    });
    ok &= writeImage(dir / "Door-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const bool seam = x % 16 == 0;
        const float grain = 0.08f * noise(uint32_t(x), uint32_t(y / 4));
        seam ? set(p, 0.25f, 0.15f, 0.08f) : set(p, 0.5f + grain, 0.32f + grain, 0.18f);
    });
    ok &= writeImage(dir / "Figure-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        (void)x;
        y < 32 ? set(p, 0.2f, 0.3f, 0.6f) : set(p, 0.3f, 0.25f, 0.2f);
    });
    // The reeve's green coat and the pedlar's ochre shawl over the same figure (no red: the
    // compass's waypoint needle is told apart by its red).
    ok &= writeImage(dir / "Figure-Reeve-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        (void)x;
        y < 32 ? set(p, 0.2f, 0.4f, 0.18f) : set(p, 0.3f, 0.25f, 0.2f);
    });
    ok &= writeImage(dir / "Figure-Pedlar-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        (void)x;
        y < 32 ? set(p, 0.7f, 0.55f, 0.2f) : set(p, 0.35f, 0.28f, 0.22f);
    });
    // The ferryman's weathered grey oilskin.
    ok &= writeImage(dir / "Figure-Ferryman-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        (void)x;
        y < 32 ? set(p, 0.42f, 0.42f, 0.38f) : set(p, 0.24f, 0.22f, 0.2f);
    });
    // The innkeeper's brown waistcoat over a pale shirt.
    ok &= writeImage(dir / "Figure-Innkeeper-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        (void)x;
        y < 32 ? set(p, 0.38f, 0.24f, 0.12f) : set(p, 0.26f, 0.22f, 0.2f);
    });
    ok &= writeImage(dir / "Crown-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.6f * noise(uint32_t(x / 3), uint32_t(y / 3)) + 0.4f * noise(uint32_t(x), uint32_t(y));
        set(p, 0.12f + 0.08f * n, 0.3f + 0.25f * n, 0.08f + 0.05f * n);
    });
    ok &= writeImage(dir / "Birch-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        // White bark with dark bands across it.
        const bool band = noise(uint32_t(y / 3), uint32_t(x / 16)) > 0.8f;
        const float n = 0.08f * noise(uint32_t(x), uint32_t(y));
        band ? set(p, 0.2f, 0.18f, 0.16f) : set(p, 0.82f + n, 0.8f + n, 0.74f + n);
    });
    ok &= writeImage(dir / "Birch-Leaves-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = noise(uint32_t(x / 3), uint32_t(y / 3));
        set(p, 0.35f + 0.15f * n, 0.55f + 0.2f * n, 0.15f);
    });
    ok &= writeImage(dir / "Spruce-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = noise(uint32_t(x / 2), uint32_t(y / 2));
        set(p, 0.06f + 0.04f * n, 0.2f + 0.12f * n, 0.1f + 0.05f * n);
    });
    ok &= writeImage(dir / "Moss-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = noise(uint32_t(x / 2), uint32_t(y / 2));
        set(p, 0.2f + 0.1f * n, 0.38f + 0.15f * n, 0.1f);
    });
    ok &= writeImage(dir / "Shrine-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        // Dressed stone: courses of blocks with dark joints.
        const bool joint = y % 16 == 0 || (x + (y / 16) * 8) % 24 == 0;
        const float n = 0.6f + 0.15f * noise(uint32_t(x), uint32_t(y));
        joint ? set(p, 0.3f, 0.28f, 0.26f) : set(p, n, n * 0.97f, n * 0.9f);
    });
    ok &= writeImage(dir / "Dirt-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.1f * noise(uint32_t(x), uint32_t(y)) + 0.08f * noise(uint32_t(x / 6), uint32_t(y / 6));
        set(p, 0.3f + n, 0.22f + n, 0.14f + n);
    });
    ok &= writeImage(dir / "Water-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.05f * noise(uint32_t(x / 4), uint32_t(y / 4));
        set(p, 0.1f + n, 0.28f + n, 0.36f + n);
    });
    ok &= writeImage(dir / "Straw-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.2f * noise(uint32_t(x), uint32_t(y / 6));
        set(p, 0.72f + n, 0.6f + n, 0.3f);
    });
    ok &= writeImage(dir / "Coin-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.08f * noise(uint32_t(x / 2), uint32_t(y / 2));
        set(p, 0.72f + n, 0.45f + n, 0.2f + n);
    });
    ok &= writeImage(dir / "Glow-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.05f * noise(uint32_t(x / 4), uint32_t(y / 4));
        set(p, 0.95f + n, 0.85f + n, 0.45f + n);
    });
    // The charm's polished brass, brighter than the coins, and the pearl's sheen over white.
    ok &= writeImage(dir / "Charm-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.06f * noise(uint32_t(x / 2), uint32_t(y / 2));
        set(p, 0.9f + n, 0.68f + n, 0.25f + n);
    });
    ok &= writeImage(dir / "Pearl-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.04f * noise(uint32_t(x / 8), uint32_t(y / 8));
        set(p, 0.92f + n, 0.9f + n, 0.86f + 2.0f * n);
    });
    // Flat normals and an even roughness, under the names the import derives from the albedo.
    for (const char* stem : {"Crate", "Rock", "Tree", "Leaves", "Door", "Figure", "Crown", "Birch", "Birch-Leaves",
                             "Spruce", "Moss", "Shrine", "Dirt", "Straw", "Water", "Coin", "Glow", "Charm", "Pearl"}) {
        const std::string s = stem;
        ok &= writeImage(dir / (s + "-Normal.dds"), [](int32_t, int32_t, uint8_t* p) { set(p, 0.5f, 0.5f, 1.0f); });
        ok &= writeImage(dir / (s + "-Roughness.dds"), [](int32_t, int32_t, uint8_t* p) { set(p, 0.8f, 0.8f, 0.8f); });
    }
    // The creatures' coats: a grey wolf, a cream fleece, a brown hare.
    ok &= writeImage(dir / "Wolf-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.12f * noise(uint32_t(x), uint32_t(y / 3)) + 0.06f * noise(uint32_t(x / 8), uint32_t(y / 8));
        const float back = y < 20 ? -0.08f : 0.0f;
        set(p, 0.42f + n + back, 0.4f + n + back, 0.38f + n + back);
    });
    ok &= writeImage(dir / "Sheep-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.15f * noise(uint32_t(x / 2), uint32_t(y / 2));
        set(p, 0.78f + n, 0.74f + n, 0.64f + n);
    });
    ok &= writeImage(dir / "Hare-Albedo.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float n = 0.12f * noise(uint32_t(x), uint32_t(y / 2));
        set(p, 0.5f + n, 0.38f + n, 0.26f + n);
    });
    for (const char* stem : {"Wolf", "Sheep", "Hare"}) {
        const std::string s = stem;
        ok &= writeImage(dir / (s + "-Normal.dds"), [](int32_t, int32_t, uint8_t* p) { set(p, 0.5f, 0.5f, 1.0f); });
        ok &= writeImage(dir / (s + "-Roughness.dds"), [](int32_t, int32_t, uint8_t* p) { set(p, 0.9f, 0.9f, 0.9f); });
    }
    // The leaves' alpha, under the name the import derives for a node named "..._Alpha".
    ok &= writeImage(dir / "Leaves-Alpha.dds", [](int32_t x, int32_t y, uint8_t* p) {
        const float a = noise(uint32_t(x / 4), uint32_t(y / 4)) > 0.35f ? 1.0f : 0.0f;
        set(p, a, a, a);
    });
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeModels <output folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::filesystem::path models = root / "Mods/Trevinor/Models";
    const std::filesystem::path textures = root / "Mods/Trevinor/Textures";
    std::error_code ec;
    std::filesystem::create_directories(models, ec);
    std::filesystem::create_directories(textures, ec);
    struct Model {
        const char* file;
        PodScene scene;
    } made[] = {{"Crate.pod", crate()},   {"Rock.pod", rock()},           {"Tree.pod", tree()},
                {"Door.pod", door()},     {"Figure.pod", figure()},       {"Figure_Walk.pod", figureWalk()},
                {"LightSphere-02.pod", lightSphere()},
                {"OakTree.pod", oakTree()},
                {"BirchTree.pod", birchTree()},
                {"SpruceTree.pod", spruceTree()},
                {"HazelBush.pod", hazelBush()},
                {"RockSmall01.pod", stone("RockSmall01", 0.35f, 0.3f, 51)},
                {"RockSmall02.pod", stone("RockSmall02", 0.45f, 0.22f, 57)},
                {"Boulder.pod", stone("Boulder", 1.4f, 1.3f, 61)},
                {"MossPatch.pod", mossPatch()},
                {"Shrine.pod", shrine()},
                {"GraveDigSpot.pod", graveMound()},
                {"Haystack.pod", haystack()},
                {"Well.pod", well()},
                {"CryptHatch.pod", cryptHatch()},
                {"DoorFront.pod", doorFront()},
                {"Doorstep.pod", doorstep()},
                {"Camp.pod", camp()},
                {"Waystone.pod", waystone()},
                {"AshSpear.pod", ashSpear()},
                {"StoreWall.pod", storeWall("StoreWall", 12.0f)},
                {"StoreWallShort.pod", storeWall("StoreWallShort", 5.0f)},
                {"Chest.pod", chest()},
                {"GrainSack.pod", grainSack()},
                {"Pelt.pod", pelt()},
                {"Coin.pod", coin()},
                {"LootOrb.pod", lootOrb()},
                {"Charm.pod", charm()},
                {"Pearl.pod", pearl()},
                {"Key.pod", key()},
                {"WorldWaterPlane.pod", worldWaterPlane()},
                {"GrassTuft.pod", foliage("GrassTuft_CPU", {{0.0f, 0.6f, 0.3f, 0.05f, 0.0f},
                                                            {1.05f, 0.55f, 0.34f, -0.06f, 0.0f},
                                                            {2.1f, 0.6f, 0.28f, 0.04f, 0.0f}})},
                {"DryGrassTuft.pod", foliage("DryGrassTuft_CPU", {{0.3f, 0.5f, 0.22f, 0.1f, 0.0f},
                                                                  {1.1f, 0.45f, 0.2f, -0.1f, 0.0f},
                                                                  {1.9f, 0.5f, 0.24f, 0.08f, 0.0f},
                                                                  {2.7f, 0.45f, 0.18f, -0.08f, 0.0f}})},
                {"Fern.pod", foliage("Fern_CPU", {{0.0f, 0.3f, 0.22f, 0.25f, 0.12f},
                                                  {1.05f, 0.3f, 0.24f, 0.25f, 0.12f},
                                                  {2.1f, 0.3f, 0.2f, 0.25f, 0.12f},
                                                  {3.15f, 0.3f, 0.23f, 0.25f, 0.12f},
                                                  {4.2f, 0.3f, 0.21f, 0.25f, 0.12f},
                                                  {5.25f, 0.3f, 0.22f, 0.25f, 0.12f}})},
                {"Reeds.pod", foliage("Reeds_CPU", {{0.2f, 0.3f, 0.7f, 0.04f, 0.0f},
                                                    {1.25f, 0.28f, 0.8f, -0.05f, 0.0f},
                                                    {2.3f, 0.3f, 0.65f, 0.03f, 0.0f}})},
                {"Figure_FloatInAir.pod", figureFloatInAir()},
                {"Figure_Idle.pod", figureIdle()},
                {"Figure_IdleArmed.pod", figureIdleArmed()},
                {"Figure_WalkArmed.pod", figureWalkArmed()},
                {"Figure_IdleAggro.pod", figureIdleAggro()},
                {"Figure_WalkAggro.pod", figureWalkAggro(false)},
                {"Figure_WalkAggroBackward.pod", figureWalkAggro(true)},
                {"Figure_JumpAggro.pod", figureJumpAggro()},
                {"Figure_Attack.pod", figureAttack()},
                {"Figure_SpearThrust.pod", figureSpearThrust()},
                {"Figure_Dig.pod", figureDig()},
                {"Figure_Kick.pod", figureKick()},
                {"Figure_PickUp.pod", figurePickUp()},
                {"Figure_Lift.pod", figureLift(false)},
                {"Figure_LiftFailed.pod", figureLift(true)},
                {"Figure_OpenDoor.pod", figureOpenDoor()},
                {"Figure_OpenChest.pod", figureOpenChest()},
                {"Figure_PlayFlute.pod", figurePlayFlute()},
                {"Figure_Throw.pod", figureThrow()},
                {"Figure_LevelUp.pod", figureLevelUp()},
                {"Figure_DamageMine.pod", figureDamageMine()},
                {"Figure_Collapse.pod", figureCollapse()},
                {"Figure_LieDown.pod", figureLieDown()},
                {"Figure_Sleep.pod", figureSleep()},
                {"Figure_SitAtFire.pod", figureSitAtFire()},
                {"Figure_Revive.pod", figureRevive()},
                {"Figure_Dodge.pod", figureDodge()},
                {"Wolf.pod", quadruped(kWolf)},
                {"Wolf_Bite.pod", quadLunge(kWolf, 14, 5, true)},
                {"Wolf_CriticalHit.pod", quadHit(kWolf, 15, false)},
                {"Wolf_Death.pod", quadDeath(kWolf)},
                {"Wolf_Eat.pod", quadEat(kWolf)},
                {"Wolf_Growl.pod", quadThreaten(kWolf, 31, 0.04f, true)},
                {"Wolf_Idle.pod", quadIdle(kWolf, false)},
                {"Wolf_IdleAggro.pod", quadIdle(kWolf, true)},
                {"Wolf_Threaten.pod", quadThreaten(kWolf, 31, 0.0f, true)},
                {"Wolf_Walk.pod", quadWalk(kWolf, 24, 0.45f, 0.0f)},
                {"Wolf_WalkAggro.pod", quadWalk(kWolf, 14, 0.8f, 1.0f)},
                {"Wolf_Yelp.pod", quadHit(kWolf, 12, true)},
                {"Sheep.pod", quadruped(kSheep)},
                {"Sheep_Butt.pod", quadLunge(kSheep, 16, 6, false)},
                {"Sheep_CriticalHit.pod", quadHit(kSheep, 15, false)},
                {"Sheep_Death.pod", quadDeath(kSheep)},
                {"Sheep_Eat.pod", quadEat(kSheep)},
                {"Sheep_Idle.pod", quadIdle(kSheep, false)},
                {"Sheep_Threaten.pod", quadThreaten(kSheep, 31, 0.0f, false)},
                {"Sheep_Walk.pod", quadWalk(kSheep, 28, 0.4f, 0.0f)},
                {"Sheep_WalkAggro.pod", quadWalk(kSheep, 16, 0.7f, 1.0f)},
                {"Hare.pod", quadruped(kHare)},
                {"Hare_Carried.pod", hareCarried(kHare)},
                {"Hare_Idle.pod", quadIdle(kHare, false)},
                {"Hare_Kick.pod", hareKick(kHare)},
                {"Hare_LeapLand.pod", hareLeapLand(kHare)},
                {"Hare_LeapStart.pod", hareLeapStart(kHare)},
                {"Hare_Threaten.pod", quadThreaten(kHare, 31, 0.0f, false)},
                {"Hare_Thump.pod", hareThump(kHare)},
                {"Hare_Walk.pod", quadWalk(kHare, 16, 0.5f, 1.0f)}};
    for (const Model& m : made) {
        const std::string path = (models / m.file).string();
        if (!writePodFile(path.c_str(), m.scene)) {
            std::fprintf(stderr, "MakeModels: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!writeTextures(textures)) {
        std::fprintf(stderr, "MakeModels: cannot write the textures in %s\n", textures.string().c_str());
        return 1;
    }
    return 0;
}
