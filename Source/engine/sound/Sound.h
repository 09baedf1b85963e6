#pragma once
// A sound asset, named in the sound registry; components refer to sounds through
// kj::Handle<Sound>, so a reloaded sound plays under every handle.
//
//   kj::Handle<Sound> step = findSoundHandle("Footstep-Grass-01");   // no object when unknown
//
// The record is filled by the sound system when it loads the asset.
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"

class Sound {
public:
    virtual ~Sound();
};
KJ_DECLARE_CLASS(Sound);

// The handle of the sound registered under name; a handle to no sound (and no error) when none is.
kj::Handle<Sound> findSoundHandle(const char* name);
