/*
 * Builds POD scene data in memory, so that no model file is needed. podFigureScene makes two
 * quads, then the materials and nodes that refer to them by index, and podSetKeys fills each
 * node's keys. The order in which things are appended is therefore part of the data: moving a
 * node, mesh, material or texture means changing the indices that name it.
 */
#pragma once
// Small POD scenes for the model tests and the fuzz inputs: a rigid quad, and a skinned strip
// over a two-bone chain with a few animated frames.
#include "data/PodFile.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kjtest {

inline PodMesh podQuadMesh(bool skinned)
{
    PodMesh mesh;
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Both triangles run counter-clockwise seen from +z, in agreement with the normals. The faces
    // are stored as six single indices, not as two elements of three.
    const uint16_t faces[] = {0, 1, 2, 0, 2, 3};
    mesh.vertexCount = 4;
    mesh.faceCount = 2;
    mesh.vertices = makePodData(PodDataType::Float, 3, positions, 4);
    mesh.normals = makePodData(PodDataType::Float, 3, normals, 4);
    mesh.texCoords.append(makePodData(PodDataType::Float, 2, uvs, 4));
    mesh.faces = makePodData(PodDataType::UnsignedShort, 1, faces, 6);
    if (skinned) {
        // Four bytes per vertex, of which the first two are the components in use. They index the
        // batch's bone list, not the scene's nodes. The weights of each vertex add up to 255, for
        // example 200 + 55 for vertex 0, which is 1 once normalised.
        const uint8_t indices[] = {0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        const uint8_t weights[] = {200, 55, 0, 0, 128, 127, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
        mesh.boneIndices = makePodData(PodDataType::UnsignedByte, 2, indices, 4);
        // Two components at a stride of 4 leave two padding bytes per vertex, so four vertices
        // take 16 bytes and the padded table is copied in whole.
        mesh.boneIndices.stride = 4;
        mesh.boneIndices.data.resize(16);
        std::copy(indices, indices + 16, mesh.boneIndices.data.data());
        mesh.boneWeights = makePodData(PodDataType::UnsignedByteNorm, 4, weights, 4);
    }
    return mesh;
}

// Appends one key per frame, so it is meant to be called once per node. Every frame also raises y
// by 0.1.
inline void podSetKeys(PodNode& node, float x, float y, float z, int32_t frames, float turnPerFrame)
{
    for (int32_t f = 0; f < frames; ++f) {
        // A quaternion about z takes the sine and cosine of half the angle: at 0.2 radians per
        // frame, frame 2 is turned by 0.4 and half is 0.2.
        const float half = 0.5f * turnPerFrame * float(f);
        for (float v : {x, y + 0.1f * float(f), z})
            node.positions.append(v);
        for (float v : {0.0f, 0.0f, std::sin(half), std::cos(half)})
            node.rotations.append(v);
        for (float v : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f})
            node.scales.append(v);
    }
    // A node with a single key holds a constant pose and keeps its flags as they were.
    if (frames > 1)
        node.animFlags = PodPositionAnimated | PodRotationAnimated | PodScaleAnimated;
}

// Mesh nodes "Figure_Body" (skinned over Hips, Spine1) and "Crate" (rigid), then the bones.
inline PodScene podFigureScene(int32_t frames)
{
    PodScene scene;
    scene.frameCount = frames;
    // The first two nodes are the ones with meshes, so body and box must be appended ahead of the
    // bones.
    scene.meshNodeCount = 2;
    scene.meshes.append(podQuadMesh(true));
    scene.meshes.append(podQuadMesh(false));
    // These are node indices, Hips and Spine1. Vertex bone index 1 thus means node 4. The single
    // count says that one batch uses both.
    scene.meshes[0].batchBones = {3, 4};
    scene.meshes[0].batchBoneCounts = {2};
    scene.textures.emplace().fileName = "Figure-Albedo.png";
    scene.textures.emplace().fileName = "Crate-Albedo.dds";
    scene.textures.emplace().fileName = "Crate-Bump.dds";
    scene.materials.emplace().diffuseTexture = 0;
    PodMaterial& crate = scene.materials.emplace();
    crate.diffuseTexture = 1;
    crate.bumpTexture = 2;

    // Each node is filled in before the next emplace, so no reference has to outlive growth of the
    // array.
    PodNode& body = scene.nodes.emplace();
    body.name = "Figure_Body";
    body.meshIndex = 0;
    body.materialIndex = 0;
    podSetKeys(body, 0, 0, 0, 1, 0);
    PodNode& box = scene.nodes.emplace();
    box.name = "Crate";
    box.meshIndex = 1;
    box.materialIndex = 1;
    podSetKeys(box, 4, 0, 0, 1, 0);
    PodNode& root = scene.nodes.emplace();
    root.name = "Armature";
    podSetKeys(root, 0, 0, 0, 1, 0);
    PodNode& hips = scene.nodes.emplace();
    hips.name = "Hips";
    hips.parentIndex = 2;
    podSetKeys(hips, 0, 0, 1, frames, 0.2f);
    PodNode& spine = scene.nodes.emplace();
    spine.name = "Spine1";
    spine.parentIndex = 3;
    podSetKeys(spine, 0, 0, 0.5f, frames, -0.1f);
    return scene;
}

} // namespace kjtest
