// The asset records and an instance's asset set-up: the parts drawn under the hide rules and the
// override set, the box around them, levels of detail, and the registered override copies that
// texture overrides and shading flags make. Also the records themselves: their pool, their
// copies, their registry and their archive form.
#include "data/AssetData.h"
#include "data/components/InstanceComponents.h"
#include "engine/render/Texture.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// The AssetData registry outlives a single test, and many tests use the same names, such as Body,
// so it is cleared before and after each one. Textures are not cleared: a test that needs one
// registers it itself, and names such as Blue or NotThere must stay unregistered throughout.
class InstanceSetUp : public testing::Test {
protected:
    void SetUp() override { kj::clearResources<AssetData>(); }
    void TearDown() override { kj::clearResources<AssetData>(); }

    // Registers a part with a box and the handles of its children (registered before it).
    static kj::SharedPtr<AssetData> part(const char* name, AABB box = {}, std::initializer_list<const char*> children = {})
    {
        kj::SharedPtr<AssetData> made = kj::makeShared<AssetData>();
        made->aabb = box;
        for (const char* child : children)
            kj::getResource(made->children.emplace(), child);
        // The registry and the caller share one object, so a test can go on changing a part after
        // it is registered, as the tests that set specialShader do.
        kj::registerResource(name, made);
        return made;
    }

    static kj::Handle<AssetData> handle(const char* name)
    {
        kj::Handle<AssetData> made;
        kj::getResource(made, name);
        return made;
    }

    // Unlike handle(), this gives null for an unknown name instead of throwing, so a test can ask
    // whether a copy was made. The pointer does not own the asset and is good only as long as the
    // registry or another holder keeps it.
    static AssetData* registered(const char* name)
    {
        kj::SharedPtr<kj::ResourceCell<AssetData>> cell = kj::findResource<AssetData>(name);
        return cell ? cell->resource.get() : nullptr;
    }

    static std::vector<const AssetData*> drawn(const InstanceComponent& instance)
    {
        return std::vector<const AssetData*>(instance.resolvedAssets.begin(), instance.resolvedAssets.end());
    }

    // An excluded text hides the parts whose names contain it, while an included name stays drawn
    // in spite of such a match. Excluding Helmet and including HelmetStrap, for example, hides
    // HelmetVisor and draws HelmetStrap.
    static kj::SharedPtr<HideInfo> hiding(std::initializer_list<const char*> exclude, std::initializer_list<const char*> include)
    {
        kj::SharedPtr<HideInfo> info = kj::makeShared<HideInfo>();
        for (const char* pattern : exclude)
            info->excludeAssets.append(pattern);
        for (const char* name : include)
            info->includeAssets.append(name);
        return info;
    }
};

TEST_F(InstanceSetUp, AnAssetWithoutARecordDrawsNothingInASmallBoxAroundTheOldCenter)
{
    InstanceComponent instance;
    instance.aabb = AABB{{4.0f, 5.0f, 6.0f}, {2.0f, 2.0f, 2.0f}};
    // Stands for an entry left from an earlier set-up: the list has to be emptied even when there
    // is no asset to fill it from.
    instance.resolvedAssets.append(nullptr);
    instance.setUpAssets();
    EXPECT_TRUE(instance.resolvedAssets.isEmpty());
    EXPECT_EQ(instance.aabb.center, kj::Vector3<float>(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(instance.aabb.halfExtents, kj::Vector3<float>(0.1f, 0.1f, 0.1f));
}

TEST_F(InstanceSetUp, WithoutHideRulesEveryPartIsDrawnParentsFirstAndTheBoxHoldsThemAll)
{
    part("A1", AABB{{0.0f, 0.0f, 4.0f}, {1.0f, 1.0f, 1.0f}});
    part("A", AABB{{-2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, {"A1"});
    part("B", AABB{{3.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}});
    part("Root", AABB{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, {"A", "B"});
    InstanceComponent instance;
    instance.asset = handle("Root");
    instance.setUpAssets();
    // The order is a depth-first walk with each parent ahead of its children, so A1 comes between
    // A and B. It follows the children lists and not the order of registration, which was A1, A,
    // B, Root.
    EXPECT_EQ(drawn(instance), (std::vector<const AssetData*>{registered("Root"), registered("A"), registered("A1"),
                                                              registered("B")}));
    // x from -3 to 3.5, y from -1 to 1, z from -1 to 5.
    EXPECT_EQ(instance.aabb.center, kj::Vector3<float>(0.25f, 0.0f, 2.0f));
    EXPECT_EQ(instance.aabb.halfExtents, kj::Vector3<float>(3.25f, 1.0f, 3.0f));
}

TEST_F(InstanceSetUp, HideRulesAndOverrideSetsChooseThePartsDrawn)
{
    part("VisorGlass");
    part("HelmetVisor", {}, {"VisorGlass"});
    part("HelmetStrap");
    part("Hat");
    part("HatAlt");
    part("Body", {}, {"HelmetVisor", "HelmetStrap", "Hat", "HatAlt"});
    auto sets = kj::makeShared<HideInfo::OverrideSets>();
    kj::Hash<kj::String, kj::String>* hooded = sets->insert("Hooded", kj::Hash<kj::String, kj::String>());
    hooded->insert("Hat", "HatAlt");
    hooded->insert("Cloak", "CloakTorn");
    sets->insert("Plain", kj::Hash<kj::String, kj::String>());

    struct Case {
        const char* what;
        const char* overrideSet; // null: none
        std::vector<const char*> parts;
    };
    // HelmetVisor is hidden in all four cases, but its child VisorGlass contains neither Helmet
    // nor Alt and is drawn. Under Hooded the override is applied after hiding: Hat is visible and
    // is swapped in place for HatAlt, although Alt hides HatAlt as a part in its own right. An
    // empty or unknown set name falls back to the plain result.
    const Case cases[] = {
        {"no override set", nullptr, {"Body", "VisorGlass", "HelmetStrap", "Hat"}},
        {"an empty set name is none", "", {"Body", "VisorGlass", "HelmetStrap", "Hat"}},
        {"a set of that name is missing", "Wet", {"Body", "VisorGlass", "HelmetStrap", "Hat"}},
        {"Hat becomes HatAlt, the hidden one; Cloak is no visible name", "Hooded",
         {"Body", "VisorGlass", "HelmetStrap", "HatAlt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceComponent instance;
        instance.asset = handle("Body");
        // A child of a hidden part is tested by its own name; an included name stays drawn.
        instance.hideInfo = hiding({"Helmet", "Alt"}, {"HelmetStrap"});
        instance.hideInfo->assetOverrideSets = sets;
        if (c.overrideSet)
            instance.currentAssetOverrideSet = kj::makeShared<kj::String>(c.overrideSet);
        instance.setUpAssets();
        std::vector<const AssetData*> expected;
        for (const char* name : c.parts)
            expected.push_back(registered(name));
        EXPECT_EQ(drawn(instance), expected);
    }
}

// The list holds the main parts first and then the level's: with 2 parts each, Body and Head take
// places 0 and 1, BodyLod1 and BodyLod1Head places 2 and 3. A level is accepted only if it has as
// many parts as the main asset, and one that differs takes the other levels down with it.
TEST_F(InstanceSetUp, ALevelOfDetailWithAnotherPartCountDropsEveryLevelAndMakesNoOverride)
{
    part("Head", AABB{{0.0f, 0.0f, 1.8f}, {0.2f, 0.2f, 0.2f}});
    part("Body", AABB{{0.0f, 0.0f, 1.0f}, {0.4f, 0.3f, 0.6f}}, {"Head"});
    part("BodyLod1Head");
    part("BodyLod1", {}, {"BodyLod1Head"});
    part("BodyLod2");
    InstanceComponent instance;
    instance.asset = handle("Body");
    instance.lodAssets.append(handle("BodyLod1"));
    instance.isGhostShading = true;
    instance.setUpAssets();
    ASSERT_EQ(instance.resolvedAssets.count(), 4) << "a level with the main part count is drawn";
    EXPECT_EQ(instance.resolvedAssets[0], registered("Body-TextureOverride_Ghost"));
    EXPECT_EQ(instance.resolvedAssets[1], registered("Head-TextureOverride_Ghost"));
    // The name for a copy is looked up in the tree of the instance's own asset. BodyLod1 is not
    // below Body, so no name is found and the registered part itself is drawn, without the ghost.
    EXPECT_EQ(instance.resolvedAssets[2], registered("BodyLod1")) << "a part outside the asset has no name to copy";
    EXPECT_EQ(instance.resolvedAssets[3], registered("BodyLod1Head"));
    // Head spans z from 1.6 to 2.0 and Body from 0.4 to 1.6, so the box runs from 0.4 to 2.0:
    // center 1.2, half extent 0.8.
    EXPECT_EQ(instance.aabb.center.z, 1.2f) << "the box holds the main parts only";
    EXPECT_EQ(instance.aabb.halfExtents.z, 0.8f);

    // Clearing drops the ghost copies of the first half, so the null check and the count at the
    // end see only what the second set-up makes. The parts registered next are new objects, so the
    // instance needs new handles to them. Its isGhostShading is still true.
    kj::clearResources<AssetData>();
    part("Head");
    part("Body", {}, {"Head"});
    part("BodyLod1Head");
    part("BodyLod1", {}, {"BodyLod1Head"});
    part("BodyLod2");
    instance.asset = handle("Body");
    instance.lodAssets.removeAll();
    instance.lodAssets.append(handle("BodyLod1"));
    instance.lodAssets.append(handle("BodyLod2"));
    instance.setUpAssets();
    // BodyLod2 has 1 part where Body has 2, so BodyLod1 is dropped with it although its own count
    // fits. No ghost copies are made either, which leaves the registry at the 5 names registered
    // above.
    EXPECT_EQ(drawn(instance), (std::vector<const AssetData*>{registered("Body"), registered("Head")}));
    EXPECT_EQ(registered("Body-TextureOverride_Ghost"), nullptr);
    EXPECT_EQ(kj::resourceCount<AssetData>(), 5);
}

// A copy's name is the part's name, then -TextureOverride, then a suffix for each texture found
// and for the shader chosen: Body with albedo Red and the ghost gives
// Body-TextureOverride_Red_Ghost. Of several shading flags one wins, in the order ghost, glass,
// lighting disabled, rim. Without a flag the copy gets SpecialShader::Last and not the part's own
// Glow.
TEST_F(InstanceSetUp, TextureOverridesAndShadingNameTheSharedOverrideCopy)
{
    kj::SharedPtr<kj::Texture2D> red = kj::makeShared<kj::Texture2D>();
    // The instances below name this texture just Red, while the registry knows it by its full
    // path, so set-up has to put the folder in front before it looks the texture up.
    kj::registerResource("Mods/Trevinor/Textures/Red", red);
    kj::SharedPtr<kj::Texture2D> scratches = kj::makeShared<kj::Texture2D>();
    kj::registerResource("Mods/Trevinor/Textures/Scratches", scratches);
    kj::SharedPtr<AssetData> body = part("Body");
    body->specialShader = SpecialShader::Glow;

    struct Case {
        const char* what;
        const char* albedo;
        bool ghost, glass, unlit, rim;
        const char* overrideName;
        SpecialShader shader;
    };
    // Two cases lead to Body-TextureOverride_Ghost. The registry is not cleared between cases, so
    // the second of them finds the copy that the first one made.
    const Case cases[] = {
        {"a registered albedo and the ghost", "Red", true, false, false, false, "Body-TextureOverride_Red_Ghost",
         SpecialShader::Ghost},
        {"an albedo that is not registered is left out", "Blue", true, false, false, false,
         "Body-TextureOverride_Ghost", SpecialShader::Ghost},
        {"the ghost wins over the rim", nullptr, true, false, false, true, "Body-TextureOverride_Ghost",
         SpecialShader::Ghost},
        {"glass before lighting disabled", nullptr, false, true, true, true, "Body-TextureOverride_GlassRefraction",
         SpecialShader::GlassRefraction},
        {"lighting disabled before the rim", nullptr, false, false, true, true,
         "Body-TextureOverride_LightingDisabled", SpecialShader::LightingDisabled},
        {"the rim alone", nullptr, false, false, false, true, "Body-TextureOverride_Rim", SpecialShader::Rim},
        {"an albedo alone takes no shader", "Red", false, false, false, false, "Body-TextureOverride_Red",
         SpecialShader::Last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceComponent instance;
        instance.asset = handle("Body");
        if (c.albedo)
            instance.albedoTextureOverride = kj::makeShared<kj::String>(c.albedo);
        instance.isGhostShading = c.ghost;
        instance.isGlassShading = c.glass;
        instance.isLightingDisabled = c.unlit;
        instance.isRimShading = c.rim;
        instance.setUpAssets();
        AssetData* copy = registered(c.overrideName);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(instance.resolvedAssets.count(), 1);
        EXPECT_EQ(instance.resolvedAssets[0], copy);
        EXPECT_EQ(copy->specialShader, c.shader);
        // Blue is not registered and the other cases name no albedo, so their copies have none,
        // like Body itself. The null test comes first because a std::string must not be built from
        // a null pointer.
        EXPECT_EQ(copy->albedoTexture.get(), c.albedo && std::string(c.albedo) == "Red" ? red.get() : nullptr);
    }
    EXPECT_EQ(body->specialShader, SpecialShader::Glow) << "the registered part is left as it was";

    // The detail normal texture goes to the secondary normal with its two values, and a set
    // ghost weight goes across; the override names the texture after the albedo.
    InstanceComponent detailed;
    detailed.asset = handle("Body");
    detailed.albedoTextureOverride = kj::makeShared<kj::String>("Red");
    detailed.detailNormalTexture = kj::makeShared<kj::String>("Scratches");
    detailed.detailNormalTextureRepeatCount = 8.0f;
    detailed.detailNormalTextureOpacity = 0.5f;
    detailed.ghostDistortWeight.set(0.75f);
    detailed.setUpAssets();
    AssetData* copy = registered("Body-TextureOverride_Red_Scratches");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->secondaryNormalTexture.get(), scratches.get());
    EXPECT_EQ(copy->secondaryNormalTextureRepeatCount, 8.0f);
    EXPECT_EQ(copy->secondaryNormalTextureOpacity, 0.5f);
    EXPECT_EQ(copy->ghostDistortWeight, 0.75f);
    EXPECT_EQ(copy->specialShader, SpecialShader::Last);
}

// A part whose own shader is Eyes keeps it when the choice falls on the rim or on no shader, and
// gives it up for the ghost. Face, an ordinary part of the same instance, shows what the choice
// would have been.
TEST_F(InstanceSetUp, EyesKeepTheirShaderUnderTheRimAndUnderNone)
{
    kj::registerResource("Mods/Trevinor/Textures/Red", kj::makeShared<kj::Texture2D>());
    part("Eyes")->specialShader = SpecialShader::Eyes;
    part("Face", {}, {"Eyes"});
    for (bool rim : {true, false}) {
        SCOPED_TRACE(rim ? "rim" : "an albedo alone");
        InstanceComponent instance;
        instance.asset = handle("Face");
        instance.isRimShading = rim;
        if (!rim)
            instance.albedoTextureOverride = kj::makeShared<kj::String>("Red");
        instance.setUpAssets();
        ASSERT_EQ(instance.resolvedAssets.count(), 2);
        EXPECT_EQ(instance.resolvedAssets[1]->specialShader, SpecialShader::Eyes);
        EXPECT_EQ(instance.resolvedAssets[0]->specialShader, rim ? SpecialShader::Rim : SpecialShader::Last);
    }
    InstanceComponent ghost;
    ghost.asset = handle("Face");
    ghost.isGhostShading = true;
    ghost.setUpAssets();
    EXPECT_EQ(ghost.resolvedAssets[1]->specialShader, SpecialShader::Ghost) << "only the rim and none spare the eyes";
}

TEST_F(InstanceSetUp, ASecondInstanceSharesTheOverrideCopyAndThePartKeepsItsMesh)
{
    kj::SharedPtr<AssetData> body = part("Body");
    body->mesh.reset(new Mesh);
    body->mesh->texCoords.append(kj::Vector2<float>(0.25f, 0.5f));
    InstanceComponent first;
    first.asset = handle("Body");
    first.isRimShading = true;
    first.setUpAssets();
    // Taken after the first set-up, so it already counts Body and its rim copy. The second set-up
    // must find that copy by name and leave the number as it is.
    const int32_t registeredCount = kj::resourceCount<AssetData>();
    InstanceComponent second;
    second.asset = handle("Body");
    second.isRimShading = true;
    second.setUpAssets();
    EXPECT_EQ(kj::resourceCount<AssetData>(), registeredCount) << "no second copy";
    ASSERT_EQ(second.resolvedAssets.count(), 1);
    EXPECT_EQ(second.resolvedAssets[0], first.resolvedAssets[0]);

    // The registered part keeps its mesh, and the copy draws that same mesh.
    const AssetData* copy = second.resolvedAssets[0];
    ASSERT_TRUE(body->mesh);
    ASSERT_TRUE(copy->mesh);
    EXPECT_EQ(copy->mesh.get(), body->mesh.get());
    EXPECT_EQ(body->mesh->texCoords[0].x, 0.25f);
    EXPECT_EQ(registered("Body"), body.get());

    // A part given a new mesh (a reload) leaves the copy's alive.
    body->mesh.reset(new Mesh);
    // Part and copy each hold a share in the mesh. Resetting the part's pointer gives up one
    // share, and the copy's share keeps the old mesh alive with its one coordinate. The copy does
    // not follow the part to the new mesh.
    ASSERT_TRUE(copy->mesh);
    ASSERT_EQ(copy->mesh->texCoords.count(), 1);
    EXPECT_EQ(copy->mesh->texCoords[0].x, 0.25f);
}

TEST_F(InstanceSetUp, AnInstanceReadFromAnArchiveIsSetUpAgain)
{
    part("Cart", AABB{{0.0f, 1.0f, 0.5f}, {1.0f, 2.0f, 0.5f}});
    InstanceComponent stored;
    stored.asset = handle("Cart");
    stored.albedoTextureOverride = kj::makeShared<kj::String>("NotThere");
    stored.isGlassShading = true;
    // A box that the part Cart could not give, so a stored box left in place would be noticed. The
    // stored instance itself is never set up, so the glass copy is first made while the first
    // instance is being read.
    stored.aabb = AABB{{9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}};
    const Bytes bytes = kjtest::writeValue(stored);
    InstanceComponent first;
    InstanceComponent second;
    kjtest::readValue(bytes, first);
    kjtest::readValue(bytes, second);
    EXPECT_EQ(first.aabb.center, kj::Vector3<float>(0.0f, 1.0f, 0.5f)) << "the stored box is overwritten";
    EXPECT_EQ(first.aabb.halfExtents, kj::Vector3<float>(1.0f, 2.0f, 0.5f));
    ASSERT_EQ(first.resolvedAssets.count(), 1);
    // NotThere is not a registered texture, so it adds nothing to the name and the glass suffix
    // follows directly.
    EXPECT_EQ(first.resolvedAssets[0], registered("Cart-TextureOverride_GlassRefraction"));
    EXPECT_EQ(second.resolvedAssets[0], first.resolvedAssets[0]);
}

TEST_F(InstanceSetUp, FindingAPartsHandleNameSearchesTheTreeDepthFirst)
{
    part("Wheel");
    part("Axle", {}, {"Wheel"});
    part("Cart", {}, {"Axle"});
    kj::Handle<AssetData> cart = handle("Cart");
    // The search starts at the given handle, goes down through the children, and returns the name
    // held by the handle whose asset matches. An asset outside the tree, or an empty handle as the
    // root, gives null.
    const kj::String* name = findAssetHandleName(registered("Wheel"), cart);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, "Wheel");
    EXPECT_EQ(*findAssetHandleName(registered("Cart"), cart), "Cart");
    AssetData stranger;
    EXPECT_EQ(findAssetHandleName(&stranger, cart), nullptr);
    EXPECT_EQ(findAssetHandleName(&stranger, kj::Handle<AssetData>()), nullptr);
}

// The records.

TEST_F(InstanceSetUp, HandlesOfAssetsAndTexturesNameTheRegisteredObjectOrFail)
{
    kj::SharedPtr<AssetData> barrel = part("Barrel");
    kj::Handle<AssetData> held = handle("Barrel");
    EXPECT_EQ(held.get(), barrel.get());
    EXPECT_EQ(held.getName(), "Barrel");

    kj::Handle<kj::Texture2D> texture;
    EXPECT_EQ(kjtest::messageOf([&] { kj::getResource(texture, "Mods/Trevinor/Textures/Nothing"); }),
              "Resource \"Mods/Trevinor/Textures/Nothing\" (of type Texture2D) not found");
    kj::Handle<AssetData> asset;
    EXPECT_EQ(kjtest::messageOf([&] { kj::getResource(asset, "Crate"); }),
              "Resource \"Crate\" (of type AssetData) not found");
    EXPECT_FALSE(asset.getCell()) << "nothing is made";
}

TEST_F(InstanceSetUp, SharedAssetsComeFromThePoolInAddressOrder)
{
    using Pool = kj::ObjectPoolAllocated<AssetData, 256>;
    // What earlier tests freed, and what is left of the last chunk, is handed out first: take it
    // until the pool opens a chunk of its own.
    std::vector<kj::SharedPtr<AssetData>> earlier;
    // The loop ends when makeShared has to open a new chunk, which shows as a new list head, so it
    // depends on Pool being the very pool that AssetData allocates from. The objects stay in the
    // vector because a freed slot would be handed out again and the head might not change.
    void* const before = Pool::chunkListHead();
    do
        earlier.push_back(kj::makeShared<AssetData>());
    while (Pool::chunkListHead() == before);
    void* chunk = Pool::chunkListHead();
    // The last object made is the one that opened the chunk, so it is number 0 and 255 more fill
    // the chunk. Number 255 starts 255 * sizeof(AssetData) bytes in, and the head has not moved by
    // then.
    std::vector<kj::SharedPtr<AssetData>> made{earlier.back()};
    for (int i = 1; i < 256; ++i)
        made.push_back(kj::makeShared<AssetData>());
    EXPECT_EQ(static_cast<void*>(made[0].get()), chunk);
    EXPECT_EQ(reinterpret_cast<char*>(made[255].get()), static_cast<char*>(chunk) + 255 * sizeof(AssetData));
    EXPECT_EQ(Pool::chunkListHead(), chunk) << "256 objects from one chunk";
    EXPECT_EQ(made[0]->specialShader, SpecialShader::Last);
    EXPECT_EQ(made[0]->secondaryNormalTextureOpacity, 1.0f);
}

TEST_F(InstanceSetUp, TheAssetRegistryGrowsByDoublingAndRefusesANamePastItsLimit)
{
    for (int i = 0; i < 4; ++i)
        kj::registerResource(("Part" + std::to_string(i)).c_str(), kj::makeShared<AssetData>());
    // The first four names fill 4 places and the fifth doubles them to 8. Exact capacities can be
    // expected here only if the clear in SetUp also gives up storage that earlier tests grew.
    EXPECT_EQ(kj::resourceCapacity<AssetData>(), 4);
    kj::registerResource("Part4", kj::makeShared<AssetData>());
    EXPECT_EQ(kj::resourceCapacity<AssetData>(), 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(registered(("Part" + std::to_string(i)).c_str()));

    // One asset stands behind all the remaining names, which fills the registry without making a
    // further 32763 objects. Doubling from 4 lands exactly on the limit: 4 * 2^13 = 32768, for the
    // names Part0 to Part32767.
    kj::SharedPtr<AssetData> shared = kj::makeShared<AssetData>();
    for (int i = 5; i < 32768; ++i)
        kj::registerResource(("Part" + std::to_string(i)).c_str(), shared);
    EXPECT_EQ(kj::resourceCount<AssetData>(), 32768);
    EXPECT_EQ(kjtest::messageOf([&] { kj::registerResource("Part32768", shared); }),
              "Resource \"Part32768\" (of type AssetData) not registered: the registry is full (32768 names)");
    EXPECT_EQ(registered("Part32768"), nullptr);
    EXPECT_TRUE(registered("Part0"));
    EXPECT_TRUE(registered("Part32767"));

    // A set-up that would register a copy past the limit fails with the same message.
    InstanceComponent instance;
    // The rim needs a copy under a name of its own, which would be the 32769th. The error from
    // registering it must come out of setUpAssets unchanged.
    instance.asset = handle("Part0");
    instance.isRimShading = true;
    EXPECT_EQ(kjtest::messageOf([&] { instance.setUpAssets(); }),
              "Resource \"Part0-TextureOverride_Rim\" (of type AssetData) not registered: the registry is full (32768 "
              "names)");
}

TEST_F(InstanceSetUp, ACopiedAssetKeepsItsSourceWhole)
{
    AssetData source;
    source.mesh.reset(new Mesh);
    source.mesh->positions.append(kj::Vector3<float>(1.0f, 2.0f, 3.0f));
    source.skinningInfo.boneIds.append(7);
    source.albedoTexture = kj::makeShared<kj::Texture2D>();
    AssetData assigned;
    // Gives the target a mesh of its own first, so the assignment has to let go of it and take a
    // share in the source's mesh.
    assigned.mesh.reset(new Mesh);
    assigned = source;
    AssetData constructed(source);
    for (const AssetData* copy : {&assigned, &constructed}) {
        ASSERT_TRUE(copy->mesh);
        EXPECT_EQ(copy->mesh.get(), source.mesh.get()) << "the mesh is shared";
        EXPECT_EQ(copy->mesh->positions[0].z, 3.0f);
        EXPECT_EQ(copy->skinningInfo.boneIds[0], 7);
        EXPECT_EQ(copy->albedoTexture.get(), source.albedoTexture.get());
    }
    ASSERT_TRUE(source.mesh);
    EXPECT_EQ(source.mesh->positions.count(), 1);
    assigned = assigned;
    EXPECT_TRUE(assigned.mesh);

    // The reflected copy is the same assignment.
    AssetData reflected;
    // Destination first, source second. With the two swapped, the null mesh of reflected would
    // overwrite the source's, which is why the source is checked as well.
    kj::typeOf<AssetData>()->ops.copy(&reflected, &source);
    EXPECT_TRUE(source.mesh);
    EXPECT_EQ(reflected.mesh.get(), source.mesh.get());
}

TEST_F(InstanceSetUp, AnAssetsMeshTravelsAsAnEmptyObject)
{
    AssetData source;
    source.mesh.reset(new Mesh);
    source.mesh->positions.append(kj::Vector3<float>(1.0f, 2.0f, 3.0f));
    AssetData back;
    // The archive records that a mesh exists but not what is in it: the pointer comes back set,
    // with no positions. In the opposite case below, a stored null takes away the mesh that the
    // target already had.
    kjtest::readValue(kjtest::writeValue(source), back);
    ASSERT_TRUE(back.mesh);
    EXPECT_TRUE(back.mesh->positions.isEmpty());

    AssetData none;
    none.mesh.reset(new Mesh);
    kjtest::readValue(kjtest::writeValue(AssetData()), none);
    EXPECT_FALSE(none.mesh) << "a stored null pointer";

    // The mesh field with a type id that no type has.
    const Bytes bad = Builder()
                          .u32(kj::crc32("AssetData"))
                          .u32(1)
                          .u32(kj::crc32("mesh"))
                          .u32(8)
                          .u32(kj::crc32("SharedPtr"))
                          .u32(0x12345678)
                          .bytes;
    // The bytes hold the type id, a field count of 1, the field's id and its size 8, then 8 bytes
    // of value: the id of SharedPtr and the id of the type pointed to, 0x12345678. No object can
    // be made for an unknown type, so reading stops with an error that shows the id in hex.
    EXPECT_EQ(kjtest::messageOf([&] { kjtest::readValue(bad, back); }),
              "got invalid type id 0x12345678 when deserializing pointer type");
}

} // namespace
