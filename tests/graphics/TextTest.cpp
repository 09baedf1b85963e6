// The hub's fonts and text drawing: the game's baked fonts loaded at start, the font selection, the
// shadowed and outlined text written into the current font's mesh, and the flush drawing each
// font's text once.
#include "GameGraphicsFixture.h"

#include "engine/core/Exception.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/TextureD3D11.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// Exact on all four channels, alpha included, with no tolerance.
bool sameColour(const kj::RGBA& a, const kj::RGBA& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class TextTest : public GameGraphicsTest {
protected:
    // Every channel of the two colours differs, and so do the alphas (200 at the top, 70 at the
    // bottom), so a test can tell which of them a shadow or copy took. The size replaces the 1.0
    // the hub starts with.
    void start()
    {
        loadPreset("Low");
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
        Fonter::Params& params = m_graphics->textParams();
        params.m_fontSize = 24.0f;
        params.m_topColor = {10, 20, 30, 200};
        params.m_bottomColor = {40, 50, 60, 70};
    }

    // What the layout alone writes for text at box with the hub's current parameters.
    TextBuffer plain(kj::Rect2f box, bool wrap, const char* text, const Fonter::Params& params)
    {
        // A fresh buffer for each call puts the reference text at vertex 0 and leaves the hub's
        // meshes untouched.
        TextBuffer buffer(0x600, 0x400);
        Fonter::addText(buffer, box, wrap, params, text);
        return buffer;
    }

    // Follows the current font, so after setFont it names another mesh. It needs a started hub:
    // fontMesh gives null after a shutdown, and this dereferences it.
    TextMesh& mesh() { return *m_graphics->fontMesh(m_graphics->currentFontIndex()); }

    // Vertices [first, first + count) of the mesh are the reference's moved by (dx, dy), in colour
    // (null: the reference's colours).
    void expectCopy(int32_t first, const TextBuffer& reference, float dx, float dy, const kj::RGBA* colour)
    {
        const TextMesh& m = mesh();
        // Stops the helper before it reads past the vertices the mesh really holds.
        ASSERT_LE(first + reference.vertexCount, m.vertexCount);
        for (int32_t i = 0; i < reference.vertexCount; ++i) {
            const DefaultVertex& got = m.vertices[first + i];
            const DefaultVertex& want = reference.vertices[i];
            EXPECT_FLOAT_EQ(got.position.x, want.position.x + dx) << first + i;
            EXPECT_FLOAT_EQ(got.position.y, want.position.y + dy) << first + i;
            // Only positions move: equal texture coordinates show that the copy has the same
            // glyphs in the same order.
            EXPECT_FLOAT_EQ(got.texCoord0.x, want.texCoord0.x);
            EXPECT_FLOAT_EQ(got.texCoord0.y, want.texCoord0.y);
            // Without a given colour the reference's own vertex colours must come back, so the top
            // and bottom colours are checked vertex by vertex.
            EXPECT_TRUE(sameColour(got.color, colour ? *colour : want.color)) << first + i;
        }
    }
};

TEST_F(TextTest, StartLoadsTheGameFontsWithTheFirstCurrent)
{
    loadPreset("Low");
    StderrCapture capture;
    // Calls init directly because start() would overwrite the font size whose initial value is
    // checked below, and would not keep the log.
    ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0);
    const std::string log = capture.take();
    // Positions in the log stand for the order of the steps: effects, then fonts, then the dynamic
    // buffers.
    EXPECT_LT(log.find("Initializing effects.\n"), log.find("Initializing fonts.\n"));
    EXPECT_LT(log.find("Initializing fonts.\n"), log.find("Initializing dynamic data buffers.\n"));

    ASSERT_EQ(m_graphics->fontCount(), 2);
    EXPECT_STREQ(m_graphics->fontName(0).cStr(), "Font-AccidentalPresidency");
    EXPECT_STREQ(m_graphics->fontName(1).cStr(), "Font-Majalla");
    // One past the last font gives an empty name, and an index of -1 a null mesh; neither is an
    // error.
    EXPECT_STREQ(m_graphics->fontName(2).cStr(), "");
    EXPECT_EQ(m_graphics->fontMesh(-1), nullptr);
    EXPECT_EQ(m_graphics->currentFontIndex(), 0);
    EXPECT_EQ(m_graphics->textParams().m_font.get(), kj::getResource<kj::Font>("Font-AccidentalPresidency").get());
    EXPECT_EQ(m_graphics->textParams().m_fontSize, 1.0f);
    EXPECT_EQ(m_graphics->textShadowOffset(), kj::Vector2<float>(2.0f, 2.0f));
    for (int32_t i = 0; i < 2; ++i) {
        TextMesh* m = m_graphics->fontMesh(i);
        ASSERT_NE(m, nullptr);
        // Room for 4096 glyphs: 0x6000 / 6 indices and 0x4000 / 4 vertices come to the same
        // number.
        EXPECT_EQ(m->indexCapacity, 0x6000);
        EXPECT_EQ(m->vertexCapacity, 0x4000);
        EXPECT_EQ(m->indexCount, 0);
        EXPECT_TRUE(m->isValid());
    }
    // Both fonts share the glyph page of the atlas.
    EXPECT_EQ(kj::getResource<kj::SubTexture2D>("Font-Majalla")->container,
              kj::getResource<kj::SubTexture2D>("Font-AccidentalPresidency")->container);

    m_graphics->shutdown();
    EXPECT_EQ(m_graphics->fontCount(), 0);
    EXPECT_EQ(m_graphics->fontMesh(0), nullptr);
    m_graphics->drawText(0.0f, 0.0f, "after shutdown"); // no current mesh: nothing happens
}

// A font directory that gives no usable font ends the start with -2 before the dynamic buffers;
// with no font file at all there is no first font to make current, which used to be taken anyway.
TEST_F(TextTest, FontDirectoryWithoutAUsableFontFailsTheStart)
{
    loadPreset("Low");
    const std::string baked = KJ_FONT_DATA_DIR;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // name, contents ("@" + baked file: a copy)
    };
    const Case cases[] = {
        {"missing directory", {}},
        {"atlas but no font file", {{"Font-Alpha-Atlas.png", "@Font-Alpha-Atlas.png"},
                                    {"Font-Alpha-Atlas.atlas", "@Font-Alpha-Atlas.atlas"},
                                    {"notes.txt", "not a font"}}},
        {"font file without characters", {{"Font-Alpha-Atlas.png", "@Font-Alpha-Atlas.png"},
                                          {"Font-Alpha-Atlas.atlas", "@Font-Alpha-Atlas.atlas"},
                                          {"Font-AccidentalPresidency.fnt", "garbage\n\x01\x02"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's position in the array gives each its own folder (Fonts-0/, Fonts-1/,
        // Fonts-2/), so files of one case cannot turn up in the next.
        const std::string dir = std::string("Fonts-") + std::to_string(&c - cases) + "/";
        m_config.fontDirectory = dir.c_str();
        // The folder is created only along with a file, so the first case, which lists none,
        // leaves it truly missing.
        for (const auto& [name, contents] : c.files) {
            std::filesystem::create_directories(m_dir.file(dir));
            // A leading @ means a copy of the baked file named after it; other contents are
            // written as they stand.
            if (contents[0] == '@')
                std::filesystem::copy_file(baked + "/" + contents.substr(1), m_dir.file(dir + name));
            else
                put(dir + name, contents);
        }
        StderrCapture capture;
        // All cases use the same hub, so each failed start must also leave it in a state from
        // which init can be called again.
        EXPECT_EQ(m_graphics->init(&m_config, &m_queue), -2);
        const std::string log = capture.take();
        EXPECT_NE(log.find("Couldn't load font!"), std::string::npos) << log;
        EXPECT_EQ(log.find("Initializing dynamic data buffers."), std::string::npos) << log;
        EXPECT_EQ(m_graphics->resourceManager(), nullptr) << "the failed start shut the hub down";
        EXPECT_EQ(m_graphics->fontCount(), 0);
    }

    // A font the atlas has no glyph page for: the registry's error leaves the start.
    const std::string dir = "Fonts-unknown/";
    m_config.fontDirectory = dir.c_str();
    std::filesystem::create_directories(m_dir.file(dir));
    for (const char* file : {"Font-Alpha-Atlas.png", "Font-Alpha-Atlas.atlas"})
        std::filesystem::copy_file(baked + "/" + file, m_dir.file(dir + file));
    // A good font file under another name: its contents load elsewhere as Font-Majalla, so what
    // fails is finding a glyph page under the name Font-Unknown.
    std::filesystem::copy_file(baked + "/Font-Majalla.fnt", m_dir.file(dir + "Font-Unknown.fnt"));
    StderrCapture capture;
    // This failure leaves init as an exception, unlike the cases above, which return -2. A caller
    // that looks only at the code would miss it.
    EXPECT_THROW(m_graphics->init(&m_config, &m_queue), kj::Exception);
}

TEST_F(TextTest, SetFontSelectsByNameAndKeepsTheCurrentOneOtherwise)
{
    start();
    const kj::Font* majalla = kj::getResource<kj::Font>("Font-Majalla").get();
    m_graphics->setFont("Font-Majalla");
    EXPECT_EQ(m_graphics->currentFontIndex(), 1);
    EXPECT_EQ(m_graphics->textParams().m_font.get(), majalla);
    {
        StderrCapture capture;
        // Names are matched with their case, so this one is as unknown as the next.
        m_graphics->setFont("Font-majalla");
        m_graphics->setFont("Nowhere");
        // Each failed lookup writes its message without a line end, so the two run together. The
        // adjacent literals are joined into one string.
        EXPECT_EQ(capture.take(), "Index -1 out of bounds" "Index -1 out of bounds");
    }
    EXPECT_EQ(m_graphics->currentFontIndex(), 1);
    EXPECT_EQ(m_graphics->textParams().m_font.get(), majalla);

    // Text written while a font is current stays in its mesh when another becomes current.
    m_graphics->drawText(0.0f, 0.0f, "Ab");
    const int32_t written = mesh().vertexCount;
    // Two glyphs of four vertices each.
    EXPECT_EQ(written, 8);
    // A null name selects the first font, where an unknown name would have kept the current one.
    m_graphics->setFont(nullptr);
    EXPECT_EQ(m_graphics->currentFontIndex(), 0);
    // mesh() now means the first font's mesh, which is still empty because "Ab" went into the
    // other one.
    EXPECT_EQ(mesh().vertexCount, 0);
    EXPECT_EQ(m_graphics->fontMesh(1)->vertexCount, written);
    m_graphics->setFont("Font-AccidentalPresidency");
    EXPECT_EQ(m_graphics->currentFontIndex(), 0);
}

TEST_F(TextTest, ShadowIsBlackWithTheTopAlphaAtTheOffsetThenTheTextAsItWas)
{
    start();
    const Fonter::Params before = m_graphics->textParams();
    const TextBuffer text = plain({10.0f, 20.0f, 0.0f, 0.0f}, false, "Hi g", before);
    // The space takes up width but writes no quad: 3 glyphs * 4 vertices = 12.
    ASSERT_EQ(text.vertexCount, 12) << "three visible glyphs";

    m_graphics->drawTextWithShadow(10.0f, 20.0f, "Hi g");
    // Twelve vertices of shadow, then twelve of text. Six quads in all give 6 * 6 = 36 indices.
    ASSERT_EQ(mesh().vertexCount, 24);
    EXPECT_EQ(mesh().indexCount, 36);
    // The alpha is the top colour's 200, not the bottom colour's 70, and it applies to all four
    // corners of a glyph.
    const kj::RGBA shadow(0, 0, 0, 200);
    // The offset is the hub's initial textShadowOffset of (2, 2), which start() leaves alone.
    expectCopy(0, text, 2.0f, 2.0f, &shadow);
    expectCopy(12, text, 0.0f, 0.0f, nullptr);

    // Later draws use these same parameters, so a shadow colour left behind would tint the next
    // text.
    const Fonter::Params& after = m_graphics->textParams();
    EXPECT_EQ(after.m_font.get(), before.m_font.get());
    EXPECT_TRUE(sameColour(after.m_topColor, before.m_topColor));
    EXPECT_TRUE(sameColour(after.m_bottomColor, before.m_bottomColor));
    EXPECT_EQ(after.m_fontSize, before.m_fontSize);
}

TEST_F(TextTest, ShadowInARectTakesTheColourAndOffsetGiven)
{
    start();
    const kj::Rect2f box(5.0f, 6.0f, 60.0f, 0.0f);
    const TextBuffer text = plain(box, true, "wrapped words here", m_graphics->textParams());
    m_graphics->drawTextInRectWithShadow(box, true, "wrapped words here", {3.0f, -4.0f}, 0x11223344u);
    // Shadow and text are both wrapped in the same box, so they break at the same words and have
    // equally many vertices.
    ASSERT_EQ(mesh().vertexCount, 2 * text.vertexCount);
    // The packed colour holds red in its lowest byte: 0x11223344 is r 0x44, g 0x33, b 0x22 and a
    // 0x11.
    const kj::RGBA colour(0x44, 0x33, 0x22, 0x11);
    expectCopy(0, text, 3.0f, -4.0f, &colour);
    expectCopy(text.vertexCount, text, 0.0f, 0.0f, nullptr);
}

TEST_F(TextTest, OutlineIsFourMovedCopiesAndNotTheTextItself)
{
    start();
    const kj::Rect2f box(5.0f, 6.0f, 100.0f, 0.0f);
    const TextBuffer text = plain(box, false, "Hi", m_graphics->textParams());
    m_graphics->drawTextOutlined(box, false, "Hi", 0xFF0000FFu);
    ASSERT_EQ(mesh().vertexCount, 4 * text.vertexCount) << "four copies of every glyph and no fifth";
    const kj::RGBA red(0xFF, 0, 0, 0xFF);
    const float moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // Copy k starts at k times the length of one copy. The two glyphs of "Hi" take 8 vertices, so
    // the copies start at 0, 8, 16 and 24 and end at 32.
    for (int32_t k = 0; k < 4; ++k)
        expectCopy(k * text.vertexCount, text, moves[k][0], moves[k][1], &red);
}

// The flush draws each font's text with one draw call and empties the meshes; with nothing
// written nothing is drawn.
TEST_F(TextTest, FlushDrawsEachFontsTextOnceAndEmptiesTheMeshes)
{
    start();
    // A reference to the device's running totals, so it moves with every draw, while draws below
    // is a copy taken at one moment.
    const kj::gpu::NullDrawStats& stats = kj::gpu::nullDrawStats(*RendererD3D11::device());
    int32_t draws = stats.draws;
    m_graphics->flush();
    EXPECT_EQ(stats.draws, draws) << "nothing queued, nothing drawn";

    m_graphics->drawText(0.0f, 0.0f, "one");
    m_graphics->drawTextWithShadow(0.0f, 40.0f, "two");
    m_graphics->setFont("Font-Majalla");
    m_graphics->drawText(0.0f, 0.0f, "three");
    // Read before the flush, which sets it to zero.
    const int32_t firstIndices = m_graphics->fontMesh(0)->indexCount;
    draws = stats.draws;
    m_graphics->flush();
    // One draw for each font that has text: the plain and the shadowed text of the first font go
    // out together.
    EXPECT_EQ(stats.draws, draws + 2);
    EXPECT_EQ(stats.lastCount, uint32_t(5 * 6)) << "the last font's five glyphs";
    // Three glyphs of "one" and twice the three of "two", once as shadow and once as text, make
    // nine.
    EXPECT_EQ(firstIndices, 9 * 6);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_graphics->fontMesh(i)->indexCount, 0);
        EXPECT_EQ(m_graphics->fontMesh(i)->vertexCount, 0);
    }
    draws = stats.draws;
    // A second flush catches text that was drawn but not removed, which would show up again in the
    // next frame.
    m_graphics->flush();
    EXPECT_EQ(stats.draws, draws);
}

// On OpenGL: text drawn in a frame with nothing else shows. The flush used to leave the text's
// colour modulation at what the overlay queue last wrote, zero before any sprite was drawn.
TEST_F(GameGraphicsGlTest, TextAloneInAFrameIsVisible)
{
    loadPreset("Low");
    {
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
    }
    constexpr int32_t kWidth = 64, kHeight = 32;
    std::unique_ptr<kj::ColorBufferD3D11> colour(RendererD3D11::createColorBuffer(
        kWidth, kHeight, 1, int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM), int32_t(kj::ColorBufferFormat::Same),
        int32_t(kj::ColorBufferFormat::Same)));
    kj::ColorBuffer* buffers[] = {colour.get()};
    // Colour only, without a depth buffer.
    std::unique_ptr<kj::FrameBufferD3D11> frame(RendererD3D11::createFrameBuffer(1, buffers, nullptr, 0));
    // Bound before the clear and the flush, so both work on this buffer, which is read back below.
    RendererD3D11::setFrameBuffer(frame.get());
    ScreenCamera camera;
    // The viewport has the size of the target, so the text position (2, 2) lies near its corner.
    camera.setViewport(0, 0, kWidth, kHeight);
    m_graphics->setCamera(camera);
    m_graphics->clearColorTargets();
    // Only the size is set; the colour stays as the hub starts with it, which the count below
    // expects to be white.
    m_graphics->textParams().m_fontSize = 28.0f;
    m_graphics->drawText(2.0f, 2.0f, "HH");
    m_graphics->flush();

    // Four bytes for each pixel: 64 * 32 * 4 = 8192.
    std::vector<uint8_t> pixels(size_t(kWidth * kHeight * 4));
    ASSERT_TRUE(kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*colour->getTexture()),
                                              pixels.data()));
    // Counts pixels whose red, green and blue are all above 200, so the darker, half-covered edges
    // of glyphs do not count.
    int32_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
    EXPECT_GT(lit, 40) << "white text on black";
    // Only where the glyphs are: the right half stays black.
    for (int32_t y = 0; y < kHeight; ++y)
        EXPECT_EQ(pixels[size_t((y * kWidth + kWidth - 2) * 4)], 0) << y;
    // Unbinds the frame buffer while it still exists: frame and colour are destroyed when the test
    // returns, and the renderer must not be left with a pointer to them.
    RendererD3D11::setFrameBuffer(nullptr);
}

} // namespace
