/*
 * Runs lists of small probe nodes through runGenNodes and checks what the runner and the
 * GenNodeContext do around them. NodeList binds ports to variable names, and a probe's body is a
 * function of the test that calls the context and notes what it sees. The fixture owns the world,
 * the context and the map, and hands the test the log text or the exception message. The tests
 * cover grid sizes, the lifetime of variables, error messages, progress and log lines, and the
 * OpenMP settings during and after a run.
 */
#include "worldgen/GenNode.h"

#include "engine/core/Exception.h"
#include "support/CaptureSupport.h"
#include "worldgen/Grid.h"
#include "worldgen/LoadingProgress.h"
#include "worldgen/WorldGenContext.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A node whose work is a test's function of the context.
class ProbeNode : public GenNode {
public:
    explicit ProbeNode(std::function<void(GenNodeContext&)> body = {}) : m_body(std::move(body)) {}
    // The body may be empty, and calling an empty std::function throws, so it is checked first.
    // The map is left out of the call; a body that needs it captures the fixture's.
    void run(GenNodeContext& context, uint32_t, WorldMap&) override
    {
        if (m_body)
            m_body(context);
    }
    // This name turns up in the expected log lines and at the front of the expected error
    // messages.
    const char* name() const override { return "Probe"; }

private:
    std::function<void(GenNodeContext&)> m_body;
};

// Builds a node list entry by entry: ports as "port=variable" pairs.
class NodeList {
public:
    // The list owns the node. The returned reference stays good when more nodes are added, because
    // the node lives on the heap and only its pointer is stored; callers use it to set the
    // resolution.
    ProbeNode& add(std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs,
                   std::function<void(GenNodeContext&)> body = {})
    {
        ProbeNode* node = new ProbeNode(std::move(body));
        bind(node->input, inputs);
        bind(node->output, outputs);
        nodes.append(kj::AutoPtr<GenNode>(node));
        return *node;
    }

    kj::Array<kj::AutoPtr<GenNode>> nodes;

private:
    static void bind(kj::Hash<kj::String, kj::String>& ports, std::initializer_list<const char*> pairs)
    {
        for (const char* pair : pairs) {
            const std::string text(pair);
            // "out=h" binds port "out" to variable "h". Without an equals sign npos + 1 wraps to
            // 0, and the whole text becomes both port and variable.
            const size_t equals = text.find('=');
            ports.insert(kj::String(text.substr(0, equals).c_str()), kj::String(text.substr(equals + 1).c_str()));
        }
    }
};

// A node body that defines the float output "out" at a fixed size.
std::function<void(GenNodeContext&)> makesFloat(float value = 0.0f)
{
    // The value is captured by copy, as the body runs after makesFloat has returned.
    return [value](GenNodeContext& c) { c.createFloatOutput("out")->fill(value); };
}

class GenNodeTest : public testing::Test {
protected:
    // Sets up a world with the single biome "Grass", which is also the default. The world keeps a
    // pointer to params, so a test can change params between two runs and the next run sees it.
    GenNodeTest()
    {
        BiomeParams biomes;
        GenBiome grass;
        grass.name = "Grass";
        biomes.biomes.append(grass);
        world.biomeTable = BiomeTable::create(biomes);
        params.defaultBiome = "Grass";
        world.generatorParams = &params;
    }

    // Runs the list and returns the log text; an exception passes through after the log ends.
    std::string run(NodeList& list)
    {
        kjtest::StderrCapture capture;
        runGenNodes(context, list.nodes, 7, map);
        return capture.take();
    }

    // Gives the message of the exception that ended the run, or "no exception" if it reached the
    // end, so that a missing failure reads clearly in a comparison.
    std::string failure(NodeList& list)
    {
        kjtest::StderrCapture capture;
        try {
            runGenNodes(context, list.nodes, 7, map);
        } catch (const kj::Exception& e) {
            return e.what();
        }
        return "no exception";
    }

    GeneratorParams params;
    WorldGenContext world;
    // The context takes the world's address, so world is declared before it and destroyed after
    // it.
    GenNodeContext context{&world};
    WorldMap map;
};

TEST_F(GenNodeTest, AnEmptyListLogsItsStartAndAZeroTotal)
{
    map.heights = FloatGrid(2, 2, 0.5f);
    NodeList list;
    const std::string log = run(list);
    EXPECT_NE(log.find("Start running map generation nodes...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Total duration = 0.00 seconds\n"), std::string::npos) << log;
    // With no nodes to run, the map must come through unchanged.
    EXPECT_EQ(map.heights.at(1, 1), 0.5f);
}

TEST_F(GenNodeTest, NodesRunInOrderWithProgressAndTimingLines)
{
    NodeList list;
    std::vector<float> fractions;
    std::vector<std::string> texts;
    std::vector<int32_t> indices;
    // Reads the shared progress from inside a node's body, so it sees what the runner set before
    // that node started. The text can be null, from which a std::string must not be built.
    auto record = [&](GenNodeContext& c) {
        const LoadingProgressState progress = LoadingProgress::instance().read();
        fractions.push_back(progress.detailFraction);
        texts.push_back(progress.detailText ? progress.detailText : "");
        indices.push_back(c.nodeIndex());
    };
    kj::Vector2<int32_t> size(8, 4);
    // Only this node is given a size; the others take 8 x 4 from their inputs.
    list.add({}, {"out=h"}, [&](GenNodeContext& c) {
        record(c);
        c.createFloatOutput("out")->fill(0.25f);
    }).resolution = size;
    list.add({"in=h"}, {"out=doubled"}, [&](GenNodeContext& c) {
        record(c);
        FloatGrid* in = c.getFloatInput("in", true);
        FloatGrid* out = c.createFloatOutput("out");
        *out = *in;
        // Adds the input once more to its own copy: 0.25 + 1 * 0.25 = 0.5, the height checked at
        // the end.
        out->addScaledFrom(*in, 1.0f);
    });
    list.add({"in=doubled"}, {}, [&](GenNodeContext& c) {
        record(c);
        // The grid is copied into the map because the variable is dropped after its last reader.
        map.heights = *c.getFloatInput("in", false);
    });
    // This node never asks for its input, yet the binding alone makes it the last reader of
    // "doubled".
    list.add({"in=doubled"}, {}, record);

    const std::string log = run(list);
    // The fraction is the node's index over the number of nodes, so it never reaches 1 while a
    // node runs.
    EXPECT_EQ(fractions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Probe", "Probe", "Probe", "Probe"}));
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(map.heights.width(), 8);
    EXPECT_EQ(map.heights.at(7, 3), 0.5f);
    size_t lines = 0;
    // Counts the log lines by searching again from one past each match.
    for (size_t at = log.find("  Node \"Probe\" @ 8x4 = "); at != std::string::npos;
         at = log.find("  Node \"Probe\" @ 8x4 = ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u) << log;
    EXPECT_NE(log.find(" seconds\nTotal duration = "), std::string::npos) << log;
    EXPECT_TRUE(context.floatVariables().isEmpty()); // the last reader has run
}

// Width and height are maximised separately: 4 x 2 and 2 x 4 give 4 x 4, a size neither input has.
// The unbound variable "nothing" takes no part and raises no error as long as it is not asked for.
TEST_F(GenNodeTest, ResolutionIsTheSeparateMaximumOfTheInputsUnlessGiven)
{
    NodeList list;
    list.add({}, {"out=wide"}, makesFloat(1.0f)).resolution = kj::Vector2<int32_t>(4, 2);
    list.add({}, {"out=tall"}, [](GenNodeContext& c) { c.createBiomeOutput("out"); }).resolution =
        kj::Vector2<int32_t>(2, 4);
    std::vector<std::string> seen;
    list.add({"a=wide", "b=tall", "c=nothing"}, {"out=sum"}, [&](GenNodeContext& c) {
        const kj::Vector2<int32_t> size = c.resolution();
        seen.push_back(std::to_string(size.x) + "x" + std::to_string(size.y));
        FloatGrid* resampled = c.getFloatInput("a", true);
        seen.push_back(std::to_string(resampled->width()) + "x" + std::to_string(resampled->height()));
        // With false the variable comes at its own size, even after a resampled copy was
        // requested.
        FloatGrid* own = c.getFloatInput("a", false);
        seen.push_back(std::to_string(own->width()) + "x" + std::to_string(own->height()));
        Grid16* ids = c.getBiomeInput("b", true);
        seen.push_back(std::to_string(ids->width()) + "x" + std::to_string(ids->height()));
        seen.push_back(std::to_string(c.createFloatOutput("out")->width()));
    });
    list.add({"in=sum"}, {}, [&](GenNodeContext& c) {
        seen.push_back(std::to_string(c.resolution().x) + "x" + std::to_string(c.resolution().y));
    }).resolution = kj::Vector2<int32_t>(3, 3);
    run(list);
    EXPECT_EQ(seen, (std::vector<std::string>{"4x4", "4x4", "4x2", "4x4", "4", "3x3"}));
}

TEST_F(GenNodeTest, SixteenBitOutputsStartAtTheDefaultBiome)
{
    NodeList list;
    std::vector<uint16_t> fills;
    auto fillOf = [&](GenNodeContext& c) { fills.push_back(c.createBiomeOutput("out")->at(1, 1)); };
    list.add({}, {"out=ids"}, fillOf).resolution = kj::Vector2<int32_t>(2, 2);
    run(list);
    // A default biome that the table does not know gives 0xFFFF. The same list runs again without
    // a clash, so "ids" from the first run is no longer in the way.
    params.defaultBiome = "Lava";
    run(list);
    EXPECT_EQ(fills, (std::vector<uint16_t>{biomeIdOfName("Grass"), 0xFFFF}));
}

// Each case is a list that fails, and the message it fails with.
struct FailureCase {
    const char* name;
    std::function<void(NodeList&)> build;
    const char* message;
};

TEST_F(GenNodeTest, FailuresNameTheNodeAndStopTheRun)
{
    const FailureCase cases[] = {
        {"an output without a resolution or inputs",
         [](NodeList& l) { l.add({}, {"out=x"}, makesFloat()); }, "Probe: No resolution!"},
        {"an input port that is not bound",
         [](NodeList& l) { l.add({}, {}, [](GenNodeContext& c) { c.getFloatInput("in", false); }); },
         "Probe: Input \"in\" is required!"},
        {"a variable that was never made",
         [](NodeList& l) { l.add({"in=ghost"}, {}, [](GenNodeContext& c) { c.getFloatInput("in", false); }); },
         "Probe: Variable \"ghost\" has not been defined!"},
        {"an output port that is not bound",
         [](NodeList& l) { l.add({}, {}, [](GenNodeContext& c) { c.createFloatOutput("out"); }); },
         "Probe: Output \"out\" is required!"},
        {"an output over a live float variable",
         [](NodeList& l) {
             l.add({}, {"out=h"}, makesFloat()).resolution = kj::Vector2<int32_t>(2, 2);
             // The second node reads "h" as well, which keeps the variable alive when the same
             // node tries to define it again.
             l.add({"in=h"}, {"out=h"}, makesFloat());
         },
         "Probe: Output variable \"h\" is already defined in \"out\"!"},
        {"a variable read after its last reader",
         [](NodeList& l) {
             l.add({}, {"out=h"}, makesFloat()).resolution = kj::Vector2<int32_t>(2, 2);
             l.add({"in=h"}, {}, [](GenNodeContext& c) { c.getFloatInput("in", false); });
             // This node asks by variable name without binding a port, so it does not count as a
             // reader and "h" is gone by then.
             l.add({}, {}, [](GenNodeContext& c) { c.getFloatVariable("h", false); });
         },
         "Probe: Variable \"h\" has not been defined!"},
        {"a float variable asked for as a 16-bit one",
         [](NodeList& l) {
             l.add({}, {"out=h"}, makesFloat()).resolution = kj::Vector2<int32_t>(2, 2);
             // Float and 16-bit variables are looked up in separate tables, so a float "h" does
             // not exist for this call.
             l.add({"in=h"}, {}, [](GenNodeContext& c) { c.getBiomeInput("in", false); });
         },
         "Probe: Variable \"h\" has not been defined!"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeList list;
        c.build(list);
        // The extra node at the end of the list would set this flag if the run went on after the
        // failure.
        bool lastRan = false;
        list.add({}, {}, [&](GenNodeContext&) { lastRan = true; });
        EXPECT_EQ(failure(list), c.message);
        EXPECT_FALSE(lastRan);
    }
}

TEST_F(GenNodeTest, AnOutputWhoseResolutionFailsDefinesNoVariable)
{
    NodeList list;
    list.add({"in=ghost"}, {"out=h"}, makesFloat());
    EXPECT_EQ(failure(list), "Probe: No resolution!");
    // The size has to be settled before the variable is entered; otherwise a failed node would
    // leave an empty "h" in the context.
    EXPECT_TRUE(context.floatVariables().isEmpty());
}

TEST_F(GenNodeTest, PortsAskedForOutsideARunAreMissing)
{
    // Between runs there is no current node, so there are no bindings or sizes to ask for.
    EXPECT_THROW(context.getFloatInput("in", false), kj::Exception);
    EXPECT_THROW(context.createBiomeOutput("out"), kj::Exception);
    EXPECT_THROW(context.resolution(), kj::Exception);
}

TEST_F(GenNodeTest, OneNameMayBeAFloatAndA16BitVariableAtOnce)
{
    NodeList list;
    list.add({}, {"out=h", "ids=h"}, [](GenNodeContext& c) {
        c.createFloatOutput("out");
        c.createBiomeOutput("ids");
    }).resolution = kj::Vector2<int32_t>(2, 2);
    size_t floats = 0, ids = 0;
    // Only the name "h" is bound here, and it keeps both variables alive until this node has run.
    list.add({"in=h"}, {}, [&](GenNodeContext& c) {
        floats = size_t(c.floatVariables().count());
        ids = size_t(c.biomeVariables().count());
    });
    run(list);
    EXPECT_EQ(floats, 1u);
    EXPECT_EQ(ids, 1u);
}

TEST_F(GenNodeTest, ANodeWithNeitherResolutionNorInputsRunsAndLogsNoSize)
{
    NodeList list;
    bool ran = false;
    list.add({}, {}, [&](GenNodeContext&) { ran = true; });
    const std::string log = run(list);
    EXPECT_TRUE(ran);
    // Having no size is an error only when an output is created; a node without outputs runs and
    // is logged as 0x0.
    EXPECT_NE(log.find("  Node \"Probe\" @ 0x0 = "), std::string::npos) << log;
}

TEST_F(GenNodeTest, ResampledCopiesLastOnlyForTheirNode)
{
    NodeList list;
    list.add({}, {"out=h"}, makesFloat(1.0f)).resolution = kj::Vector2<int32_t>(2, 2);
    FloatGrid* copy = nullptr;
    list.add({"in=h"}, {}, [&](GenNodeContext& c) {
        copy = c.getFloatInput("in", true);
        EXPECT_EQ(copy->width(), 6);
        EXPECT_NE(copy, c.getFloatInput("in", false));
    }).resolution = kj::Vector2<int32_t>(6, 6);
    // Reads the stored 2 x 2 grid, not the 6 x 6 copy made for the node before.
    list.add({"in=h"}, {}, [&](GenNodeContext& c) { EXPECT_EQ(c.getFloatInput("in", true)->width(), 2); });
    run(list);
    // The pointer is only compared with null, since the copy it pointed to ended with its node.
    EXPECT_NE(copy, nullptr);
}

} // namespace

namespace {

// The team size and dynamic setting a node sees in a parallel region.
struct TeamSeen {
    int threads = 0;
    // Neither start value can come from a real team, so a body that did not run shows up in the
    // checks.
    int dynamic = -1;
};

// The result is written through a reference, so the TeamSeen must outlive the run.
std::function<void(GenNodeContext&)> recordsTeam(TeamSeen& seen)
{
    return [&seen](GenNodeContext&) {
        seen.dynamic = omp_get_dynamic();
#pragma omp parallel
        {
#pragma omp single
            // The team size has to be asked inside the region, as it is 1 outside. The single
            // construct lets one thread write it, which avoids a race on the field.
            seen.threads = omp_get_num_threads();
        }
    };
}

// A run's teams have the context's size, fixed whatever the caller asked of the runtime, and the
// caller's settings come back after the run, also after a failure.
TEST_F(GenNodeTest, TeamsHaveTheContextsThreadCountAndTheCallersSettingsReturn)
{
    // One processor is left free, but at least one thread remains: 8 processors give 7 threads, 1
    // gives 1.
    EXPECT_EQ(generationThreadCount(), std::max(1, omp_get_num_procs() - 1));
    EXPECT_EQ(context.threadCount(), generationThreadCount()) << "the default";
    const int threadsBefore = omp_get_max_threads();
    const int dynamicBefore = omp_get_dynamic();
    // The caller's settings are made to differ from what the run needs: dynamic teams on, and 2
    // threads where the counts below ask for 3, 1 and the default.
    omp_set_dynamic(1);
    omp_set_num_threads(2);
    for (int32_t count : {3, 1, 0}) {
        SCOPED_TRACE(count);
        TeamSeen seen;
        NodeList list;
        list.add({}, {}, recordsTeam(seen));
        context.setThreadCount(count);
        run(list);
        // A count of 0 stands for the default thread count.
        EXPECT_EQ(seen.threads, count > 0 ? count : generationThreadCount());
        EXPECT_EQ(seen.dynamic, 0);
        EXPECT_EQ(omp_get_max_threads(), 2);
        EXPECT_EQ(omp_get_dynamic(), 1);
    }
    // The settings must also come back when the exception leaves the run early.
    NodeList failing;
    failing.add({}, {}, [](GenNodeContext&) { throw kj::Exception("Probe: failed"); });
    context.setThreadCount(3);
    EXPECT_EQ(failure(failing), "Probe: failed");
    EXPECT_EQ(omp_get_max_threads(), 2);
    EXPECT_EQ(omp_get_dynamic(), 1);
    // Puts back the settings found at the start, for the tests that follow in the same process.
    omp_set_num_threads(threadsBefore);
    omp_set_dynamic(dynamicBefore);
}

} // namespace
