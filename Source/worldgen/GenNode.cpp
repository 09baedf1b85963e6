/*
 * Runs a list of generator nodes in order and manages the named grids they pass to each other.
 * runGenNodes makes each node current in the context; the node's calls for inputs and outputs then
 * translate port names through its maps into variables held in Impl. After each node, the
 * variables that no later node lists as input and all resampled copies are freed, so a result that
 * must outlive the run has to be stored elsewhere by a node. The current node is shared state:
 * resolution and port lookups depend on it.
 */
#include "worldgen/GenNode.h"

#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "worldgen/Grid.h"
#include "worldgen/LoadingProgress.h"
#include "worldgen/WorldGenContext.h"

#include <omp.h>

#include <algorithm>

GenNode::~GenNode() = default;

// A plain GenNode in a list is therefore a step without effect, logged as "Unknown".
void GenNode::run(GenNodeContext&, uint32_t, WorldMap&) {}

const char* GenNode::name() const
{
    return "Unknown";
}

const kj::RTTITypeClass* GenNode::getType() const
{
    return kj::typeOf<GenNode>();
}

// The state of one run. The lists hold owning pointers to the grids, so a grid pointer handed to a
// node stays valid when its list grows or its entries are swapped; a pointer to a list entry does
// not.
struct GenNodeContext::Impl {
    kj::Array<GenFloatVariable> floatVariables;
    kj::Array<GenBiomeVariable> biomeVariables;
    kj::Array<kj::AutoPtr<FloatGrid>> temporaryFloatGrids;
    kj::Array<kj::AutoPtr<Grid16>> temporaryBiomeGrids;
    GenNode* currentNode = nullptr;
    int32_t nodeIndex = 0;
    WorldGenContext* worldGenContext = nullptr;
    int32_t threadCount = 0;
};

int32_t generationThreadCount()
{
    // One processor is left free: 8 give 7 threads, and a single one still gives 1.
    return std::max(1, omp_get_num_procs() - 1);
}

namespace {

// Accepts null, because a node list may hold empty entries and errors can arise with no node
// current.
const char* nodeName(const GenNode* node)
{
    const char* name = node ? node->name() : nullptr;
    return name ? name : "Unknown";
}

// The variable of that name in a list, or null.
template <class Variable>
Variable* findVariable(kj::Array<Variable>& list, const char* name)
{
    // At most one entry can match, as creating an output refuses a name that is already in the
    // list.
    for (Variable& variable : list)
        if (variable.name == name)
            return &variable;
    return nullptr;
}

// Frees every variable of the list that no node from firstIndex on reads; the last entry takes
// a freed one's place.
template <class Variable>
void freeUnread(kj::Array<Variable>& list, const kj::Array<kj::AutoPtr<GenNode>>& nodes, int32_t firstIndex)
{
    for (int32_t i = 0; i < list.count();) {
        if (isVariableStillRead(list[i].name, nodes, firstIndex)) {
            ++i;
            // The index stays put after a removal, because the entry swapped into this place has
            // not been tested yet. From A, B, C with A unread, the list becomes C, B and index 0
            // is examined again for C.
            continue;
        }
        if (i != list.count() - 1)
            std::swap(list[i], list.last());
        list.removeLast();
    }
}

} // namespace

GenNodeContext::GenNodeContext(WorldGenContext* worldGenContext) : m_impl(new Impl())
{
    m_impl->worldGenContext = worldGenContext;
}

GenNodeContext::~GenNodeContext() = default;

GenNode* GenNodeContext::currentNode() const noexcept
{
    return m_impl->currentNode;
}

int32_t GenNodeContext::nodeIndex() const noexcept
{
    return m_impl->nodeIndex;
}

WorldGenContext* GenNodeContext::worldGenContext() const noexcept
{
    return m_impl->worldGenContext;
}

void GenNodeContext::setThreadCount(int32_t count) noexcept
{
    // Negative counts become 0 and so select the default too.
    m_impl->threadCount = std::max(count, 0);
}

int32_t GenNodeContext::threadCount() const noexcept
{
    return m_impl->threadCount > 0 ? m_impl->threadCount : generationThreadCount();
}

const kj::Array<GenFloatVariable>& GenNodeContext::floatVariables() const noexcept
{
    return m_impl->floatVariables;
}

const kj::Array<GenBiomeVariable>& GenNodeContext::biomeVariables() const noexcept
{
    return m_impl->biomeVariables;
}

kj::Vector2<int32_t> GenNodeContext::resolution() const
{
    const GenNode* node = m_impl->currentNode;
    // An explicit resolution wins over the inputs, whatever their sizes.
    if (node && node->resolution.hasValue())
        return node->resolution.value();
    bool found = false;
    kj::Vector2<int32_t> result(0, 0);
    if (node)
        for (const auto& entry : node->input) {
            // Names not defined at this moment are skipped, and a name present in both name spaces
            // counts with its float grid. Width and height are maximised apart: 256 x 512 and 512
            // x 128 give 512 x 512, a size that neither input has.
            int32_t width = 0, height = 0;
            if (GenFloatVariable* f = findVariable(m_impl->floatVariables, entry.value.cStr())) {
                width = f->grid->width();
                height = f->grid->height();
            } else if (GenBiomeVariable* b = findVariable(m_impl->biomeVariables, entry.value.cStr())) {
                width = b->grid->width();
                height = b->grid->height();
            } else {
                continue;
            }
            result.set(found ? std::max(result.x, width) : width, found ? std::max(result.y, height) : height);
            found = true;
        }
    if (!found)
        throw kj::Exception(kj::String::format("%s: No resolution!", nodeName(node)));
    return result;
}

namespace {

// A variable's grid, or with resample a copy at the node's resolution when its size differs; the
// copy lives until the node has run.
template <class Grid, class Variable>
Grid* variableGrid(const GenNodeContext& context, kj::Array<Variable>& list, const char* name, const GenNode* node,
                   bool resample, kj::Array<kj::AutoPtr<Grid>>& temporaries, void (Grid::*resampleFrom)(const Grid&))
{
    Variable* variable = findVariable(list, name);
    if (!variable)
        throw kj::Exception(kj::String::format("%s: Variable \"%s\" has not been defined!", nodeName(node), name));
    // Without resample the caller gets the variable's own grid at whatever size it has, and writes
    // to it reach later readers. Writes to a resampled copy are lost when the node ends, so a
    // caller that means to change a variable must not ask for resampling.
    if (!resample)
        return variable->grid.get();
    const kj::Vector2<int32_t> size = context.resolution();
    if (variable->grid->width() == size.x && variable->grid->height() == size.y)
        return variable->grid.get();
    kj::AutoPtr<Grid> copy(new Grid(size.x, size.y));
    ((*copy).*resampleFrom)(*variable->grid);
    // The context keeps the copy, so the caller must not delete it. Each call that needs
    // resampling makes a new one.
    return temporaries.append(std::move(copy)).get();
}

} // namespace

FloatGrid* GenNodeContext::getFloatVariable(const char* name, bool resample)
{
    return variableGrid(*this, m_impl->floatVariables, name, m_impl->currentNode, resample,
                        m_impl->temporaryFloatGrids, &FloatGrid::resampleFrom);
}

Grid16* GenNodeContext::getBiomeVariable(const char* name, bool resample)
{
    return variableGrid(*this, m_impl->biomeVariables, name, m_impl->currentNode, resample,
                        m_impl->temporaryBiomeGrids, &Grid16::resampleNearestFrom);
}

namespace {

// The variable a port of the node's input or output map names; outside a node's run no port is
// bound.
const kj::String& boundVariable(const GenNode* node, bool output, const char* port, const char* missing)
{
    // The result refers into the node's own map, so it holds only while that map is left
    // unchanged. The format in missing must take the node's name first and the port second.
    const kj::String* variable = node ? (output ? node->output : node->input).find(kj::String(port)) : nullptr;
    if (!variable)
        throw kj::Exception(kj::String::format(missing, nodeName(node), port));
    return *variable;
}

} // namespace

FloatGrid* GenNodeContext::getFloatInput(const char* port, bool resample)
{
    const GenNode* node = m_impl->currentNode;
    return getFloatVariable(boundVariable(node, false, port, "%s: Input \"%s\" is required!").cStr(), resample);
}

Grid16* GenNodeContext::getBiomeInput(const char* port, bool resample)
{
    const GenNode* node = m_impl->currentNode;
    return getBiomeVariable(boundVariable(node, false, port, "%s: Input \"%s\" is required!").cStr(), resample);
}

FloatGrid* GenNodeContext::createFloatOutput(const char* port)
{
    const GenNode* node = m_impl->currentNode;
    const kj::String& name = boundVariable(node, true, port, "%s: Output \"%s\" is required!");
    // A name can be defined again only once its earlier variable has been freed. If node 0 and
    // node 1 both write "H" and node 2 reads it, the first "H" is still alive when node 1 runs,
    // and node 1 throws here.
    if (findVariable(m_impl->floatVariables, name.cStr()))
        throw kj::Exception(kj::String::format("%s: Output variable \"%s\" is already defined in \"%s\"!",
                                               nodeName(node), name.cStr(), port));
    const kj::Vector2<int32_t> size = resolution(); // before the entry: a failure defines nothing
    GenFloatVariable variable{name, kj::AutoPtr<FloatGrid>(new FloatGrid(size.x, size.y, 0.0f))};
    return m_impl->floatVariables.append(std::move(variable)).grid.get();
}

Grid16* GenNodeContext::createBiomeOutput(const char* port)
{
    const GenNode* node = m_impl->currentNode;
    const kj::String& name = boundVariable(node, true, port, "%s: Output \"%s\" is required!");
    if (findVariable(m_impl->biomeVariables, name.cStr()))
        throw kj::Exception(kj::String::format("%s: Output variable \"%s\" is already defined in \"%s\"!",
                                               nodeName(node), name.cStr(), port));
    const kj::Vector2<int32_t> size = resolution();
    // Stays in place when the context has no world, biome table or generator parameters, so biome
    // nodes can run without them.
    uint16_t fill = BiomeTable::kNoBiome;
    const WorldGenContext* world = m_impl->worldGenContext;
    if (world && world->biomeTable && world->generatorParams)
        fill = world->biomeTable->findBiomeId(world->generatorParams->defaultBiome.cStr());
    kj::AutoPtr<Grid16> grid(new Grid16(size.x, size.y));
    grid->fill(fill);
    GenBiomeVariable variable{name, std::move(grid)};
    return m_impl->biomeVariables.append(std::move(variable)).grid.get();
}

const WorldGenContext& worldWithHeight(const GenNodeContext& context, const char* node)
{
    const WorldGenContext* world = context.worldGenContext();
    // Written as a negated comparison so that a NaN height is rejected along with zero and
    // negative ones.
    if (!world || !world->worldSize || !(world->worldSize->z > 0.0f))
        throw kj::Exception(kj::String::format("%s: The world has no height!", node));
    return *world;
}

bool isVariableStillRead(const kj::String& name, const kj::Array<kj::AutoPtr<GenNode>>& nodes, int32_t firstIndex)
{
    // Only names are compared, not the kind of grid, so a later read of "A" keeps both a float and
    // a biome variable "A" alive. A firstIndex at or past the end finds no reader, which empties
    // both lists after the last node.
    for (int32_t i = std::max(firstIndex, 0); i < nodes.count(); ++i) {
        if (!nodes[i])
            continue;
        for (const auto& entry : nodes[i]->input)
            if (entry.value == name)
                return true;
    }
    return false;
}

namespace {

// The calling thread's OpenMP teams for one run: dynamic adjustment off, so a team has the size
// asked for however busy the machine is (the runtime would otherwise shrink it by the load
// average, which counts the game's own threads), and that size. Restored when the run ends.
class FixedTeams {
public:
    // The old settings are read in the initialiser list, before the body overwrites them. The
    // destructor puts them back even when a node throws.
    explicit FixedTeams(int32_t threads) : m_threads(omp_get_max_threads()), m_dynamic(omp_get_dynamic())
    {
        omp_set_dynamic(0);
        omp_set_num_threads(threads);
    }
    FixedTeams(const FixedTeams&) = delete;
    FixedTeams& operator=(const FixedTeams&) = delete;
    ~FixedTeams()
    {
        omp_set_num_threads(m_threads);
        omp_set_dynamic(m_dynamic);
    }

private:
    int m_threads;
    int m_dynamic;
};

} // namespace

void runGenNodes(GenNodeContext& context, const kj::Array<kj::AutoPtr<GenNode>>& nodes, uint32_t seed, WorldMap& map)
{
    const FixedTeams teams(context.threadCount());
    print_message("Start running map generation nodes...\n");
    GenNodeContext::Impl& impl = *context.m_impl;
    // A run that ended in an exception leaves its grids behind; they would clash with the outputs
    // of this one.
    impl.floatVariables.clear();
    impl.biomeVariables.clear();
    impl.temporaryFloatGrids.clear();
    impl.temporaryBiomeGrids.clear();
    impl.nodeIndex = 0;

    const int32_t n = nodes.count();
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        GenNode* node = nodes[i].get();
        const double start = kj::getTimeSeconds();
        impl.currentNode = node;
        // The fraction counts finished nodes: with 4 nodes it goes 0, 0.25, 0.5, 0.75 and does not
        // reach 1 here.
        LoadingProgress::instance().setDetail(start, node ? node->name() : nullptr, float(i) / float(n));

        if (node)
            node->run(context, seed, map);

        const double elapsed = kj::getTimeSeconds() - start;
        // A node that has neither a resolution nor inputs still did its work: its line shows 0x0.
        kj::Vector2<int32_t> size(0, 0);
        try {
            // Has to be asked before the freeing below, since a node without its own resolution
            // takes its size from inputs that may be gone afterwards.
            size = context.resolution();
        } catch (const kj::Exception&) {
        }
        print_message("  Node \"%s\" @ %ix%i = %.2f seconds\n", nodeName(node), size.x, size.y, elapsed);
        total += elapsed;

        // The search starts at i + 1, so this node's own inputs no longer count as readers. An
        // output that nobody reads later is freed at once.
        freeUnread(impl.floatVariables, nodes, i + 1);
        freeUnread(impl.biomeVariables, nodes, i + 1);
        impl.temporaryFloatGrids.clear();
        impl.temporaryBiomeGrids.clear();
        // Empty entries count too, so the index matches the position in the list; after an
        // exception it still names the node that failed.
        ++impl.nodeIndex;
    }
    print_message("Total duration = %.2f seconds\n", total);
}
