/*
 * Drives a POD file through reading, writing back, import and buffer packing, and checks a rule
 * after each stage. A refusal by the reader or an IOException from the import ends the run
 * normally; a broken rule aborts. The seed writer builds its files from one test figure, changing
 * its frames, face indices, bone batches and node order.
 */
#include "PodFuzzInput.h"

#include "data/MeshBuffers.h"
#include "data/PodImport.h"
#include "engine/core/Exception.h"

#include "support/PodSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "pod fuzz: %s\n", what);
    std::abort();
}

} // namespace

void runPodInput(const uint8_t* data, std::size_t size)
{
    // The import takes an array of scenes with an array of paths beside it, so the one scene is
    // read straight into element 0 and gets one path.
    kj::Array<PodScene> scenes;
    scenes.resize(1);
    kj::String error;
    if (!readPodScene(data, size, scenes[0], error)) {
        // A refusal is a valid outcome only if the reader also says why.
        if (error.isEmpty())
            broken("a refused file has no reason");
        return;
    }
    // Shaped again by the writer, the scene reads back.
    const kj::Array<uint8_t> again = writePodScene(scenes[0]);
    // Only the fact that it reads is checked; the two scenes are not compared.
    PodScene back;
    if (!readPodScene(again.data(), size_t(again.size()), back, error))
        broken("a written scene does not read back");
    kj::Array<kj::String> paths;
    paths.append("fuzz.pod");
    kj::Array<ImportedModel> models;
    try {
        importPodScenes(models, scenes, paths);
    } catch (const kj::IOException&) {
        return;
    }
    if (models.size() != scenes[0].meshNodeCount)
        broken("not one model per mesh node");
    kj::Array<uint16_t> indexScratch;
    kj::Array<uint8_t> vertexScratch;
    for (const ImportedModel& model : models) {
        if (!model.staticSkeleton || model.staticSkeleton->boneCount != model.staticSkeleton->boneNames.size())
            broken("a model without a whole skeleton");
        PackedMeshBuffers packed;
        // The scratch arrays are shared by all models, so the size check also catches bytes left
        // over from a larger one. With a stride of 32 and 3 vertices, exactly 96 bytes must
        // remain.
        if (packMeshBuffers(model.mesh, indexScratch, vertexScratch, false, packed, model.name.cStr()) &&
            vertexScratch.size() != packed.layout.stride * model.mesh.positions.size())
            broken("the vertex bytes are not stride times vertices");
    }
}

void writePodSeeds(const char* folder)
{
    struct Seed {
        const char* name;
        int32_t frames;
    } seeds[] = {{"seed-figure-still", 1}, {"seed-figure-walk", 6}};
    for (const Seed& seed : seeds)
        writePodFile((std::string(folder) + "/" + seed.name).c_str(), kjtest::podFigureScene(seed.frames));
    PodScene rigid = kjtest::podFigureScene(1);
    rigid.meshes[0].batchBoneCounts.removeAll();
    rigid.meshes[0].batchBones.removeAll();
    rigid.meshes[1].faces.type = PodDataType::UnsignedInt;
    const uint32_t faces[] = {0, 1, 2, 0, 2, 3};
    rigid.meshes[1].faces = makePodData(PodDataType::UnsignedInt, 1, faces, 6);
    writePodFile((std::string(folder) + "/seed-rigid-u32-faces").c_str(), rigid);
    // The rigid mesh node is the skinned one's child, listed before it.
    PodScene childFirst = kjtest::podFigureScene(2);
    const PodNode body = childFirst.nodes[0];
    childFirst.nodes[0] = childFirst.nodes[1];
    childFirst.nodes[1] = body;
    // After the swap the old node 0 sits at index 1, so the child now at index 0 must name 1 as
    // its parent.
    childFirst.nodes[0].parentIndex = 1;
    writePodFile((std::string(folder) + "/hostile-child-mesh-before-its-parent").c_str(), childFirst);
}

} // namespace kj::fuzz
