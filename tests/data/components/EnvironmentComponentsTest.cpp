// The light, atmosphere, map and instance components: construction against the null texture,
// the component flag under clone and copy, what copies share, a template block of each parsed
// into an entity and committed, and the game's own templates of Entities/Environment.txt from the
// packed data archive.
#include "data/components/ComponentTypes.h"
#include "engine/render/Texture.h"

#include "support/ArchiveSupport.h"
#include "support/PackedDataSupport.h"
#include "support/SoundNameSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameModelsSupport.h"
#include "support/TextureSupport.h"
#include "support/TypeListSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TexturedComponents =
    kjtest::TypeList<CascadeShadowComponent, FogComponent, MapSplatComponent, PostProcessConfigComponent>;
// The test has two halves, split by the inner scope. While the null texture is missing, making a
// component with a texture handle throws. Once the scope closes, the same types are made again and
// must succeed.
TEST(EnvironmentComponents, ATextureHandleNeedsTheNullTextureToBeRegistered)
{
    {
        // The texture is missing only while this object lives, so the checks that expect a failure
        // have to stay inside its braces.
        kjtest::WithoutNullTexture missing;
        // T appears in no parameter of the lambda, so it can't be deduced. forEach has to name it
        // explicitly, once for each type in the list.
        TexturedComponents::forEach([]<class T>() {
            const kj::RTTITypeClass* type = kj::typeOf<T>();
            SCOPED_TRACE(type->name);
            // instantiate runs first as the argument of destroy. When it throws, destroy is never
            // entered, and messageOf hands back the text of the error. If nothing threw, the made
            // object would still be destroyed and the comparison would fail.
            EXPECT_EQ(kjtest::messageOf([&] { type->ops.destroy(type->ops.instantiate()); }),
                      "Resource \"null texture\" (of type SubTexture2D) not found");
        });
        // The others hold no texture handle.
        PointLightComponent light;
        // Its asset handle can be made with nothing registered: getCell() is empty, where a
        // texture handle would already have looked up its default.
        InstanceComponent instance;
        EXPECT_EQ(light.intensity, 10.0f);
        EXPECT_FALSE(instance.asset.getCell());
    }
    // The same four types as above, now with the null texture back. This shows that the earlier
    // failures came from the missing texture alone.
    TexturedComponents::forEach([]<class T>() {
        const kj::RTTITypeClass* type = kj::typeOf<T>();
        // The object comes back as an untyped pointer, so it must be destroyed through the ops of
        // the same type. EXPECT rather than ASSERT lets the code go on to that destroy call.
        void* made = type->ops.instantiate();
        EXPECT_NE(made, nullptr) << type->name;
        type->ops.destroy(made);
    });
    // A default fog already names the null texture in its handles, and get() gives the very object
    // that nullTexture() gives, not another empty texture.
    FogComponent fog;
    EXPECT_EQ(fog.skyFrontTextureBlend.getName(), "null texture");
    EXPECT_TRUE(fog.skyFrontTextureBlend.hasValue());
    kj::Handle<kj::SubTexture2D> registered = kj::nullTexture();
    EXPECT_EQ(fog.skyBackTexture.get(), registered.get());
}

// Two components are cloned through the base interface. Arrays must be copied element by element
// into new storage, while resource handles and shared pointers must go on pointing at the same
// object as the source.
TEST(EnvironmentComponents, ACloneOwnsItsArraysAndSharesHandlesAndPointers)
{
    CascadeShadowComponent shadow;
    // emplace() appends a default element and returns a reference to it, so the value is written
    // in place. The array was empty before, which is why the clone is expected to hold exactly one
    // camera.
    shadow.shadowCameras.emplace().right = 40.0f;
    shadow.viewToShadowMap.emplace()(3, 0) = 5.0f;
    kj::AutoPtr<kj::ComponentBase> clone = shadow.clone();
    // clone() returns a base pointer, but the object behind it has the class of its source, which
    // makes the downcast valid. The reference lasts only as long as the AutoPtr that owns the
    // clone.
    auto& copy = static_cast<CascadeShadowComponent&>(*clone);
    ASSERT_EQ(copy.shadowCameras.count(), 1);
    EXPECT_EQ(copy.shadowCameras[0].right, 40.0f);
    EXPECT_EQ(copy.viewToShadowMap[0](3, 0), 5.0f);
    // Equal values at different addresses: the clone has its own array, so a later change to one
    // camera list can't reach the other.
    EXPECT_NE(&copy.shadowCameras[0], &shadow.shadowCameras[0]);
    // Comparing cells rather than names shows that both handles refer to one registry entry.
    EXPECT_EQ(copy.cookieTexture.getCell(), shadow.cookieTexture.getCell());
    EXPECT_EQ(copy.viewToCookieBlend, kj::Matrix44()) << "the cookie matrices start as identity";

    InstanceComponent instance;
    instance.hideInfo = kj::makeShared<HideInfo>();
    instance.albedoTextureOverride = kj::makeShared<kj::String>("Red");
    // This asset lives on the stack, and resolvedAssets keeps only its address. The component
    // borrows such entries and does not own them, and the clone below carries the same address.
    AssetData part;
    instance.resolvedAssets.append(&part);
    kj::AutoPtr<kj::ComponentBase> instanceClone = instance.clone();
    auto& instanceCopy = static_cast<InstanceComponent&>(*instanceClone);
    // Both sides hold the same HideInfo, so a change made through one component is seen through
    // the other. The texture override string below is shared in the same way.
    EXPECT_EQ(instanceCopy.hideInfo.get(), instance.hideInfo.get());
    EXPECT_EQ(instanceCopy.albedoTextureOverride.get(), instance.albedoTextureOverride.get());
    ASSERT_EQ(instanceCopy.resolvedAssets.count(), 1) << "run-time state is copied too";
    EXPECT_EQ(instanceCopy.resolvedAssets[0], &part);
    EXPECT_TRUE(instanceCopy.isHidingChanged);
}

// Fixture for the tests that parse templates. It adds to the database fixture the resources that
// the text below names, because names are looked up while the text is parsed and an unknown one
// fails the parse.
class EnvironmentTemplates : public kjtest::DatabaseTest {
protected:
    // The base set-up runs first, then the resources are registered, all before a test body loads
    // any text.
    void SetUp() override
    {
        kjtest::DatabaseTest::SetUp();
        kj::registerResource("Clouds-Cirrus", kj::makeShared<kj::SubTexture2D>());
        kj::SharedPtr<AssetData> lantern = kj::makeShared<AssetData>();
        // The second group holds the half extents. Its z of 0.5 is the value that the parsed
        // instance is later expected to have taken over from this model.
        lantern->aabb = AABB{{0.0f, 0.0f, 0.5f}, {0.2f, 0.2f, 0.5f}};
        kj::registerResource("Lantern", lantern);
        // The far model needs no box of its own. It is registered so that the name in lodAssets
        // resolves.
        kj::registerResource("Lantern-Far", kj::makeShared<AssetData>());
    }
};

// One block per component, each naming fields of several kinds.
const char kEveryComponent[] = R"(
Everything {
    PointLightComponent { color = (255, 180, 90) intensity = 4 lightChance = 60 isPointLightParticleLightingEnabled = 0 offset = (0, 0, 1.2) }
    DirectionalLightComponent { horizontalAngle = 120 directColorNight = (40, 50, 90, 255) staticLightDirection = (0, 0.6, 0.8) }
    CascadeShadowComponent { splitBiasDialogue = 0.8 scale = (0.02, 0.03) cookieTexture = 'Clouds-Cirrus' }
    FogComponent { fogColorNight = (0.1, 0.1, 0.2) removeWaterPlane = 1 frontCloudSpeed = 0.004 skyBackTextureBlend = 'Clouds-Cirrus' }
    MapSplatComponent { aoIntensity = 0.7 coverSplatTexture = 'Clouds-Cirrus' objectSplatTextureName = 'Hay' }
    MapMarkerComponent { textureName = 'MarkerLantern' useScaleRange = true scaleRange = (0.5, 1.5) skip = 2 }
    InventoryIconComponent { textureName = 'IconLantern' bulletTextureName = 'IconOil' }
    PostProcessConfigComponent { bloomIntensity = 0.4 vignetteColorScale = (1, 0.9, 0.8) vignetteTexture = 'Clouds-Cirrus' }
    WeatherComponent { isDynamicWeather = false timeOfDay = 21.5 ambientLoop = 'RainLoop' particleTemplates = ['RainDrops' 'Mist'] }
    InstanceComponent {
        asset = 'Lantern'
        lodAssets = ['Lantern-Far']
        hideInfo = { excludeAssets = ['Glass'] assetOverrideSets = { 'Lit' : { 'Lantern' : 'LanternLit' } } }
        isRimShading = true
        boundingRadius = 1.5
        detailNormalTexture = 'Brushed'
        ghostDistortWeight = 0.3
    }
    StaticInstanceComponent { isDynamic = false cacheIndex = 4 }
}
)";

// Follows one template through the whole path: text is parsed into a prototype, instantiated into
// the transaction, committed, then read back from the database by id. For most components it
// checks fields named in the block and also one left out, to show that defaults survive the parse.
TEST_F(EnvironmentTemplates, ABlockOfEachComponentReachesTheCommittedEntity)
{
    auto library = kjtest::loadText(kEveryComponent);
    // Instantiating only places the entity in the transaction under id 50. The lookup is done
    // after the commit.
    library->getTemplate("Everything")->instantiate(transaction(), 50);
    transaction().commit();
    kj::Entity* entity = kj::EntityDatabase::findEntity(50);
    ASSERT_NE(entity, nullptr);
    // One for each of the eleven blocks in the text, so a component that was dropped or added
    // twice would show here.
    EXPECT_EQ(entity->componentCount(), 11);

    const auto* light = entity->getComponent<PointLightComponent>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->color.g, 180);
    // The text gives three numbers, (255, 180, 90), and alpha comes out as 255. The night colour
    // of the directional light spells out all four.
    EXPECT_EQ(light->color.a, 255);
    EXPECT_EQ(light->intensity, 4.0f);
    EXPECT_EQ(light->lightChance, 60);
    // The switch is held as a number, not a bool, so the 0 in the text is compared as 0.0f.
    EXPECT_EQ(light->isPointLightParticleLightingEnabled, 0.0f);
    EXPECT_EQ(light->offset.z, 1.2f);
    // Not named in the block, so this is the default.
    EXPECT_EQ(light->fadeSpeed, -1.0f);

    const auto* sun = entity->getComponent<DirectionalLightComponent>();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->horizontalAngle, 120.0f);
    EXPECT_EQ(sun->directColorNight.b, 90);
    // The direction is optional. Its presence is asserted first, since value() on an empty one
    // would have nothing to return.
    ASSERT_TRUE(sun->staticLightDirection.hasValue());
    EXPECT_EQ(sun->staticLightDirection.value().y, 0.6f);
    EXPECT_EQ(sun->verticalAngle, 90.0f);

    const auto* shadow = entity->getComponent<CascadeShadowComponent>();
    ASSERT_NE(shadow, nullptr);
    // An exact comparison works because the value is only parsed and copied, with no arithmetic in
    // between, so it has to equal the nearest float to 0.8.
    EXPECT_EQ(shadow->splitBiasDialogue, 0.8f);
    EXPECT_EQ(shadow->scale.y, 0.03f);
    EXPECT_EQ(shadow->cookieTexture.getName(), "Clouds-Cirrus");
    // The block names only cookieTexture. The blend texture beside it keeps the null texture it
    // was constructed with.
    EXPECT_EQ(shadow->cookieTextureBlend.getName(), "null texture");

    const auto* fog = entity->getComponent<FogComponent>();
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->fogColorNight.z, 0.2f);
    EXPECT_EQ(fog->removeWaterPlane, 1);
    EXPECT_EQ(fog->frontCloudSpeed, 0.004f);
    EXPECT_EQ(fog->skyBackTextureBlend.getName(), "Clouds-Cirrus");
    EXPECT_EQ(fog->atmosphereThicknessHorizon.x, 100.0f);

    const auto* splat = entity->getComponent<MapSplatComponent>();
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->aoIntensity, 0.7f);
    EXPECT_EQ(splat->coverSplatTexture.getName(), "Clouds-Cirrus");
    // This field is a plain string, not a handle. The fixture registers no texture called Hay, and
    // the parse still accepts the name, whereas coverSplatTexture had to resolve.
    EXPECT_EQ(splat->objectSplatTextureName, "Hay");
    EXPECT_EQ(splat->aoSize, 2.0f);

    const auto* marker = entity->getComponent<MapMarkerComponent>();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->textureName, "MarkerLantern");
    EXPECT_TRUE(marker->useScaleRange);
    EXPECT_EQ(marker->scaleRange.y, 1.5f);
    EXPECT_EQ(marker->skip, 2);

    const auto* icon = entity->getComponent<InventoryIconComponent>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->bulletTextureName, "IconOil");

    const auto* post = entity->getComponent<PostProcessConfigComponent>();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->bloomIntensity, 0.4f);
    EXPECT_EQ(post->vignetteColorScale.z, 0.8f);
    EXPECT_EQ(post->vignetteTexture.getName(), "Clouds-Cirrus");
    EXPECT_EQ(post->blueNoiseTexture.getName(), "null texture");

    const auto* weather = entity->getComponent<WeatherComponent>();
    ASSERT_NE(weather, nullptr);
    EXPECT_FALSE(weather->isDynamicWeather);
    EXPECT_EQ(weather->timeOfDay, 21.5f);
    EXPECT_EQ(weather->ambientLoop, "RainLoop");
    // The two names in the text are separated by a space alone. The count is asserted before
    // element 1 is read.
    ASSERT_EQ(weather->particleTemplates.count(), 2);
    EXPECT_EQ(weather->particleTemplates[1], "Mist");
    EXPECT_EQ(weather->smoothDuration, 10.0f);

    const auto* instance = entity->getComponent<InstanceComponent>();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->asset.getName(), "Lantern");
    ASSERT_EQ(instance->lodAssets.count(), 1);
    // hideInfo is a shared pointer that the parse fills because the block names it, so it is
    // asserted before its members are read.
    ASSERT_TRUE(instance->hideInfo);
    EXPECT_EQ(instance->hideInfo->excludeAssets[0], "Glass");
    ASSERT_TRUE(instance->hideInfo->assetOverrideSets);
    // The override sets are a map of maps: the set 'Lit' leads to an inner map, where the model
    // name 'Lantern' leads to its replacement 'LanternLit'.
    EXPECT_EQ(*instance->hideInfo->assetOverrideSets->find("Lit")->find("Lantern"), "LanternLit");
    EXPECT_TRUE(instance->isRimShading);
    EXPECT_EQ(instance->boundingRadius, 1.5f);
    ASSERT_TRUE(instance->detailNormalTexture);
    EXPECT_EQ(*instance->detailNormalTexture, "Brushed");
    ASSERT_TRUE(instance->ghostDistortWeight.hasValue());
    EXPECT_EQ(instance->ghostDistortWeight.value(), 0.3f);
    // The parse ran the set-up. The far model's part is none of the visible names, so the
    // levels of detail are dropped, and with them the rim copies.
    EXPECT_EQ(instance->aabb.halfExtents.z, 0.5f);
    // One entry, and it is the Lantern model itself: neither Lantern-Far nor a rim copy has taken
    // a place in the list.
    ASSERT_EQ(instance->resolvedAssets.count(), 1);
    EXPECT_EQ(instance->resolvedAssets[0], instance->asset.get());
    // findResource gives an empty pointer for an unknown name instead of failing, so it can test
    // for absence. The block asks for rim shading, yet no copy was registered under the model's
    // name with this suffix.
    EXPECT_FALSE(kj::findResource<AssetData>("Lantern-TextureOverride_Rim"));

    const auto* staticInstance = entity->getComponent<StaticInstanceComponent>();
    ASSERT_NE(staticInstance, nullptr);
    EXPECT_FALSE(staticInstance->isDynamic);
    EXPECT_EQ(staticInstance->cacheIndex, 4);
    // The block doesn't name this field, so the cache starts out marked as stale.
    EXPECT_TRUE(staticInstance->cachedIsDirty);
}

// Handles are resolved while the text is loaded, so loadText alone raises the error and nothing
// has to be instantiated. The message is searched for as a substring, which leaves room for text
// around it. A model and a texture are both tried, as the message also names the resource type.
TEST_F(EnvironmentTemplates, AResourceNameThatIsNotRegisteredFailsTheParse)
{
    EXPECT_NE(kjtest::messageOf([] { kjtest::loadText("L { InstanceComponent { asset = 'NoSuchModel' } }\n"); })
                  .find("Resource \"NoSuchModel\" (of type AssetData) not found"),
              std::string::npos);
    EXPECT_NE(kjtest::messageOf([] { kjtest::loadText("F { FogComponent { skyBackTexture = 'NoSuchSky' } }\n"); })
                  .find("Resource \"NoSuchSky\" (of type SubTexture2D) not found"),
              std::string::npos);
}

// The game's templates, packed as the build packs them, with the textures and models they name
// registered as the graphics layer and the asset library would.
TEST_F(EnvironmentTemplates, TheEnvironmentTemplatesFromThePackedDataArchive)
{
    // These names appear in the packed templates, so they must be registered before loadTemplates
    // parses them.
    for (const char* texture : {"Sky-Cookie-Scattered", "Sky-Cookie-Overcast", "Sky-Dusk-Back", "Sky-Dusk-Front",
                                "Vignette-Soft"})
        kj::registerResource(texture, kj::makeShared<kj::SubTexture2D>());
    kj::SharedPtr<AssetData> flame = kj::makeShared<AssetData>();
    flame->aabb = AABB{{0.0f, 0.0f, 2.3f}, {0.1f, 0.1f, 0.2f}};
    kj::registerResource("StreetLanternFlame", flame);
    kj::SharedPtr<AssetData> post = kj::makeShared<AssetData>();
    post->aabb = AABB{{0.0f, 0.0f, 1.25f}, {0.15f, 0.15f, 1.25f}};
    // emplace() adds an empty handle to the post's children, and getResource fills it by name. The
    // flame is therefore registered before the post is put together.
    kj::getResource(post->children.emplace(), "StreetLanternFlame");
    kj::registerResource("StreetLantern", post);
    kj::registerResource("OilFlask", kj::makeShared<AssetData>());
    // The trees, stones and fixtures draw the models the build makes.
    kjtest::registerGameModels();
    // The well's loop, as the asset library registers the packed sounds.
    kjtest::installSoundNameParser();
    // The sound gets the name that the well's template is expected to lead to. Like the textures,
    // it has to exist before the templates are loaded.
    kj::registerResource<Sound>("amb_oakford_spot_well_01", kj::makeShared<Sound>());

    kjtest::PackedData data;
    // The archive is built first, as the library is then loaded out of it. ASSERT ends the test
    // here if packing fails.
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates({"Entities/Environment.txt"});
    ASSERT_TRUE(library);
    // Ids are handed out in the order of the list: ClearDusk gets 300, RainFront 301,
    // StreetLantern 302, OilFlask 303 and Well 304. The lookups below rely on this, so a new name
    // belongs at the end of the list.
    int id = 300;
    for (const char* name : {"ClearDusk", "RainFront", "StreetLantern", "OilFlask", "Well"}) {
        kj::EntityTemplate* entityTemplate = library->getTemplate(name);
        ASSERT_NE(entityTemplate, nullptr) << name;
        entityTemplate->instantiate(transaction(), id++);
    }
    // All five entities go into the database with one commit.
    transaction().commit();

    kj::Entity* dusk = kj::EntityDatabase::findEntity(300);
    ASSERT_NE(dusk, nullptr);
    // The five are the light, shadow, fog, post-process and weather components, and one field of
    // each is read below.
    EXPECT_EQ(dusk->componentCount(), 5);
    EXPECT_EQ(dusk->getComponent<DirectionalLightComponent>()->directColorNight.b, 140);
    EXPECT_EQ(dusk->getComponent<CascadeShadowComponent>()->cookieTexture.getName(), "Sky-Cookie-Scattered");
    EXPECT_EQ(dusk->getComponent<FogComponent>()->skyFrontTexture.getName(), "Sky-Dusk-Front");
    EXPECT_EQ(dusk->getComponent<PostProcessConfigComponent>()->exposureNight, 1.6f);
    EXPECT_EQ(dusk->getComponent<WeatherComponent>()->ambientLoop, "Weather-Crickets");

    // The rain takes the dusk's components with its own changes.
    kj::Entity* rain = kj::EntityDatabase::findEntity(301);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->componentCount(), 5);
    const auto* rainShadow = rain->getComponent<CascadeShadowComponent>();
    EXPECT_EQ(rainShadow->cookieTexture.getName(), "Sky-Cookie-Overcast");
    EXPECT_EQ(rainShadow->splitBiasDialogue, 0.85f);
    const auto* rainFog = rain->getComponent<FogComponent>();
    EXPECT_EQ(rainFog->density, 0.16f);
    // The rain still shows the dusk's sky, while its cookie texture above is its own. Together
    // they show that an override replaces single fields and leaves the rest of the component
    // inherited.
    EXPECT_EQ(rainFog->skyBackTexture.getName(), "Sky-Dusk-Back");
    const auto* rainWeather = rain->getComponent<WeatherComponent>();
    EXPECT_EQ(rainWeather->smoothDuration, 35.0f);
    ASSERT_EQ(rainWeather->particleTemplates.count(), 2);
    EXPECT_EQ(rainWeather->ambientLoopVolume, 0.6f);

    // The lantern's flame is hidden: the post alone is drawn and sets the box.
    kj::Entity* lantern = kj::EntityDatabase::findEntity(302);
    ASSERT_NE(lantern, nullptr);
    // Five of the six components are read below. The sixth is covered by the count alone.
    EXPECT_EQ(lantern->componentCount(), 6);
    const auto* instance = lantern->getComponent<InstanceComponent>();
    ASSERT_EQ(instance->resolvedAssets.count(), 1);
    // The resolved entry is the registered post itself, not a copy, so its address can be compared
    // with the local shared pointer.
    EXPECT_EQ(instance->resolvedAssets[0], post.get());
    EXPECT_EQ(instance->aabb.halfExtents.z, 1.25f);
    EXPECT_FALSE(instance->isScreenAreaBasedCullingEnabled);
    // The static instance component can still be marked dynamic, as it is here. The block in the
    // earlier test sets the same field to false.
    EXPECT_TRUE(lantern->getComponent<StaticInstanceComponent>()->isDynamic);
    const auto* light = lantern->getComponent<PointLightComponent>();
    EXPECT_TRUE(light->isDisabledDuringDay);
    EXPECT_EQ(light->lightChance, 80);
    EXPECT_EQ(lantern->getComponent<MapSplatComponent>()->grassBlockerScale, 1.5f);
    EXPECT_EQ(lantern->getComponent<MapMarkerComponent>()->skip, 1);

    kj::Entity* flask = kj::EntityDatabase::findEntity(303);
    ASSERT_NE(flask, nullptr);
    EXPECT_EQ(flask->getComponent<InventoryIconComponent>()->textureName, "Icon-OilFlask");
    const auto* flaskInstance = flask->getComponent<InstanceComponent>();
    ASSERT_EQ(flaskInstance->resolvedAssets.count(), 1);
    // Nothing in this test registers this name, so the copy was made while the template was
    // loaded. It follows the pattern of model name plus suffix.
    const kj::SharedPtr<kj::ResourceCell<AssetData>> rim = kj::findResource<AssetData>("OilFlask-TextureOverride_Rim");
    ASSERT_TRUE(rim);
    // With a count of one, the rim copy stands in place of the plain flask model and is not drawn
    // in addition to it.
    EXPECT_EQ(flaskInstance->resolvedAssets[0], rim->resource.get());

    // Oakford's well laps on, heard only close by.
    kj::Entity* well = kj::EntityDatabase::findEntity(304);
    ASSERT_NE(well, nullptr);
    const auto* water = well->getComponent<SoundComponent>();
    ASSERT_NE(water, nullptr);
    EXPECT_TRUE(water->looping);
    EXPECT_FALSE(water->oneOff);
    ASSERT_TRUE(water->sounds);
    ASSERT_EQ(water->sounds->count(), 1);
    // The component's handle must lead to the same Sound object that was registered above, which
    // proves that the name was resolved and not just stored.
    EXPECT_EQ((*water->sounds)[0].get(), kj::findResource<Sound>("amb_oakford_spot_well_01")->resource.get());
    // An upper bound, not an exact value, so the distance can be tuned in the template as long as
    // it stays under 40.
    EXPECT_LT(water->silentDistance, 40.0f);
}

} // namespace
