// The inventory screen's frame with a full grid: the game's own screen description, a 10 x 4
// inventory tab with one item in every cell, a container of 20 stacks and the pointer resting on
// an item so the description panel is laid out each frame. The screen's frame (the base's update
// and tick: slot states, focus, icons, the widgets' update, stat labels, the panel, the display
// messages) against its yardstick, the widget hierarchy's own update of the same widgets in the
// same GUI frame. Counted: the engine allocator's allocations per frame after the first.
#include "engine/app/InputEvent.h"
#include "engine/core/Memory.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"
#include "data/PersistentEntityData.h"
#include "game/DataArchive.h"
#include "game/GameConfig.h"
#include "game/GameDirectory.h"
#include "game/factory/EntityFactory.h"
#include "session/GameContext.h"
#include "ui/StateScreenInventory.h"
#include "world/WorldParams.h"

#include "ZipWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// One fixture, built on first use, writes a data archive into a temporary folder, makes it the
// game directory, opens the screen through callbacks that serve prepared contents, and runs frames
// until the panel is up. Both benchmarks then work on that same open screen, so its widgets,
// pointer position and contents carry over from one to the other. One runs the screen's update
// followed by its tick; the other calls only the widget tree's update between the GUI's begin and
// end of frame.
constexpr int kColumns = 10;
constexpr int kRows = 4;
constexpr int kCells = kColumns * kRows;
constexpr float kFrameTime = 1.0f / 60.0f;

class Text : public kj::MemoryInStream {
public:
    explicit Text(const std::string& text) : MemoryInStream(text.data(), int32_t(text.size())), m_name("bench.txt") {}
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an exception.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Screen {
    Screen()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("kj-bench-inventory-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        setGameDirectory(folder.c_str());
        unmountDataArchive();

        std::string templates, config = "InventoryConfig { entries = [\n";
        for (int i = 0; i < kCells; ++i) {
            const std::string name = "Item" + std::to_string(i);
            templates += name + " { ItemComponent { edible = " + (i % 2 ? "true" : "false") +
                         " healingFactor = 0.2 } InventoryIconComponent { textureName = 'Icon" +
                         std::to_string(i) + ".png' } }\n";
            // Cells fill row by row: item 23 goes to position (3, 2), column 23 % 10 and row 23 /
            // 10.
            config += "  { templateNames = ['" + name + "'] tab = 'TAB_FOOD' position = (" +
                      std::to_string(i % kColumns) + ", " + std::to_string(i / kColumns) + ") }\n";
        }
        config += "] }\n";
        packdata::ZipWriter writer((folder / "Trevinor.data").string());
        const std::string menu = readFile(std::string(KJ_DATA_SOURCE_DIR) + "/Menu/Menu.txt");
        writer.addFile("Menu/Menu.txt", std::vector<uint8_t>(menu.begin(), menu.end()));
        writer.addFile("Mods/Trevinor/Config/Inventory.txt", std::vector<uint8_t>(config.begin(), config.end()));
        // The archive has to be finished before the screen is created and entered further down.
        writer.finish();

        Text stream(templates);
        kj::EntityTemplateParser parser;
        library = parser.loadLibrary(stream);
        factory.reset(new EntityFactory(library.get(), &gameConfig, &params, {64.0f, 64.0f}));

        contents.level = 5;
        contents.experienceForNextLevel = 1000;
        contents.maxHealth = contents.health = 100.0f;
        contents.containerFlags = kContainerTrade;
        contents.selectedTabName = "TAB_FOOD";
        // Template i occurs 1, 2 or 3 times, each a separate entity: item 23 has 1 + 23 % 3 = 3 of
        // them. Over the 40 templates that makes 79 player items.
        for (int i = 0; i < kCells; ++i)
            for (int k = 0; k < 1 + i % 3; ++k)
                contents.playerItems.append(item(i));
        for (int i = 0; i < 20; ++i)
            contents.containerItems.append(item(i));

        config_.windowSize = {1280, 720};
        config_.hasFocus = true;
        context.config = &config_;
        // The screen is given a copy of the prepared contents, and the callback for handing
        // contents back does nothing, so the prepared set stays as built here. The lambdas hold
        // this, so the fixture must stay at one address, as the function static below ensures.
        callbacks.getInventoryContainers = [this](InventoryContents& c) { c = contents; };
        callbacks.setInventoryContainers = [](InventoryContents&) {};
        callbacks.getEntityFactory = [this](EntityFactory** f) { *f = factory.get(); };
        screen.reset(StateScreenInventory::create(context, callbacks));
        if (!screen->enter())
            throw std::runtime_error("the inventory screen did not open");
        // Ten frames of 1/60 s advance the screen by a sixth of a second.
        for (int i = 0; i < 10; ++i)
            frame(); // past the fade-in
        kj::InputEvent move;
        move.type = kj::kInputMouse;
        move.mousePhase = kj::MousePhase::Move;
        // Column 3, row 2 at 64 per cell, plus 32 to reach the middle of the cell: (304, 330).
        // That is the position given to item 23 above.
        move.position = {80 + 64 * 3 + 32, 170 + 64 * 2 + 32};
        screen->handleInput(move, nullptr);
        for (int i = 0; i < 30; ++i)
            frame(); // the panel is shown
    }
    ~Screen()
    {
        // The screen goes first, while the context, callbacks and factory it was built with still
        // exist. The archive is unmounted and the working directory moved elsewhere before the
        // folder that held both is deleted.
        screen.reset();
        unmountDataArchive();
        setGameDirectory(nullptr);
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(folder);
    }

    kj::SharedPtr<PersistentEntityData> item(int i)
    {
        kj::SharedPtr<PersistentEntityData> made(new PersistentEntityData());
        made->templateName = ("Item" + std::to_string(i)).c_str();
        made->name = made->templateName;
        made->itemPrice = 3 + i;
        made->itemIsAllowedInInventory = true;
        // False for every fourth template (0, 4, 8 and so on), so the grid mixes seen and unseen
        // items.
        made->hasPlayerSeenThisInInventory = i % 4 != 0;
        return made;
    }
    void frame()
    {
        screen->update(kFrameTime);
        screen->tick(kFrameTime);
    }

    std::filesystem::path folder;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig gameConfig;
    GameConfig config_;
    WorldParams params;
    kj::AutoPtr<EntityFactory> factory;
    InventoryContents contents;
    ScreenWorldCallbacks callbacks;
    GameContext context;
    // Declared last, so it would also be destroyed first, ahead of the context and callbacks.
    std::unique_ptr<StateScreenInventory> screen;
};

Screen& sample()
{
    static Screen s;
    return s;
}

void BM_InventoryScreenFrame(benchmark::State& state)
{
    Screen& s = sample();
    // One frame runs before the count is read, which keeps the fixture's set-up and any
    // first-frame allocations out of the difference.
    s.frame();
    const uint64_t before = kj::allocationStats().count;
    int64_t frames = 0;
    for (auto _ : state) {
        s.frame();
        ++frames;
    }
    const uint64_t allocations = kj::allocationStats().count - before;
    // The check avoids dividing by zero when the loop ran no frame.
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    // Tells whether the allocation figure means anything: with 0 here, a zero above is no evidence
    // of an allocation-free frame.
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    // Read after the last frame: 1 confirms that the panel was still visible, so its layout was
    // part of the measured work.
    state.counters["shown"] = s.screen->impl->descriptionPanel.detailsRectangle->isHidden ? 0 : 1;
}
BENCHMARK(BM_InventoryScreenFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: the same widgets' update in a GUI frame, with the screen's callbacks.
void BM_HierarchyUpdate(benchmark::State& state)
{
    Screen& s = sample();
    kj::Gui& gui = *s.screen->gui;
    for (auto _ : state) {
        // The screen's own update and tick are not called here, so the benchmark has to open and
        // close the GUI frame around the widgets' update itself. No input is sent, so the pointer
        // stays where the fixture left it.
        gui.beginFrame(kFrameTime);
        s.screen->impl->update(gui, 1.0f, 1.0f);
        gui.endFrame(false);
    }
}
BENCHMARK(BM_HierarchyUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
