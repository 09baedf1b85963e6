/*
 * Runs the biome nodes on tiny hand-written grids and compares the ids of the cells. Each test
 * gives the world a table built from bare names, hands a new node to BiomeRun and looks up the
 * expected ids in that same table. BiomeRun builds a small graph around the node, with feeding
 * nodes before it and an output node after it, and returns what reached the world map. The table
 * has to be in place before a run. Undefined names surface as exceptions whose full text is
 * compared.
 */
#include "worldgen/BiomePass.h"

#include "NodeRunSupport.h"
#include "engine/core/Exception.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenNodeTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::gridOf;

// Sets nothing but the names. The ids follow from them, so the tests look ids up instead of
// writing numbers.
kj::AutoPtr<BiomeTable> tableOf(const std::vector<const char*>& names)
{
    BiomeParams params;
    for (const char* biomeName : names) {
        GenBiome biome;
        biome.name = biomeName;
        params.biomes.append(biome);
    }
    return BiomeTable::create(params);
}

// Defines "out" as a 16-bit grid of one id.
class GivenBiomes : public GenNode {
public:
    GivenBiomes(int32_t w, int32_t h, uint16_t id) : m_id(id)
    {
        resolution = kj::Vector2<int32_t>(w, h);
        output.insert(kj::String("out"), kj::String("given"));
    }
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { context.createBiomeOutput("out")->fill(m_id); }
    const char* name() const override { return "GivenBiomes"; }

private:
    uint16_t m_id;
};

// Runs the node and copies its "biome" output into the world map.
struct BiomeRun : kjtest::NodeRun {
    // Takes over node and given: both go into AutoPtrs, so callers pass new objects and use each
    // for one run. A key of inputs serves twice, as the name of the fed grid and as the port that
    // reads it: "heat" joins the feed's "out" to the node's "heat".
    Grid16 biomes(GenNode* node, const std::map<std::string, FloatGrid>& inputs, const GenNode* given = nullptr)
    {
        kj::Array<kj::AutoPtr<GenNode>> nodes;
        for (const auto& [port, grid] : inputs) {
            GenNode* feed = new kjtest::GivenGrid(grid);
            feed->output.insert(kj::String("out"), kj::String(port.c_str()));
            nodes.append(kj::AutoPtr<GenNode>(feed));
            node->input.insert(kj::String(port.c_str()), kj::String(port.c_str()));
        }
        if (given) {
            nodes.append(kj::AutoPtr<GenNode>(const_cast<GenNode*>(given)));
            node->input.insert(kj::String("biome"), kj::String("given"));
        }
        node->output.insert(kj::String("biome"), kj::String("result"));
        nodes.append(kj::AutoPtr<GenNode>(node));
        GenNode* output = new OutputBiome();
        output->input.insert(kj::String("in"), kj::String("result"));
        nodes.append(kj::AutoPtr<GenNode>(output));
        kjtest::StderrCapture quiet;
        GenNodeContext context(&world);
        runGenNodes(context, nodes, 3, map);
        // A copy, so a later run with the same world and map leaves earlier results alone.
        return map.biomes;
    }
};

TEST(BiomeNodesTest, HeatAndMoistureClassesPickTheBiome)
{
    BiomeRun run;
    run.world.biomeTable = tableOf({"Tundra", "Forest", "Desert", "Jungle"});
    auto* pass = new FilterBiome();
    pass->params.coolMoist = "Forest";
    pass->params.hotArid = "Desert";
    pass->params.hotWet = "Jungle";
    pass->params.coldArid = "Tundra";
    // Both scales are cut into bands: heat 0.25 already counts as cool, moisture 0.74 is still
    // moist and 0.75 is wet. Values outside 0 to 1 fall into the end bands, so 1.3 is hot and -0.2
    // arid.
    const Grid16 biomes = run.biomes(pass, {{"heat", gridOf(5, 1, {0.25f, 1.3f, 0.999f, 0.0f, 0.6f})},
                                            {"moisture", gridOf(5, 1, {0.74f, -0.2f, 0.75f, 0.0f, 0.6f})}});
    const BiomeTable& table = *run.world.biomeTable;
    EXPECT_EQ(biomes.at(0, 0), table.findBiomeId("Forest"));
    EXPECT_EQ(biomes.at(1, 0), table.findBiomeId("Desert"));
    EXPECT_EQ(biomes.at(2, 0), table.findBiomeId("Jungle"));
    EXPECT_EQ(biomes.at(3, 0), table.findBiomeId("Tundra"));
    EXPECT_EQ(biomes.at(4, 0), 0xFFFF); // warmMoist is unnamed

    GenBiomePassParams params;
    Grid16 grid(2, 2);
    FloatGrid value(2, 2, 0.5f);
    // The result tells which grid is absent: -2 for the third pointer, -3 for the fourth. The
    // first pointer is null in all three calls, yet the last succeeds and writes 0xFFFF, as params
    // names no biome.
    EXPECT_EQ(runBiomePass({nullptr, &grid, nullptr, &value, 0}, params), -2);
    EXPECT_EQ(runBiomePass({nullptr, &grid, &value, nullptr, 0}, params), -3);
    EXPECT_EQ(runBiomePass({nullptr, &grid, &value, &value, 0}, params), 0);
    EXPECT_EQ(grid.at(1, 1), 0xFFFF);
}

TEST(BiomeNodesTest, SelectPaintsInclusiveRangesInOrder)
{
    BiomeRun run;
    run.world.biomeTable = tableOf({"Grass", "Rock", "Snow"});
    const BiomeTable& table = *run.world.biomeTable;
    auto* select = new FilterBiomeSelect();
    GenBiomeSelectRange exact;
    exact.biome = "Rock";
    exact.range = {0.3f, 0.3f};
    GenBiomeSelectRange high;
    high.biome = "Snow";
    high.range = {0.5f, 1.0f};
    GenBiomeSelectRange over;
    over.biome = "Grass";
    over.range = {0.9f, 2.0f};
    select->params.rules.append(exact);
    select->params.rules.append(high);
    select->params.rules.append(over);
    // 0.3 matches a range with equal ends and 0.5 the low end of Snow's, so both bounds count. 1.0
    // lies in Snow's range and in Grass's, and the later rule paints over the earlier one.
    const Grid16 biomes = run.biomes(select, {{"source", gridOf(4, 1, {0.3f, 0.31f, 0.5f, 1.0f})}});
    EXPECT_EQ(biomes.at(0, 0), table.findBiomeId("Rock"));
    EXPECT_EQ(biomes.at(1, 0), 0xFFFF); // no rule: the default, which this world lacks
    EXPECT_EQ(biomes.at(2, 0), table.findBiomeId("Snow"));
    EXPECT_EQ(biomes.at(3, 0), table.findBiomeId("Grass"));

    auto* undefined = new FilterBiomeSelect();
    GenBiomeSelectRange lava;
    lava.biome = "Lava";
    undefined->params.rules.append(lava);
    try {
        run.biomes(undefined, {{"source", gridOf(1, 1, {0.5f})}});
        FAIL() << "no exception";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "FilterBiomeSelect: Undefined biome 'Lava'.");
    }
}

TEST(BiomeNodesTest, SeaBelowTheWaterLineAndBeachJustAboveIt)
{
    BiomeRun run; // E = 100, L = 20
    run.world.biomeTable = tableOf({"Grass", "Sea", "Beach"});
    const BiomeTable& table = *run.world.biomeTable;
    const uint16_t grass = table.findBiomeId("Grass");
    auto* water = new FilterBiomeWater();
    water->beachThreshold = 5.0f;
    // Heights are fractions of E: 0.1 is 10, below L and so Sea. Beach runs from 20 up to but not
    // including 25, which is L plus the threshold: 0.24 gives 24 and becomes Beach, 0.25 gives 25
    // and stays Grass.
    const Grid16 biomes =
        run.biomes(water, {{"height", gridOf(5, 1, {0.1f, 0.2f, 0.24f, 0.25f, 0.8f})}}, new GivenBiomes(5, 1, grass));
    const uint16_t expected[] = {table.findBiomeId("Sea"), table.findBiomeId("Beach"), table.findBiomeId("Beach"),
                                 grass, grass};
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(biomes.at(x, 0), expected[x]) << x;

    auto* own = new FilterBiomeWater();
    // Zero counts as a level of its own and replaces the world's L; with L = 20 the height 0.0
    // would be Sea, not Beach.
    own->waterLevel = 0.0f;
    const Grid16 dry = run.biomes(own, {{"height", gridOf(2, 1, {-0.01f, 0.0f})}}, new GivenBiomes(2, 1, grass));
    EXPECT_EQ(dry.at(0, 0), table.findBiomeId("Sea"));
    EXPECT_EQ(dry.at(1, 0), table.findBiomeId("Beach"));

    const std::pair<std::vector<const char*>, const char*> failures[] = {
        {{"Grass", "Sea"}, "FilterBiomeWater: Undefined biome \"Beach\"."},
        {{"Grass", "Beach"}, "FilterBiomeWater: Undefined biome \"Sea\"."},
    };
    for (const auto& [names, message] : failures) {
        // Replaces the table that the reference above was taken from, so that reference must not
        // be used from here on.
        run.world.biomeTable = tableOf(names);
        try {
            run.biomes(new FilterBiomeWater(), {{"height", gridOf(1, 1, {0.5f})}}, new GivenBiomes(1, 1, 0));
            ADD_FAILURE() << "no exception";
        } catch (const kj::Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

} // namespace
