#include "data/PodImport.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ImportedModel::~ImportedModel() = default;

void ImportedModel::reset() noexcept
{
    name.resize(0);
    mesh.reset();
    albedoTextureName.resize(0);
    normalTextureName.resize(0);
    roughnessTextureName.resize(0);
    alphaTextureName.resize(0);
    staticSkeleton = {};
    animation = {};
    boneSet = {};
    bonePairs.removeAll();
    skinningInfo.firstIndex = 0;
    skinningInfo.rootIndex = 0;
    skinningInfo.bonePerVertex = 0;
    skinningInfo.invBindPoses.removeAll();
    skinningInfo.boneIds.removeAll();
    worldMatrix = kj::Matrix44();
    meshIndex = -1;
    parentIndex = -1;
    parentName.resize(0);
    childNames.removeAll();
}

namespace {

constexpr int64_t kMaxAnimationTransforms = int64_t(1) << 22;

const char* const kRootBoneNames[] = {"Spine02", "Spine2",   "Spine01", "Spine1",   "Master", "BodyLower",
                                      "Base",    "Root",     "Rope-01", "MaskBone", "Head",   "Bone"};

kj::String stem(const kj::String& fileName)
{
    const int32_t dot = fileName.findLast(".");
    return dot > 0 ? fileName.substring(0, dot) : fileName;
}

kj::String replacedFirst(const kj::String& text, const char* pattern, const char* replacement)
{
    kj::String copy = text;
    copy.replaceFirst(pattern, replacement);
    return copy;
}

const char* textureName(const PodScene& scene, int32_t index)
{
    return index >= 0 && index < scene.textures.size() ? scene.textures[index].fileName.cStr() : nullptr;
}

const uint8_t* element(const PodData& d, uint32_t i)
{
    return d.data.data() + size_t(d.stride) * i;
}

void copyChannels(const PodMesh& pod, Mesh& mesh)
{
    const uint32_t n = pod.vertexCount;
    mesh.reset();
    mesh.positions.resize(int32_t(n));
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(&mesh.positions[int32_t(i)], element(pod.vertices, i), 12);
    if (pod.normals.isPresent()) {
        mesh.normals.resize(int32_t(n));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(&mesh.normals[int32_t(i)], element(pod.normals, i), 12);
    }
    if (pod.tangents.isPresent()) {
        mesh.tangents.resize(int32_t(n));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(&mesh.tangents[int32_t(i)], element(pod.tangents, i), 12);
    }
    if (!pod.texCoords.isEmpty()) {
        mesh.texCoords.resize(int32_t(n));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(&mesh.texCoords[int32_t(i)], element(pod.texCoords[0], i), 8);
    }
    if (pod.colors.isPresent()) {
        mesh.normalW.resize(int32_t(n));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(&mesh.normalW[int32_t(i)], element(pod.colors, i), 4);
    }
    if (pod.boneIndices.isPresent()) {
        mesh.boneIndices.resize(int32_t(n));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(mesh.boneIndices[int32_t(i)].data(), element(pod.boneIndices, i),
                        std::min<uint32_t>(pod.boneIndices.components, 4));
    }
    if (pod.boneWeights.components > 1) {
        mesh.boneWeights.resize(int32_t(n));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(mesh.boneWeights[int32_t(i)].data(), element(pod.boneWeights, i),
                        std::min<uint32_t>(pod.boneWeights.components, 4));
    }
    mesh.indices.resize(int32_t(pod.faceCount * 3));
    for (uint32_t k = 0; k < pod.faceCount * 3; ++k) {
        if (pod.faces.type == PodDataType::UnsignedShort) {
            uint16_t v;
            std::memcpy(&v, element(pod.faces, k), 2);
            mesh.indices[int32_t(k)] = v;
        } else {
            std::memcpy(&mesh.indices[int32_t(k)], element(pod.faces, k), 4);
        }
    }
}

bool countsAsAnimated(uint32_t flags) noexcept
{
    const uint32_t trs = PodPositionAnimated | PodRotationAnimated | PodScaleAnimated;
    return (flags & trs) == trs || (flags & PodMatrixAnimated);
}

int32_t findBone(const kj::Array<PodBonePair>& set, int32_t node)
{
    for (int32_t i = 0; i < set.size(); ++i)
        if (set[i].node == node)
            return i;
    return -1;
}

// The node of bone (a node of the model file) in scene: the same index in the model file itself,
// else the node of the same name (an animation file lacks the model file's mesh nodes and may
// lack bones); -1 when the scene lacks it.
int32_t findPodBoneNode(const PodScene& first, const PodScene& scene, int32_t bone)
{
    if (&scene == &first)
        return bone;
    const kj::String& name = first.nodes[bone].name;
    int32_t at = bone;
    if (scene.meshNodeCount == 0)
        at = std::max(0, at - first.meshNodeCount);
    if (at < scene.nodes.size() && scene.nodes[at].name == name)
        return at;
    for (int32_t i = 0; i < scene.nodes.size(); ++i)
        if (scene.nodes[i].name == name)
            return i;
    return -1;
}

} // namespace

void raiseImportError(const char* nodeName, const char* message)
{
    const kj::String text = kj::String::format("%s: %s", nodeName, message);
    print_message("%s\n", text.cStr());
    throw kj::IOException(text);
}

void checkPodMesh(const PodMesh& mesh, const char* nodeName)
{
    if (mesh.faces.type != PodDataType::UnsignedShort && mesh.faces.type != PodDataType::UnsignedInt)
        raiseImportError(nodeName, "Invalid face data type!");
    if (mesh.normals.isPresent() && (mesh.normals.type != PodDataType::Float || mesh.normals.components < 3))
        raiseImportError(nodeName, "Wrong normal data type!");
    if (mesh.tangents.isPresent() && (mesh.tangents.type != PodDataType::Float || mesh.tangents.components < 3))
        raiseImportError(nodeName, "Wrong tangent data type!");
    if (mesh.texCoords.size() > 1)
        raiseImportError(nodeName, "Mesh contains more than one texture coordinate set!");
    if (mesh.texCoords.size() == 1 &&
        (mesh.texCoords[0].type != PodDataType::Float || mesh.texCoords[0].components < 2))
        raiseImportError(nodeName, "Invalid texture coordinate data type!");
    if (mesh.colors.isPresent() && mesh.colors.type != PodDataType::Float)
        raiseImportError(nodeName, "Invalid color data type!");
    if (!mesh.batchBoneCounts.isEmpty()) {
        if (mesh.boneIndices.components > 4 ||
            (mesh.boneIndices.isPresent() && mesh.boneIndices.type != PodDataType::UnsignedByte))
            raiseImportError(nodeName, "Invalid bone index data type!");
        if (mesh.boneWeights.components > 4 ||
            (mesh.boneWeights.isPresent() && mesh.boneWeights.type != PodDataType::UnsignedByteNorm))
            raiseImportError(nodeName, "Invalid bone weight data type!");
    }
    if (mesh.vertices.type != PodDataType::Float || mesh.vertices.components != 3)
        raiseImportError(nodeName, "Invalid vertex data type!");
}

void sortBonePairs(PodBonePair* pairs, int32_t count)
{
    std::sort(pairs, pairs + count, [](const PodBonePair& a, const PodBonePair& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.node < b.node;
    });
}

kj::Array<int32_t> findPodChildNodes(const PodScene& scene, int32_t node)
{
    kj::Array<int32_t> children;
    for (int32_t i = 0; i < scene.meshNodeCount; ++i)
        if (scene.nodes[i].parentIndex == node)
            children.append(i);
    return children;
}

bool isPodNodeAnimated(int32_t node, const PodScene& first, const PodScene& scene,
                       const kj::Array<PodBonePair>& bonePairs)
{
    if (node >= 0 && node < first.nodes.size() && countsAsAnimated(first.nodes[node].animFlags))
        return true;
    for (const PodBonePair& pair : bonePairs) {
        int32_t at = pair.node;
        if (scene.meshNodeCount == 0)
            at = std::max(0, at - first.meshNodeCount);
        if (at < scene.nodes.size() && countsAsAnimated(scene.nodes[at].animFlags))
            return true;
    }
    return false;
}

void convertPodAxes(PodScene& scene, int32_t flag)
{
    const float h = 0.70710677f;
    const kj::Quaternion rX = flag == 1 ? kj::Quaternion(-h, 0.0f, 0.0f, h) : kj::Quaternion();
    const kj::Quaternion rZ = flag == 1 ? kj::Quaternion(0.0f, 0.0f, -h, h) : kj::Quaternion();
    const kj::Quaternion r = (rX * rZ).normalized();
    const float e = -4.371139e-8f;
    kj::Matrix44 mx;
    const float mxRows[16] = {1, 0, 0, 0, 0, e, 1, 0, 0, -1, e, 0, 0, 0, 0, 1};
    std::memcpy(mx.a, mxRows, sizeof(mxRows));
    kj::Matrix44 mz;
    if (flag == 1) {
        const float mzRows[16] = {e, 1, 0, 0, -1, e, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(mz.a, mzRows, sizeof(mzRows));
    }
    const kj::Matrix44 m = kj::multiply(mx, mz);
    for (PodNode& node : scene.nodes) {
        if (node.parentIndex != -1)
            continue;
        if (!node.rotations.isEmpty()) {
            for (int32_t at = 0; at + 4 <= node.rotations.size(); at += 4) {
                float* k = node.rotations.data() + at;
                const kj::Quaternion q = kj::Quaternion(k[0], k[1], k[2], k[3]) * r;
                const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                if (len == 0.0f)
                    continue;
                k[0] = q.x / len;
                k[1] = q.y / len;
                k[2] = q.z / len;
                k[3] = q.w / len;
            }
        } else {
            for (int32_t at = 0; at + 16 <= node.matrices.size(); at += 16) {
                kj::Matrix44 key;
                std::memcpy(key.a, node.matrices.data() + at, sizeof(key.a));
                const kj::Matrix44 turned = kj::multiply(key, m);
                std::memcpy(node.matrices.data() + at, turned.a, sizeof(turned.a));
            }
        }
    }
    resetPodScene(scene);
}

void importPodModel(kj::Array<ImportedModel>& models, kj::Array<kj::String>& paths)
{
    if (paths.isEmpty())
        return;
    kj::Array<PodScene> scenes;
    scenes.resize(paths.size());
    for (int32_t i = 0; i < paths.size(); ++i) {
        kj::String error;
        if (!readPodFile(paths[i].cStr(), scenes[i], error)) {
            print_message("%s\n", error.cStr());
            throw kj::IOException(kj::String::format("WARNING: Unable to open model file '%s'\n", paths[i].cStr()));
        }
    }
    importPodScenes(models, scenes, paths);
    paths.removeAll();
}

void importPodScenes(kj::Array<ImportedModel>& models, kj::Array<PodScene>& scenes,
                     const kj::Array<kj::String>& paths)
{
    if (scenes.isEmpty())
        return;
    if (paths.size() == 1) {
        print_message("Loading %s...\n", paths[0].cStr());
    } else if (paths.size() > 1) {
        print_message("Loading\n");
        for (const kj::String& path : paths)
            print_message("  %s...\n", path.cStr());
    }
    for (PodScene& scene : scenes)
        convertPodAxes(scene, 1);

    const PodScene& first = scenes[0];
    const int32_t count = first.meshNodeCount;
    models.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        models[i].reset();
        models[i].name = first.nodes[i].name;
    }
    for (int32_t p = 0; p < count; ++p) {
        for (int32_t k : findPodChildNodes(first, p)) {
            models[p].childNames.append(models[k].name);
            models[k].parentName = models[p].name;
            models[k].parentIndex = p;
        }
    }
    for (PodScene& scene : scenes)
        resetPodScene(scene);

    // Parents first: a child mesh node shares its parent's bone set and skeleton, whatever the
    // order of the nodes in the file (a file in that order keeps it).
    kj::Array<int32_t> order;
    {
        kj::Array<uint8_t> placed;
        placed.resize(count);
        for (int32_t i = 0; i < count; ++i)
            placed[i] = 0;
        kj::Array<int32_t> chain;
        for (int32_t i = 0; i < count; ++i) {
            chain.removeAll();
            for (int32_t k = i; k != -1 && !placed[k] && chain.count() <= count; k = models[k].parentIndex)
                chain.append(k);
            for (int32_t c = chain.count() - 1; c >= 0; --c)
                if (!placed[chain[c]]) {
                    placed[chain[c]] = 1;
                    order.append(chain[c]);
                }
        }
    }

    // The node of each skinning bone (of the node itself for a rigid one), until it becomes the
    // bone's index in its skeleton.
    kj::Array<kj::Array<int32_t>> boneNodeIds;
    boneNodeIds.resize(count);
    for (const int32_t h : order) {
        const PodNode& node = first.nodes[h];
        ImportedModel& model = models[h];
        model.meshIndex = node.meshIndex;
        const PodMesh& pod = first.meshes[node.meshIndex];
        model.worldMatrix = podWorldMatrix(first, h);
        const bool skinned = !pod.batchBoneCounts.isEmpty();
        const int32_t b = skinned ? pod.batchBoneCounts[0] : 0;

        if (model.parentIndex == -1)
            model.boneSet = kj::makeShared<kj::Array<PodBonePair>>();
        else
            model.boneSet = models[model.parentIndex].boneSet;
        if (!model.boneSet)
            model.boneSet = kj::makeShared<kj::Array<PodBonePair>>();
        kj::Array<PodBonePair>& set = *model.boneSet;
        auto addChain = [&](int32_t e) {
            for (int32_t steps = 0; e != -1 && steps <= first.nodes.size(); ++steps) {
                if (findBone(set, e) >= 0)
                    return;
                const int32_t parent = e < first.nodes.size() ? first.nodes[e].parentIndex : -1;
                set.append(PodBonePair{e, parent});
                e = parent;
            }
        };
        if (skinned)
            for (int32_t k = 0; k < b; ++k)
                addChain(pod.batchBones[k]);
        else
            addChain(h);

        if (skinned) {
            model.skinningInfo.bonePerVertex = uint8_t(pod.boneIndices.components);
            kj::Matrix44 t;
            if (node.parentIndex == -1) {
                t.a[12] = -model.worldMatrix.a[12];
                t.a[13] = -model.worldMatrix.a[13];
            }
            const kj::Matrix44 worldT = kj::multiply(model.worldMatrix, t);
            for (int32_t k = 0; k < b; ++k) {
                const int32_t bone = pod.batchBones[k];
                const kj::Matrix44 bt = kj::multiply(bone >= 0 ? podWorldMatrix(first, bone) : kj::Matrix44(), t);
                model.skinningInfo.invBindPoses.append(kj::multiply(worldT, bt.inverse()));
                boneNodeIds[h].append(bone);
            }
        } else {
            boneNodeIds[h].append(h);
        }

        if (node.materialIndex < 0) {
            model.albedoTextureName = "null texture";
            model.normalTextureName = "null texture";
            model.roughnessTextureName = "null texture";
        } else {
            const PodMaterial& mat = first.materials[node.materialIndex];
            const char* diffuse = textureName(first, mat.diffuseTexture);
            model.albedoTextureName = diffuse ? stem(diffuse) : kj::String();
            const char* bump = textureName(first, mat.bumpTexture);
            model.normalTextureName = bump ? stem(bump) : replacedFirst(model.albedoTextureName, "Albedo", "Normal");
            const char* specular = textureName(first, mat.specularTexture);
            model.roughnessTextureName =
                specular ? stem(specular) : replacedFirst(model.normalTextureName, "Normal", "Roughness");
            if (model.name.contains("Alpha")) {
                const char* opacity = textureName(first, mat.opacityTexture);
                model.alphaTextureName =
                    opacity ? stem(opacity) : replacedFirst(model.normalTextureName, "Normal", "Alpha");
            }
        }
        checkPodMesh(pod, model.name.cStr());
        copyChannels(pod, model.mesh);
    }

    const bool severalFiles = scenes.size() > 1;
    for (const int32_t h : order) {
        ImportedModel& model = models[h];
        if (model.parentIndex != -1) {
            model.staticSkeleton = models[model.parentIndex].staticSkeleton;
            model.animation = models[model.parentIndex].animation;
            continue;
        }
        model.bonePairs = *model.boneSet;
        sortBonePairs(model.bonePairs.data(), model.bonePairs.size());
        kj::Array<int32_t> frames;
        frames.resize(scenes.size());
        bool animated = false;
        for (int32_t f = 0; f < scenes.size(); ++f) {
            const PodScene& scene = scenes[f];
            const bool nodeAnimated = isPodNodeAnimated(h, first, scene, model.bonePairs);
            if (!severalFiles) {
                animated = scene.frameCount > 1;
                frames[f] = nodeAnimated ? std::max(1, scene.frameCount) : 1;
            } else {
                animated = true;
                frames[f] = f == 0 ? 0 : (nodeAnimated ? std::max(1, scene.frameCount) : 1);
            }
        }
        int64_t sum = 0;
        for (int32_t f : frames)
            sum += f;
        // Frame counts come from the files: a table the key data cannot justify is refused.
        if (sum * std::max<int64_t>(1, model.boneSet->size()) > kMaxAnimationTransforms)
            raiseImportError(model.name.cStr(), "Animation has too many frames!");
        const int32_t total = int32_t(sum);
        if (animated && total > 1) {
            print_message("    %s:%s", model.name.cStr(), severalFiles ? "\n" : "");
            if (!severalFiles) {
                print_message("      0-%d\n", frames[0] - 1);
            } else {
                int32_t start = 0;
                for (int32_t f = 1; f < frames.size(); ++f) {
                    print_message("      %d-%d\n", start, start + frames[f] - 1);
                    start += frames[f];
                }
                print_message("      %d frames in total.\n", total);
            }
        }
        const int32_t boneCount = model.bonePairs.size();
        auto skeleton = kj::makeShared<StaticSkeleton>();
        // Refuses more bones than one-byte parent indices can name, as an import error.
        try {
            skeleton->initialize(model.name.cStr(), total, boneCount);
        } catch (const kj::IOException&) {
            throw;
        } catch (const kj::Exception& e) {
            print_message("%s\n", e.what());
            throw kj::IOException(kj::String(e.what()));
        }
        for (int32_t i = 0; i < boneCount; ++i) {
            const int32_t n = model.bonePairs[i].node;
            skeleton->boneNames[i] = n >= 0 && n < first.nodes.size() ? first.nodes[n].name : kj::String();
            skeleton->boneParents[i] = 255;
            for (int32_t j = 0; j < i; ++j) {
                if (model.bonePairs[j].node == model.bonePairs[i].parent) {
                    skeleton->boneParents[i] = uint8_t(j);
                    break;
                }
            }
        }
        auto animation = kj::makeShared<SkeletonAnimation>();
        animation->frameCount = total;
        animation->boneCount = boneCount;
        animation->transforms.resize(total * boneCount);
        const float x = model.worldMatrix.a[12], y = model.worldMatrix.a[13];
        bool warned = false;
        int32_t start = 0;
        kj::Array<int32_t> boneNodes;
        boneNodes.resize(boneCount);
        for (int32_t f = severalFiles ? 1 : 0; f < scenes.size(); ++f) {
            const PodScene& scene = scenes[f];
            // A bone the file lacks keeps its bind pose; a file that lacks every bone but the mesh
            // nodes (which no animation file holds) is refused.
            kj::String missing;
            int32_t found = 0, expected = 0;
            for (int32_t i = 0; i < boneCount; ++i) {
                const int32_t node = model.bonePairs[i].node;
                boneNodes[i] = node >= 0 && node < first.nodes.size() ? findPodBoneNode(first, scene, node) : -1;
                if (node < first.meshNodeCount)
                    continue;
                ++expected;
                if (boneNodes[i] >= 0) {
                    ++found;
                } else {
                    if (!missing.isEmpty())
                        missing += ", ";
                    missing += skeleton->boneNames[i].cStr();
                }
            }
            if (found < expected) {
                const char* file = f < paths.size() ? paths[f].cStr() : "";
                const kj::String text = kj::String::format("animation file '%s' lacks the bones %s", file, missing.cStr());
                if (found == 0)
                    raiseImportError(model.name.cStr(), (text + "!").cStr());
                print_message("%s: %s; they keep their bind pose\n", model.name.cStr(), text.cStr());
            }
            for (int32_t frame = 0; frame < frames[f]; ++frame) {
                for (int32_t i = 0; i < boneCount; ++i) {
                    const int32_t at = boneNodes[i];
                    const int32_t node = model.bonePairs[i].node;
                    PodBoneTransform& out = animation->transforms[(start + frame) * boneCount + i];
                    if (at < 0 && (node < 0 || node >= first.nodes.size()))
                        continue;
                    kj::Vector3<float> t, s;
                    kj::Quaternion r;
                    if (at >= 0)
                        samplePodNode(scene.nodes[at], frame, t, r, s);
                    else
                        samplePodNode(first.nodes[node], 0, t, r, s);
                    if (skeleton->boneParents[i] == 255) {
                        t.x -= x;
                        t.y -= y;
                    }
                    if (!warned && (std::abs(s.x - s.y) > 0.01f || std::abs(s.x - s.z) > 0.01f)) {
                        print_message("%s: Non-uniform scaling is not supported\n", model.name.cStr());
                        warned = true;
                    }
                    out.rotation = r;
                    out.translation = t;
                    out.scale = s.x;
                    BonePose pose{r, t, s.x};
                    skeleton->addPose(start + frame, i, pose);
                }
            }
            start += frames[f];
        }
        model.staticSkeleton = skeleton;
        model.animation = animation;
    }

    for (int32_t h = 0; h < count; ++h) {
        ImportedModel& model = models[h];
        const kj::Array<PodBonePair>& pairs =
            model.parentIndex == -1 ? model.bonePairs : models[model.parentIndex].bonePairs;
        // A node without a bone stays as it is; an id one byte cannot hold is refused.
        for (const int32_t node : boneNodeIds[h]) {
            const int32_t at = findBone(pairs, node);
            const int32_t id = at >= 0 ? at : node;
            if (id < 0 || id > 255)
                raiseImportError(model.name.cStr(),
                                 kj::String::format("Bone id %d is past the 255 one byte can name!", id).cStr());
            model.skinningInfo.boneIds.append(uint8_t(id));
        }
        if (!model.skinningInfo.boneIds.isEmpty()) {
            model.skinningInfo.firstIndex = model.skinningInfo.boneIds[0];
            model.skinningInfo.rootIndex = model.skinningInfo.boneIds[0];
        }
        if (model.skinningInfo.bonePerVertex != 0 && model.staticSkeleton) {
            bool found = false;
            for (const char* rootName : kRootBoneNames) {
                for (int32_t i = 0; i < model.staticSkeleton->boneNames.size() && !found; ++i) {
                    if (model.staticSkeleton->boneNames[i] == rootName) {
                        model.skinningInfo.rootIndex = uint8_t(i);
                        found = true;
                    }
                }
                if (found)
                    break;
            }
        }
    }
}
