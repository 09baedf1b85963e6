#include "engine/sound/Sound.h"

#include "engine/reflection/Reflect.h"

Sound::~Sound() = default;

kj::Handle<Sound> findSoundHandle(const char* name)
{
    kj::Handle<Sound> handle;
    if (kj::SharedPtr<kj::ResourceCell<Sound>> cell = kj::findResource<Sound>(name))
        handle.assign(cell, name);
    return handle;
}

KJ_REGISTER_CLASS(Sound, kj::RTTINoParent);
