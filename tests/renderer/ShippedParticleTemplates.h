#pragma once
// The game's own templates of particle effects, read from the data folder as the game reads them
// (Sounds.txt first, whose templates serve as bases), sound names resolved by the sound registry.
//
//   kj::AutoPtr<kj::EntityTemplateLibrary> templates = renderertest::loadShippedParticleTemplates();
//   templates->getTemplate("Campfire")->instantiate(transaction, id);
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/FileStream.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/sound/Sound.h"
#include "engine/text/ReflectParser.h"

#include <mutex>
#include <string>

namespace renderertest {

inline kj::AutoPtr<kj::EntityTemplateLibrary> loadShippedParticleTemplates()
{
    static std::once_flag soundNames;
    std::call_once(soundNames, [] {
        kj::ReflectParser::registerCustomParser<kj::Handle<Sound>>([](kj::ReflectParser& parser,
                                                                     kj::Handle<Sound>* handle) {
            const kj::String name = parser.parseString();
            if (handle)
                *handle = findSoundHandle(name.cStr());
        });
    });
    kj::Array<kj::AutoPtr<kj::InStream>> streams;
    for (const char* file : {"Sounds.txt", "Objects.txt", "Buildings.txt"}) {
        const std::string path = std::string(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Entities/") + file;
        streams.append(kj::AutoPtr<kj::InStream>(new kj::FileInStream(path.c_str())));
    }
    kj::EntityTemplateParser parser;
    return parser.loadLibrary(streams);
}

} // namespace renderertest
