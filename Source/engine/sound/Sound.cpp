/*
 * Gives sounds their registry names and wraps the resource registry for Sound, so that loading and
 * playing go through the same names. A loader turns a path into a name, asks findSoundAsset for an
 * entry to refresh, and registers a new one only when there is none; players take a handle
 * instead. The rest describes the audio types to reflection.
 */
#include "engine/sound/Sound.h"

#include "engine/core/Path.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

kj::ReverbProperties::~ReverbProperties() = default;
EchoProperties::~EchoProperties() = default;
Sound::~Sound() = default;

kj::String soundAssetName(const char* path)
{
    kj::String name = kj::getFileName(path);
    // The loop runs to the end so that the last dot wins: "a.b.wav" has dots at 1 and 3 and gives
    // "a.b". No dot (-1) and a leading dot (0) both fail the test below, so a name is not cut down
    // to nothing.
    int32_t dot = -1;
    for (int32_t i = 0; i < name.length(); ++i)
        if (name[i] == '.')
            dot = i;
    return dot > 0 ? name.substring(0, dot) : name;
}

kj::SharedPtr<Sound>* findSoundAsset(const char* name)
{
    // The registry holds the cell, so the pointer into it outlives this copy.
    kj::SharedPtr<kj::ResourceCell<Sound>> cell = kj::findResource<Sound>(name);
    return cell ? &cell->resource : nullptr;
}

kj::Handle<Sound> findSoundHandle(const char* name)
{
    kj::Handle<Sound> handle;
    if (kj::SharedPtr<kj::ResourceCell<Sound>> cell = kj::findResource<Sound>(name))
        handle.assign(cell, name);
    return handle;
}

void registerSoundAsset(const char* name, const kj::SharedPtr<Sound>& sound)
{
    kj::registerResource<Sound>(name, sound);
}

void clearSoundAssets()
{
    kj::clearResources<Sound>();
}

// Names all twelve floats of the class, in the order it declares them.
KJ_REGISTER_CLASS(kj::ReverbProperties, kj::RTTINoParent,
                  KJ_FIELD(decayTime),
                  KJ_FIELD(earlyDelay),
                  KJ_FIELD(lateDelay),
                  KJ_FIELD(highFrequencyReference),
                  KJ_FIELD(highFrequencyDecayRatio),
                  KJ_FIELD(diffusion),
                  KJ_FIELD(density),
                  KJ_FIELD(lowShelfFrequency),
                  KJ_FIELD(lowShelfGain),
                  KJ_FIELD(highCut),
                  KJ_FIELD(earlyLateMix),
                  KJ_FIELD(wetLevel));
KJ_REGISTER_CLASS(EchoProperties, kj::RTTINoParent, KJ_FIELD(delay), KJ_FIELD(feedback), KJ_FIELD(dryLevel),
                  KJ_FIELD(wetLevel));
KJ_REGISTER_CLASS(Sound, kj::RTTINoParent, KJ_FIELD(sfxHandle), KJ_FIELD(volume), KJ_FIELD(isUnique));

// The preset tables of the sound settings and the handles of components exist before main.
static const kj::TypeRegistrar s_reverbTableRegistrar(kj::typeOf<kj::Hash<kj::String, kj::ReverbProperties>>());
static const kj::TypeRegistrar s_echoTableRegistrar(kj::typeOf<kj::Hash<kj::String, EchoProperties>>());
static const kj::TypeRegistrar s_soundHandleRegistrar(kj::typeOf<kj::Handle<Sound>>());
