#pragma once
// Runs one node on given grids: each input port is fed by a node that defines a variable from a
// grid, and the outputs are copied out after the run.
#include "support/CaptureSupport.h"
#include "worldgen/GenNode.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <omp.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace kjtest {

// Defines "out" as a copy of the grid.
class GivenGrid : public GenNode {
public:
    explicit GivenGrid(FloatGrid grid) : m_grid(std::move(grid))
    {
        resolution = kj::Vector2<int32_t>(m_grid.width(), m_grid.height());
    }
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { *context.createFloatOutput("out") = m_grid; }
    const char* name() const override { return "GivenGrid"; }

private:
    FloatGrid m_grid;
};

// Copies its input "in" out after the run.
class CaptureGrid : public GenNode {
public:
    explicit CaptureGrid(FloatGrid* into) : m_into(into) {}
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { *m_into = *context.getFloatInput("in", false); }
    const char* name() const override { return "CaptureGrid"; }

private:
    FloatGrid* m_into;
};

inline uint64_t gridHash(const FloatGrid& grid)
{
    uint64_t h = 1469598103934665603ull;
    for (int64_t i = 0; i < grid.cellCount(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &grid.cells()[i], 4);
        for (int b = 0; b < 4; ++b)
            h = (h ^ ((bits >> (8 * b)) & 255u)) * 1099511628211ull;
    }
    return h;
}

// A grid of one value, or of values given row by row.
inline FloatGrid gridOf(int32_t w, int32_t h, std::initializer_list<float> values)
{
    FloatGrid grid(w, h, 0.0f);
    int64_t i = 0;
    for (float v : values)
        grid.cells()[i++] = v;
    if (values.size() == 1)
        grid.fill(*values.begin());
    return grid;
}

struct NodeRun {
    kj::Vector3<float> worldSize{1000.0f, 1000.0f, 100.0f};
    WorldGenContext world;
    WorldMap map;

    NodeRun()
    {
        world.worldSize = &worldSize;
        world.waterLevel = 20.0f;
        world.tileScale = 1.0f;
    }

    // Runs the node (taken over) with its inputs fed from the grids; returns the output ports'
    // grids.
    std::map<std::string, FloatGrid> run(GenNode* node, const std::map<std::string, FloatGrid>& inputs,
                                         std::initializer_list<const char*> outputs, uint32_t seed = 7)
    {
        kj::Array<kj::AutoPtr<GenNode>> nodes;
        for (const auto& [port, grid] : inputs) {
            GenNode* given = new GivenGrid(grid);
            given->output.insert(kj::String("out"), kj::String(("in_" + port).c_str()));
            nodes.append(kj::AutoPtr<GenNode>(given));
            node->input.insert(kj::String(port.c_str()), kj::String(("in_" + port).c_str()));
        }
        for (const char* port : outputs)
            node->output.insert(kj::String(port), kj::String((std::string("out_") + port).c_str()));
        nodes.append(kj::AutoPtr<GenNode>(node));
        std::map<std::string, FloatGrid> result;
        for (const char* port : outputs) {
            GenNode* capture = new CaptureGrid(&result[port]);
            capture->input.insert(kj::String("in"), kj::String((std::string("out_") + port).c_str()));
            nodes.append(kj::AutoPtr<GenNode>(capture));
        }
        kjtest::StderrCapture quiet;
        GenNodeContext context(&world);
        context.setThreadCount(omp_get_max_threads()); // the teams the test asked for
        runGenNodes(context, nodes, seed, map);
        return result;
    }

    // The single output "out".
    FloatGrid out(GenNode* node, const std::map<std::string, FloatGrid>& inputs, uint32_t seed = 7)
    {
        return run(node, inputs, {"out"}, seed)["out"];
    }
};

} // namespace kjtest
