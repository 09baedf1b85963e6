#pragma once
// POD model files: a scene of nodes (mesh nodes first), meshes with their vertex channels and bone
// batches, materials and textures, and the animation keys of the nodes.
//
// A file is a run of blocks, each a u32 tag, a u32 byte length and that many bytes; container
// blocks hold further blocks. All numbers are little-endian. Unknown tags are skipped, so newer
// writers stay readable.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <cstdint>

// Data types of vertex channels.
enum class PodDataType : uint32_t {
    None = 0,
    Float = 1,
    UnsignedShort = 3,
    UnsignedByte = 10,
    UnsignedByteNorm = 15,
    UnsignedInt = 17,
};

// Bytes of one value of the type; 0 for a type the reader does not know.
uint32_t podTypeSize(PodDataType type) noexcept;

// One vertex channel: element i is `components` values of `type` at byte i × stride of data.
struct PodData {
    PodDataType type = PodDataType::None;
    uint32_t components = 0;
    uint32_t stride = 0;
    kj::Array<uint8_t> data;

    bool isPresent() const noexcept { return components != 0; }
};

struct PodMesh {
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    // Three indices per face.
    PodData faces;
    PodData vertices;
    PodData normals;
    PodData tangents;
    PodData colors;
    PodData boneIndices;
    PodData boneWeights;
    kj::Array<PodData> texCoords;
    // Node indices of the bones of every batch, one after the other, and each batch's count.
    kj::Array<int32_t> batchBones;
    kj::Array<int32_t> batchBoneCounts;
};

// Animation flags of a node.
enum : uint32_t { PodPositionAnimated = 1, PodRotationAnimated = 2, PodScaleAnimated = 4, PodMatrixAnimated = 8 };

struct PodNode {
    kj::String name;
    int32_t meshIndex = -1;
    int32_t materialIndex = -1;
    int32_t parentIndex = -1;
    uint32_t animFlags = 0;
    // Keys: 3 floats a position, 4 (x, y, z, w) a rotation, 7 a scale (x, y, z and 4 spare),
    // 16 a matrix; one key, or one per frame when animated. The optional index tables give the
    // float offset of each frame's key.
    kj::Array<float> positions;
    kj::Array<float> rotations;
    kj::Array<float> scales;
    kj::Array<float> matrices;
    kj::Array<int32_t> positionIndex;
    kj::Array<int32_t> rotationIndex;
    kj::Array<int32_t> scaleIndex;
    kj::Array<int32_t> matrixIndex;
};

struct PodMaterial {
    int32_t diffuseTexture = -1;
    int32_t specularTexture = -1;
    int32_t bumpTexture = -1;
    int32_t opacityTexture = -1;
};

struct PodTexture {
    kj::String fileName;
};

struct PodScene {
    int32_t meshNodeCount = 0;
    int32_t frameCount = 1;
    int32_t currentFrame = 0;
    kj::Array<PodNode> nodes;
    kj::Array<PodMesh> meshes;
    kj::Array<PodMaterial> materials;
    kj::Array<PodTexture> textures;
};

// Reads a whole file image. False with a message in error for data that is damaged or whose
// references (mesh, material, parent, texture indices, channel sizes) do not fit.
bool readPodScene(const uint8_t* bytes, size_t size, PodScene& scene, kj::String& error);
// Reads a file; error names the file.
bool readPodFile(const char* path, PodScene& scene, kj::String& error);

// The file image of a scene.
kj::Array<uint8_t> writePodScene(const PodScene& scene);
bool writePodFile(const char* path, const PodScene& scene);

// The node's translation, rotation and scale at a frame (missing keys give identity parts).
void samplePodNode(const PodNode& node, int32_t frame, kj::Vector3<float>& translation, kj::Quaternion& rotation,
                   kj::Vector3<float>& scale);
// The node's world matrix at the scene's current frame: its own transform, then its parents'.
kj::Matrix44 podWorldMatrix(const PodScene& scene, int32_t node);
void resetPodScene(PodScene& scene) noexcept;

// A channel of elementCount tightly packed elements (stride = components × type size).
PodData makePodData(PodDataType type, uint32_t components, const void* values, size_t elementCount);
