#pragma once
// The entity asset library over the graphics hub on the null device and the game audio on OpenAL
// Soft's loopback device, in a temporary game folder that is the working directory while a test
// runs (the library lists its folders relative to it). copySampleData puts the models, textures
// and sounds the build makes into it.
#include "GameGraphicsFixture.h"

#include "data/PodFile.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Path.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundSystem.h"
#include "graphics/EntityAssetLibrary.h"
#include "support/PodSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace graphicstest {

inline constexpr const char* kModelDir = "Mods/Trevinor/Models";
inline constexpr const char* kTextureDir = "Mods/Trevinor/Textures";

class EntityAssetLibraryTest : public GameGraphicsTest {
protected:
    void SetUp() override
    {
        GameGraphicsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        clearSoundAssets();
        loadPreset("Medium");
        m_config.graphicsConfig.bestMipMapLevel = 0;
        m_config.graphicsConfig.bestMipMapLevelToLoadImmediately = 4;
        m_config.contentDirectory = "Mods/Trevinor";
        for (const char* dir : {kModelDir, kTextureDir, "Mods/Trevinor/Sounds"})
            std::filesystem::create_directories(m_dir.file(dir));
        m_previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        ASSERT_NO_FATAL_FAILURE(startHub());
        m_sound = new kj::SoundSystem(kj::SoundOutput::Loopback);
        m_audio = std::make_unique<GameAudio>(kj::AutoPtr<kj::SoundMixer>(m_sound), 1.0f, true);
        m_library = std::make_unique<EntityAssetLibrary>(m_config, *m_graphics, *m_audio);
        m_textureDirs.append(kTextureDir);
    }
    void TearDown() override
    {
        m_library.reset();
        m_audio.reset();
        clearSoundAssets();
        if (!m_previousDirectory.empty())
            std::filesystem::current_path(m_previousDirectory);
        GameGraphicsTest::TearDown();
    }

    // The build's models, textures and sounds under the game folder's mod folder, with the
    // foliage atlas that the foliage clumps take their texture coordinates from.
    void copySampleData()
    {
        const std::filesystem::path generated(KJ_GENERATED_DATA_DIR);
        using Options = std::filesystem::copy_options;
        std::filesystem::copy(generated / "Mods", m_dir.file("Mods"), Options::recursive | Options::overwrite_existing);
        const std::filesystem::path atlases = "Mods/Trevinor/Textures/CompressedAtlases";
        std::filesystem::create_directories(m_dir.file(atlases.string()));
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KJ_DATA_SOURCE_DIR) / atlases))
            if (entry.path().filename().string().rfind("Foliage-Albedo-Atlas", 0) == 0)
                std::filesystem::copy(entry.path(), m_dir.file((atlases / entry.path().filename()).string()),
                                      Options::overwrite_existing);
    }

    // The foliage atlas's grass entry, as loading the compressed atlases registers it before the
    // models: the foliage clumps stay on the CPU and map their coordinates into it.
    static void registerFoliageAtlasEntry()
    {
        if (!kj::findResource<kj::SubTexture2D>("Foliage-Albedo-Atlas-Grass"))
            kj::registerResource("Foliage-Albedo-Atlas-Grass", kj::makeShared<kj::SubTexture2D>());
    }

    // A model file of one rigid quad node, its material naming texture.
    void writeQuadModel(const std::string& file, const char* node, const char* texture = "Crate-Albedo.dds",
                        float scale = 1.0f)
    {
        writeModel(file, {node}, texture, scale);
    }
    // A model file of root nodes, each a quad (of edge scale) of its own mesh, all with one
    // material.
    void writeModel(const std::string& file, std::initializer_list<const char*> nodes,
                    const char* texture = "Crate-Albedo.dds", float scale = 1.0f)
    {
        std::vector<NodeSpec> specs;
        for (const char* name : nodes)
            specs.push_back({name, -1, -1, scale});
        writeScene(file, specs, texture);
    }

    // One mesh node: its parent node, the mesh of an earlier node it shares (-1: a quad of its
    // own), its quad's edge, or a mesh without vertices.
    struct NodeSpec {
        const char* name;
        int32_t parent = -1;
        int32_t sharesMeshOf = -1;
        float scale = 1.0f;
        bool empty = false;
    };
    void writeScene(const std::string& file, const std::vector<NodeSpec>& nodes,
                    const char* texture = "Crate-Albedo.dds")
    {
        PodScene scene;
        scene.frameCount = 1;
        scene.textures.emplace().fileName = texture;
        scene.materials.emplace().diffuseTexture = 0;
        for (const NodeSpec& spec : nodes) {
            PodNode& node = scene.nodes.emplace();
            node.name = spec.name;
            node.parentIndex = spec.parent;
            node.materialIndex = 0;
            kjtest::podSetKeys(node, 0, 0, 0, 1, 0);
            if (spec.sharesMeshOf >= 0) {
                node.meshIndex = scene.nodes[spec.sharesMeshOf].meshIndex;
                continue;
            }
            node.meshIndex = scene.meshes.size();
            PodMesh& mesh = scene.meshes.emplace(kjtest::podQuadMesh(false));
            if (spec.empty) {
                mesh = PodMesh();
                mesh.vertices = makePodData(PodDataType::Float, 3, nullptr, 0);
                mesh.faces = makePodData(PodDataType::UnsignedShort, 1, nullptr, 0);
            }
            float* positions = reinterpret_cast<float*>(mesh.vertices.data.data());
            for (int32_t i = 0; i < mesh.vertices.data.size() / 4; ++i)
                positions[i] *= spec.scale;
        }
        scene.meshNodeCount = scene.nodes.size();
        ASSERT_TRUE(writePodFile(m_dir.file(std::string(kModelDir) + "/" + file).c_str(), scene)) << file;
    }

    // The paths of model files, in the order given.
    static kj::Array<kj::String> modelFiles(std::initializer_list<const char*> files)
    {
        kj::Array<kj::String> paths;
        for (const char* file : files)
            paths.append(kj::joinPath(kModelDir, file));
        return paths;
    }

    // Loads everything, returning the log.
    std::string loadAll()
    {
        StderrCapture capture;
        m_library->load(kModelDir, m_textureDirs);
        return capture.take();
    }

    static AssetData* asset(const char* name)
    {
        kj::SharedPtr<kj::ResourceCell<AssetData>> cell = kj::findResource<AssetData>(name);
        return cell ? cell->resource.get() : nullptr;
    }
    static kj::Texture2D* texture(const std::string& name)
    {
        kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> cell = kj::findResource<kj::Texture2D>(name.c_str());
        return cell ? cell->resource.get() : nullptr;
    }

    std::filesystem::path m_previousDirectory;
    kj::SoundSystem* m_sound = nullptr; // owned by m_audio
    std::unique_ptr<GameAudio> m_audio;
    std::unique_ptr<EntityAssetLibrary> m_library;
    kj::Array<kj::String> m_textureDirs;
};

} // namespace graphicstest
