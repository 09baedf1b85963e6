#include "data/PodFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

enum Tag : uint32_t {
    TagVersion = 1000,
    TagScene = 1001,
    TagMeshNodeCount = 2006,
    TagFrameCount = 2009,
    TagMesh = 2012,
    TagNode = 2013,
    TagTexture = 2014,
    TagMaterial = 2015,
    TagNodeMesh = 4000,
    TagNodeName = 4001,
    TagNodeMaterial = 4002,
    TagNodeParent = 4003,
    TagNodePositions = 4004,
    TagNodeRotations = 4005,
    TagNodeScales = 4006,
    TagNodeMatrices = 4007,
    TagNodeFlags = 4014,
    TagNodePositionIndex = 4015,
    TagNodeRotationIndex = 4016,
    TagNodeScaleIndex = 4017,
    TagNodeMatrixIndex = 4018,
    TagTextureName = 5000,
    TagMeshVertexCount = 6000,
    TagMeshFaceCount = 6001,
    TagMeshFaces = 6003,
    TagMeshVertices = 6006,
    TagMeshNormals = 6007,
    TagMeshTangents = 6008,
    TagMeshTexCoords = 6010,
    TagMeshColors = 6011,
    TagMeshBoneIndices = 6012,
    TagMeshBoneWeights = 6013,
    TagMeshBatchBones = 6015,
    TagMeshBatchBoneCounts = 6016,
    TagMaterialDiffuse = 7001,
    TagMaterialBump = 7002,
    TagMaterialSpecular = 7003,
    TagMaterialOpacity = 7004,
    TagDataType = 9000,
    TagDataComponents = 9001,
    TagDataStride = 9002,
    TagDataBytes = 9003,
};

const char kVersion[] = "POD 2.0 kj";

// Blocks of a byte range, read in order.
class BlockReader {
public:
    BlockReader(const uint8_t* bytes, size_t size) : m_at(bytes), m_end(bytes + size) {}

    // False at the end; sets failed for a block that runs past the range.
    bool next(uint32_t& tag, const uint8_t*& body, uint32_t& length)
    {
        if (m_at == m_end)
            return false;
        if (size_t(m_end - m_at) < 8) {
            failed = true;
            return false;
        }
        std::memcpy(&tag, m_at, 4);
        std::memcpy(&length, m_at + 4, 4);
        m_at += 8;
        if (length > size_t(m_end - m_at)) {
            failed = true;
            return false;
        }
        body = m_at;
        m_at += length;
        return true;
    }

    bool failed = false;

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

class SceneReader {
public:
    kj::String error;

    bool fail(const char* what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }

    bool readI32(const uint8_t* body, uint32_t length, int32_t& out)
    {
        if (length != 4)
            return fail("a number block is not 4 bytes");
        std::memcpy(&out, body, 4);
        return true;
    }

    bool readU32(const uint8_t* body, uint32_t length, uint32_t& out)
    {
        if (length != 4)
            return fail("a number block is not 4 bytes");
        std::memcpy(&out, body, 4);
        return true;
    }

    template <typename T>
    bool readArray(const uint8_t* body, uint32_t length, kj::Array<T>& out)
    {
        if (length % sizeof(T) != 0)
            return fail("an array block is not a whole number of values");
        out.resize(int32_t(length / sizeof(T)));
        if (length)
            std::memcpy(static_cast<void*>(out.data()), body, length);
        return true;
    }

    bool readString(const uint8_t* body, uint32_t length, kj::String& out)
    {
        out = kj::String(reinterpret_cast<const char*>(body), int32_t(strnlen(reinterpret_cast<const char*>(body), length)));
        return true;
    }

    // Hands each block of the range to each(tag, body, length), stopping at the first false;
    // false then, or with what when a block runs past the range.
    template <typename Each>
    bool readBlocks(const uint8_t* bytes, uint32_t size, const char* what, Each&& each)
    {
        BlockReader r(bytes, size);
        uint32_t tag, length;
        const uint8_t* body;
        while (r.next(tag, body, length))
            if (!each(tag, body, length))
                return false;
        return !r.failed || fail(what);
    }

    bool readData(const uint8_t* bytes, uint32_t size, PodData& out)
    {
        const bool read = readBlocks(bytes, size, "a channel block runs past its end",
                                     [&](uint32_t tag, const uint8_t* body, uint32_t length) {
            bool ok = true;
            uint32_t value = 0;
            switch (tag) {
            case TagDataType:
                ok = readU32(body, length, value);
                out.type = PodDataType(value);
                break;
            case TagDataComponents: ok = readU32(body, length, out.components); break;
            case TagDataStride: ok = readU32(body, length, out.stride); break;
            case TagDataBytes: ok = readArray(body, length, out.data); break;
            default: break;
            }
            return ok;
        });
        if (!read)
            return false;
        if (out.components > 16)
            return fail("a channel has more than 16 components");
        return true;
    }

    bool readNode(const uint8_t* bytes, uint32_t size, PodNode& node)
    {
        return readBlocks(bytes, size, "a node block runs past its end", [&](uint32_t tag, const uint8_t* body, uint32_t length) {
            bool ok = true;
            switch (tag) {
            case TagNodeName: ok = readString(body, length, node.name); break;
            case TagNodeMesh: ok = readI32(body, length, node.meshIndex); break;
            case TagNodeMaterial: ok = readI32(body, length, node.materialIndex); break;
            case TagNodeParent: ok = readI32(body, length, node.parentIndex); break;
            case TagNodeFlags: ok = readU32(body, length, node.animFlags); break;
            case TagNodePositions: ok = readArray(body, length, node.positions); break;
            case TagNodeRotations: ok = readArray(body, length, node.rotations); break;
            case TagNodeScales: ok = readArray(body, length, node.scales); break;
            case TagNodeMatrices: ok = readArray(body, length, node.matrices); break;
            case TagNodePositionIndex: ok = readArray(body, length, node.positionIndex); break;
            case TagNodeRotationIndex: ok = readArray(body, length, node.rotationIndex); break;
            case TagNodeScaleIndex: ok = readArray(body, length, node.scaleIndex); break;
            case TagNodeMatrixIndex: ok = readArray(body, length, node.matrixIndex); break;
            default: break;
            }
            return ok;
        });
    }

    bool readMesh(const uint8_t* bytes, uint32_t size, PodMesh& mesh)
    {
        return readBlocks(bytes, size, "a mesh block runs past its end", [&](uint32_t tag, const uint8_t* body, uint32_t length) {
            bool ok = true;
            switch (tag) {
            case TagMeshVertexCount: ok = readU32(body, length, mesh.vertexCount); break;
            case TagMeshFaceCount: ok = readU32(body, length, mesh.faceCount); break;
            case TagMeshFaces: ok = readData(body, length, mesh.faces); break;
            case TagMeshVertices: ok = readData(body, length, mesh.vertices); break;
            case TagMeshNormals: ok = readData(body, length, mesh.normals); break;
            case TagMeshTangents: ok = readData(body, length, mesh.tangents); break;
            case TagMeshColors: ok = readData(body, length, mesh.colors); break;
            case TagMeshBoneIndices: ok = readData(body, length, mesh.boneIndices); break;
            case TagMeshBoneWeights: ok = readData(body, length, mesh.boneWeights); break;
            case TagMeshTexCoords: ok = readData(body, length, mesh.texCoords.emplace()); break;
            case TagMeshBatchBones: ok = readArray(body, length, mesh.batchBones); break;
            case TagMeshBatchBoneCounts: ok = readArray(body, length, mesh.batchBoneCounts); break;
            default: break;
            }
            return ok;
        });
    }

    bool readScene(const uint8_t* bytes, uint32_t size, PodScene& scene)
    {
        return readBlocks(bytes, size, "a scene block runs past its end", [&](uint32_t tag, const uint8_t* body, uint32_t length) {
            bool ok = true;
            switch (tag) {
            case TagMeshNodeCount: ok = readI32(body, length, scene.meshNodeCount); break;
            case TagFrameCount: ok = readI32(body, length, scene.frameCount); break;
            case TagNode: ok = readNode(body, length, scene.nodes.emplace()); break;
            case TagMesh: ok = readMesh(body, length, scene.meshes.emplace()); break;
            case TagMaterial: {
                PodMaterial& m = scene.materials.emplace();
                ok = readBlocks(body, length, "a material block runs past its end",
                                [&](uint32_t t, const uint8_t* b, uint32_t l) {
                    if (t == TagMaterialDiffuse)
                        return readI32(b, l, m.diffuseTexture);
                    if (t == TagMaterialBump)
                        return readI32(b, l, m.bumpTexture);
                    if (t == TagMaterialSpecular)
                        return readI32(b, l, m.specularTexture);
                    if (t == TagMaterialOpacity)
                        return readI32(b, l, m.opacityTexture);
                    return true;
                });
                break;
            }
            case TagTexture: {
                PodTexture& t = scene.textures.emplace();
                ok = readBlocks(body, length, "a texture block runs past its end",
                                [&](uint32_t tt, const uint8_t* b, uint32_t l) {
                    return tt != TagTextureName || readString(b, l, t.fileName);
                });
                break;
            }
            default: break;
            }
            return ok;
        });
    }
};

bool channelFits(const PodData& d, uint32_t count, const char* name, kj::String& error)
{
    if (!d.isPresent())
        return true;
    const uint32_t typeSize = podTypeSize(d.type);
    if (typeSize == 0) {
        error = kj::String::format("the %s channel has an unknown data type %u", name, uint32_t(d.type));
        return false;
    }
    const uint64_t element = uint64_t(typeSize) * d.components;
    const uint64_t needed = count == 0 ? 0 : uint64_t(d.stride) * (count - 1) + element;
    if ((count > 1 && d.stride < element) || needed > uint64_t(d.data.size())) {
        error = kj::String::format("the %s channel holds too little data for %u elements", name, count);
        return false;
    }
    return true;
}

bool validCount(int32_t count, int32_t limit) noexcept
{
    return count >= 0 && count < limit;
}

bool checkScene(const PodScene& scene, kj::String& error)
{
    const int32_t nodeCount = scene.nodes.size();
    if (scene.meshNodeCount < 0 || scene.meshNodeCount > nodeCount) {
        error = kj::String::format("the mesh-node count %d exceeds the node count %d", scene.meshNodeCount, nodeCount);
        return false;
    }
    if (scene.frameCount < 0) {
        error = "the frame count is negative";
        return false;
    }
    for (int32_t i = 0; i < nodeCount; ++i) {
        const PodNode& n = scene.nodes[i];
        if (i < scene.meshNodeCount && !validCount(n.meshIndex, scene.meshes.size())) {
            error = kj::String::format("node %d refers to mesh %d of %d", i, n.meshIndex, scene.meshes.size());
            return false;
        }
        if (n.materialIndex >= scene.materials.size() || n.materialIndex < -1) {
            error = kj::String::format("node %d refers to material %d of %d", i, n.materialIndex, scene.materials.size());
            return false;
        }
        if (n.parentIndex < -1 || n.parentIndex >= nodeCount || n.parentIndex == i) {
            error = kj::String::format("node %d has parent %d of %d nodes", i, n.parentIndex, nodeCount);
            return false;
        }
        const kj::Array<int32_t>* tables[] = {&n.positionIndex, &n.rotationIndex, &n.scaleIndex, &n.matrixIndex};
        const kj::Array<float>* keys[] = {&n.positions, &n.rotations, &n.scales, &n.matrices};
        const int32_t widths[] = {3, 4, 7, 16};
        for (int32_t k = 0; k < 4; ++k) {
            if (keys[k]->size() % widths[k] != 0 && !(k == 2 && keys[k]->size() % 3 == 0)) {
                error = kj::String::format("node %d has a partial animation key", i);
                return false;
            }
            for (int32_t at : *tables[k]) {
                if (at < 0 || int64_t(at) + 3 > keys[k]->size() || (k == 1 && at + 4 > keys[k]->size()) ||
                    (k == 3 && at + 16 > keys[k]->size())) {
                    error = kj::String::format("node %d has a key index past its keys", i);
                    return false;
                }
            }
        }
    }
    for (int32_t m = 0; m < scene.meshes.size(); ++m) {
        const PodMesh& mesh = scene.meshes[m];
        if (!channelFits(mesh.vertices, mesh.vertexCount, "vertex", error) ||
            !channelFits(mesh.normals, mesh.vertexCount, "normal", error) ||
            !channelFits(mesh.tangents, mesh.vertexCount, "tangent", error) ||
            !channelFits(mesh.colors, mesh.vertexCount, "colour", error) ||
            !channelFits(mesh.boneIndices, mesh.vertexCount, "bone index", error) ||
            !channelFits(mesh.boneWeights, mesh.vertexCount, "bone weight", error))
            return false;
        for (const PodData& uv : mesh.texCoords)
            if (!channelFits(uv, mesh.vertexCount, "texture coordinate", error))
                return false;
        if (mesh.faces.components != 0 && mesh.faces.components != 1) {
            error = "the face channel has more than one component";
            return false;
        }
        if (uint64_t(mesh.faceCount) * 3 > 0xffffffffu) {
            error = kj::String::format("mesh %d claims %u faces, more indices than a 32-bit count holds", m,
                                       mesh.faceCount);
            return false;
        }
        if (!channelFits(mesh.faces, mesh.faceCount * 3, "face", error))
            return false;
        if (mesh.faceCount != 0 && !mesh.faces.isPresent()) {
            error = "a mesh with faces has no face channel";
            return false;
        }
        int64_t batchTotal = 0;
        for (int32_t c : mesh.batchBoneCounts) {
            if (c < 0) {
                error = "a bone batch has a negative bone count";
                return false;
            }
            batchTotal += c;
        }
        if (batchTotal > mesh.batchBones.size()) {
            error = "the bone batches list more bones than they hold";
            return false;
        }
        for (int32_t b : mesh.batchBones) {
            if (b < -1 || b >= nodeCount) {
                error = kj::String::format("a bone batch refers to node %d of %d", b, nodeCount);
                return false;
            }
        }
    }
    for (const PodMaterial& mat : scene.materials) {
        for (int32_t t : {mat.diffuseTexture, mat.specularTexture, mat.bumpTexture, mat.opacityTexture}) {
            if (t < -1 || t >= scene.textures.size()) {
                error = kj::String::format("a material refers to texture %d of %d", t, scene.textures.size());
                return false;
            }
        }
    }
    return true;
}

// Block writing into a growing byte array.
class BlockWriter {
public:
    kj::Array<uint8_t> bytes;

    size_t begin(uint32_t tag)
    {
        put(&tag, 4);
        const uint32_t zero = 0;
        const size_t at = size_t(bytes.size());
        put(&zero, 4);
        return at;
    }

    void end(size_t at)
    {
        const uint32_t length = uint32_t(size_t(bytes.size()) - at - 4);
        std::memcpy(bytes.data() + at, &length, 4);
    }

    void block(uint32_t tag, const void* data, size_t size)
    {
        const size_t at = begin(tag);
        put(data, size);
        end(at);
    }

    void u32(uint32_t tag, uint32_t value) { block(tag, &value, 4); }
    void i32(uint32_t tag, int32_t value) { block(tag, &value, 4); }

    template <typename T>
    void array(uint32_t tag, const kj::Array<T>& values)
    {
        if (!values.isEmpty())
            block(tag, values.data(), size_t(values.size()) * sizeof(T));
    }

    void string(uint32_t tag, const kj::String& text) { block(tag, text.cStr(), size_t(text.length())); }

    void data(uint32_t tag, const PodData& d)
    {
        if (!d.isPresent())
            return;
        const size_t at = begin(tag);
        u32(TagDataType, uint32_t(d.type));
        u32(TagDataComponents, d.components);
        u32(TagDataStride, d.stride);
        array(TagDataBytes, d.data);
        end(at);
    }

    void put(const void* data, size_t size)
    {
        const int32_t at = bytes.size();
        bytes.resize(at + int32_t(size));
        if (size)
            std::memcpy(bytes.data() + at, data, size);
    }
};

} // namespace

uint32_t podTypeSize(PodDataType type) noexcept
{
    switch (type) {
    case PodDataType::Float:
    case PodDataType::UnsignedInt: return 4;
    case PodDataType::UnsignedShort: return 2;
    case PodDataType::UnsignedByte:
    case PodDataType::UnsignedByteNorm: return 1;
    default: return 0;
    }
}

PodData makePodData(PodDataType type, uint32_t components, const void* values, size_t elementCount)
{
    PodData d;
    d.type = type;
    d.components = components;
    d.stride = podTypeSize(type) * components;
    d.data.resize(int32_t(size_t(d.stride) * elementCount));
    if (!d.data.isEmpty())
        std::memcpy(d.data.data(), values, size_t(d.data.size()));
    return d;
}

bool readPodScene(const uint8_t* bytes, size_t size, PodScene& scene, kj::String& error)
{
    scene = PodScene();
    SceneReader reader;
    BlockReader r(bytes, size);
    uint32_t tag, length;
    const uint8_t* body;
    bool versionSeen = false, sceneSeen = false;
    if (size > 0x7fffffffu) {
        error = "the file is too large";
        return false;
    }
    while (r.next(tag, body, length)) {
        if (tag == TagVersion) {
            versionSeen = length == sizeof(kVersion) - 1 && std::memcmp(body, kVersion, length) == 0;
            if (!versionSeen) {
                error = "the format version is not one this reader knows";
                return false;
            }
        } else if (tag == TagScene && versionSeen && !sceneSeen) {
            sceneSeen = true;
            if (!reader.readScene(body, length, scene)) {
                error = reader.error;
                return false;
            }
        }
    }
    if (r.failed) {
        error = "a block runs past the end of the file";
        return false;
    }
    if (!versionSeen || !sceneSeen) {
        error = versionSeen ? "the file holds no scene" : "the file is not a POD model";
        return false;
    }
    if (!checkScene(scene, error))
        return false;
    resetPodScene(scene);
    return true;
}

bool readPodFile(const char* path, PodScene& scene, kj::String& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) {
        error = kj::String::format("%s: cannot be opened", path);
        return false;
    }
    kj::Array<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        const int32_t at = bytes.size();
        if (size_t(at) + got > 0x7fffffffu) {
            error = kj::String::format("%s: too large", path);
            return false;
        }
        bytes.resize(at + int32_t(got));
        std::memcpy(bytes.data() + at, chunk, got);
    }
    kj::String why;
    if (!readPodScene(bytes.data(), size_t(bytes.size()), scene, why)) {
        error = kj::String::format("%s: damaged model file: %s", path, why.cStr());
        return false;
    }
    return true;
}

kj::Array<uint8_t> writePodScene(const PodScene& scene)
{
    BlockWriter w;
    w.block(TagVersion, kVersion, sizeof(kVersion) - 1);
    const size_t sceneAt = w.begin(TagScene);
    w.i32(TagMeshNodeCount, scene.meshNodeCount);
    w.i32(TagFrameCount, scene.frameCount);
    for (const PodNode& n : scene.nodes) {
        const size_t at = w.begin(TagNode);
        w.string(TagNodeName, n.name);
        w.i32(TagNodeMesh, n.meshIndex);
        w.i32(TagNodeMaterial, n.materialIndex);
        w.i32(TagNodeParent, n.parentIndex);
        w.u32(TagNodeFlags, n.animFlags);
        w.array(TagNodePositions, n.positions);
        w.array(TagNodeRotations, n.rotations);
        w.array(TagNodeScales, n.scales);
        w.array(TagNodeMatrices, n.matrices);
        w.array(TagNodePositionIndex, n.positionIndex);
        w.array(TagNodeRotationIndex, n.rotationIndex);
        w.array(TagNodeScaleIndex, n.scaleIndex);
        w.array(TagNodeMatrixIndex, n.matrixIndex);
        w.end(at);
    }
    for (const PodMesh& m : scene.meshes) {
        const size_t at = w.begin(TagMesh);
        w.u32(TagMeshVertexCount, m.vertexCount);
        w.u32(TagMeshFaceCount, m.faceCount);
        w.data(TagMeshFaces, m.faces);
        w.data(TagMeshVertices, m.vertices);
        w.data(TagMeshNormals, m.normals);
        w.data(TagMeshTangents, m.tangents);
        w.data(TagMeshColors, m.colors);
        w.data(TagMeshBoneIndices, m.boneIndices);
        w.data(TagMeshBoneWeights, m.boneWeights);
        for (const PodData& uv : m.texCoords)
            w.data(TagMeshTexCoords, uv);
        w.array(TagMeshBatchBones, m.batchBones);
        w.array(TagMeshBatchBoneCounts, m.batchBoneCounts);
        w.end(at);
    }
    for (const PodMaterial& m : scene.materials) {
        const size_t at = w.begin(TagMaterial);
        w.i32(TagMaterialDiffuse, m.diffuseTexture);
        w.i32(TagMaterialBump, m.bumpTexture);
        w.i32(TagMaterialSpecular, m.specularTexture);
        w.i32(TagMaterialOpacity, m.opacityTexture);
        w.end(at);
    }
    for (const PodTexture& t : scene.textures) {
        const size_t at = w.begin(TagTexture);
        w.string(TagTextureName, t.fileName);
        w.end(at);
    }
    w.end(sceneAt);
    return std::move(w.bytes);
}

bool writePodFile(const char* path, const PodScene& scene)
{
    const kj::Array<uint8_t> bytes = writePodScene(scene);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), &std::fclose);
    if (!file)
        return false;
    return std::fwrite(bytes.data(), 1, size_t(bytes.size()), file.get()) == size_t(bytes.size());
}

namespace {

// The key of a frame: the index table's float offset when there is one, else frame × width when
// animated, else the first; null without a whole key there.
const float* keyAt(const kj::Array<float>& keys, const kj::Array<int32_t>& table, bool animated, int32_t frame,
                   int32_t width, int32_t needed)
{
    if (keys.isEmpty())
        return nullptr;
    int64_t at = 0;
    if (animated) {
        if (!table.isEmpty())
            at = frame >= 0 && frame < table.size() ? table[frame] : table.last();
        else
            at = int64_t(frame) * width;
    }
    if (at < 0 || at + needed > keys.size())
        at = 0;
    if (needed > keys.size())
        return nullptr;
    return keys.data() + at;
}

} // namespace

void samplePodNode(const PodNode& node, int32_t frame, kj::Vector3<float>& translation, kj::Quaternion& rotation,
                   kj::Vector3<float>& scale)
{
    if (const float* m = keyAt(node.matrices, node.matrixIndex, node.animFlags & PodMatrixAnimated, frame, 16, 16)) {
        kj::Matrix44 matrix;
        std::memcpy(matrix.a, m, sizeof(matrix.a));
        matrix.decompose(translation, rotation, scale);
        return;
    }
    const float* p = keyAt(node.positions, node.positionIndex, node.animFlags & PodPositionAnimated, frame, 3, 3);
    translation = p ? kj::Vector3<float>(p[0], p[1], p[2]) : kj::Vector3<float>(0.0f, 0.0f, 0.0f);
    const float* r = keyAt(node.rotations, node.rotationIndex, node.animFlags & PodRotationAnimated, frame, 4, 4);
    rotation = r ? kj::Quaternion(r[0], r[1], r[2], r[3]) : kj::Quaternion();
    const int32_t scaleWidth = node.scales.size() % 7 == 0 ? 7 : 3;
    const float* s = keyAt(node.scales, node.scaleIndex, node.animFlags & PodScaleAnimated, frame, scaleWidth, 3);
    scale = s ? kj::Vector3<float>(s[0], s[1], s[2]) : kj::Vector3<float>(1.0f, 1.0f, 1.0f);
}

kj::Matrix44 podWorldMatrix(const PodScene& scene, int32_t node)
{
    kj::Matrix44 world;
    // Parents are walked at most once per node, so a loop of parents ends.
    for (int32_t steps = 0; node >= 0 && node < scene.nodes.size() && steps <= scene.nodes.size(); ++steps) {
        kj::Vector3<float> t, s;
        kj::Quaternion r;
        samplePodNode(scene.nodes[node], scene.currentFrame, t, r, s);
        kj::Matrix44 local;
        local.compose(t, r, s);
        local.premultiply(world, world);
        node = scene.nodes[node].parentIndex;
    }
    return world;
}

void resetPodScene(PodScene& scene) noexcept
{
    scene.currentFrame = 0;
}
