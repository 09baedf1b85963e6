// Importing and baking a model of 100,000 triangles (a 250 × 200 quad grid with normals and UVs,
// 50,451 vertices, so 16-bit indices): the POD file read into a scene, imported into a mesh and
// packed into the GPU vertex and index bytes, against reading the same file's bytes with fread,
// same run. Times per triangle are the inverse of items_per_second. The packing keeps the index
// order as the model gives it, so there is no reordering to weigh against a cache optimiser.
#include "data/MeshBuffers.h"
#include "data/PodImport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times two ways of taking in one generated model file: reading its raw bytes, and parsing,
// importing and packing it. The first call to modelPath() builds the grid mesh and writes it to
// the temporary folder; later calls return the same path, so both benchmarks work on identical
// bytes. Each asks for the path before its timed loop, which keeps the generation out of the
// measurement, and both count triangles as items so that their rates compare directly.
constexpr int32_t kColumns = 250;
constexpr int32_t kRows = 200;
constexpr int64_t kTriangles = int64_t(kColumns) * kRows * 2;

const std::string& modelPath()
{
    static const std::string path = [] {
        // The process id in the name keeps runs going on at once from writing over each other's
        // file.
        const std::string file =
            (std::filesystem::temp_directory_path() / ("kj-model-bench-" + std::to_string(getpid()) + ".pod")).string();
        std::vector<float> positions, normals, uvs;
        // Both loops include their upper bound: 250 by 200 cells have 251 by 201 corners.
        for (int32_t r = 0; r <= kRows; ++r)
            for (int32_t c = 0; c <= kColumns; ++c) {
                const float x = float(c) / kColumns, z = float(r) / kRows;
                positions.insert(positions.end(), {x, 0.1f * std::sin(6.0f * x) * std::cos(5.0f * z), z});
                normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
                uvs.insert(uvs.end(), {x, z});
            }
        std::vector<uint16_t> faces;
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t c = 0; c < kColumns; ++c) {
                // Vertices lie row by row, 251 to a row, so b is the corner one row past a. The
                // first cell has a = 0 and b = 251 and gives the triangles 0, 1, 252 and 0, 252,
                // 251. The last index is 50,450; a grid of more than 65,536 vertices would wrap in
                // uint16_t.
                const uint16_t a = uint16_t(r * (kColumns + 1) + c), b = uint16_t(a + kColumns + 1);
                faces.insert(faces.end(), {a, uint16_t(a + 1), uint16_t(b + 1), a, uint16_t(b + 1), b});
            }
        PodScene scene;
        PodMesh& mesh = scene.meshes.emplace();
        mesh.vertexCount = uint32_t(positions.size() / 3);
        mesh.faceCount = uint32_t(faces.size() / 3);
        mesh.vertices = makePodData(PodDataType::Float, 3, positions.data(), mesh.vertexCount);
        mesh.normals = makePodData(PodDataType::Float, 3, normals.data(), mesh.vertexCount);
        mesh.texCoords.append(makePodData(PodDataType::Float, 2, uvs.data(), mesh.vertexCount));
        // Counted in single indices, 300,000 of them, not in triangles.
        mesh.faces = makePodData(PodDataType::UnsignedShort, 1, faces.data(), faces.size());
        PodNode& node = scene.nodes.emplace();
        node.name = "Terrain";
        node.meshIndex = 0;
        scene.meshNodeCount = 1;
        writePodFile(file.c_str(), scene);
        return file;
    }();
    return path;
}

struct RemoveFile {
    ~RemoveFile()
    {
        std::error_code ec;
        std::filesystem::remove(modelPath(), ec);
    }
} removeAtExit;

void BM_FreadModelBytes(benchmark::State& state)
{
    const std::string& path = modelPath();
    // Sized before the loop, so the timing covers opening, reading and closing but not this
    // allocation.
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        const size_t got = file ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_FreadModelBytes)->Unit(benchmark::kMillisecond);

void BM_ImportAndBakeModel(benchmark::State& state)
{
    const std::string& path = modelPath();
    kj::Array<ImportedModel> models;
    kj::Array<uint16_t> indexScratch;
    kj::Array<uint8_t> vertexScratch;
    const kj::Array<kj::String> noLog;
    for (auto _ : state) {
        // A new scene for each pass, so that parsing never starts from a filled one; the models
        // and scratch arrays carry over between passes.
        kj::Array<PodScene> scenes;
        scenes.resize(1);
        kj::String error;
        if (!readPodFile(path.c_str(), scenes[0], error)) {
            state.SkipWithError(error.cStr());
            return;
        }
        importPodScenes(models, scenes, noLog);
        PackedMeshBuffers packed;
        if (!packMeshBuffers(models[0].mesh, indexScratch, vertexScratch, false, packed)) {
            state.SkipWithError("the mesh did not pack");
            return;
        }
        benchmark::DoNotOptimize(vertexScratch.data());
        benchmark::DoNotOptimize(packed.indexBytes);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_ImportAndBakeModel)->Unit(benchmark::kMillisecond);

} // namespace
