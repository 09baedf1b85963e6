/*
 * Fills the resource registries with textures, models and sounds at start, and loads changed
 * models and sounds again later. The steps are tied together by names: textures are registered
 * first, then each imported model looks its textures up by path, and then parents look up their
 * children. Model files pass through loadModel in groups: importGroup parses a group,
 * setupMaterials fills one asset per model that has vertices, and linkChildren joins them. Scratch
 * buffers, imported models and the geometry cache live for one loadModel call and are shared by
 * its groups. File listings come from the graphics hub's file system when it has one, and from the
 * disk otherwise.
 */
#include "graphics/EntityAssetLibrary.h"

#include "data/MeshBuffers.h"
#include "data/PodFile.h"
#include "data/ResourceParsers.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/DirectoryFileList.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Stream.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Geometry.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"
#include "engine/sound/GameAudio.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

constexpr int32_t kTrilinear = 2;

kj::TextureLoadParams textureParams(bool srgb, int32_t skipMipLevels)
{
    kj::TextureLoadParams params;
    params.format = TexFormat::DontCare;
    params.filterMode = kTrilinear;
    // The callers in this file set this for albedo images only. Normals, roughness and alpha are
    // plain numbers, which an sRGB conversion would distort.
    params.srgb = srgb;
    params.generateMips = false;
    params.skipMipLevels = skipMipLevels;
    return params;
}

// The step's log line, the step, and the seconds it took.
template <class Step>
void timedStep(const char* title, Step step)
{
    print_message("%s", title);
    const double start = kj::getTimeSeconds();
    // A step that throws leaves from here, so its title is logged without a time.
    step();
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - start);
}

// The file name up to its last ".", or the whole name when it has none or only a leading one.
kj::String fileStem(const kj::String& path)
{
    // Both slash styles end a folder: "Models\Big/Tree.v2.pod" gives "Tree.v2". A dot at index 0
    // does not count, so ".pod" stays ".pod".
    int32_t nameStart = 0;
    for (int32_t i = 0; i < path.length(); ++i)
        if (path[i] == '/' || path[i] == '\\')
            nameStart = i + 1;
    const kj::String name = path.substring(nameStart);
    const int32_t dot = name.findLast(".");
    return dot > 0 ? name.substring(0, dot) : name;
}

// The first texture directory under which a 2D texture named name is registered, joined to it;
// otherwise the name as it is.
// Paths in byte order, as the directory listing gives them.
void sortByBytes(kj::Array<kj::String>& paths)
{
    // The order matters to loadModel's grouping: "." sorts before "_", so Tree.pod comes ahead of
    // Tree_Idle.pod and becomes the file that opens the group. Capitals sort before small letters.
    std::sort(paths.begin(), paths.end(),
              [](const kj::String& a, const kj::String& b) { return std::strcmp(a.cStr(), b.cStr()) < 0; });
}

// Turns a texture name from a model file into its registry key. Keys are paths without extension,
// so "Bark" is looked up as "Mods/Art/Bark" when "Mods/Art" is one of the directories. The order
// of textureDirs decides when several hold the name.
void resolveTextureName(kj::String& name, const kj::Array<kj::String>& textureDirs)
{
    for (const kj::String& dir : textureDirs) {
        kj::String joined = kj::joinPath(dir.cStr(), name.cStr());
        if (kj::findResource<kj::Texture2D>(joined.cStr())) {
            name = std::move(joined);
            return;
        }
    }
}

// The 2D texture registered under name, else the "null texture" (which must be registered).
kj::SharedPtr<kj::Texture2D> registeredTexture(const kj::String& name)
{
    if (kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> cell = kj::findResource<kj::Texture2D>(name.cStr()))
        return cell->resource;
    // GameGraphics::createNullData registers this name, so it has to run before models are loaded.
    kj::Handle<kj::Texture2D> null = kj::getResource<kj::Texture2D>(kj::kNullTextureName);
    return null.getCell()->resource;
}

// The order of the tests is part of the rule, since the first match wins: "GlowLeaf" becomes Glow,
// not Leaves, and "SnowShaderWater" becomes Snow.
SpecialShader shaderOfName(const kj::String& name, SpecialShader current)
{
    if (name.contains("Eyes"))
        return SpecialShader::Eyes;
    if (name.contains("CloudShader"))
        return SpecialShader::Cloud;
    if (name.contains("SmokePuff"))
        return SpecialShader::Smoke;
    if (name.contains("SnowShader"))
        return SpecialShader::Snow;
    if (name.contains("Glow"))
        return SpecialShader::Glow;
    if (name.contains("Leaves") || name.contains("Leaf") || name.contains("Foliage"))
        return SpecialShader::Leaves;
    if (name.contains("Water"))
        return SpecialShader::Water;
    // Without a match the asset keeps the shader it already had, also on a reload.
    return current;
}

// The working state of one loadModel call.
struct ModelLoadState {
    kj::Array<uint8_t> vertexScratch;
    kj::Array<uint16_t> indexScratch;
    kj::Array<ImportedModel> models;
    // Keyed by mesh index, which identifies a mesh only within one group; loadModel clears it
    // before each group.
    MeshGeometryCache meshGeometryCache;

    ModelLoadState()
    {
        // Allocated once and reused for every model of the call: 2 MiB for vertices, and 524288
        // two-byte indices, which is 1 MiB.
        vertexScratch.resize(EntityAssetLibrary::kVertexScratchBytes);
        indexScratch.resize(EntityAssetLibrary::kIndexScratchCount);
        models.reserve(EntityAssetLibrary::kModelReserve);
    }
};

} // namespace

void registerAssetHandleParser()
{
    // Installs the asset handle's parser (and the sub-texture's) once per process.
    installResourceHandleParsers();
}

EntityAssetLibrary::EntityAssetLibrary(const GameConfig& config, GameGraphics& graphics, GameAudio& audio)
    : m_config(config), m_graphics(graphics), m_audio(audio)
{
}

void EntityAssetLibrary::load(const char* modelRoot, const kj::Array<kj::String>& textureDirs)
{
    registerAssetHandleParser();
    // Textures have to come before models. setupMaterials looks them up by name, gives a model the
    // null texture for one that is not registered yet, and throws for a "CPU" model without its
    // albedo sub-texture.
    timedStep("Loading textures.\n", [&] { loadTextures(textureDirs); });
    // The step's result is dropped, so a group that failed to import shows only in the log.
    timedStep("Loading models.\n", [&] { loadModels(modelRoot, textureDirs); });
    timedStep("Loading sounds.\n", [&] { loadSounds(); });
}

bool EntityAssetLibrary::loadTextures(const kj::Array<kj::String>& textureDirs)
{
    kj::ResourceManager& resources = *m_graphics.resourceManager();
    const kj::String cachePath = textureCachePath();
    // Read before the first texture is loaded; the matching write follows after the last one.
    resources.readTextureCache(cachePath.cStr());

    const GraphicsConfig& graphics = m_config.graphicsConfig;
    if (!textureDirs.isEmpty()) {
        // The atlases are looked for in the first directory only; the further ones supply just
        // object-set textures.
        const kj::String atlasDir = textureDirs[0] + "/CompressedAtlases/";
        static const char* const kAtlases[] = {"Particle-DoubleChannel-Atlas", "Foliage-Normal-Atlas",
                                               "Foliage-Roughness-Atlas", "Foliage-Alpha-Atlas",
                                               "Foliage-Albedo-Atlas"};
        for (const char* atlas : kAtlases) {
            const bool srgb = std::strcmp(atlas, "Foliage-Albedo-Atlas") == 0;
            const kj::String path = kj::joinPath(atlasDir.cStr(), atlas);
            try {
                // Only kj::IOException is swallowed here. Another kind of exception ends
                // loadTextures, and load with it.
                m_graphics.loadTexture(path.cStr(), textureParams(srgb, graphics.bestMipMapLevel));
            } catch (const kj::IOException&) {
                // Logged by the hub; the atlas is skipped.
            }
        }
    }

    // The 3 passed to DirectoryFileList is the length of this array, so a new extension means
    // changing both.
    static const char* const kExtensions[] = {"pvr", "dds", "png"};
    kj::Array<kj::String> listed;
    for (const kj::String& dir : textureDirs) {
        kj::FileSystem* data = m_graphics.files();
        if (!data) {
            for (const kj::String& path : DirectoryFileList(dir.cStr(), kExtensions, 3, false))
                listed.append(path);
            continue;
        }
        // The game's own files (its data archive): the directory's top level.
        kj::Array<kj::String> names = data->listFiles(dir.cStr(), false);
        // Gives archive files a fixed order, whatever order the archive lists them in.
        sortByBytes(names);
        for (const kj::String& name : names)
            for (const char* extension : kExtensions)
                if (kj::matchExtension(name.cStr(), extension) && !name.contains("/")) {
                    // The listing is relative to dir, while loading and the registry key need the
                    // full path.
                    listed.append(kj::joinPath(dir.cStr(), name.cStr()));
                    break;
                }
    }

    for (const kj::String& path : listed) {
        if (path.endsWith("Cube.dds"))
            continue;
        // Each skipped mip level halves the image: with a value of 2, a 2048-pixel texture starts
        // at 512. The names tested below reset both values to 0 and keep full size.
        int32_t skip = graphics.bestMipMapLevel;
        int32_t immediate = graphics.bestMipMapLevelToLoadImmediately;
        if (path.contains("Inventory-") || path.contains("Trevinor-Logo")) {
            skip = 0;
            immediate = 0;
        }
        // Declared outside the try so that it stays empty when loading throws; the check after it
        // then logs the path in addition to the error text.
        kj::Handle<kj::SubTexture2D> texture;
        try {
            // The key drops the extension, so Bark.dds and Bark.png both mean "Bark": the second
            // one finds the sub-texture of the first and loads nothing.
            texture = m_graphics.getSubTexture(path.cStr(), textureParams(path.contains("Albedo"), skip), immediate);
        } catch (const kj::Exception& error) {
            print_message("%s\n", error.what());
        }
        if (!texture.hasValue())
            print_message("EntityAssetLibrary: Couldn't load object set texture file: %s!", path.cStr());
    }

    // A first start from a folder that holds only the data archive makes the content folder.
    std::error_code ignored;
    // With the error_code overloads a folder that cannot be made raises no exception, and the code
    // goes on to the write. A cache path without a folder part skips this step.
    const std::filesystem::path folder = std::filesystem::path(cachePath.cStr()).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ignored))
        std::filesystem::create_directories(folder, ignored);
    resources.writeTextureCache(cachePath.cStr());
    return true;
}

kj::String EntityAssetLibrary::textureCachePath() const
{
    // Beside the game's other files: the data folder, not the folder the game was started from.
    const kj::String inContent = kj::joinPath(m_config.contentDirectory.cStr(), "TextureCache.dat");
    // The content directory is taken relative to the data directory: "Game" and "Content" give
    // "Game/Content/TextureCache.dat".
    return kj::joinPath(m_config.dataDirectory.cStr(), inContent.cStr());
}

bool EntityAssetLibrary::loadModels(const char* modelRoot, const kj::Array<kj::String>& textureDirs)
{
    static const char* const kExtensions[] = {"pod"};
    kj::FileSystem* data = m_graphics.files();
    if (!data)
        return loadModel(DirectoryFileList(modelRoot, kExtensions, 1, true), textureDirs, false);
    // The game's own files (its data archive).
    kj::Array<kj::String> files;
    // Archive names are relative to modelRoot, so the root is joined on again before the files can
    // be opened.
    for (const kj::String& name : data->listFiles(modelRoot, true))
        if (kj::matchExtension(name.cStr(), "pod"))
            files.append(kj::joinPath(modelRoot, name.cStr()));
    // Grouping looks only at neighbouring files, so an unsorted list would tear a model from its
    // animations.
    sortByBytes(files);
    return loadModel(files, textureDirs, false);
}

void EntityAssetLibrary::importGroup(kj::Array<ImportedModel>& models, kj::Array<kj::String>& group) const
{
    kj::FileSystem* data = m_graphics.files();
    if (!data) {
        importPodModel(models, group);
        return;
    }
    // One scene per file, at the same index as in group. All files are parsed before
    // importPodScenes runs, so a bad file throws while models is still untouched.
    kj::Array<PodScene> scenes;
    scenes.resize(group.size());
    for (int32_t i = 0; i < group.size(); ++i) {
        const char* path = group[i].cStr();
        // Stays empty unless the parser fills it, which keeps a missing, empty or cut-off file
        // from being reported as damaged.
        kj::String error;
        bool read = false;
        if (data->exists(path)) {
            kj::AutoPtr<kj::InStream> file = data->openRead(path);
            const int64_t size = file->getSize();
            kj::Array<uint8_t> bytes;
            // Sizes are passed on as int32_t, so the limit keeps the casts below from overflowing.
            // An empty file counts as unreadable.
            if (size > 0 && size < 0x7fffffff) {
                bytes.resize(int32_t(size));
                // A short read fails before the parser sees the bytes, since && stops at the first
                // false.
                read = file->read(bytes.data(), int32_t(size)) == int32_t(size) &&
                       readPodScene(bytes.data(), size_t(size), scenes[i], error);
            }
            if (!read && !error.isEmpty())
                print_message("%s: damaged model file: %s\n", path, error.cStr());
        }
        // One unreadable file gives up the whole group; loadModel catches this, prints the text as
        // it is and goes on with the next group.
        if (!read)
            throw kj::IOException(kj::String::format("WARNING: Unable to open model file '%s'\n", path));
    }
    importPodScenes(models, scenes, group);
    // The group is emptied only on success. loadModel makes a new array each round, so nothing
    // there depends on the old contents.
    group.removeAll();
}

bool EntityAssetLibrary::loadModel(const kj::Array<kj::String>& files, const kj::Array<kj::String>& textureDirs,
                                   bool reload)
{
    ModelLoadState state;
    bool allImported = true;
    int32_t next = 0;
    while (next < files.size()) {
        // The first file names the group. On a reload of Tree_Idle.pod alone, that file opens a
        // group of its own with the pattern "Tree_Idle_".
        const kj::String pattern = fileStem(files[next]) + "_";
        kj::Array<kj::String> group;
        group.append(files[next++]);
        // Stops at the first file without the pattern, so members must directly follow their first
        // file. Tree.pod, Tree_Idle.pod, Rock.pod give one group of two, and Rock.pod opens the
        // next. The pattern may match anywhere in the path, folders included.
        while (next < files.size() && files[next].contains(pattern.cStr()))
            group.append(files[next++]);

        // Index 0 of the next group is a different mesh; a leftover entry would give its models
        // the geometry of the group before.
        state.meshGeometryCache.clear();
        for (ImportedModel& model : state.models)
            model.reset();

        // A group that cannot be imported is skipped; the groups after it still load.
        try {
            // The try covers the import only. An exception from setupMaterials or linkChildren
            // below leaves loadModel, and the remaining groups are not loaded.
            importGroup(state.models, group);
        } catch (const kj::IOException& error) {
            print_message("%s", error.what());
            allImported = false;
            continue;
        } catch (const std::exception&) {
            print_message("Unknown error: could not load %s*.pod!", pattern.cStr());
            allImported = false;
            continue;
        }

        for (ImportedModel& model : state.models) {
            // Names are resolved in place before setupMaterials, which looks textures up by
            // exactly these strings.
            resolveTextureName(model.albedoTextureName, textureDirs);
            resolveTextureName(model.normalTextureName, textureDirs);
            resolveTextureName(model.roughnessTextureName, textureDirs);
            if (!model.alphaTextureName.isEmpty())
                resolveTextureName(model.alphaTextureName, textureDirs);

            AssetData* asset = nullptr;
            // A new asset is set up in any case, a known one only on reload. In a plain load the
            // first model of a given name therefore wins, and later ones with that name leave its
            // geometry and textures alone.
            bool setUp = reload;
            if (kj::findResource<AssetData>(model.name.cStr())) {
                // A reload fills the object that is already registered, so handles to it see the
                // new data.
                asset = kj::getResource<AssetData>(model.name.cStr()).get();
            } else {
                asset = kj::registerResource<AssetData>(model.name.cStr(), kj::makeShared<AssetData>())->get();
                setUp = true;
            }
            // A node without vertices keeps its registered but unfilled asset, so that
            // linkChildren can still find it as a parent or child. setupMaterials reads
            // positions[0] and must not get an empty mesh.
            if (setUp && asset && !model.mesh.positions.isEmpty())
                setupMaterials(*asset, state.meshGeometryCache, model, state.indexScratch, state.vertexScratch);
        }
        // Runs after the loop because a parent may stand before its child in the list; by now each
        // model of the group has a registered asset.
        linkChildren(state.models);
    }
    return allImported;
}

void EntityAssetLibrary::setupMaterials(AssetData& asset, MeshGeometryCache& meshGeometryCache,
                                        const ImportedModel& model, kj::Array<uint16_t>& indexScratch,
                                        kj::Array<uint8_t>& vertexScratch)
{
    if (model.name.contains("CPU")) {
        // The sub-texture is needed for its place in the atlas, so the null texture is no
        // substitute here and a missing one throws.
        kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>> cell =
            kj::findResource<kj::SubTexture2D>(model.albedoTextureName.cStr());
        if (!cell || !cell->resource)
            throw kj::Exception(kj::String::format("Resource \"%s\" (of type %s) not found",
                                                   model.albedoTextureName.cStr(), "SubTexture2D"));
        const kj::Vector4<float> so = cell->resource->scaleOffset;
        // A new mesh: copies of the asset made before keep drawing the old one.
        kj::SharedPtr<Mesh> mesh = kj::makeShared<Mesh>(model.mesh);
        // The first two numbers scale and the last two shift: with (0.5, 0.5, 0.5, 0), the
        // coordinate (1, 0.5) becomes (1, 0.25). The copy is changed, not the imported mesh.
        for (kj::Vector2<float>& uv : mesh->texCoords)
            uv = kj::Vector2<float>(so.x * uv.x + so.z, so.y * uv.y + so.w);
        asset.mesh = mesh;
    } else if (kj::SharedPtr<kj::GeometryBase>* cached = meshGeometryCache.find(model.meshIndex)) {
        // Nodes that share a mesh share the geometry of whichever was set up first, so "RepeatUV"
        // counts in the name of the model that builds it.
        asset.geom = *cached;
    } else {
        asset.geom = MeshBuffers::createGpuBuffers(model.mesh, indexScratch, vertexScratch,
                                                   model.name.contains("RepeatUV"), model.name.cStr());
        meshGeometryCache.insert(model.meshIndex, asset.geom);
    }

    // Starts at a real vertex, not at zero, so that the origin does not stretch the box: x values
    // from 2 to 6 give centre 4 and half extent 2, where a start at 0 would give 3 and 3.
    kj::Vector3<float> lo = model.mesh.positions[0];
    kj::Vector3<float> hi = lo;
    for (const kj::Vector3<float>& p : model.mesh.positions) {
        lo = kj::Vector3<float>(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = kj::Vector3<float>(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    asset.aabb.center = kj::Vector3<float>((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    asset.aabb.halfExtents = kj::Vector3<float>((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);

    // These three get the null texture when their name is not registered, so a missing image does
    // not stop the model.
    asset.albedoTexture = registeredTexture(model.albedoTextureName);
    asset.normalTexture = registeredTexture(model.normalTextureName);
    asset.roughnessTexture = registeredTexture(model.roughnessTextureName);
    // Alpha is optional: with an empty name the member is not assigned and keeps the value it had.
    if (!model.alphaTextureName.isEmpty())
        asset.alphaTexture = registeredTexture(model.alphaTextureName);

    asset.skinningInfo.firstIndex = model.skinningInfo.firstIndex;
    asset.skinningInfo.rootIndex = model.skinningInfo.rootIndex;
    asset.skinningInfo.bonePerVertex = model.skinningInfo.bonePerVertex;
    asset.skinningInfo.invBindPoses = model.skinningInfo.invBindPoses;
    asset.skinningInfo.boneIds = model.skinningInfo.boneIds;

    asset.staticSkeleton = model.staticSkeleton;
    asset.specialShader = shaderOfName(model.name, asset.specialShader);
}

void EntityAssetLibrary::linkChildren(const kj::Array<ImportedModel>& models)
{
    for (const ImportedModel& model : models) {
        kj::Handle<AssetData> parent = kj::getResource<AssetData>(model.name.cStr());
        AssetData* asset = parent.get();
        if (!asset)
            continue;
        // Cleared first, so linking again after a reload does not add to the old list. If two
        // models share a name, the child names of the later one remain.
        asset->children.removeAll();
        for (const kj::String& childName : model.childNames) {
            // A child must be registered by now, from this group or an earlier one.
            kj::Handle<AssetData> child = kj::getResource<AssetData>(childName.cStr());
            // Compares the assets themselves, not their names: the child names Leaf, Leaf, Trunk
            // give two children.
            const bool held = std::any_of(asset->children.begin(), asset->children.end(),
                                          [&](const kj::Handle<AssetData>& h) { return h.get() == child.get(); });
            if (!held)
                asset->children.append(child);
        }
    }
}

bool EntityAssetLibrary::loadSounds()
{
    // A game without a sound device runs silent; its sounds are not read.
    if (!m_audio.soundSystem() || !m_audio.soundSystem()->hasOutput())
        return true;
    kj::FileSystem* files = m_graphics.files();
    const kj::String directory = kj::joinPath(m_config.dataDirectory.cStr(), kSoundDirectory);
    // Stays empty when there is no hub file system and the folder does not exist on disk; the loop
    // then does nothing and the result is still true.
    kj::Array<kj::String> names;
    if (files)
        names = files->listFiles(directory.cStr(), true);
    else if (kj::WinFileSystem::instance().exists(directory.cStr()))
        names = kj::WinFileSystem::instance().listFiles(directory.cStr(), true);
    sortByBytes(names);
    for (const kj::String& name : names) {
        if (!kj::matchExtension(name.cStr(), "wav"))
            continue;
        // The listing used the data directory, but the sound is loaded under the path without it:
        // "Hit.wav" becomes "Mods/Trevinor/Sounds/Hit.wav".
        const kj::String path = kj::joinPath(kSoundDirectory, name.cStr());
        if (!m_audio.loadSound(path.cStr(), false).hasValue())
            print_message("EntityAssetLibrary: Error loading sound file \"%s\"!\n", path.cStr());
    }
    return true;
}

bool EntityAssetLibrary::reloadChanged(const kj::Array<kj::String>& changedPaths,
                                       const kj::Array<kj::String>& textureDirs, GameAudio& audio)
{
    // Collected into one list first, because loadModel can only group files that it gets in the
    // same call. Paths that end in neither "pod" nor "wav" are ignored.
    kj::Array<kj::String> models;
    for (const kj::String& path : changedPaths)
        if (path.endsWith("pod"))
            models.append(path);
    // A model group that fails is logged by loadModel and does not affect the result, which
    // reports sounds alone.
    if (!models.isEmpty())
        loadModel(models, textureDirs, true);

    bool result = true;
    // A failed sound does not stop the rest. The second argument of loadSound is true here and
    // false in loadSounds, where sounds are loaded for the first time.
    for (const kj::String& path : changedPaths)
        if (path.endsWith("wav") && !audio.loadSound(path.cStr(), true).hasValue())
            result = false;
    return result;
}
