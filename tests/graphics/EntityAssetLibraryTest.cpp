/*
 * Loads models, textures and sounds through the asset library and checks what ends up in the
 * global resource tables and in the log. The files come from the build's sample data, from quads,
 * tones and DDS files written by the tests, or from the packed data archive. A full load takes
 * textures first, then models, then sounds, so a model finds its textures registered under their
 * names. Addresses are compared to tell a reused or reloaded object from a new one. The log is
 * captured from stderr, so a capture has to be open before the call it observes.
 */
#include "EntityAssetLibraryFixture.h"

#include "data/components/InstanceComponents.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/io/FileStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/text/ReflectParser.h"
#include "game/GameFiles.h"
#include "support/TextureSupport.h"
#include "support/WavSupport.h"
#include "../engine/render/TextureFileWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// The positions of lines in log, in order; npos for a line not found after the one before.
std::vector<size_t> linePositions(const std::string& log, const std::vector<std::string>& lines)
{
    // Each search starts behind the last line found, so a line repeated in the list has to occur
    // again in the log. A missing line does not move the start: for the log "a c" and the lines a,
    // b, c the result is 0, npos, 2, and just the missing one is reported.
    std::vector<size_t> at;
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, from);
        at.push_back(found);
        if (found != std::string::npos)
            from = found + line.size();
    }
    return at;
}

// A square uncompressed 32-bit DDS file with its whole mip chain.
std::string ddsFile(uint32_t edge)
{
    kjtest::DdsSpec spec;
    spec.rgb = true;
    spec.fourCC = "";
    // Red in the lowest byte gives the byte order red, green, blue, alpha, which the tests expect
    // back as the R8G8B8A8 formats.
    spec.red = 0x000000FF;
    spec.blue = 0x00FF0000;
    spec.width = spec.height = edge;
    uint32_t levels = 0;
    size_t bytes = 0;
    // Counts the levels down to 1 x 1; halving 1 gives 0 and ends the loop. An edge of 16 gives 5
    // levels and 1024 + 256 + 64 + 16 + 4 = 1364 bytes. The edge should be a power of two, as the
    // tests use it.
    for (uint32_t e = edge; e >= 1; e /= 2) {
        ++levels;
        bytes += size_t(e) * e * 4;
    }
    spec.mipCount = levels;
    std::vector<uint8_t> file = kjtest::ddsHeader(spec);
    kjtest::appendCounter(file, bytes);
    return std::string(file.begin(), file.end());
}

TEST_F(EntityAssetLibraryTest, LoadsTheShippedModelsTexturesAndSoundsWithItsLogLines)
{
    copySampleData();
    const std::string log = loadAll();

    // The line "  took " stands here three times, once for each section. The ordered search
    // matches them to three different places in the log, so a section without its time is noticed.
    // The figure's files form one entry because the model and its clips are loaded as one group.
    const std::vector<std::string> steps = {"Loading textures.\n",
                                            "  took ",
                                            "Loading models.\n",
                                            "Loading Mods/Trevinor/Models/Crate.pod...\n",
                                            "Loading\n  Mods/Trevinor/Models/Figure.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Attack.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Collapse.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_DamageMine.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Dig.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Dodge.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_FloatInAir.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Idle.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_IdleAggro.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_IdleArmed.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_JumpAggro.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Kick.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_LevelUp.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_LieDown.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Lift.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_LiftFailed.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_OpenChest.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_OpenDoor.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_PickUp.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_PlayFlute.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Revive.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_SitAtFire.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Sleep.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_SpearThrust.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Throw.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_Walk.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_WalkAggro.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_WalkAggroBackward.pod...\n"
                                            "  Mods/Trevinor/Models/Figure_WalkArmed.pod...\n",
                                            "Loading Mods/Trevinor/Models/Tree.pod...\n",
                                            "  took ",
                                            "Loading sounds.\n",
                                            "  took "};
    const std::vector<size_t> at = linePositions(log, steps);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << steps[i] << "\n" << log;
    // The prefix stands for the library's own messages, of which a load of complete sample data
    // should produce none.
    EXPECT_EQ(log.find("EntityAssetLibrary: "), std::string::npos) << log;

    // Every mesh node is an asset with its geometry, its box and the textures the build made.
    struct Case {
        const char* name;
        const char* albedo;
        // SpecialShader::Last stands for a model without a special shader.
        SpecialShader shader;
        std::vector<const char*> children;
    } cases[] = {{"Crate", "Crate-Albedo", SpecialShader::Last, {}},
                 {"Rock", "Rock-Albedo", SpecialShader::Last, {}},
                 {"Tree", "Tree-Albedo", SpecialShader::Last, {"Tree_Leaves_Alpha"}},
                 {"Tree_Leaves_Alpha", "Leaves-Albedo", SpecialShader::Leaves, {}},
                 {"Door", "Door-Albedo", SpecialShader::Last, {"Door_Handle"}},
                 {"Door_Handle", "Door-Albedo", SpecialShader::Last, {}},
                 {"Figure", "Figure-Albedo", SpecialShader::Last, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AssetData* a = asset(c.name);
        ASSERT_NE(a, nullptr);
        // A model has its vertices either in a geometry or in a mesh kept on the CPU. None of
        // these names asks for the CPU, so the mesh has to be empty.
        EXPECT_TRUE(a->geom);
        EXPECT_FALSE(a->mesh);
        EXPECT_GT(a->aabb.halfExtents.z, 0.0f);
        const std::string base = std::string(kTextureDir) + "/" + c.albedo;
        ASSERT_NE(texture(base), nullptr);
        // Compared by address: the asset has to share the registered texture, not hold a second
        // copy of it.
        EXPECT_EQ(a->albedoTexture.get(), texture(base));
        EXPECT_EQ(texture(base)->m_format, TexFormat::SRGB_R8G8B8A8) << "albedo is sRGB";
        // Cuts the 7 characters of "-Albedo" off the end, so "Leaves-Albedo" becomes "Leaves" and
        // the companions are looked up as "Leaves-Normal" and "Leaves-Roughness".
        const std::string stem(c.albedo, std::strlen(c.albedo) - std::strlen("-Albedo"));
        EXPECT_EQ(a->normalTexture.get(), texture(std::string(kTextureDir) + "/" + stem + "-Normal"));
        EXPECT_EQ(a->roughnessTexture.get(), texture(std::string(kTextureDir) + "/" + stem + "-Roughness"));
        // Normals are data and not colours, so they must not go through the sRGB conversion that
        // the albedo gets.
        EXPECT_EQ(texture(std::string(kTextureDir) + "/" + stem + "-Normal")->m_format, TexFormat::R8G8B8A8);
        EXPECT_EQ(a->specialShader, c.shader);
        // An ASSERT, because the loop below indexes the children by the expected count.
        ASSERT_EQ(a->children.size(), int32_t(c.children.size()));
        for (size_t i = 0; i < c.children.size(); ++i)
            EXPECT_EQ(a->children[int32_t(i)].get(), asset(c.children[i]));
    }
    EXPECT_EQ(asset("Tree_Leaves_Alpha")->alphaTexture.get(), texture(std::string(kTextureDir) + "/Leaves-Alpha"));
    EXPECT_FALSE(asset("Crate")->alphaTexture);
    EXPECT_EQ(asset("Figure_Walk"), nullptr) << "an animation file brings no assets";

    // The figure walks on its skeleton.
    const AssetData* figure = asset("Figure");
    ASSERT_TRUE(figure->staticSkeleton);
    EXPECT_EQ(figure->staticSkeleton->frameCount, 674); // its 28 clips, the wanderer's clip table's last frame 673
    EXPECT_EQ(figure->skinningInfo.bonePerVertex, 4);
    // Hips to ArmR, and the hand and back bones worn items hang on.
    EXPECT_EQ(figure->skinningInfo.boneIds.size(), 9);
    EXPECT_EQ(figure->skinningInfo.invBindPoses.size(), 9);
    // The root index counts into the skeleton's list of bones, not into the mesh's own list of
    // bone ids.
    EXPECT_EQ(figure->staticSkeleton->boneNames[figure->skinningInfo.rootIndex], "Spine1");

    // Every sound the build made is registered under its stem and loaded.
    int32_t sounds = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.file("Mods/Trevinor/Sounds"))) {
        if (entry.path().extension() != ".wav")
            continue;
        ++sounds;
        // The stem alone is the name, so the subfolder a sound lies in plays no part in finding
        // it.
        const kj::Handle<Sound> sound = findSoundHandle(entry.path().stem().c_str());
        ASSERT_TRUE(sound.hasValue()) << entry.path();
        EXPECT_GT(m_sound->getSoundLength(sound->sfxHandle), 0.0f) << entry.path();
    }
    // Without this lower bound an empty sounds folder would pass, since the loop above would have
    // nothing to check.
    EXPECT_GE(sounds, 10);
    EXPECT_TRUE(findSoundHandle("HatchCreak").hasValue());
    EXPECT_TRUE(findSoundHandle("Hare-Step-01").hasValue());
    EXPECT_TRUE(findSoundHandle("Fanfare3").hasValue());
    EXPECT_TRUE(findSoundHandle("Fanfare10").hasValue());

    // Text names assets by a quoted string from now on; an unknown name is an error of the text.
    kj::Handle<AssetData> named;
    kj::ReflectParser parser;
    parser.setSource("Test.txt", "'Crate'");
    parser.parseValue(&named, kj::typeOf<kj::Handle<AssetData>>());
    EXPECT_EQ(named.get(), asset("Crate"));
    kj::ReflectParser unknown;
    unknown.setSource("Test.txt", "'Barrel'");
    // The message is checked as well as the throw: it has to give the name and the type that were
    // looked for, so that a typing error in a text file can be found.
    try {
        unknown.parseValue(&named, kj::typeOf<kj::Handle<AssetData>>());
        ADD_FAILURE() << "an unknown asset parsed";
    } catch (const kj::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("Resource \"Barrel\" (of type AssetData) not found"),
                  std::string::npos)
            << error.what();
    }

    // The texture cache is written after the object-set textures.
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("Mods/Trevinor/TextureCache.dat")));
}

TEST_F(EntityAssetLibraryTest, TexturePathsChooseWhetherSrgbAtWhichLevelAndWhetherLoaded)
{
    // Level 1 instead of the fixture's 0 turns streaming on, so a texture that may be streamed
    // shows up first in its reduced size and can be told from one loaded whole.
    m_config.graphicsConfig.bestMipMapLevel = 1;
    // The files are all 16 x 16, so a width of 16 means full resolution at once and 1 means the
    // reduced version. "Cube.dds" has exactly the 8 characters of the rule and is skipped, as is
    // "WaterCube.dds", which ends in them; "ube.dds" has 7 and is loaded like an ordinary texture.
    struct Case {
        const char* file;
        bool loaded;
        TexFormat format;
        int32_t width; // the texture as registered right after the load
    } cases[] = {
        {"Stone-Albedo.dds", true, TexFormat::SRGB_R8G8B8A8, 1},  // streamed: the reduced version first
        {"Stone-Normal.dds", true, TexFormat::R8G8B8A8, 1},
        {"Inventory-Key.dds", true, TexFormat::R8G8B8A8, 16},     // full resolution, at once
        {"Trevinor-Logo-Albedo.dds", true, TexFormat::SRGB_R8G8B8A8, 16},
        {"WaterCube.dds", false, TexFormat::Last, 0},
        {"Cube.dds", false, TexFormat::Last, 0},
        {"ube.dds", true, TexFormat::R8G8B8A8, 1},               // shorter than the rule's 8 characters
        {"Notes.png", false, TexFormat::Last, 0},                 // not an object-set texture
    };
    for (const Case& c : cases)
        put(std::string(kTextureDir) + "/" + c.file, ddsFile(16));
    // A directory name counts too.
    std::filesystem::create_directories(m_dir.file("Inventory-Icons"));
    // The file name Coin says nothing about its use. The folder's name begins with Inventory-, and
    // that is enough to load it at full resolution, as the width of 16 below shows.
    put("Inventory-Icons/Coin.dds", ddsFile(16));
    m_textureDirs.append("Inventory-Icons");

    StderrCapture capture;
    // The result is true although the atlases are missing: their absence is logged but does not
    // count as a failure.
    EXPECT_TRUE(m_library->loadTextures(m_textureDirs));
    const std::string log = capture.take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(kTextureDir) + "/" + c.file;
        const std::string name = path.substr(0, path.rfind('.'));
        const kj::Texture2D* t = texture(name);
        ASSERT_EQ(t != nullptr, c.loaded);
        // A loaded texture is registered twice under one name, as a texture and as a sub-texture,
        // and a skipped one under neither.
        EXPECT_EQ(kj::findResource<kj::SubTexture2D>(name.c_str()) != nullptr, c.loaded);
        if (!t)
            continue;
        EXPECT_EQ(t->m_format, c.format);
        EXPECT_EQ(t->m_baseWidth, c.width);
    }
    ASSERT_NE(texture("Inventory-Icons/Coin"), nullptr);
    EXPECT_EQ(texture("Inventory-Icons/Coin")->m_baseWidth, 16);

    // The missing atlases are logged by the hub and skipped.
    EXPECT_NE(log.find("Error loading resource: "), std::string::npos) << log;
    EXPECT_NE(log.find("Foliage-Albedo-Atlas"), std::string::npos) << log;
}

// Started from a folder other than the game's (play.sh, build/bin): the texture cache lies in the
// game's content folder, which the first start makes, and the second start reads it.
TEST_F(EntityAssetLibraryTest, TheTextureCacheLiesInTheGamesFolderAndTheSecondStartReadsIt)
{
    m_config.graphicsConfig.bestMipMapLevel = 1; // streamed: its reduced version is cached
    // Without the hub's files the folder is listed where the game was started and its textures
    // are read from the game's folder: both hold the stone.
    for (const char* folder : {"Textures", "Elsewhere/Textures"}) {
        std::filesystem::create_directories(m_dir.file(folder));
        put(std::string(folder) + "/Stone-Albedo.dds", ddsFile(16));
    }
    // From here on relative paths mean the folder Elsewhere, while the hub still knows the game's
    // folder. A cache path built from the working directory would end up here.
    std::filesystem::current_path(m_dir.file("Elsewhere"));
    m_textureDirs.clear();
    m_textureDirs.append("Textures");
    const std::string cache = m_dir.file("Mods/Trevinor/TextureCache.dat");
    // The first start has to begin without a cache, or its log line about the missing cache would
    // not appear.
    ASSERT_FALSE(std::filesystem::exists(cache));
    EXPECT_STREQ(m_library->textureCachePath().cStr(), cache.c_str());

    std::string log;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        if (start > 0) {
            // A restart in miniature. The library refers to the hub, so it goes first, and the new
            // one is made after the hub runs again. The texture tables are filled anew, and the
            // cache file is what remains from the first start.
            m_library.reset();
            m_graphics->shutdown();
            ASSERT_NO_FATAL_FAILURE(startHub());
            m_library = std::make_unique<EntityAssetLibrary>(m_config, *m_graphics, *m_audio);
        }
        StderrCapture capture;
        EXPECT_TRUE(m_library->loadTextures(m_textureDirs));
        log = capture.take();
        EXPECT_TRUE(std::filesystem::exists(cache));
        EXPECT_FALSE(std::filesystem::exists("Mods")) << "nothing is written where the game was started";
        // The message about the cache is expected in the first start and forbidden in the second,
        // which has to find the file the first one wrote.
        EXPECT_EQ(log.find(" Couldn't open texture cache! !") != std::string::npos, start == 0) << log;
    }
    // The log was overwritten in each round, so this looks at the second start: the stone has to
    // be found in the cache.
    EXPECT_EQ(log.find("not found in texture cache"), std::string::npos) << log;
    // The one entry, the stone's reduced payload, is what the second start holds.
    std::ifstream file(cache, std::ios::binary);
    // The file begins with the number of entries, 4 bytes, followed by the length of the first
    // name, 4 bytes, and the name itself without a terminator.
    uint32_t count = 0, length = 0;
    file.read(reinterpret_cast<char*>(&count), 4);
    file.read(reinterpret_cast<char*>(&length), 4);
    ASSERT_EQ(count, 1u);
    // The length comes from the file and sets the size of the string below, so it is bounded
    // first; a wrong layout then fails here and not in a huge allocation.
    ASSERT_LT(length, 4096u);
    std::string name(length, '\0');
    file.read(name.data(), length);
    EXPECT_EQ(name, "Textures/Stone-Albedo");
    EXPECT_TRUE(m_graphics->resourceManager()->findCachedTexture(name.c_str())) << name;
}

TEST_F(EntityAssetLibraryTest, FilesFormGroupsByTheFirstFilesStemAndAnUnderscore)
{
    // Bush_Idle follows Bush and joins its group. Tree2 lacks the underscore after "Tree", so it
    // opens a group of its own, and Tree_Run is then compared with Tree2 and stands alone as well.
    // The order of the file list therefore matters.
    writeQuadModel("Tree.pod", "Tree");
    writeQuadModel("Tree2.pod", "Tree2");
    writeQuadModel("Tree_Run.pod", "Runner");
    writeQuadModel("Bush.pod", "Bush");
    writeQuadModel("Bush_Idle.pod", "Bush");
    const kj::Array<kj::String> files =
        modelFiles({"Bush.pod", "Bush_Idle.pod", "Tree.pod", "Tree2.pod", "Tree_Run.pod"});

    StderrCapture capture;
    EXPECT_TRUE(m_library->loadModel(files, m_textureDirs, false));
    const std::string log = capture.take();
    const std::vector<std::string> groups = {
        "Loading\n  Mods/Trevinor/Models/Bush.pod...\n  Mods/Trevinor/Models/Bush_Idle.pod...\n",
        "Loading Mods/Trevinor/Models/Tree.pod...\n", "Loading Mods/Trevinor/Models/Tree2.pod...\n",
        "Loading Mods/Trevinor/Models/Tree_Run.pod...\n"};
    const std::vector<size_t> at = linePositions(log, groups);
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << groups[i] << "\n" << log;
    // Runner is an asset because Tree_Run.pod became a group of its own. As a clip in Tree's group
    // it would have brought none.
    for (const char* name : {"Tree", "Tree2", "Runner", "Bush"})
        EXPECT_NE(asset(name), nullptr) << name;
}

TEST_F(EntityAssetLibraryTest, ModelNamesChooseTheShaderTheUVsAndWhetherTheMeshStaysOnTheCpu)
{
    // The names exercise one rule each, except EyesGlow, which fits two: the eyes are tested
    // before the glow, so it gets the Eyes shader.
    writeModel("Props.pod", {"Eyes_L", "CloudShader", "SmokePuff_01", "SnowShader", "Glow_Lamp", "Oak_Leaf",
                             "Foliage_Bush", "Lake_Water", "EyesGlow", "Plain", "Floor_RepeatUV", "Sign_CPU"});
    put(std::string(kTextureDir) + "/Crate-Albedo.dds", ddsFile(16));
    {
        StderrCapture capture;
        m_library->loadTextures(m_textureDirs);
    }
    // The sign's albedo lies in the lower right quarter of an atlas page.
    const std::string albedo = std::string(kTextureDir) + "/Crate-Albedo";
    // Set between loading the textures and loading the model, because a CPU model maps its
    // coordinates into the region while it is imported. A later change would not reach the
    // vertices.
    kj::findResource<kj::SubTexture2D>(albedo.c_str())->resource->scaleOffset = {0.5f, 0.5f, 0.5f, 0.25f};

    StderrCapture capture;
    EXPECT_TRUE(m_library->loadModel(modelFiles({"Props.pod"}), m_textureDirs, false));
    capture.take();
    struct Case {
        const char* name;
        SpecialShader shader;
    } cases[] = {{"Eyes_L", SpecialShader::Eyes},        {"CloudShader", SpecialShader::Cloud},
                 {"SmokePuff_01", SpecialShader::Smoke}, {"SnowShader", SpecialShader::Snow},
                 {"Glow_Lamp", SpecialShader::Glow},     {"Oak_Leaf", SpecialShader::Leaves},
                 {"Foliage_Bush", SpecialShader::Leaves}, {"Lake_Water", SpecialShader::Water},
                 {"EyesGlow", SpecialShader::Eyes},      {"Plain", SpecialShader::Last}};
    for (const Case& c : cases) {
        ASSERT_NE(asset(c.name), nullptr) << c.name;
        EXPECT_EQ(asset(c.name)->specialShader, c.shader) << c.name;
        EXPECT_EQ(asset(c.name)->albedoTexture.get(), texture(albedo)) << c.name;
    }

    // Texture coordinates: 16-bit normalised, or floats for RepeatUV.
    auto texCoordType = [](const AssetData* a) {
        const auto* geometry = static_cast<const kj::GeometryD3D11*>(a->geom.get());
        for (const VertexAttribute& attribute : geometry->vertexLayout->attributes)
            if (attribute.name == "a_texCoord0")
                return attribute.dataType;
        return VertexDataType::None;
    };
    // 16-bit normalised values end at 1, so coordinates that repeat a texture beyond its edge need
    // floats; the name RepeatUV asks for them.
    EXPECT_EQ(texCoordType(asset("Plain")), VertexDataType::UnsignedShort);
    EXPECT_EQ(texCoordType(asset("Floor_RepeatUV")), VertexDataType::Float);
    EXPECT_NE(asset("Plain")->geom.get(), asset("Floor_RepeatUV")->geom.get()) << "one geometry per POD mesh";

    // The CPU model keeps a mesh that samples its atlas region, and no geometry.
    const AssetData* sign = asset("Sign_CPU");
    EXPECT_FALSE(sign->geom);
    ASSERT_TRUE(sign->mesh);
    ASSERT_EQ(sign->mesh->texCoords.size(), 4);
    // The region scales by 0.5 and moves by (0.5, 0.25). The corner (0, 0) therefore lands on
    // (0.5, 0.25), and the opposite corner (1, 1) on (1.0, 0.75).
    EXPECT_EQ(sign->mesh->texCoords[0], kj::Vector2<float>(0.5f, 0.25f));
    EXPECT_EQ(sign->mesh->texCoords[2], kj::Vector2<float>(1.0f, 0.75f));
    EXPECT_EQ(sign->aabb.center, kj::Vector3<float>(0.5f, 0.5f, 0.0f));

    // An instance drawn with rim shading copies the asset into an override asset that draws the
    // same mesh; the registered asset keeps it.
    InstanceComponent instance;
    // The instance names the registered asset; setUpAssets then decides from the flag to draw a
    // copy registered under the name with the suffix "-TextureOverride_Rim".
    instance.asset = kj::getResource<AssetData>("Sign_CPU");
    instance.isRimShading = true;
    instance.setUpAssets();
    const AssetData* rim = asset("Sign_CPU-TextureOverride_Rim");
    ASSERT_NE(rim, nullptr);
    ASSERT_EQ(instance.resolvedAssets.count(), 1);
    EXPECT_EQ(instance.resolvedAssets[0], rim);
    EXPECT_EQ(rim->specialShader, SpecialShader::Rim);
    ASSERT_TRUE(sign->mesh) << "the registered asset lost its mesh";
    // The copy shares the mesh by pointer. Had the mesh been moved into the copy, other instances
    // of the sign would have nothing left to draw.
    EXPECT_EQ(rim->mesh.get(), sign->mesh.get());
}

TEST_F(EntityAssetLibraryTest, ACpuModelWithoutItsAlbedoSubTextureThrows)
{
    // The _CPU in the node's name makes the import look for the albedo's region at once, and no
    // texture of that name was loaded. There is no sensible mapping without the region, so this is
    // an exception.
    writeQuadModel("Sign.pod", "Sign_CPU", "Missing-Albedo.dds");
    StderrCapture capture;
    try {
        m_library->loadModel(modelFiles({"Sign.pod"}), m_textureDirs, false);
        ADD_FAILURE() << "no exception";
    } catch (const kj::Exception& error) {
        // The whole message is compared. It names the texture by its stem, without folder or
        // extension, because that is the name looked for.
        EXPECT_STREQ(error.what(), "Resource \"Missing-Albedo\" (of type SubTexture2D) not found");
    }
}

// A mono 16-bit tone of the given length.
std::string toneWav(double seconds)
{
    const kjtest::WavSpec spec;
    return kjtest::makeWav(spec, kjtest::tone(440.0, seconds, spec));
}

// A group the import refuses is logged with the import's own reason, naming the model, and the
// other groups still load.
TEST_F(EntityAssetLibraryTest, AnImportRefusalIsLoggedWithItsOwnReason)
{
    // The figure brings 3 bones of its own, and the 253 added here make 256, one more than the
    // limit of 255.
    PodScene chain = kjtest::podFigureScene(2);
    for (int32_t i = 0; i < 253; ++i) {
        PodNode& bone = chain.nodes.emplace();
        bone.name = kj::String::format("Chain%03d", i);
        // The new node already counts in size(), so its own index is size() - 1 and size() - 2 is
        // the node before it. Each bone thus hangs on the previous one in a single chain.
        bone.parentIndex = chain.nodes.size() - 2;
        kjtest::podSetKeys(bone, 0, 0, 0.01f, 2, 0.0f);
    }
    chain.meshes[0].batchBones = {3, chain.nodes.size() - 1};
    // A clip with frames but no nodes: none of the model's bones can be found in it, and the
    // message has to list all three.
    PodScene emptyWalk;
    emptyWalk.frameCount = 4;
    struct Case {
        // A null scene stands for the ordinary figure, which is built in the loop below.
        std::vector<std::pair<const char*, PodScene*>> files;
        const char* reason;
    } cases[] = {
        {{{"Chain.pod", &chain}}, "Model 'Figure_Body' has 256 bones, more than the 255 a skeleton can index!"},
        {{{"Walker.pod", nullptr}, {"Walker_Walk.pod", &emptyWalk}}, "lacks the bones Armature, Hips, Spine1!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The folder is emptied for each case, so the refused files of the case before are not
        // loaded again.
        std::filesystem::remove_all(m_dir.file(kModelDir));
        std::filesystem::create_directories(m_dir.file(kModelDir));
        for (const auto& [name, scene] : c.files) {
            const PodScene figure = kjtest::podFigureScene(1);
            ASSERT_TRUE(writePodFile(m_dir.file(std::string(kModelDir) + "/" + name).c_str(), scene ? *scene : figure));
        }
        // Sorts behind the refused files, so its asset shows that the import went on after the
        // failure.
        writeQuadModel("Zz.pod", "Zz_Quad");
        StderrCapture capture;
        // loadModels turns the refusal of one group into a log line and the result false; it does
        // not throw.
        EXPECT_FALSE(m_library->loadModels(kModelDir, m_textureDirs));
        const std::string log = capture.take();
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("Unknown error"), std::string::npos) << log;
        EXPECT_NE(kj::getResource<AssetData>("Zz_Quad").get(), nullptr) << "the next group loads";
    }
}

// A game folder without sounds on disk: the sounds come from the data archive through the hub's
// files, every packed one under its stem, and the sound system reads them from there too.
TEST_F(EntityAssetLibraryTest, ThePackedSoundsAreFoundInTheDataArchive)
{
    std::filesystem::remove_all(m_dir.file("Mods/Trevinor/Sounds"));
    // The three objects build on one another: the archive reads from the stream, and the game
    // files look into the archive. They have to be declared in this order and live as long as
    // something reads through them.
    kj::FileInStream archiveFile(KJ_TREVINOR_DATA_PATH);
    kj::ZipFileSystem archive(&archiveFile);
    GameFiles files(kj::WinFileSystem::instance(), m_dir.path().c_str(), &archive);
    m_config.dataDirectory = m_dir.path().c_str();
    // The hub's files are used to find the sounds and the sound system's to read them, so both
    // have to be set before the load.
    m_graphics->setFiles(&files);
    m_sound->setFiles(&files, m_dir.path().c_str());
    {
        StderrCapture capture;
        EXPECT_TRUE(m_library->loadSounds());
        // An empty log means more than the result true: the missing folder on disk must not leave
        // a warning either.
        EXPECT_EQ(capture.take(), "");
    }
    // The hub lives on until TearDown, while the game files end with this test, so its pointer is
    // cleared first.
    m_graphics->setFiles(nullptr);

    std::vector<std::string> packed;
    for (const auto& entry : archive.getEntries()) {
        const std::string name = entry.key.cStr();
        // The length is tested before the substr: for a shorter name size() - 4 would wrap around
        // to a huge position and substr would throw. Entries for folders and other kinds of files
        // are passed over.
        if (name.rfind("Mods/Trevinor/Sounds/", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".wav")
            packed.push_back(name);
    }
    // An exact count, so it has to change together with the sounds packed into the archive. It
    // also keeps the loop below from running over nothing.
    EXPECT_EQ(packed.size(), 121u); // the game's 119 and the menu's click and hover
    for (const std::string& name : packed) {
        const kj::Handle<Sound> sound = findSoundHandle(std::filesystem::path(name).stem().c_str());
        ASSERT_TRUE(sound.hasValue()) << name;
        EXPECT_GT(m_sound->getSoundLength(sound->sfxHandle), 0.0f) << name;
    }
    EXPECT_TRUE(findSoundHandle("TrevinorMainMenuV1").hasValue());
}

// The game's models are read from the data archive too, with no folder of their own on disk.
TEST_F(EntityAssetLibraryTest, ThePackedModelsAreFoundInTheDataArchive)
{
    std::filesystem::remove_all(m_dir.file(kModelDir));
    kj::FileInStream archiveFile(KJ_TREVINOR_DATA_PATH);
    kj::ZipFileSystem archive(&archiveFile);
    GameFiles files(kj::WinFileSystem::instance(), m_dir.path().c_str(), &archive);
    m_graphics->setFiles(&files);
    // Foliage clumps stay on the CPU and need their atlas region during the import. The textures
    // are not loaded in this test, so without the entry their group would be refused and the
    // result would be false.
    registerFoliageAtlasEntry();
    {
        StderrCapture capture;
        EXPECT_TRUE(m_library->loadModels(kModelDir, m_textureDirs));
        const std::string log = capture.take();
        // Neither message may appear: the first would mean a model listed but not readable, the
        // second that the missing folder on disk was treated as an error.
        EXPECT_EQ(log.find("Unable to open"), std::string::npos) << log;
        EXPECT_EQ(log.find("error(2) reading directory"), std::string::npos) << log;
    }
    m_graphics->setFiles(nullptr);
    for (const char* model : {"LightSphere-02", "Tree", "Rock", "Crate"})
        EXPECT_TRUE(kj::findResource<AssetData>(model)) << model;
}

// The wolf comes packed with every clip its template plays: one clip file each, whose frames
// follow one another in the skinned model's skeleton, with the head it sees from and the jaw it
// bites with.
TEST_F(EntityAssetLibraryTest, ThePackedWolfHoldsItsModelAndEveryClip)
{
    std::filesystem::remove_all(m_dir.file(kModelDir));
    kj::FileInStream archiveFile(KJ_TREVINOR_DATA_PATH);
    kj::ZipFileSystem archive(&archiveFile);
    // The frame counts of the clips in the order of their file names, which is also the order in
    // which they are joined.
    const struct {
        const char* clip;
        int32_t frames;
    } clips[] = {{"Bite", 14},  {"CriticalHit", 15}, {"Death", 31},    {"Eat", 41},
                 {"Growl", 31}, {"Idle", 41},        {"IdleAggro", 41}, {"Threaten", 31},
                 {"Walk", 25},  {"WalkAggro", 15},   {"Yelp", 12}};
    int32_t frames = 0;
    for (const auto& c : clips) {
        EXPECT_TRUE(archive.exists((std::string(kModelDir) + "/Wolf_" + c.clip + ".pod").c_str())) << c.clip;
        // The sum, 297 here, is what the finished skeleton has to hold.
        frames += c.frames;
    }
    GameFiles files(kj::WinFileSystem::instance(), m_dir.path().c_str(), &archive);
    m_graphics->setFiles(&files);
    registerFoliageAtlasEntry();
    {
        StderrCapture capture;
        EXPECT_TRUE(m_library->loadModels(kModelDir, m_textureDirs));
        const std::string log = capture.take();
        EXPECT_NE(log.find("Loading\n  Mods/Trevinor/Models/Wolf.pod...\n  Mods/Trevinor/Models/Wolf_Bite.pod...\n"),
                  std::string::npos)
            << log;
        // The ranges count from 0 and include both ends. The ten clips before Yelp take 285
        // frames, so its 12 frames are 285 to 296 and the total is 297.
        EXPECT_NE(log.find("      285-296\n      297 frames in total.\n"), std::string::npos) << log;
    }
    m_graphics->setFiles(nullptr);
    const AssetData* wolf = asset("Wolf");
    ASSERT_NE(wolf, nullptr);
    EXPECT_TRUE(wolf->geom);
    ASSERT_TRUE(wolf->staticSkeleton);
    EXPECT_EQ(wolf->staticSkeleton->frameCount, frames);
    EXPECT_EQ(wolf->staticSkeleton->boneCount, 11);
    // Copied into std::string so that std::find compares the characters; the order of the bones is
    // left open.
    std::vector<std::string> bones;
    for (int32_t i = 0; i < wolf->staticSkeleton->boneCount; ++i)
        bones.push_back(wolf->staticSkeleton->boneNames[i].cStr());
    for (const char* bone : {"Head", "Jaw", "Tail", "LegFL", "LegBR"})
        EXPECT_NE(std::find(bones.begin(), bones.end(), bone), bones.end()) << bone;
    // One fewer than the skeleton's 11 bones: the mesh lists the bones it is skinned to, and that
    // can be fewer than the skeleton has.
    EXPECT_EQ(wolf->skinningInfo.boneIds.size(), 10);
    EXPECT_EQ(asset("Wolf_Bite"), nullptr) << "a clip file brings no asset";
}

TEST_F(EntityAssetLibraryTest, AChangedModelAndAChangedSoundAreReloadedInPlace)
{
    // Both textures are there from the start, so the later switch of the crate from one to the
    // other needs no texture to be loaded.
    for (const char* file : {"Crate-Albedo.dds", "Rock-Albedo.dds"})
        put(std::string(kTextureDir) + "/" + file, ddsFile(16));
    writeQuadModel("Crate.pod", "Crate");
    writeQuadModel("Rock.pod", "Rock", "Rock-Albedo.dds");
    const std::string thumpPath = "Mods/Trevinor/Sounds/sfx/Thump.wav";
    std::filesystem::create_directories(m_dir.file("Mods/Trevinor/Sounds/sfx"));
    put(thumpPath, toneWav(0.25));
    loadAll();

    // The handle is taken before the reload and used until the end of the test, in the way an
    // entity keeps its asset.
    const kj::Handle<AssetData> crate = kj::getResource<AssetData>("Crate");
    const AssetData* crateBefore = crate.get();
    ASSERT_NE(crateBefore, nullptr);
    // Holding a shared pointer keeps the old geometry alive. Without it the new one could be
    // allocated at the same address, and the comparison after the reload would mean nothing.
    const kj::SharedPtr<kj::GeometryBase> oldGeometry = crate->geom;
    const kj::GeometryBase* rockGeometry = asset("Rock")->geom.get();
    EXPECT_EQ(crate->aabb.halfExtents, kj::Vector3<float>(0.5f, 0.5f, 0.0f));
    const kj::Handle<Sound> thump = findSoundHandle("Thump");
    ASSERT_TRUE(thump.hasValue());
    const Sound* thumpBefore = thump.get();
    EXPECT_NEAR(m_sound->getSoundLength(thump->sfxHandle), 0.25f, 0.01f);

    // Crate.pod is now twice the size, with the rock's texture; Thump lasts a second.
    writeQuadModel("Crate.pod", "Crate", "Rock-Albedo.dds", 2.0f);
    put(thumpPath, toneWav(1.0));

    // Loading again without reload keeps what is registered.
    {
        StderrCapture capture;
        // The file on disk has already changed, but with false as the last argument a registered
        // asset is left as it is, with its old box and geometry.
        EXPECT_TRUE(m_library->loadModel(modelFiles({"Crate.pod"}), m_textureDirs, false));
    }
    EXPECT_EQ(crate->aabb.halfExtents, kj::Vector3<float>(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(crate->geom.get(), oldGeometry.get());

    kj::Array<kj::String> changed;
    // "od" is shorter than an extension and "Notes.txt" is of neither kind. Both have to be passed
    // over without spoiling the result.
    for (const char* path : {"Mods/Trevinor/Models/Crate.pod", "Mods/Trevinor/Sounds/sfx/Thump.wav", "od", "Notes.txt"})
        changed.append(path);
    StderrCapture capture;
    EXPECT_TRUE(m_library->reloadChanged(changed, m_textureDirs, *m_audio));
    const std::string log = capture.take();
    EXPECT_NE(log.find("Loading Mods/Trevinor/Models/Crate.pod...\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Rock.pod"), std::string::npos) << "only the changed file: " << log;

    // Every handle sees the new content in the same objects.
    EXPECT_EQ(crate.get(), crateBefore);
    EXPECT_EQ(kj::getResource<AssetData>("Crate").get(), crateBefore);
    // The quad now runs from 0 to 2 on both axes, so its centre and its half extents are 1; before
    // the change both were 0.5.
    EXPECT_EQ(crate->aabb.halfExtents, kj::Vector3<float>(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(crate->aabb.center, kj::Vector3<float>(1.0f, 1.0f, 0.0f));
    ASSERT_TRUE(crate->geom);
    EXPECT_NE(crate->geom.get(), oldGeometry.get());
    // The material is read again too, so the crate now shares the rock's texture.
    EXPECT_EQ(crate->albedoTexture.get(), texture(std::string(kTextureDir) + "/Rock-Albedo"));
    EXPECT_EQ(asset("Rock")->geom.get(), rockGeometry) << "an unchanged model stays";
    // The sound object stays the same one, and its length shows that the new data was loaded into
    // it.
    EXPECT_EQ(thump.get(), thumpBefore);
    EXPECT_NEAR(m_sound->getSoundLength(thump->sfxHandle), 1.0f, 0.01f);

    // A changed sound that cannot be loaded makes the result false; the others still load.
    put(thumpPath, toneWav(0.5));
    kj::Array<kj::String> withMissing;
    // The missing file comes first, so the new length of Thump shows that the loop went on after
    // the failure.
    withMissing.append("Mods/Trevinor/Sounds/sfx/Gone.wav");
    withMissing.append(kj::String(thumpPath.c_str()));
    {
        StderrCapture quiet;
        EXPECT_FALSE(m_library->reloadChanged(withMissing, m_textureDirs, *m_audio));
    }
    EXPECT_NEAR(m_sound->getSoundLength(thump->sfxHandle), 0.5f, 0.01f);
}

TEST_F(EntityAssetLibraryTest, ADamagedModelFileIsNamedInTheLogAndTheRestLoadsWithoutIt)
{
    copySampleData();
    registerFoliageAtlasEntry();
    std::string crate;
    {
        std::ifstream in(m_dir.file("Mods/Trevinor/Models/Crate.pod"), std::ios::binary);
        // Read as binary and whole, so that the damaged versions below differ from a working model
        // in a known way.
        crate.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(crate.size(), 64u);
    // Barrel.pod sorts first, so every other group comes after the damaged one.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"truncated", crate.substr(0, crate.size() / 2)},
                 {"no POD data", "not a model at all"},
                 {"a flipped byte in the middle", crate.substr(0, crate.size() / 2) + char(~crate[crate.size() / 2]) +
                                                      crate.substr(crate.size() / 2 + 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The assets of the case before would satisfy the lookups at the end of the loop, so they
        // are removed first.
        kj::clearResources<AssetData>();
        put("Mods/Trevinor/Models/Barrel.pod", c.bytes);
        StderrCapture capture;
        const bool imported = m_library->loadModels(kModelDir, m_textureDirs);
        const std::string log = capture.take();
        // Where the flipped byte falls decides the outcome: in a vertex or a key it leaves a
        // readable model. Success is accepted for that case and for no other.
        if (imported) {
            // A change that still reads as a model is no damage the reader can see.
            EXPECT_STREQ(c.what, "a flipped byte in the middle");
        } else {
            EXPECT_NE(log.find("WARNING: Unable to open model file 'Mods/Trevinor/Models/Barrel.pod'"),
                      std::string::npos)
                << log;
        }
        for (const char* name : {"Crate", "Door", "Figure", "Rock", "Tree", "Tree_Leaves_Alpha"}) {
            ASSERT_NE(asset(name), nullptr) << name << "\n" << log;
            // Registered is not enough; the geometry shows that the model was set up after the
            // damaged group.
            EXPECT_TRUE(asset(name)->geom) << name;
        }
    }

    // The whole load goes on to the sounds.
    kj::clearResources<AssetData>();
    put("Mods/Trevinor/Models/Barrel.pod", "not a model at all");
    const std::string log = loadAll();
    EXPECT_NE(log.find("Unable to open model file 'Mods/Trevinor/Models/Barrel.pod'"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading sounds.\n"), std::string::npos) << log;
    EXPECT_NE(asset("Tree"), nullptr);
    EXPECT_TRUE(findSoundHandle("HatchCreak").hasValue());
}

TEST_F(EntityAssetLibraryTest, NodesOfAGroupShareTheirMeshsGeometryAndAnAssetKeepsItsFirstGroup)
{
    // Cliff.pod: Rock with the child Moss, and Stone drawing Rock's mesh. Stones.pod holds a
    // second Rock, twice the size, with the child Pebble, and a Stone of its own.
    writeScene("Cliff.pod", {{"Rock"}, {"Moss", 0}, {"Stone", -1, 0}, {"Marker_Water", -1, -1, 1.0f, true}});
    writeScene("Stones.pod", {{"Rock", -1, -1, 2.0f}, {"Pebble", 0}, {"Stone"}});
    StderrCapture capture;
    // The order of the two files decides which Rock counts as the first. Their stems do not match,
    // so they are two groups.
    EXPECT_TRUE(m_library->loadModel(modelFiles({"Cliff.pod", "Stones.pod"}), m_textureDirs, false));
    capture.take();

    const AssetData* rock = asset("Rock");
    ASSERT_NE(rock, nullptr);
    ASSERT_NE(asset("Stone"), nullptr);
    ASSERT_TRUE(rock->geom);
    // Both files have a Stone, and the one from Cliff.pod came first, so it is the one that shares
    // Rock's mesh.
    EXPECT_EQ(asset("Stone")->geom.get(), rock->geom.get()) << "one geometry for one mesh of a group";
    EXPECT_NE(asset("Moss")->geom.get(), rock->geom.get());
    EXPECT_NE(asset("Pebble")->geom.get(), rock->geom.get()) << "nothing shared across groups";

    // The first Rock stays as it was set up; its children come from the last group that has it.
    EXPECT_EQ(rock->aabb.halfExtents, kj::Vector3<float>(0.5f, 0.5f, 0.0f));
    // Moss was the child after the first group. The second group replaced the list and did not add
    // to it, so the count is still 1.
    ASSERT_EQ(rock->children.size(), 1);
    EXPECT_EQ(rock->children[0].get(), asset("Pebble"));
    EXPECT_EQ(rock->children[0].getName(), "Pebble");

    // A node without vertices is registered with the defaults, not set up.
    const AssetData* marker = asset("Marker_Water");
    ASSERT_NE(marker, nullptr);
    // The name alone would ask for the water shader. That it stays at Last shows that the setup
    // was skipped, not just the geometry.
    EXPECT_EQ(marker->specialShader, SpecialShader::Last);
    EXPECT_FALSE(marker->geom);
    EXPECT_FALSE(marker->mesh);
    EXPECT_FALSE(marker->albedoTexture);
    EXPECT_EQ(marker->aabb.halfExtents, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
}

} // namespace
