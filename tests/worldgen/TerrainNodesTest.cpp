/*
 * Runs lists of terrain nodes in a small world context and compares the grids, the map or the
 * error messages that come out. The fixture owns the node list. A test appends configured nodes
 * that pass data on through named variables, with the writer ahead of its readers, and run() ends
 * the list with a Capture that copies one variable out. The context lives for a single run, while
 * the brush library and the map stay with the fixture, so a test that runs twice clears the list
 * in between. The noise functions are also called directly, and the edge mask tests extend the
 * fixture with one-cell brushes whose values tell them apart in the mask.
 */
#include "worldgen/GenNodeTypes.h"

#include "TerrainFixtures.h"
#include "engine/core/Exception.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/Grid.h"
#include "worldgen/Noise.h"
#include "worldgen/WorldGenContext.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace {

// Keeps a copy of its input "in" after the run.
class Capture : public GenNode {
public:
    explicit Capture(FloatGrid* into) : m_into(into) {}
    // Copies the cells instead of keeping the pointer, because the context that hands out the grid
    // is a local of runAll() and is gone by the time a test looks at the result.
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { *m_into = *context.getFloatInput("in", false); }
    const char* name() const override { return "Capture"; }

private:
    // Not owned, so the target has to outlive the run. A Capture added by run() stays in the list
    // with a pointer to that call's local result; clear the list before running again.
    FloatGrid* m_into;
};

// Hashes the bit patterns of the cells with the xor-then-multiply step of FNV-1a, so a difference
// in the last bit of one float shows, and 0.0f and -0.0f count as different. Width and height are
// not mixed in: a 2 x 8 and a 4 x 4 grid with the same cells in order hash alike.
uint64_t hashOf(const FloatGrid& grid)
{
    uint64_t h = 1469598103934665603ull;
    for (int64_t i = 0; i < grid.cellCount(); ++i) {
        uint32_t bits;
        // memcpy reads the float's bits without breaking the aliasing rules.
        std::memcpy(&bits, &grid.cells()[i], 4);
        // Shifting takes the low byte first whatever the byte order of the machine: 1.0f is
        // 0x3F800000 and goes in as 00, 00, 80, 3F.
        for (int b = 0; b < 4; ++b)
            h = (h ^ ((bits >> (8 * b)) & 255u)) * 1099511628211ull;
    }
    return h;
}

class TerrainNodesTest : public testing::Test {
protected:
    TerrainNodesTest()
    {
        // The context borrows the size and the brushes from this fixture. The height of 100 and
        // the water level of 20 are what the flat node test divides to get 0.2.
        world.worldSize = &worldSize;
        world.waterLevel = 20.0f;
        world.brushLibrary = &brushes;
        world.tileScale = 2.0f;
        world.dataDirectory = dir.path().c_str();
    }

    // Adds a node writing "out" to the variable, at the resolution.
    template <class Node>
    Node& add(const char* variable, int32_t w, int32_t h)
    {
        // The returned reference points to the heap object and not into the array, so it stays
        // good when more nodes are appended, until the list is cleared.
        Node* node = new Node();
        node->output.insert(kj::String("out"), kj::String(variable));
        // A width of 0 leaves the node's resolution as constructed, which is how the "No
        // resolution!" case is made.
        if (w > 0)
            node->resolution = kj::Vector2<int32_t>(w, h);
        nodes.append(kj::AutoPtr<GenNode>(node));
        return *node;
    }
    // Adds a node that takes the variable as "in" and gets neither an output nor a resolution, as
    // the output nodes need.
    template <class Node>
    Node& addReading(const char* variable)
    {
        Node* node = new Node();
        node->input.insert(kj::String("in"), kj::String(variable));
        nodes.append(kj::AutoPtr<GenNode>(node));
        return *node;
    }

    // Runs the list with a capture of the variable at its end.
    FloatGrid run(const char* variable, uint32_t seed = 7)
    {
        FloatGrid result;
        Capture* capture = new Capture(&result);
        capture->input.insert(kj::String("in"), kj::String(variable));
        // The capture goes last so that it sees the variable after the whole list has worked on
        // it, for example "target" after an Output node has overwritten it.
        nodes.append(kj::AutoPtr<GenNode>(capture));
        runAll(seed);
        return result;
    }

    // Builds a new context for each call, so no variable is carried from one run to the next,
    // whereas results written to map remain for the test to read.
    void runAll(uint32_t seed = 7)
    {
        kjtest::StderrCapture quiet;
        GenNodeContext context(&world);
        context.setThreadCount(omp_get_max_threads()); // the teams the test asked for
        runGenNodes(context, nodes, seed, map);
    }

    // Turns the outcome into text, so that a run which wrongly succeeds shows up as "no exception"
    // in the comparison. Exceptions of other types pass through and fail the test in gtest.
    std::string failure(const char* variable = "x")
    {
        try {
            run(variable);
        } catch (const kj::Exception& e) {
            return e.what();
        }
        return "no exception";
    }

    // Has to stay ahead of brushes: members are initialised in the order of declaration, and the
    // initialiser of brushes calls dir.path().
    kjtest::TempDir dir;
    kj::Vector3<float> worldSize{1000.0f, 1000.0f, 100.0f};
    BrushLibrary brushes{kj::String((dir.path() + "/Brushes").c_str())};
    WorldGenContext world;
    WorldMap map;
    kj::Array<kj::AutoPtr<GenNode>> nodes;
};

// ---- Noise functions -----------------------------------------------------------------------

TEST(NoiseTest, ZeroAtTheOriginAndAtLatticePoints)
{
    EXPECT_EQ(simplexNoise2D(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(simplexNoise3D(0.0f, 0.0f, 0.0f), 0.0f);
    // With a whole p the coordinates p, 2p and -p are whole too, so each sample sits on a lattice
    // point, where gradient noise vanishes. Negative values and the end of the 256 period are
    // among them.
    for (float p : {-300.0f, -1.0f, 3.0f, 17.0f, 255.0f})
        EXPECT_EQ(perlinNoise3D(p, 2.0f * p, -p), 0.0f);
}

TEST(NoiseTest, PerlinRepeatsEvery256AndAllStayInRange)
{
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        // The samples run from x = -300 to about 392 and y from 0 to about 1244, while z starts
        // over after 97 steps, so they cover both signs of x and several periods.
        const float x = float(i) * 0.173f - 300.0f, y = float(i) * 0.311f, z = float(i % 97) * 0.57f;
        // Not an exact comparison, since adding 256 to x rounds away some of its low bits.
        EXPECT_NEAR(perlinNoise3D(x, y, z), perlinNoise3D(x + 256.0f, y, z), 2e-4f);
        for (float n : {simplexNoise2D(x, y), simplexNoise3D(x, y, z), perlinNoise3D(x, y, z)}) {
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
    }
    EXPECT_GE(lowest, -1.05f);
    EXPECT_LE(highest, 1.05f);
    // The bounds above would also hold for a function that returned 0 everywhere; these two demand
    // a real spread.
    EXPECT_LT(lowest, -0.5f);
    EXPECT_GT(highest, 0.5f);
}

// Golden hashes of small grids: the same on every run and at every thread count.
TEST_F(TerrainNodesTest, NoiseGridsMatchTheirGoldenHashesAtEveryThreadCount)
{
    FloatGrid simplex3(64, 64), perlin(64, 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            simplex3.at(x, y) = simplexNoise3D(float(x) * 0.13f - 4.0f, float(y) * 0.07f, 1.5f);
            perlin.at(x, y) = perlinNoise3D(float(x) * 0.11f, float(y) * -0.19f, 0.3f);
        }
    EXPECT_EQ(hashOf(simplex3), 18297232393654792917ull);
    EXPECT_EQ(hashOf(perlin), 9346756676094159474ull);

    // The OpenMP thread count outlives the test, so it is saved here and put back at the end for
    // the tests that follow.
    const int threads = omp_get_max_threads();
    for (int count : {1, 3, 8}) {
        SCOPED_TRACE(count);
        omp_set_num_threads(count);
        nodes.clear();
        // 97 and 61 are prime, so neither rows nor columns divide evenly among 3 or 8 threads and
        // the shares are of unequal size.
        GenerateNoise& noise = add<GenerateNoise>("x", 97, 61);
        noise.params.patternScale = {16.0f, 9.0f};
        noise.params.patternOffset = {3.25f, -7.5f};
        noise.params.iterations = 4;
        // One constant serves the three thread counts: the result may not depend on how the work
        // is split.
        EXPECT_EQ(hashOf(run("x")), 13754443139236148653ull);
    }
    omp_set_num_threads(threads);
}

// ---- Shape nodes -----------------------------------------------------------------------------

TEST_F(TerrainNodesTest, NoiseOctavesAddTheOffsetOncePerOctave)
{
    // One octave maps noise from -1..1 to 0..1 by (n + 1) * 0.5, and the pattern offset is added
    // to the cell coordinates. The expected value below contains no seed, although the run is
    // given one.
    GenerateNoise& one = add<GenerateNoise>("a", 8, 8);
    one.params.patternOffset = {0.5f, 0.25f};
    GenerateNoise& none = add<GenerateNoise>("b", 4, 4);
    none.params.iterations = 0;
    GenerateNoise& offsets = add<GenerateNoise>("c", 4, 4);
    offsets.params.valueScale = 0.0f;
    offsets.params.valueOffset = 0.1f;
    offsets.params.iterations = 3;
    FloatGrid a, b;
    // Captures within the list let one run deliver several variables, as run() returns just the
    // one it is asked for.
    nodes.append(kj::AutoPtr<GenNode>(new Capture(&a)));
    nodes.last()->input.insert(kj::String("in"), kj::String("a"));
    nodes.append(kj::AutoPtr<GenNode>(new Capture(&b)));
    nodes.last()->input.insert(kj::String("in"), kj::String("b"));
    const FloatGrid c = run("c");
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(a.at(x, y), (simplexNoise2D(float(x) + 0.5f, float(y) + 0.25f) + 1.0f) * 0.5f);
    EXPECT_EQ(b.at(3, 3), 0.0f);
    // A value scale of 0 removes the noise and leaves the offset of each octave: 0.1 + 0.1 + 0.1 =
    // 0.3, near and not equal because of float rounding.
    EXPECT_NEAR(c.at(2, 1), 0.3f, 1e-6f);
}

TEST_F(TerrainNodesTest, RadialGradientFallsOffFromTheCentre)
{
    add<GenerateRadialGradient>("linear", 100, 100);
    add<GenerateRadialGradient>("squared", 100, 100).params.pow = 2.0f;
    add<GenerateRadialGradient>("none", 10, 10).params.iterations = 0;
    FloatGrid linear, none;
    nodes.append(kj::AutoPtr<GenNode>(new Capture(&linear)));
    nodes.last()->input.insert(kj::String("in"), kj::String("linear"));
    nodes.append(kj::AutoPtr<GenNode>(new Capture(&none)));
    nodes.last()->input.insert(kj::String("in"), kj::String("none"));
    const FloatGrid squared = run("squared");
    // The value is 1 minus the squared distance from (50, 50) over 50 * 50. Cell (60, 50) gives 1
    // - 100 / 2500 = 0.96, and (53, 54) gives 1 - (9 + 16) / 2500 = 0.99.
    EXPECT_EQ(linear.at(50, 50), 1.0f);
    EXPECT_FLOAT_EQ(linear.at(60, 50), 1.0f - 100.0f / 2500.0f);
    EXPECT_FLOAT_EQ(linear.at(53, 54), 1.0f - 25.0f / 2500.0f);
    EXPECT_EQ(linear.at(50, 0), 0.0f);
    // The corner's ratio is 5000 / 2500 = 2, which would give -1; the result stops at 0.
    EXPECT_EQ(linear.at(0, 0), 0.0f);
    // The power applies to the ratio and not to the finished value: 1 - 0.04 * 0.04 = 0.9984,
    // where squaring 0.96 would give 0.9216.
    EXPECT_FLOAT_EQ(squared.at(60, 50), 1.0f - std::pow(100.0f / 2500.0f, 2.0f));
    EXPECT_EQ(none.at(5, 5), 0.0f);
}

// A zero scale or radius would put NaN into the grid, and NaN spreads through every later node.
TEST_F(TerrainNodesTest, ShapesThatWouldMakeNanAreRefusedByName)
{
    // Each case holds a function and not a node, since the loop empties the list before adding the
    // node under test. The scale of 1e-39f is a subnormal float: not equal to 0, yet refused as 0.
    const struct {
        const char* expected;
        std::function<void()> add;
    } cases[] = {
        {"GenerateNoise: The pattern scale of octave 1 is 0!",
         [this] { add<GenerateNoise>("x", 4, 4).params.patternScale = {0.0f, 8.0f}; }},
        {"GenerateNoise: The pattern scale of octave 1 is 0!",
         [this] { add<GenerateNoise>("x", 4, 4).params.patternScale = {8.0f, 1e-39f}; }},
        {"GenerateNoise: The pattern scale of octave 3 is 0!",
         [this] {
             // The first two octaves pass. By the third the factor of 1e-30 has been applied
             // twice, and 1e-60 is too small for a float and becomes 0, so the check has to look
             // at the scale of each octave and not just at the parameter.
             GenerateNoise& noise = add<GenerateNoise>("x", 4, 4);
             noise.params.iterations = 3;
             noise.params.patternAdjust = 1e-30f;
         }},
        {"GenerateRadialGradient: The gradient radius is 0!",
         [this] { add<GenerateRadialGradient>("x", 9, 9).params.radiusRange = {0.0f, 0.0f}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        nodes.clear();
        c.add();
        EXPECT_EQ(failure(), c.expected);
    }
    nodes.clear();
    add<GenerateNoise>("x", 4, 4).params.iterations = 0; // no octave, no scale to check
    EXPECT_EQ(run("x").at(1, 1), 0.0f);
}

TEST_F(TerrainNodesTest, FlatWritesTheValueTheWaterOrTheBeach)
{
    add<GenerateFlat>("value", 2, 2).value = 0.4f;
    add<GenerateFlat>("water", 2, 2).useWaterHeightAsValue = true;
    GenerateFlat& both = add<GenerateFlat>("beach", 2, 2);
    // With both flags set the beach wins: (20 + 0.5) / 100 = 0.205 in place of the water's 0.2.
    both.useWaterHeightAsValue = both.useBeachHeightAsValue = true;
    FloatGrid value, water;
    nodes.append(kj::AutoPtr<GenNode>(new Capture(&value)));
    nodes.last()->input.insert(kj::String("in"), kj::String("value"));
    nodes.append(kj::AutoPtr<GenNode>(new Capture(&water)));
    nodes.last()->input.insert(kj::String("in"), kj::String("water"));
    const FloatGrid beach = run("beach");
    EXPECT_EQ(value.at(1, 1), 0.4f);
    EXPECT_EQ(water.at(0, 1), 20.0f / 100.0f);
    EXPECT_EQ(beach.at(1, 0), 20.5f / 100.0f);
}

// ---- Source and output nodes ---------------------------------------------------------------

TEST_F(TerrainNodesTest, BrushToHeightOutput)
{
    FloatGrid brush(4, 3);
    // The cells rise by 0.1 from -0.2, so (3, 0) is cell 3 with 0.1 and (3, 2) is cell 11 with
    // 0.9. Just the first two differ from what a clamp to 0..1 leaves alone or sit at its edge.
    for (int64_t i = 0; i < brush.cellCount(); ++i)
        brush.cells()[i] = float(i) * 0.1f - 0.2f;
    brushes.addBrush("Ridge", brush);
    // The node asks for 2 x 2, but the map ends up with the brush's own 4 x 3.
    add<LoadImage>("ridge", 2, 2).filename = "Ridge";
    addReading<OutputHeight>("ridge");
    runAll();
    ASSERT_EQ(map.heights.width(), 4);
    ASSERT_EQ(map.heights.height(), 3);
    EXPECT_EQ(map.heights.at(0, 0), 0.0f);  // -0.2 clamped
    EXPECT_EQ(map.heights.at(3, 0), brush.at(3, 0));
    EXPECT_EQ(map.heights.at(3, 2), brush.at(3, 2));
}

TEST_F(TerrainNodesTest, HeightOutputNeverPassesNan)
{
    // Comparisons with NaN are false, so a clamp made of plain comparisons can let it through.
    // Both signs of NaN must become 0, while the infinities go to the nearer end, 1 and 0.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    FloatGrid broken(4, 1);
    const float cells[4] = {nan, -nan, inf, -inf};
    std::copy(cells, cells + 4, broken.cells());
    brushes.addBrush("Broken", broken);
    add<LoadImage>("broken", 4, 1).filename = "Broken";
    addReading<OutputHeight>("broken");
    runAll();
    ASSERT_EQ(map.heights.width(), 4);
    EXPECT_EQ(map.heights.at(0, 0), 0.0f);
    EXPECT_EQ(map.heights.at(1, 0), 0.0f);
    EXPECT_EQ(map.heights.at(2, 0), 1.0f);
    EXPECT_EQ(map.heights.at(3, 0), 0.0f);
}

TEST_F(TerrainNodesTest, LoadImageReadsTheBrushFolderOnceAndKeepsTheBrushSize)
{
    std::filesystem::create_directories(dir.path() + "/Brushes");
    kjtest::TiffSpec spec;
    spec.width = 512;
    spec.height = 512;
    // Full 16-bit samples must come out as exactly 1.0. The test reads the last cell, so a partly
    // filled grid would show.
    spec.samples.assign(512 * 512, 65535);
    kjtest::writeFile(dir.path() + "/Brushes/Big.tif", kjtest::tiffOf(spec));
    add<LoadImage>("big", 256, 256).filename = "Big";
    const FloatGrid big = run("big");
    EXPECT_EQ(big.width(), 512);
    EXPECT_EQ(big.at(511, 511), 1.0f);
    // After the run the brush can be found in the library, where the node's load has left it.
    EXPECT_NE(brushes.findBrush("Big"), nullptr);

    nodes.clear();
    add<LoadImage>("x", 4, 4).filename = "Absent";
    EXPECT_EQ(failure(), "Brush \"Absent\" not found!");
}

TEST_F(TerrainNodesTest, LoadHeightMapReadsTheRawFile)
{
    std::filesystem::create_directories(dir.path() + "/Brushes");
    const float cells[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1.5f};
    // The raw file is two 32-bit integers, width then height, followed by the floats row by row,
    // here 8 + 24 bytes. The value at (2, 1) is therefore cell 1 * 3 + 2 = 5, and its 1.5 is kept:
    // loading does not clamp.
    int32_t header[2] = {3, 2};
    kjtest::writeFile(dir.path() + "/Brushes/Hill.heightmap",
                      std::string(reinterpret_cast<const char*>(header), 8) +
                          std::string(reinterpret_cast<const char*>(cells), 24));
    add<LoadHeightMap>("hill", 8, 8).filename = "Hill";
    const FloatGrid hill = run("hill");
    ASSERT_EQ(hill.width(), 3);
    EXPECT_EQ(hill.at(2, 1), 1.5f);

    nodes.clear();
    add<LoadHeightMap>("x", 8, 8).filename = "Gone";
    EXPECT_THROW(run("x"), kj::IOException);
    nodes.clear();
    // The file exists, so the message can come from nothing but the resolution that add() left
    // unset.
    add<LoadHeightMap>("x", 0, 0).filename = "Hill";
    EXPECT_EQ(failure(), "LoadHeightMap: No resolution!");
}

TEST_F(TerrainNodesTest, LoadBiomeImageSamplesToTheResolutionAndOutputBiomeKeepsIt)
{
    BiomeParams params;
    // The import colours match the pixels of the image below, which are written as RGBA:
    // 0x00C800FF is (0, 200, 0, 255).
    for (auto [biomeName, colour] : {std::pair{"Grass", kj::RGBA(0, 200, 0, 255)}, std::pair{"Sand", kj::RGBA(200, 200, 0, 255)}}) {
        GenBiome biome;
        biome.name = biomeName;
        biome.importColor = colour;
        params.biomes.append(biome);
    }
    world.biomeTable = BiomeTable::create(params);
    std::filesystem::create_directories(dir.path() + "/Brushes");
    // Left column grass, right column sand.
    kjtest::writeFile(dir.path() + "/Brushes/Map.tga",
                      kjtest::tgaOf(2, 2, {0x00C800FF, 0xC8C800FF, 0x00C800FF, 0xC8C800FF}));
    // Four cells across two pixels give each image column two cells: x = 0 and 1 read the grass
    // column, x = 3 the sand column.
    LoadBiomeImage& load = add<LoadBiomeImage>("ids", 4, 2);
    load.filename = "Map";
    addReading<OutputBiome>("ids");
    runAll();
    ASSERT_EQ(map.biomes.width(), 4);
    ASSERT_EQ(map.biomes.height(), 2);
    EXPECT_EQ(map.biomes.at(0, 0), world.biomeTable->findBiomeId("Grass"));
    EXPECT_EQ(map.biomes.at(1, 1), world.biomeTable->findBiomeId("Grass"));
    EXPECT_EQ(map.biomes.at(3, 0), world.biomeTable->findBiomeId("Sand"));
}

TEST_F(TerrainNodesTest, OutputCopiesIntoAnotherVariable)
{
    add<GenerateFlat>("target", 3, 3).value = 0.1f;
    add<GenerateFlat>("source", 3, 3).value = 0.6f;
    Output& output = addReading<Output>("source");
    output.outputVariable = "target";
    // Naming the target as an input keeps the variable alive until this node runs. The second half
    // leaves this out, and "gone" is no longer defined when Output looks for it.
    output.input.insert(kj::String("keep"), kj::String("target"));
    EXPECT_EQ(run("target").at(2, 2), 0.6f);

    nodes.clear();
    add<GenerateFlat>("gone", 3, 3);
    add<GenerateFlat>("source", 3, 3);
    addReading<Output>("source").outputVariable = "gone";
    // Captures "source", which a node does write, so the failure is the one raised by Output.
    EXPECT_EQ(failure("source"), "Output: Variable \"gone\" has not been defined!");
}

// ---- Edge masks ----------------------------------------------------------------------------

class EdgeMaskTest : public TerrainNodesTest {
protected:
    EdgeMaskTest()
    {
        // One-cell brushes with the values 1, 0.5 and 0.25, which floats hold exactly, so a mask
        // cell can be compared for equality to tell which brush was stamped there.
        FloatGrid dot(1, 1, 1.0f);
        brushes.addBrush("Dot", dot);
        brushes.addBrush("Half", FloatGrid(1, 1, 0.5f));
        brushes.addBrush("Quarter", FloatGrid(1, 1, 0.25f));
    }
    static void addBrush(GenEdgeMaskParams& params, const char* name, float size)
    {
        GenEdgeMaskBrush brush;
        brush.filename = name;
        // Equal ends of the range leave nothing to chance in the stamp's size.
        brush.sizeMetersRange = {size, size};
        params.brushes.append(brush);
    }
};

TEST_F(EdgeMaskTest, FixedStepWalksOnceAroundTheBorder)
{
    GenerateEdgeMaskFixedStep& node = add<GenerateEdgeMaskFixedStep>("x", 100, 100);
    node.params.pointsPerEdge = {4, 4};
    addBrush(node.params, "Dot", 2.0f); // one cell at a tile scale of 2
    const FloatGrid mask = run("x");
    // Four points per edge put 100 / 4 = 25 cells between stamps. The walk starts at (0, 0) and
    // goes round by way of (99, 0), (99, 99) and (0, 99); on the way back it counts down from 99
    // to 74, 49 and 24. Each corner belongs to one edge, which makes 4 * 4 = 16 points.
    const std::set<std::pair<int, int>> expected = {{0, 0},   {25, 0},  {50, 0},  {75, 0},  {99, 0},  {99, 25},
                                                    {99, 50}, {99, 75}, {99, 99}, {74, 99}, {49, 99}, {24, 99},
                                                    {0, 99},  {0, 74},  {0, 49},  {0, 24}};
    for (const auto& [x, y] : expected)
        EXPECT_EQ(mask.at(x, y), 1.0f) << x << "," << y;
    int32_t lit = 0;
    for (int32_t y = 1; y < 99; ++y)
        for (int32_t x = 1; x < 99; ++x)
            lit += mask.at(x, y) > 0.0f;
    EXPECT_LE(lit, 16); // only the stamps' neighbours inside the border
}

TEST_F(EdgeMaskTest, EveryBrushServesOnceBeforeAnyServesAgain)
{
    GenerateEdgeMaskFixedStep& node = add<GenerateEdgeMaskFixedStep>("x", 100, 100);
    node.params.pointsPerEdge = {3, 3};
    for (const char* name : {"Dot", "Half", "Quarter"})
        addBrush(node.params, name, 2.0f);
    const FloatGrid mask = run("x");
    // The points in walking order, 100 / 3 = 33 cells apart. The order matters, because three
    // neighbours in this list are taken as one round of the three brushes.
    const int points[12][2] = {{0, 0},   {33, 0},  {66, 0},  {99, 0},  {99, 33}, {99, 66},
                               {99, 99}, {66, 99}, {33, 99}, {0, 99},  {0, 66},  {0, 33}};
    for (int bag = 0; bag < 4; ++bag) {
        // A brush used twice within a round would leave fewer than three values in the set.
        std::set<float> values;
        for (int i = 0; i < 3; ++i)
            values.insert(mask.at(points[bag * 3 + i][0], points[bag * 3 + i][1]));
        EXPECT_EQ(values, (std::set<float>{1.0f, 0.5f, 0.25f})) << "bag " << bag;
    }
}

TEST_F(EdgeMaskTest, RandomPointsAreReproducibleAndNoPointsStampNothing)
{
    // Builds the node anew for each run, so equal hashes come from equal parameters and seed and
    // not from state left in a node.
    const auto make = [&](const char* variable, uint32_t pointsLow) -> GenerateEdgeMask& {
        GenerateEdgeMask& node = add<GenerateEdgeMask>(variable, 64, 48);
        node.params.pointsPerEdge = {int32_t(pointsLow), 3};
        for (const char* name : {"Dot", "Half", "Quarter"})
            addBrush(node.params, name, 6.0f);
        return node;
    };
    make("a", 1);
    const FloatGrid a1 = run("a", 11);
    nodes.clear();
    make("a", 1);
    EXPECT_EQ(hashOf(run("a", 11)), hashOf(a1));
    nodes.clear();
    make("a", 1);
    EXPECT_NE(hashOf(run("a", 12)), hashOf(a1));

    // No points: nothing stamped and no brush looked up.
    nodes.clear();
    GenerateEdgeMask& empty = add<GenerateEdgeMask>("e", 8, 8);
    empty.params.pointsPerEdge = {0, 0};
    // Corners are stamped apart from the points per edge, so they have to be switched off too;
    // otherwise the missing brush would be looked up and the run would throw.
    empty.params.stampCorners = false;
    addBrush(empty.params, "NotThere", 1.0f);
    const FloatGrid e = run("e");
    for (int64_t i = 0; i < e.cellCount(); ++i)
        ASSERT_EQ(e.cells()[i], 0.0f);
}

TEST_F(EdgeMaskTest, BadParametersThrowNamingTheNode)
{
    struct Case {
        const char* prefix;
        bool fixedStep;
        kj::Vector2<int32_t> points;
        bool withBrush;
    };
    // Zero points are refused for the fixed step alone; the test above runs GenerateEdgeMask with
    // {0, 0}.
    const Case cases[] = {
        {"GenerateEdgeMaskFixedStep: ", true, {0, 0}, true},   // a step count of 0
        {"GenerateEdgeMaskFixedStep: ", true, {3, 2}, true},   // high below low
        {"GenerateEdgeMaskFixedStep: ", true, {2, 2}, false},  // no brushes
        {"GenerateEdgeMask: ", false, {2, 1}, true},
        {"GenerateEdgeMask: ", false, {-1, 2}, true},
        {"GenerateEdgeMask: ", false, {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        nodes.clear();
        // Just the chosen branch is evaluated, so one node is added, and the reference is to that
        // node's own parameters, so the changes below reach it.
        GenEdgeMaskParams& params = c.fixedStep ? add<GenerateEdgeMaskFixedStep>("x", 16, 16).params
                                                : add<GenerateEdgeMask>("x", 16, 16).params;
        params.pointsPerEdge = c.points;
        if (c.withBrush)
            addBrush(params, "Dot", 2.0f);
        const std::string message = failure();
        // Searching backwards from position 0 can match at the start only, so this tests for the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
    }
    nodes.clear();
    addBrush(add<GenerateEdgeMask>("x", 16, 16).params, "Missing", 2.0f);
    EXPECT_EQ(failure(), "Unknown brush 'Missing'");
}

} // namespace
