/*
 * Creates the application in a state ready for the frame loop: directories stored, data archive
 * mounted, entity templates loaded into a library that the application owns. Afterwards it only
 * answers the shell's questions about vsync and display mode, using the configuration and the size
 * last reported through onResize.
 */
#include "game/Pelkaton.h"

#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/Log.h"
#include "game/DataArchive.h"
#include "game/GameShell.h"
#include "platform/Window.h"

namespace {

// The entity template files of the world, in load order.
const char* const kTemplateFiles[] = {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt",
                                      "Entities/Quests.txt", "Entities/Creatures.txt"};

} // namespace

kj::AutoPtr<kj::Application> Pelkaton::create(const ApplicationPaths& paths)
{
    if (GameConfig* config = gameConfig()) {
        config->dataDirectory = paths.dataDirectory;
        config->secondaryDirectory = paths.secondaryDirectory;
    }
    kj::AutoPtr<Pelkaton> application(new Pelkaton);
    kj::ZipFileSystem* data = mountDataArchive();
    kj::Array<kj::AutoPtr<kj::InStream>> streams;
    // Files absent from the archive are skipped without an error; the rest keep the order of the
    // table, which is the load order.
    for (const char* file : kTemplateFiles)
        if (data->exists(file))
            streams.append(data->openRead(file));
    kj::EntityTemplateParser parser;
    application->m_templates = parser.loadLibrary(streams);
    print_message("Trevinor: %d entity templates read from %d files of the data archive.\n",
                  application->m_templates->count(), streams.count());
    // Until this detach the local pointer owns the application, so an exception while mounting or
    // parsing frees it.
    return kj::AutoPtr<kj::Application>(application.detach());
}

Pelkaton::~Pelkaton() = default;

bool Pelkaton::isVSyncEnabled()
{
    GameConfig* config = gameConfig();
    return config && config->displayConfig.vsyncEnabled;
}

// Width and height are 0 until the first onResize. The rate is a fraction over 1: a 60 Hz monitor
// gives 60/1.
void Pelkaton::getDisplayMode(int32_t& width, int32_t& height, int32_t& rateNumerator, int32_t& rateDenominator)
{
    width = m_width;
    height = m_height;
    rateNumerator = platform::getMonitorRefreshRate();
    rateDenominator = 1;
}

void Pelkaton::onResize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
}
