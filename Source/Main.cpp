// Trevinor: entry point. The window, renderer and game loop are not built yet: the program opens
// its log, mounts the data archive, reads the entity templates from it and says what it found.
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/FileStream.h"
#include "engine/io/Log.h"
#include "engine/io/ZipFileSystem.h"

#include <cstdio>
#include <exception>

namespace {

// The entity template files of the world, in load order.
const char* const kTemplateFiles[] = {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt",
                                      "Entities/Quests.txt", "Entities/Creatures.txt"};

} // namespace

int main()
{
    kj::initTimer();
    kj::openLogFile(kj::getLogFileName("Trevinor").cStr());
    try {
        kj::FileInStream archive("Trevinor.data");
        kj::ZipFileSystem data(&archive);
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        for (const char* file : kTemplateFiles)
            if (data.exists(file))
                streams.append(data.openRead(file));
        kj::EntityTemplateParser parser;
        kj::AutoPtr<kj::EntityTemplateLibrary> library = parser.loadLibrary(streams);
        print_message("Trevinor: %d entity templates read from %d files of the data archive.\n",
                      library->count(), streams.count());
    } catch (const std::exception& error) {
        // The engine's exceptions and the standard ones alike, kj::BadAlloc among them.
        print_message("Error: %s\n", error.what());
        return 1;
    } catch (...) {
        print_message("Error: Unknown exception!\n");
        return 1;
    }
    std::fputs("The game window is not built yet.\n", stdout);
    return 0;
}
