#pragma once
// The game's own data folder packed as the build packs "Trevinor.data", in a temporary folder,
// and entity templates loaded back from it through the archive:
//
//   kjtest::PackedData data;
//   ASSERT_TRUE(data.pack());
//   auto library = data.loadTemplates({"Entities/Sounds.txt", "Entities/Creatures.txt"});
//   ASSERT_TRUE(library);
//
// Test suites that use it define KJ_DATA_SOURCE_DIR and link the packer's writer (kj_zipwriter).
#include "engine/core/Path.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/sound/Sound.h"
#include "engine/text/ReflectParser.h"

#include "ZipWriter.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>

namespace kjtest {

class PackedData {
public:
    // Packs the data folder and mounts the archive.
    testing::AssertionResult pack()
    {
        std::string error;
        const std::string path = m_dir.file("Trevinor.data");
        if (!packdata::packFolder(path, KJ_DATA_SOURCE_DIR, error))
            return testing::AssertionFailure() << "packing the data folder: " << error;
        m_archive.reset(new kj::FileInStream(path.c_str()));
        m_data.reset(new kj::ZipFileSystem(m_archive.get()));
        return testing::AssertionSuccess();
    }

    // The templates of the files, read in the order given, as one library; null (with a failed
    // expectation) when a file is not in the archive.
    kj::AutoPtr<kj::EntityTemplateLibrary> loadTemplates(std::initializer_list<const char*> files)
    {
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        for (const char* name : files) {
            // The names are the mod's, below its folder in the archive.
            kj::String path = kj::normalizePath((std::string("Mods/Trevinor/") + name).c_str());
            if (!m_data->exists(path.cStr())) {
                ADD_FAILURE() << name << " is not in the packed archive";
                return kj::AutoPtr<kj::EntityTemplateLibrary>();
            }
            streams.append(m_data->openRead(path.cStr()));
        }
        // Sound names as the game reads them: the registered sound's handle, empty for none.
        static std::once_flag soundNames;
        std::call_once(soundNames, [] {
            kj::ReflectParser::registerCustomParser<kj::Handle<Sound>>([](kj::ReflectParser& parser,
                                                                         kj::Handle<Sound>* handle) {
                const kj::String name = parser.parseString();
                if (handle)
                    *handle = findSoundHandle(name.cStr());
            });
        });
        kj::EntityTemplateParser parser;
        return parser.loadLibrary(streams);
    }

    // The mounted archive; null before pack().
    kj::FileSystem* fileSystem() const noexcept { return m_data.get(); }

private:
    TempDir m_dir;
    kj::AutoPtr<kj::FileInStream> m_archive;
    kj::AutoPtr<kj::ZipFileSystem> m_data;
};

} // namespace kjtest
