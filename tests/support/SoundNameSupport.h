#pragma once
// Sound names in template texts resolve as the game resolves them: the handle of the registered
// sound of that name, or a handle to nothing.
//
//   kjtest::installSoundNameParser();
//   kj::registerResource<Sound>("Brook-Loop", kj::makeShared<Sound>());
#include "engine/reflection/ReflectionContainers.h"
#include "engine/sound/Sound.h"
#include "engine/text/ReflectParser.h"

namespace kjtest {

inline void installSoundNameParser()
{
    static const bool installed = [] {
        kj::ReflectParser::registerCustomParser<kj::Handle<Sound>>(
            [](kj::ReflectParser& parser, kj::Handle<Sound>* handle) {
                const kj::String name = parser.parseString();
                if (handle)
                    *handle = findSoundHandle(name.cStr());
            });
        return true;
    }();
    (void)installed;
}

} // namespace kjtest
