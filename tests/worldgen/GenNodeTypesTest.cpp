/*
 * Checks the world generator's node classes and parameter records through reflection: lookup by
 * name and id, construction, text parsing, copying, binary archives and one real run. Many tests
 * start from parseTerrain, which turns a text block into a GenTerrainParams whose list owns the
 * nodes, and then inspect them by index with dynamic_cast. The shared kTerrainText fixes the order
 * of its six nodes and the grid names linking them, so those indices must change with it. Copying
 * a node list empties the source's entries, so a source has to be inspected before it is copied,
 * while writing it to an archive leaves it intact.
 */
#include "worldgen/GenNodeTypes.h"

#include "engine/core/Crc32.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GenerateBspDungeon.h"
#include "worldgen/Grid.h"
#include "worldgen/LoadingProgress.h"
#include "worldgen/PhaseLandmark.h"
#include "worldgen/WorldGenContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Reads one terrain block from memory; no file called Terrain.txt has to exist. A kj::ParseError
// is left to reach the caller, which parseError relies on. Returning the record by value keeps the
// nodes, because even a real copy would hand them over to the result.
GenTerrainParams parseTerrain(const std::string& text)
{
    GenTerrainParams params;
    kj::ReflectParser parser;
    parser.setSource("Terrain.txt", text.c_str());
    parser.parseValue(&params, kj::typeOf<GenTerrainParams>());
    return params;
}

// Gives the parser's message for a faulty block, or the marker "<no error>" when it parses. The
// message is copied into the string before the exception object goes away. Exceptions of other
// kinds are not caught, so they fail the calling test.
std::string parseError(const std::string& text)
{
    try {
        parseTerrain(text);
    } catch (const kj::ParseError& e) {
        return e.what();
    }
    return "<no error>";
}

// Tests address these nodes by position: 0 flat, 1 blur, 2 edge mask, 3 biome water, 4 compare, 5
// output. The names in quotes chain them: "h" goes from node 0 to node 1, whose "soft" feeds nodes
// 3, 4 and 5. No node here produces "ids", and the compare node has no output, so the test that
// runs the list has to supply both.
const char* kTerrainText = R"(
{
    nodes = [
        GenerateFlat { output = { "out" : "h" } resolution = (8, 4) value = 0.5 useWaterHeightAsValue = true }
        FilterBoxBlur { input = { "in" : "h" } output = { "out" : "soft" } radius = 2.5 iterations = 3 }
        GenerateEdgeMask {
            output = { "out" : "mask" }
            params = { pointsPerEdge = (1, 3) stampCorners = false
                       brushes = [ { filename = "Rock" sizeMetersRange = (2, 4) } { filename = "Sand" } ] }
        }
        FilterBiomeWater { input = { "height" : "soft" "biome" : "ids" } output = { "biome" : "ids2" } waterLevel = 12 }
        MixSelectCompare { input = { "inFirst" : "soft" "inSecond" : "mask" } operation = GreaterEqual }
        OutputHeight { input = { "in" : "soft" } }
    ]
    biomeNoiseScale = 3
})";

// ---- Registration --------------------------------------------------------------------------

TEST(GenNodeTypesTest, NodeClassesAreFoundByNameAndIdWithGenNodeAsParent)
{
    // GenNode is in the list as the root of the family: it must have no parent, while the other
    // names must have GenNode as their direct parent.
    for (const char* name : {"GenNode", "OutputHeight", "GenerateNoise", "GenerateEdgeMask", "GenerateEdgeMaskFixedStep",
                             "FilterCurves", "FilterBiomeWater", "MixAlphaBlend", "Output", "GenerateDiamondSquare",
                             "GenerateFaultGeneration", "GenerateParticleDeposit", "FilterErosion", "FilterHeat",
                             "FilterMoisture", "GenerateBspDungeon", "PhaseLandmark"}) {
        SCOPED_TRACE(name);
        const kj::RTTIType* byName = kj::findTypeByName(name);
        ASSERT_NE(byName, nullptr);
        // The id of a type is the CRC-32 of its name, and both lookups must lead to the very same
        // type object. Archives store this id, so renaming a class would also change what is
        // stored for it.
        EXPECT_EQ(byName, kj::findTypeByCrc(kj::crc32(name)));
        EXPECT_STREQ(byName->name, name);
        const auto* type = static_cast<const kj::RTTITypeClass*>(byName);
        EXPECT_EQ(type->parent, std::strcmp(name, "GenNode") == 0 ? nullptr : kj::typeOf<GenNode>());
    }
    // The parameter records are plain values held inside nodes. They are registered under their
    // names as well, but have no parent class, so they can never pass for a node.
    for (const char* name : {"GenRadialGradientParams", "GenNoiseParams", "GenEdgeMaskBrush", "GenEdgeMaskParams",
                             "GenEdgeMaskFixedStepBrush", "GenEdgeMaskFixedStepParams", "GenBiomeSelectRange",
                             "GenBiomeSelectParams", "GenBiomePassParams", "GenHeatPassParams", "GenWaterErosionParams",
                             "GenThermoErosionParams", "GenFaultGenerationParams"}) {
        SCOPED_TRACE(name);
        const auto* type = static_cast<const kj::RTTITypeClass*>(kj::findTypeByName(name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->parent, nullptr);
    }
    // Container types are not in the registries.
    EXPECT_NE(kj::findTypeByName("Array"), kj::typeOf<kj::Array<kj::AutoPtr<GenNode>>>());
    EXPECT_NE(kj::findTypeByName("Maybe"), kj::typeOf<kj::Maybe<kj::Vector2<int32_t>>>());
}

TEST(GenNodeTypesTest, ANodeViewedAsGenNodeAnswersWithItsOwnClass)
{
    // The lookup goes through GenNode's hook with a GenNode reference, as code holding only a base
    // pointer would do, and must still find the derived class.
    FilterHeat heat;
    const GenNode& node = heat;
    EXPECT_EQ(kj::typeOf<GenNode>()->hooks.getDynamicType(&node), kj::typeOf<FilterHeat>());
    EXPECT_STREQ(node.name(), "FilterHeat");
    // A bare GenNode can be created and has the placeholder name "Unknown", so a node class that
    // failed to supply its own name would show up under that text.
    GenNode base;
    EXPECT_STREQ(base.name(), "Unknown");
    GenEdgeMaskBrush brush;
    EXPECT_EQ(kj::typeOf<GenEdgeMaskBrush>()->hooks.getDynamicType(&brush), kj::typeOf<GenEdgeMaskBrush>());
}

TEST(GenNodeTypesTest, ConstructOnGarbageGivesEmptyPortsAndTheDefaults)
{
    // The buffer is filled with a non-zero pattern so that a member the constructor misses keeps
    // 0xAB bytes and fails a check below. Fresh zeroed memory could hide such a gap, since zero
    // looks like an empty map or an absent value.
    alignas(FilterBiomeWater) unsigned char memory[sizeof(FilterBiomeWater)];
    std::memset(memory, 0xAB, sizeof(memory));
    const kj::RTTITypeClass* type = kj::typeOf<FilterBiomeWater>();
    type->ops.construct(memory);
    // The object was created in a byte array by construct, so std::launder is needed to get a
    // valid pointer to it from the array's address.
    const auto& node = *std::launder(reinterpret_cast<FilterBiomeWater*>(memory));
    EXPECT_TRUE(node.input.isEmpty());
    EXPECT_TRUE(node.output.isEmpty());
    EXPECT_FALSE(node.resolution.hasValue());
    EXPECT_FALSE(node.waterLevel.hasValue());
    EXPECT_EQ(node.beachBiome, "Beach");
    EXPECT_EQ(node.beachThreshold, 0.05f);
    // Nothing destroys an object living in a raw buffer by itself, so the matching destruct call
    // has to release its strings and maps.
    type->ops.destruct(memory);

    // Ordinary construction must give the declared defaults too, not just construction through the
    // type's operations.
    GenEdgeMaskFixedStepParams fixed;
    EXPECT_EQ(fixed.pointsPerEdge.x, 5);
    FilterCurves curves;
    EXPECT_EQ(curves.bTargetMin, 0.45f);
}

// ---- Text ----------------------------------------------------------------------------------

TEST(GenNodeTypesTest, ANodeListIsReadFromTextWithEachNodeOfItsClass)
{
    const GenTerrainParams terrain = parseTerrain(kTerrainText);
    // A wrong count ends the test here, before the fixed indices below reach past the list.
    ASSERT_EQ(terrain.nodes.count(), 6);
    EXPECT_EQ(terrain.biomeNoiseScale, 3.0f);

    // dynamic_cast gives null for a node of another class, so each cast followed by its ASSERT_NE
    // proves the class before any field is read.
    const auto* flat = dynamic_cast<const GenerateFlat*>(terrain.nodes[0].get());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->value, 0.5f);
    EXPECT_TRUE(flat->useWaterHeightAsValue);
    ASSERT_TRUE(flat->resolution.hasValue());
    EXPECT_EQ(flat->resolution->x, 8);
    // Port maps run from the node's port name to the grid name: "out" is the key and "h" the grid
    // it writes.
    EXPECT_EQ(*flat->output.find(kj::String("out")), "h");

    const auto* blur = dynamic_cast<const FilterBoxBlur*>(terrain.nodes[1].get());
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->radius, 2.5f);
    EXPECT_EQ(blur->iterations, 3);

    const auto* mask = dynamic_cast<const GenerateEdgeMask*>(terrain.nodes[2].get());
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->params.stampCorners);
    ASSERT_EQ(mask->params.brushes.count(), 2);
    EXPECT_EQ(mask->params.brushes[0].sizeMetersRange.y, 4.0f);
    EXPECT_EQ(mask->params.brushes[1].filename, "Sand");
    EXPECT_EQ(mask->params.brushes[1].sizeMetersRange.x, 1.0f); // left out: the default

    const auto* water = dynamic_cast<const FilterBiomeWater*>(terrain.nodes[3].get());
    ASSERT_NE(water, nullptr);
    // The water level is optional, so its presence is checked before it is dereferenced. The beach
    // biome below was left out of the text and must keep its default.
    ASSERT_TRUE(water->waterLevel.hasValue());
    EXPECT_EQ(*water->waterLevel, 12.0f);
    EXPECT_EQ(water->beachBiome, "Beach");
    EXPECT_EQ(water->input.count(), 2);

    const auto* compare = dynamic_cast<const MixSelectCompare*>(terrain.nodes[4].get());
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->operation, GenMixSelectCompareOp::GreaterEqual);
    EXPECT_NE(dynamic_cast<const OutputHeight*>(terrain.nodes[5].get()), nullptr);
}

TEST(GenNodeTypesTest, ANodeListReadFromTextRunsWithItsProgressAndTimingLines)
{
    GenTerrainParams terrain = parseTerrain(kTerrainText);
    // The nodes that run need a world: its height, the brushes and the edge mask's size.
    kj::Vector3<float> worldSize{64.0f, 64.0f, 40.0f};
    // The edge mask names its brushes by filename, so the library must hold "Rock" and "Sand"
    // under exactly these names. The grids can be tiny because only the log and the progress are
    // checked.
    BrushLibrary brushes;
    brushes.addBrush("Rock", FloatGrid(2, 2, 1.0f));
    brushes.addBrush("Sand", FloatGrid(3, 3, 0.5f));
    WorldGenContext world;
    world.worldSize = &worldSize;
    world.waterLevel = 10.0f;
    world.brushLibrary = &brushes;
    // The text gives the mask no resolution. It is set to 8 by 4, the same size as the flat node's
    // grid.
    terrain.nodes[2]->resolution = kj::Vector2<int32_t>(8, 4);
    // The text gives the compare node no output port, so a grid name for its result is added here.
    terrain.nodes[4]->output.insert(kj::String("out"), kj::String("larger"));
    // The sea and beach node reads a biome grid: an empty selection defines it.
    BiomeParams biomes;
    // The table needs the biome names that the water node refers to: "Beach" is its default beach
    // biome.
    for (const char* biomeName : {"Sea", "Beach"}) {
        GenBiome biome;
        biome.name = biomeName;
        biomes.biomes.append(biome);
    }
    world.biomeTable = BiomeTable::create(biomes);
    kj::Array<kj::AutoPtr<GenNode>> nodes;
    // The parsed list is rebuilt with one more node in the middle, which turns six nodes into
    // seven. Moving each AutoPtr leaves terrain.nodes with empty entries, so terrain must not be
    // used for its nodes after this loop.
    for (int32_t i = 0; i < terrain.nodes.count(); ++i) {
        // The biome selection goes in before node 3, since that node reads "ids" and a grid must
        // be produced before it is read. Its source is "h", which node 0 has already written.
        if (i == 3) {
            GenNode* select = new FilterBiomeSelect();
            select->input.insert(kj::String("source"), kj::String("h"));
            select->output.insert(kj::String("biome"), kj::String("ids"));
            nodes.append(kj::AutoPtr<GenNode>(select));
        }
        nodes.append(std::move(terrain.nodes[i]));
    }
    GenNodeContext context(&world);
    WorldMap map;
    // The capture has to begin before the run, because the lines checked below are written to
    // stderr while the nodes run.
    kjtest::StderrCapture capture;
    runGenNodes(context, nodes, 1, map);
    const std::string log = capture.take();
    size_t at = log.find("Start running map generation nodes...\n");
    ASSERT_NE(at, std::string::npos) << log;
    // Each search starts where the previous line was found, so the lines must appear in run order
    // and not merely somewhere in the log. Only the first carries a size, 8x4, taken from the
    // resolution in the text.
    for (const char* line : {"  Node \"GenerateFlat\" @ 8x4 = ", "  Node \"FilterBoxBlur\" @ ", "  Node \"GenerateEdgeMask\" @ ", "  Node \"FilterBiomeSelect\" @ ",
                             "  Node \"FilterBiomeWater\" @ ", "  Node \"MixSelectCompare\" @ ", "  Node \"OutputHeight\" @ ",
                             "Total duration = "}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in\n" << log;
    }
    EXPECT_STREQ(LoadingProgress::instance().read().detailText, "OutputHeight");
    // The fraction counts the nodes finished before the one named in the detail text. OutputHeight
    // is the last of seven, at index 6, which gives 6/7 and not 1.
    EXPECT_FLOAT_EQ(LoadingProgress::instance().read().detailFraction, 6.0f / 7.0f);
}

TEST(GenNodeTypesTest, ClassNamesThatAreNoNodesAreParseErrors)
{
    // Two different refusals are told apart: a name that is not registered at all, and a
    // registered record that does not derive from GenNode. The third text names a real node but a
    // field it does not have.
    EXPECT_NE(parseError("{ nodes = [ Bogus { } ] }").find("unknown type 'Bogus' (must be a registered object)"),
              std::string::npos);
    EXPECT_NE(parseError("{ nodes = [ GenBiome { } ] }").find("invalid type 'GenBiome' (must be derived from GenNode)"),
              std::string::npos);
    EXPECT_NE(parseError("{ nodes = [ FilterClip { clipRangeMinimum = 1 } ] }"), "<no error>");
}

// The dungeon and landmark nodes read, copy and archive like every node; running either without
// what it needs fails by name.
TEST(GenNodeTypesTest, DungeonAndLandmarkNodesReadAndRefuseToRunByName)
{
    // The dungeon node nests two kinds of list: room descriptions held by value, and socket
    // commands held by pointer, each entry naming its own class.
    const GenTerrainParams source = parseTerrain(R"({ nodes = [
        GenerateBspDungeon { output = { "out" : "h" "outBiome" : "b" } resolution = (64, 32)
                             params = { corridorWidth = 3 form = Tunnel roomDescs = [ { countRange = (2, 4) } ]
                                        socketCommands = [ GenCmdRoomCenter { name = 'Chest' } ] } }
        PhaseLandmark { input = { "height" : "h" "biome" : "b" } output = { "height" : "h2" "biome" : "b2" } }
    ] })");
    ASSERT_EQ(source.nodes.count(), 2);
    GenTerrainParams read;
    // Writing takes the source by const access and leaves its nodes in place, so source and read
    // can both be checked afterwards.
    kjtest::readValue(kjtest::writeValue(source), read);
    // The checks sit in a lambda returning void because ASSERT macros leave the enclosing function
    // with a plain return. A failed ASSERT therefore ends only this call of check, not the whole
    // test.
    const auto check = [](const GenTerrainParams* list) {
        const auto* dungeon = dynamic_cast<const GenerateBspDungeon*>(list->nodes[0].get());
        ASSERT_NE(dungeon, nullptr);
        EXPECT_EQ(dungeon->params.corridorWidth, 3);
        EXPECT_EQ(dungeon->params.form, GenDungeonForm::Tunnel);
        ASSERT_EQ(dungeon->params.roomDescs.count(), 1);
        EXPECT_EQ(dungeon->params.roomDescs[0].countRange, kj::Vector2<int32_t>(2, 4));
        EXPECT_EQ(dungeon->params.placementTries, 5) << "the default";
        EXPECT_EQ(dungeon->resolution->x, 64);
        const auto* landmark = dynamic_cast<const PhaseLandmark*>(list->nodes[1].get());
        ASSERT_NE(landmark, nullptr);
        EXPECT_EQ(*landmark->output.find(kj::String("biome")), "b2");
    };
    // Both lists are checked before the copy below, since that copy moves the nodes out of read
    // and leaves it with empty entries.
    check(&source);
    check(&read);
    const GenTerrainParams copy = read; // takes the nodes
    check(&copy);
    // The commands inside the node must survive the archive and then the copy with their own
    // class, which name() reveals through the base pointer.
    const auto* commands = &dynamic_cast<const GenerateBspDungeon&>(*copy.nodes[0]).params.socketCommands;
    ASSERT_EQ(commands->count(), 1);
    EXPECT_STREQ((*commands)[0]->name(), "GenCmdRoomCenter");

    for (const char* name : {"GenerateBspDungeon", "PhaseLandmark"}) {
        GenTerrainParams one;
        // The node is made by its registered name, as a reader would do it, and the list's AutoPtr
        // takes ownership of the raw pointer that instantiate returns.
        one.nodes.append(kj::AutoPtr<GenNode>(static_cast<GenNode*>(
            static_cast<const kj::RTTITypeClass*>(kj::findTypeByName(name))->ops.instantiate())));
        WorldMap map;
        // The context is given no world, so neither node finds what it needs.
        GenNodeContext context;
        kjtest::StderrCapture quiet;
        try {
            runGenNodes(context, one.nodes, 1, map);
            ADD_FAILURE() << name << " ran";
        } catch (const kj::Exception& e) {
            // Searching backwards from position 0 can match only at the very start, so this
            // demands that the message begins with the node's name, a colon and a space. Otherwise
            // rfind returns npos.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(name) + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(GenNodeTypesTest, ClimateErosionAndHeightmapRecordsReadFromTextAndRoundTrip)
{
    // Each record sets only a few fields, so the checks after the round trip cover both the values
    // given and the defaults of the fields left out.
    const GenTerrainParams source = parseTerrain(R"({ nodes = [
        FilterErosion { thermoErosionParams = { mode = PreserveRidges iterations = 4 }
                        waterErosionParams = { maxRainAltitude = 0.75 riverCount = 3 debugWaterColor = (0, 0.5, 1) } }
        GenerateFaultGeneration { params = { transFunc = SmoothSin fill = false } }
        FilterMoisture { params = { waterLevel = 20 smoothRadius = 0 } }
        GenerateDiamondSquare { paramsDiamond = { seed = 9 } }
    ] })");
    GenTerrainParams read;
    kjtest::readValue(kjtest::writeValue(source), read);
    ASSERT_EQ(read.nodes.count(), 4);
    const auto& erosion = dynamic_cast<const FilterErosion&>(*read.nodes[0]);
    EXPECT_EQ(erosion.thermoErosionParams.mode, ThermoErosionMode::PreserveRidges);
    EXPECT_EQ(erosion.thermoErosionParams.iterations, 4);
    EXPECT_EQ(erosion.thermoErosionParams.heightThreshold, 0.5f);
    EXPECT_EQ(erosion.waterErosionParams.maxRainAltitude.value(), 0.75f);
    EXPECT_EQ(erosion.waterErosionParams.riverCount, 3);
    EXPECT_EQ(erosion.waterErosionParams.riverStartRadius, 1);
    EXPECT_EQ(erosion.waterErosionParams.debugWaterColor.g, 0.5f);
    // An optional field that was never set must come back absent from the archive, not as a zero.
    EXPECT_FALSE(erosion.waterErosionParams.debugDumpedImageMaxDigitCount.hasValue());
    const auto& fault = dynamic_cast<const GenerateFaultGeneration&>(*read.nodes[1]);
    EXPECT_EQ(fault.params.transFunc, FaultFunc::SmoothSin);
    EXPECT_FALSE(fault.params.fill);
    EXPECT_EQ(fault.params.iterations, 50);
    const auto& moisture = dynamic_cast<const FilterMoisture&>(*read.nodes[2]);
    EXPECT_EQ(moisture.params.waterLevel.value(), 20.0f);
    // Zero was written in the text on purpose here, and must be kept as a real value.
    EXPECT_EQ(moisture.params.smoothRadius, 0);
    EXPECT_EQ(dynamic_cast<const GenerateDiamondSquare&>(*read.nodes[3]).paramsDiamond.seed, 9);

    FilterHeat heat;
    // The counts cover every field written for the two records. Adding or removing a registered
    // field changes the archive layout and has to be matched here.
    EXPECT_EQ(kjtest::fieldIdsOf(kjtest::writeValue(heat.params)).size(), 15u);
    EXPECT_EQ(kjtest::fieldIdsOf(kjtest::writeValue(erosion.waterErosionParams)).size(), 34u);
}

// ---- Copies --------------------------------------------------------------------------------

// A copy takes the nodes themselves: the source keeps its count with empty entries, and nodes the
// destination held are deleted. Construction, assignment, the record's copy operation and the
// node list's own copy operation all move.
TEST(GenNodeTypesTest, CopiesOfANodeListTakeTheNodesAndLeaveTheSourceEmptyEntries)
{
    using NodeList = kj::Array<kj::AutoPtr<GenNode>>;
    // Each entry receives the destination first and the source second, the same order as ops.copy.
    // The source is a non-const reference because the copy takes its nodes away.
    const std::function<void(GenTerrainParams&, GenTerrainParams&)> copies[] = {
        [](GenTerrainParams& to, GenTerrainParams& from) { kj::typeOf<GenTerrainParams>()->ops.copy(&to, &from); },
        [](GenTerrainParams& to, GenTerrainParams& from) { to = from; },
        [](GenTerrainParams& to, GenTerrainParams& from) { kj::typeOf<NodeList>()->ops.copy(&to.nodes, &from.nodes); },
    };
    for (const auto& copyInto : copies) {
        GenTerrainParams source = parseTerrain(kTerrainText);
        // The raw addresses are noted before copying. Comparing them afterwards shows that the
        // very same objects changed owner, which equal field values alone could not prove.
        std::vector<const GenNode*> nodes;
        for (const kj::AutoPtr<GenNode>& node : source.nodes)
            nodes.push_back(node.get());
        GenTerrainParams copy;
        copy.nodes.emplace().reset(new FilterInvert()); // deleted by the copy
        copyInto(copy, source);
        ASSERT_EQ(copy.nodes.count(), int32_t(nodes.size()));
        ASSERT_EQ(source.nodes.count(), int32_t(nodes.size())) << "the source keeps its count";
        for (int32_t i = 0; i < copy.nodes.count(); ++i) {
            EXPECT_EQ(copy.nodes[i].get(), nodes[std::size_t(i)]);
            EXPECT_FALSE(source.nodes[i]);
        }
        // The moved nodes must still carry their nested data: brush records, an optional number
        // and an optional size.
        const auto& mask = dynamic_cast<const GenerateEdgeMask&>(*copy.nodes[2]);
        EXPECT_EQ(mask.params.brushes[0].filename, "Rock");
        EXPECT_EQ(dynamic_cast<const FilterBiomeWater&>(*copy.nodes[3]).waterLevel.value(), 12.0f);
        EXPECT_EQ(dynamic_cast<const GenerateFlat&>(*copy.nodes[0]).resolution->y, 4);
    }
    // Copy construction is tried apart from the table above, since the functions there need a
    // destination that already exists.
    GenTerrainParams source = parseTerrain(kTerrainText);
    GenTerrainParams constructed(source);
    EXPECT_EQ(constructed.biomeNoiseScale, 3.0f);
    EXPECT_EQ(constructed.nodes.count(), 6);
    EXPECT_FALSE(source.nodes[0]);

    // A continent's copy takes its terrain's nodes the same way.
    GenWorldContinent continent;
    // This assignment already takes the nodes from constructed, so the address to follow is read
    // from the continent afterwards.
    continent.terrain = constructed;
    const GenNode* first = continent.terrain.nodes[0].get();
    GenWorldContinent copy(continent);
    EXPECT_EQ(copy.terrain.nodes[0].get(), first);
    EXPECT_FALSE(continent.terrain.nodes[0]);
}

TEST(GenNodeTypesTest, ANodeCopyTakesAbsentResolutionsAndWholeRecordArrays)
{
    // The source has three brushes, no resolution and no ports, while the target starts with five
    // brushes, a resolution and an output. A copy that only added or overwrote would leave some of
    // the target's old state behind.
    GenerateEdgeMask source;
    for (const char* name : {"a", "b", "c"}) {
        GenEdgeMaskBrush brush;
        brush.filename = name;
        source.params.brushes.append(brush);
    }
    GenerateEdgeMask target;
    target.resolution = kj::Vector2<int32_t>(4, 4);
    target.params.brushes.resize(5);
    target.output.insert(kj::String("out"), kj::String("old"));
    kj::typeOf<GenerateEdgeMask>()->ops.copy(&target, &source);
    EXPECT_FALSE(target.resolution.hasValue());
    EXPECT_TRUE(target.output.isEmpty());
    ASSERT_EQ(target.params.brushes.count(), 3);
    EXPECT_EQ(target.params.brushes[2].filename, "c");
}

// ---- The binary archive --------------------------------------------------------------------

TEST(GenNodeTypesTest, ANodeIsWrittenWithItsBaseFieldsFirst)
{
    // A value begins with the id of its class, then its fields: the three inherited from GenNode
    // first, in order, and the class's own after them.
    GenerateRadialGradient node;
    node.params.pow = 2.0f;
    const kjtest::Bytes bytes = kjtest::writeValue(node);
    EXPECT_EQ(kjtest::u32At(bytes, 0), kj::crc32("GenerateRadialGradient"));
    const std::vector<uint32_t> ids = kjtest::fieldIdsOf(bytes);
    EXPECT_EQ(ids, (std::vector<uint32_t>{kj::crc32("input"), kj::crc32("output"), kj::crc32("resolution"),
                                          kj::crc32("params")}));
    const kjtest::Bytes params = kjtest::writeValue(node.params);
    EXPECT_EQ(kjtest::fieldIdsOf(params).size(), 6u);

    GenerateRadialGradient read;
    kjtest::readValue(bytes, read);
    EXPECT_EQ(read.params.pow, 2.0f);
    EXPECT_FALSE(read.resolution.hasValue());
}

TEST(GenNodeTypesTest, ANodeListRoundTripsThroughTheArchive)
{
    const GenTerrainParams source = parseTerrain(kTerrainText);
    GenTerrainParams read;
    kjtest::readValue(kjtest::writeValue(source), read);
    ASSERT_EQ(read.nodes.count(), 6);
    // typeid of a dereferenced polymorphic pointer gives the class of the object itself, so this
    // compares the real node classes and not GenNode with GenNode.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(typeid(*read.nodes[i]), typeid(*source.nodes[i])) << i;
    const auto& mask = dynamic_cast<const GenerateEdgeMask&>(*read.nodes[2]);
    ASSERT_EQ(mask.params.brushes.count(), 2);
    EXPECT_EQ(mask.params.brushes[1].filename, "Sand");
    EXPECT_EQ(mask.params.pointsPerEdge.y, 3);
    EXPECT_EQ(*read.nodes[3]->output.find(kj::String("biome")), "ids2");
    EXPECT_EQ(dynamic_cast<const MixSelectCompare&>(*read.nodes[4]).operation, GenMixSelectCompareOp::GreaterEqual);
    EXPECT_EQ(dynamic_cast<const GenerateFlat&>(*read.nodes[0]).resolution->x, 8);

    // A stored brush list of two read into one of five leaves two; into none it makes two.
    GenEdgeMaskParams stored;
    // The marker is put in the second brush, so the check fails if only the count was restored or
    // if the entries were shifted.
    stored.brushes.resize(2);
    stored.brushes[1].filename = "kept";
    const kjtest::Bytes bytes = kjtest::writeValue(stored);
    for (int32_t before : {5, 0}) {
        GenEdgeMaskParams target;
        target.brushes.resize(before);
        kjtest::readValue(bytes, target);
        ASSERT_EQ(target.brushes.count(), 2) << before;
        EXPECT_EQ(target.brushes[1].filename, "kept");
    }
}

TEST(GenNodeTypesTest, AnUnknownNodeTypeInAnArchiveIsASerializationError)
{
    GenTerrainParams source;
    source.nodes.append(kj::AutoPtr<GenNode>(new FilterInvert()));
    kjtest::Bytes bytes = kjtest::writeValue(source);
    // The node's class id is stored ahead of its data, so replacing those four bytes makes the
    // reader meet a class it cannot look up.
    const uint32_t id = kj::crc32("FilterInvert");
    bool replaced = false;
    // The scan moves one byte at a time because the id need not sit on a four-byte boundary.
    // Writing the bound as at + 4 <= size also avoids an unsigned wrap for a buffer shorter than
    // four bytes.
    for (size_t at = 0; at + 4 <= bytes.size() && !replaced; ++at)
        if (kjtest::u32At(bytes, at) == id) {
            const uint32_t bogus = 0x12345678;
            std::memcpy(bytes.data() + at, &bogus, 4);
            replaced = true;
        }
    // Without this check, an id that was never found would let the untouched bytes read normally,
    // and the failure would point at the reader instead.
    ASSERT_TRUE(replaced);
    GenTerrainParams read;
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    try {
        reader.readValue(read);
        // FAIL reports and returns from the test without throwing, so the catch below cannot
        // swallow it.
        FAIL();
    } catch (const kj::SerializationError& e) {
        EXPECT_NE(std::string(e.what()).find("got invalid type id 0x12345678"), std::string::npos) << e.what();
    }
}

} // namespace
