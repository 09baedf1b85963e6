/*
 * Builds one entity template library from text files or ready-made streams. Both
 * loadEntityTemplates overloads keep the same order: placeholder textures, handle parsers,
 * parsing, then the check of terminal velocities, so a library with a refused template never
 * reaches the caller. The textures and parsers are registered process-wide and stay in place after
 * the load.
 */
#include "game/EntityTemplateFiles.h"

#include "data/AssetData.h"
#include "data/components/CharacterComponents.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/render/Texture.h"
#include "engine/sound/Sound.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "engine/io/Log.h"
#include "game/DataArchive.h"
#include "game/GameShell.h"
#include "platform/Window.h"

#include <mutex>

namespace {

// Resource names in templates: nothing is loaded yet, so a texture or model name that is not
// registered gives a handle to nothing that keeps the name, as an unknown sound name does.
template <class T>
void installNamedHandleParser()
{
    kj::ReflectParser::registerCustomParser<kj::Handle<T>>([](kj::ReflectParser& parser, kj::Handle<T>* handle) {
        // The name is read before the null check, so the parser moves past it even when there is
        // no handle to fill.
        const kj::String name = parser.parseString();
        if (!handle)
            return;
        // A registered name shares the registry's cell. Any other name gets a new empty cell that
        // is not registered here, so two templates naming the same missing texture do not share
        // one.
        if (kj::SharedPtr<kj::ResourceCell<T>> cell = kj::findResource<T>(name.cStr()))
            handle->assign(cell, name.cStr());
        else
            handle->assign(kj::SharedPtr<kj::ResourceCell<T>>(new kj::ResourceCell<T>()), name.cStr());
    });
}

// Refuses a template whose characters could never stop falling: a terminal velocity of 0 or less
// would divide the fall's drag by zero.
void checkCharacterMotion(const kj::EntityTemplateLibrary& library)
{
    for (const auto& entry : library.templates()) {
        const kj::EntityTemplate& entityTemplate = *entry.value;
        const kj::EntityTemplate::ComponentEntry* motion =
            entityTemplate.findComponent(CharacterMotionComponent::s_typeId);
        if (!motion)
            continue;
        // The entry was found by this component's type id, which is what makes the cast valid.
        const float vt = static_cast<const CharacterMotionComponent*>(motion->prototype.get())->terminalVelocity;
        // Phrased as not above zero so that a value that is not a number is refused as well.
        if (!(vt > 0.0f))
            throw kj::Exception(kj::String::format("template %s: terminalVelocity must be above 0 (it is %g)",
                                                   entityTemplate.name.cStr(), double(vt)));
    }
}

void installHandleParsers()
{
    // Only the first load installs the parsers through here, so later loads keep whatever parsers
    // have been registered since. Calling installTemplateHandleParsers directly bypasses the flag
    // and installs them again.
    static std::once_flag installed;
    std::call_once(installed, [] { installTemplateHandleParsers(); });
}

} // namespace

void installTemplateHandleParsers()
{
    installNamedHandleParser<kj::SubTexture2D>();
    installNamedHandleParser<AssetData>();
    using SoundHandle = kj::Handle<Sound>;
    kj::ReflectParser::registerCustomParser<SoundHandle>([](kj::ReflectParser& parser, SoundHandle* handle) {
        const kj::String name = parser.parseString();
        if (handle)
            *handle = findSoundHandle(name.cStr());
    });
}

void registerStartupTextures()
{
    // Looking each name up first keeps repeated loads harmless to textures already registered. The
    // texture and its sub-texture share one name, as lookups go by type too.
    if (!kj::findResource<kj::SubTexture2D>(kj::kNullTextureName)) {
        kj::SharedPtr<kj::Texture2D> texture = kj::makeShared<kj::Texture2D>();
        kj::registerResource(kj::kNullTextureName, texture);
        kj::SharedPtr<kj::SubTexture2D> sub = kj::makeShared<kj::SubTexture2D>();
        sub->container = texture.get();
        sub->name = kj::kNullTextureName;
        kj::registerResource(kj::kNullTextureName, sub);
    }
    if (!kj::findResource<kj::SubTexture2D>("WeaponTrail-01")) {
        // Gets a name but no container texture.
        kj::SharedPtr<kj::SubTexture2D> trail = kj::makeShared<kj::SubTexture2D>();
        trail->name = "WeaponTrail-01";
        kj::registerResource("WeaponTrail-01", trail);
    }
}

kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates(kj::FileSystem& data, int32_t* fileCount)
{
    registerStartupTextures();
    installHandleParsers();
    kj::Array<kj::AutoPtr<kj::InStream>> streams;
    for (const char* file : kEntityTemplateFiles) {
        const kj::String path = kj::joinPath(kEntityTemplateFolder, file);
        // Files that are absent are passed over while the rest keep their order, which the
        // templates building on earlier files rely on.
        if (data.exists(path.cStr()))
            streams.append(data.openRead(path.cStr()));
    }
    // Set before parsing, so the caller has the count even when the parse throws. With one of the
    // 14 listed files absent it is 13.
    if (fileCount)
        *fileCount = streams.count();
    kj::EntityTemplateParser parser;
    kj::AutoPtr<kj::EntityTemplateLibrary> library = parser.loadLibrary(streams);
    // The library is still owned by the local pointer, so a throw from the check frees it.
    checkCharacterMotion(*library);
    return library;
}

kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates(kj::Array<kj::AutoPtr<kj::InStream>>& streams)
{
    registerStartupTextures();
    installHandleParsers();
    kj::EntityTemplateParser parser;
    kj::AutoPtr<kj::EntityTemplateLibrary> library = parser.loadLibrary(streams);
    checkCharacterMotion(*library);
    return library;
}
