#pragma once
// The generator node graph. A terrain node list runs once, in order, on a GenNodeContext: a node
// reads the variables its `input` map names (port -> variable), creates those its `output` map
// names, and a variable is freed as soon as no later node lists it as an input. Float and 16-bit
// variables are two name spaces. A node fails by throwing kj::Exception with a message that
// begins with its name; runGenNodes lets it pass.
//
//   GenNodeContext context(&worldGenContext);
//   runGenNodes(context, terrainParams.nodes, seed, worldMap);
//
// A node's resolution is its `resolution` when set, else the largest width and (separately) the
// largest height of the variables its input map names.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class FloatGrid;
class Grid16;
class GenNodeContext;
struct WorldGenContext;
struct WorldMap;

class GenNode {
    KJ_ZERO_FILLED
public:
    GenNode() = default;
    GenNode(const GenNode&) = default;
    GenNode& operator=(const GenNode&) = default;
    virtual ~GenNode();

    // The node's work; the base does nothing.
    virtual void run(GenNodeContext& context, uint32_t seed, WorldMap& map);
    // The class name ("OutputHeight", ...); the base is "Unknown".
    virtual const char* name() const;
    virtual const kj::RTTITypeClass* getType() const;

    kj::Hash<kj::String, kj::String> input;
    kj::Hash<kj::String, kj::String> output;
    kj::Maybe<kj::Vector2<int32_t>> resolution;
};
KJ_DECLARE_CLASS(GenNode);

// A node list ("Array" of "AutoPtr" entries): its copy makes copies of the nodes, each of its
// own class, where a plain array copy would have to share them.
template <>
struct kj::TypeGetter<kj::Array<kj::AutoPtr<GenNode>>> {
    static const ::kj::RTTITypeClass* get();
};

struct GenFloatVariable {
    kj::String name;
    kj::AutoPtr<FloatGrid> grid;
};

struct GenBiomeVariable {
    kj::String name;
    kj::AutoPtr<Grid16> grid;
};

// The named grid variables of one run. Grids handed out belong to the context: variables until
// they are freed, resampled copies until the end of the current node.
class GenNodeContext {
public:
    explicit GenNodeContext(WorldGenContext* worldGenContext = nullptr);
    GenNodeContext(const GenNodeContext&) = delete;
    GenNodeContext& operator=(const GenNodeContext&) = delete;
    ~GenNodeContext();

    // The current node's grid size; throws "%s: No resolution!" when it has none.
    kj::Vector2<int32_t> resolution() const;
    // The variable of that name ("%s: Variable \"%s\" has not been defined!" when absent); with
    // resample, a copy at the node's resolution when the sizes differ.
    FloatGrid* getFloatVariable(const char* name, bool resample);
    Grid16* getBiomeVariable(const char* name, bool resample);
    // The variable the node's input map binds to the port ("%s: Input \"%s\" is required!").
    FloatGrid* getFloatInput(const char* port, bool resample);
    Grid16* getBiomeInput(const char* port, bool resample);
    // Defines the variable the output map binds to the port, at the node's resolution: floats
    // 0.0, 16-bit cells the id of the default biome (0xFFFF when it is not in the table). Throws
    // "%s: Output \"%s\" is required!" or "%s: Output variable \"%s\" is already defined in
    // \"%s\"!"; a failed creation defines nothing.
    FloatGrid* createFloatOutput(const char* port);
    Grid16* createBiomeOutput(const char* port);

    GenNode* currentNode() const noexcept;
    int32_t nodeIndex() const noexcept;
    WorldGenContext* worldGenContext() const noexcept;
    // The size of the OpenMP teams of a run; 0 (the default) means generationThreadCount().
    void setThreadCount(int32_t count) noexcept;
    int32_t threadCount() const noexcept;
    // The live variables, for the run and for inspection.
    const kj::Array<GenFloatVariable>& floatVariables() const noexcept;
    const kj::Array<GenBiomeVariable>& biomeVariables() const noexcept;

private:
    friend void runGenNodes(GenNodeContext&, const kj::Array<kj::AutoPtr<GenNode>>&, uint32_t, WorldMap&);
    struct Impl;
    kj::AutoPtr<Impl> m_impl;
};

// The context's world when it has a vertical extent above 0; otherwise throws kj::Exception
// "<node>: The world has no height!".
const WorldGenContext& worldWithHeight(const GenNodeContext& context, const char* node);

// True when a node at firstIndex or later lists the name among its input variables.
bool isVariableStillRead(const kj::String& name, const kj::Array<kj::AutoPtr<GenNode>>& nodes, int32_t firstIndex);

// The team size of world generation: the processors less the one the game's main thread keeps
// (at least 1).
int32_t generationThreadCount();

// Runs the node list in order, publishing progress before each node and logging
// "  Node \"%s\" @ %ix%i = %.2f seconds\n" after it and the total at the end. The run's OpenMP
// teams have the context's thread count, fixed (the calling thread's team settings are restored
// afterwards); no node's result depends on it.
void runGenNodes(GenNodeContext& context, const kj::Array<kj::AutoPtr<GenNode>>& nodes, uint32_t seed, WorldMap& map);
