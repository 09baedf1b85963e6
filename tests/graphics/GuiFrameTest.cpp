// A GUI screen built from a small menu description and drawn through the hub's GUI canvas on
// OpenGL (llvmpipe): a menu with one item highlighted by the pointer, labels in both fonts, images
// of the menu atlas and a nine-slice frame, letterboxed into a window of another shape. Read back
// and compared with the reference picture kept in reference/GuiFrame.png.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"

#include "engine/app/InputEvent.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiHierarchy.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"
#include "graphics/GuiCanvas.h"

#include <filesystem>
#include <vector>

namespace {

using namespace graphicstest;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200; // taller than 16:9: bars above and below

const char* const kScreen = R"(
MenuConfig {
    themes = {
        "Big" : { fontName = "Accidental Presidency" fontSize = 64 colorDefault = (235, 230, 215)
                  colorHover = (255, 200, 90) frameImage = "Menu-Frame" frameBorder = 64 }
        "Serif" : { fontName = "Majalla" fontSize = 48 colorDefault = (160, 220, 255) dropShadowColor = (0, 0, 0, 0) }
    }
    screens = {
        "TEST" : {
            menus = { "MAIN" : { theme = "Big" positionEnd = (120, 260) size = (420, 80) layer = 1
                                 items = [ { action = "A" name = "New Game" } { action = "B" name = "Quit" } ] } }
            labels = { "TITLE" : { theme = "Big" text = "Trevinor" positionEnd = (120, 100) size = (600, 100) layer = 1 }
                       "NOTE" : { theme = "Serif" text = "Menus" positionEnd = (760, 560) size = (400, 80) layer = 1
                                  alignment = Right } }
            images = { "SHADE" : { image = "Menu-Panel" positionEnd = (80, 230) size = (520, 200) layer = 0 }
                       "EMBLEM" : { image = "Menu-Emblem" positionEnd = (800, 120) size = (384, 192) layer = 0 }
                       "KNOB" : { image = "Menu-SliderKnob" positionEnd = (900, 420) size = (96, 96) layer = 2 } }
            buttonRects = { "FRAMED" : { theme = "Big" text = "" positionEnd = (760, 400) size = (420, 140) layer = 2 } }
        }
    }
}
)";

class GuiFrameTest : public GameGraphicsFrameTest {
protected:
    GuiFrameTest() : GameGraphicsFrameTest(kWidth, kHeight) {}

    void SetUp() override
    {
        GameGraphicsFrameTest::SetUp();
        if (IsSkipped())
            return;
        const std::string atlasDir = "Mods/Trevinor/Textures/CompressedAtlases";
        std::filesystem::create_directories(m_dir.file(atlasDir));
        for (const char* file : {"Menu-FourChannel-Atlas.png", "Menu-FourChannel-Atlas.atlas"})
            std::filesystem::copy_file(std::string(KJ_MENU_ATLAS_DIR "/") + file, m_dir.file(atlasDir + "/" + file),
                                       std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(start());
        kj::TextureLoadParams options;
        options.filterMode = 2;
        m_graphics->loadTexture((atlasDir + "/Menu-FourChannel-Atlas").c_str(), options);
        put("Menu.txt", kScreen);
    }
};

TEST_F(GuiFrameTest, MenuLabelsAndImagesMatchTheReference)
{
    kj::GuiHierarchy hierarchy;
    hierarchy.load(kj::WinFileSystem::instance(), m_dir.file("Menu.txt").c_str(), "TEST");
    // 1280 x 720 into 320 x 200: a quarter, with 10 pixels of bar above and below.
    kj::Gui gui({1280, 720}, {float(kWidth), float(kHeight)});
    kj::InputEvent move;
    move.type = kj::kInputMouse;
    move.mousePhase = kj::MousePhase::Move;
    move.position = {60, 10 + 95}; // over "Quit", the second item (virtual y 380)
    gui.handleInput(move, nullptr);
    gui.beginFrame(0.016f);
    hierarchy.update(gui, 0.0f, 1.0f);
    gui.endFrame(false);

    m_graphics->clearColorTargets();
    GameGraphicsGuiCanvas canvas(*m_graphics);
    StderrCapture capture;
    gui.draw(canvas, false);
    const std::string log = capture.take();
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    const std::vector<uint8_t> pixels = readBack();

    // What the picture must show whatever the reference says.
    EXPECT_EQ(at(pixels, 160, 4)[0], 0) << "the bar above the virtual screen stays clear";
    EXPECT_EQ(at(pixels, 160, 195)[1], 0) << "and the bar below";
    auto count = [&](int x0, int y0, int x1, int y1, auto test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(at(pixels, x, y));
        return n;
    };
    // The panel (virtual 80..600 x 230..430 -> pixels 20..150 x 67..117) is dark but not black.
    const uint8_t* panel = at(pixels, 120, 100);
    EXPECT_GT(panel[2], 8);
    EXPECT_LT(panel[2], 80);
    // "Quit" is highlighted in the theme's hover colour: orange pixels in its row only.
    const int hover = count(30, 95, 150, 115, [](const uint8_t* p) { return p[0] > 200 && p[2] < 140; });
    const int hoverInFirst = count(30, 75, 150, 95, [](const uint8_t* p) { return p[0] > 200 && p[2] < 140; });
    EXPECT_GT(hover, 30);
    EXPECT_EQ(hoverInFirst, 0);
    // The light blue serif label, right-aligned in its box (pixels 190..290 x 150..170).
    EXPECT_GT(count(240, 150, 290, 170, [](const uint8_t* p) { return p[2] > 180 && p[0] < 200; }), 20);
    // The gold emblem and the gold nine-slice frame.
    auto gold = [](const uint8_t* p) { return p[0] > 150 && p[1] > 110 && p[2] < 140; };
    EXPECT_GT(count(200, 40, 296, 88, gold), 40);
    EXPECT_GT(count(190, 110, 296, 146, gold), 100);

    EXPECT_TRUE(matchesReference("GuiFrame", kWidth, kHeight, pixels, {2, 0.002}));
}

} // namespace

namespace {

using namespace graphicstest;

class GuiCanvasTest : public GameGraphicsTest {};

TEST_F(GuiCanvasTest, FontNamesMapToTheHubsFontsAndMissingImagesAreLoggedOnce)
{
    loadPreset("Low");
    StderrCapture start;
    const int32_t started = m_graphics->init(&m_config, &m_queue);
    const std::string startLog = start.take();
    ASSERT_EQ(started, 0) << startLog;
    GameGraphicsGuiCanvas canvas(*m_graphics);
    struct Case {
        const char* style;
        const char* hub;
    };
    const Case cases[] = {
        {"Accidental Presidency", "Font-AccidentalPresidency"},
        {"Majalla", "Font-Majalla"},
        {"Font-Majalla", "Font-Majalla"},
        {"No Such Font", m_graphics->fontName(0).cStr()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas.hubFontName(c.style), c.hub) << c.style;

    StderrCapture capture;
    canvas.begin({64, 32});
    for (int i = 0; i < 3; ++i)
        canvas.drawImage({0, 0, 8, 8}, "No-Such-Image", {0, 0, 1, 1}, {255, 255, 255, 255}, 0.0f);
    canvas.drawImage({0, 0, 8, 8}, "", {0, 0, 1, 1}, {255, 0, 0, 255}, 0.0f); // plain colour
    canvas.end();
    const std::string log = capture.take();
    const size_t first = log.find("\"No-Such-Image\" not found");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("No-Such-Image", first + 20), std::string::npos) << log;
}

} // namespace
