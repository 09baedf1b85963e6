// Draw submission: a program's shaders, constant buffers and shader-resource views from the
// buffers bound under reflected types, the geometry's buffers, topology and input layout, and the
// draw calls; each skipped when the context already has it (RendererD3D11::State).
#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/render/BoundTexture.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"

#include <cstring>

namespace kj {

namespace {

// A draw goes through a fixed order: bind puts the program's shaders, constant buffers and
// resource views in place, then come the topology, the geometry with its input layout, and last
// the device draw. RendererD3D11::State remembers what was set last, and the steps compare against
// it before touching the context. Code that sets one of these directly on the context must
// therefore also update the matching State field, as drawEmpty does. Constant and resource buffers
// are found by their reflected type, while textures are reached through pointers stored in a
// resource buffer's bytes.
gpu::DeviceContext& context()
{
    return RendererD3D11::device()->immediateContext();
}

// Leaves stage unwritten when it returns false, so a caller may read it only after a true result.
bool deviceStage(ShaderType type, gpu::ShaderStage& stage)
{
    if (type == ShaderType::Vertex)
        stage = gpu::ShaderStage::Vertex;
    else if (type == ShaderType::Pixel)
        stage = gpu::ShaderStage::Pixel;
    else
        return false;
    return true;
}

// Primitive type to topology; patch lists are 32 + control points.
gpu::PrimitiveTopology topologyOf(int32_t primitiveType)
{
    switch (primitiveType) {
    case 0:
        return gpu::PrimitiveTopology::PointList;
    case 1:
        return gpu::PrimitiveTopology::LineList;
    case 2:
        return gpu::PrimitiveTopology::TriangleList;
    case 3:
    case 4:
    case 5:
    case 6:
        // Type 3 gives 33, a patch of one control point, and type 6 gives 36, a patch of four. The
        // arithmetic relies on the patch topologies being numbered consecutively.
        return gpu::PrimitiveTopology(33 + (primitiveType - 3));
    default:
        return gpu::PrimitiveTopology::Undefined;
    }
}

// Geometry without an index layout has no primitive type of its own, so Last stands in as the
// value that setTopology compares and stores.
int32_t primitiveTypeOf(const GeometryD3D11& geometry)
{
    return geometry.indexLayout ? int32_t(geometry.indexLayout->primitiveType) : int32_t(PrimitiveType::Last);
}

// Compares primitive types, not topologies, against the last one set. Both draw paths and
// drawEmpty come through here, which keeps the stored type in step with the context.
void setTopology(RendererD3D11::State& state, int32_t primitiveType)
{
    if (primitiveType == state.currentPrimitiveType)
        return;
    context().setPrimitiveTopology(topologyOf(primitiveType));
    state.currentPrimitiveType = primitiveType;
}

// The bytes of one index as a power of two (1, 2 and 4 bytes: 0, 1, 2); -1 without indices.
int32_t indexSizeShift(const GeometryD3D11& geometry)
{
    if (!geometry.indexLayout)
        return -1;
    switch (geometry.indexLayout->indexType) {
    case IndexDataType::UnsignedByte:
        return 0;
    case IndexDataType::UnsignedShort:
        return 1;
    case IndexDataType::UnsignedInt:
        return 2;
    default:
        return -1;
    }
}

// Every index of the geometry's index buffer (a shift, not a division: it is worked out each draw).
int32_t wholeIndexCount(const GeometryD3D11& geometry)
{
    // The shift is -1 without an index layout or for an unlisted index type. It must be tested
    // before use, because shifting by a negative amount is undefined in C++. With 16-bit indices,
    // a 600-byte buffer gives 600 >> 1 = 300 indices; a trailing odd byte is dropped.
    const int32_t shift = indexSizeShift(geometry);
    return geometry.indexBuffer && shift >= 0 && geometry.indexBuffer->size > 0 ? geometry.indexBuffer->size >> shift
                                                                                 : 0;
}

gpu::Buffer* indexDeviceBuffer(const GeometryD3D11& geometry)
{
    return geometry.indexBuffer ? static_cast<IndexBufferD3D11&>(*geometry.indexBuffer).storage.buffer : nullptr;
}

// The view of the texture a resource record points at, stamped with the frame number for 2D kinds.
gpu::View* textureView(const ResourceBufferD3D11& buffer, const ShaderResourceBinding& binding, uint64_t frameNumber)
{
    // The negative test has to come first: converted to size_t, a negative offset would become a
    // huge value and the sum could wrap. With 8-byte pointers, an offset of 24 needs at least 32
    // bytes of data.
    if (binding.fieldOffset < 0 || size_t(binding.fieldOffset) + sizeof(Texture2D*) > size_t(buffer.data.size()))
        return nullptr;
    const uint8_t* field = buffer.data.data() + binding.fieldOffset;
    BoundTexture* bound = nullptr;
    // The pointer must be read back as the class it was stored as, since the cast to BoundTexture
    // starts from that static type. The bytes are copied out with memcpy, so the field needs no
    // particular alignment.
    if (binding.resourceKind == 2) {
        TextureCube* cube = nullptr;
        std::memcpy(&cube, field, sizeof(cube));
        bound = dynamic_cast<BoundTexture*>(cube);
    } else {
        Texture2D* texture = nullptr;
        std::memcpy(&texture, field, sizeof(texture));
        bound = dynamic_cast<BoundTexture*>(texture);
        // The stamp keeps the low 32 bits of the frame number. It is written even when shaderView
        // then returns null, and cube textures do not get one here.
        if (bound)
            texture->lastUsedFrame = uint32_t(frameNumber);
    }
    return bound ? bound->shaderView() : nullptr;
}

} // namespace

} // namespace kj

using namespace kj;

void RendererD3D11::bindStageUniformBuffers(ShaderType stage, const Array<ShaderUniformBinding>& bindings)
{
    State* s = state();
    if (!s || bindings.size() == 0)
        return;
    gpu::ShaderStage deviceStageValue;
    if (!deviceStage(stage, deviceStageValue)) {
        print_message("D3D11: Unknown shader type!");
        return;
    }
    // Each binding at its own register; gaps stay empty.
    gpu::Buffer* buffers[gpu::kConstantBufferSlots] = {};
    // An empty range to start from: the first accepted register lowers first and raises last. If
    // no register is accepted, last stays below first and nothing is sent to the context.
    int32_t first = int32_t(gpu::kConstantBufferSlots), last = -1;
    for (const ShaderUniformBinding& binding : bindings) {
        if (binding.registerIndex < 0 || binding.registerIndex >= int32_t(gpu::kConstantBufferSlots))
            continue;
        gpu::Buffer* buffer = nullptr;
        bool found = false;
        // The first bound entry of the same type wins. The static_cast relies on the entries of
        // this list being UniformBufferD3D11 objects, as nothing checks it at run time.
        for (const State::UniformBinding& bound : s->boundUniformBuffers)
            if (bound.type == binding.type) {
                buffer = static_cast<UniformBufferD3D11&>(*bound.buffer).buffer;
                found = true;
                break;
            }
        if (!found)
            print_message("D3D11: no matching uniform buffer bound for %s\n", binding.type ? binding.type->name : "?");
        // A binding without a match still takes part with a null buffer, so its register is
        // emptied instead of keeping the buffer of an earlier program.
        buffers[binding.registerIndex] = buffer;
        first = binding.registerIndex < first ? binding.registerIndex : first;
        last = binding.registerIndex > last ? binding.registerIndex : last;
    }
    if (last < first)
        return;
    // One call covers the whole span. Registers 1 and 3 send three slots starting at 1, with slot
    // 2 set to null; slots outside the span keep what they had.
    context().setConstantBuffers(deviceStageValue, uint32_t(first), uint32_t(last - first + 1), buffers + first);
}

void RendererD3D11::render(ShaderType stage, const Array<ShaderResourceBindingSet>& bindingSets)
{
    State* s = state();
    if (!s || bindingSets.size() == 0)
        return;
    gpu::View* views[gpu::kShaderResourceSlots] = {};
    int32_t first = int32_t(gpu::kShaderResourceSlots), last = -1;
    for (const ShaderResourceBindingSet& set : bindingSets) {
        const Array<MemoryMappable*>* list = s->boundResourceBuffers.find(set.type);
        // When several buffers are bound under one type, only the first in the list is used.
        MemoryMappable* buffer = list && list->size() > 0 ? (*list)[0] : nullptr;
        if (!buffer)
            print_message("D3D11: no matching resource buffer bound for %s\n", set.type ? set.type->name : "?");
        for (const ShaderResourceBinding& binding : set.bindings) {
            if (binding.registerIndex < 0 || binding.registerIndex >= int32_t(gpu::kShaderResourceSlots))
                continue;
            gpu::View* view = nullptr;
            // The kind decides which buffer class is expected. A missing buffer or one of another
            // class makes the dynamic_cast yield null, and the register is then set to a null
            // view. Kinds 0 to 2 read a texture pointer from the buffer's data, while kind 4 uses
            // the view of the buffer itself.
            switch (binding.resourceKind) {
            case 0:
            case 1:
            case 2:
                if (const auto* resources = dynamic_cast<const ResourceBufferD3D11*>(buffer))
                    view = textureView(*resources, binding, s->frameNumber);
                break;
            case 4:
                if (const auto* textureBuffer = dynamic_cast<const TextureBufferD3D11*>(buffer))
                    view = textureBuffer->view;
                break;
            default:
                print_message("RendererD3D11::render(): invalid texture type");
                break;
            }
            views[binding.registerIndex] = view;
            first = binding.registerIndex < first ? binding.registerIndex : first;
            last = binding.registerIndex > last ? binding.registerIndex : last;
        }
    }
    if (last < first)
        return;
    // One past the highest register used. Registers 2 and 5 give end 6, so four views are sent
    // from slot 2, with slots 3 and 4 null.
    const uint32_t end = uint32_t(last + 1);
    if (stage == ShaderType::Pixel) {
        context().setShaderResources(gpu::ShaderStage::Pixel, uint32_t(first), end - uint32_t(first), views + first);
        // A high-water mark of the slots filled for this stage: it is raised here and never
        // lowered, so a program with fewer views does not hide slots that an earlier one filled.
        s->pixelResourceSlots = end > s->pixelResourceSlots ? end : s->pixelResourceSlots;
    } else if (stage == ShaderType::Vertex) {
        context().setShaderResources(gpu::ShaderStage::Vertex, uint32_t(first), end - uint32_t(first), views + first);
        s->vertexResourceSlots = end > s->vertexResourceSlots ? end : s->vertexResourceSlots;
    } else {
        print_message("D3D11: Invalid value!");
    }
}

SharedPtr<ShaderCacheD3D11> RendererD3D11::createShaderCache()
{
    return makeShared<ShaderCacheD3D11>();
}

SharedPtr<ShaderProgram> RendererD3D11::createShaderProgram(const SharedPtr<ShaderSourceEntry>& vertexEntry,
                                                           const SharedPtr<ShaderSourceEntry>& pixelEntry,
                                                           const Array<String>& defines, ShaderCacheD3D11& cache)
{
    return SharedPtr<ShaderProgram>(makeShared<ShaderProgramD3D11>(vertexEntry, pixelEntry, defines, cache));
}

namespace kj {

// Sets both stages unconditionally, so a null shader replaces the previous program's shader in
// that stage. Samplers are set from slot 0, and only for a stage that has a shader and samplers;
// otherwise the earlier samplers stay in place. The caller must have checked that the device
// exists.
void ShaderProgramD3D11::setShaders(ShaderProgramD3D11& program)
{
    gpu::DeviceContext& c = context();
    c.setShader(gpu::ShaderStage::Vertex, program.vertexShader);
    c.setShader(gpu::ShaderStage::Pixel, program.pixelShader);
    if (program.vertexShader && program.vertexStage.samplers.size() > 0)
        c.setSamplers(gpu::ShaderStage::Vertex, 0, uint32_t(program.vertexStage.samplers.size()),
                      program.vertexStage.samplers.data());
    if (program.pixelShader && program.pixelStage.samplers.size() > 0)
        c.setSamplers(gpu::ShaderStage::Pixel, 0, uint32_t(program.pixelStage.samplers.size()),
                      program.pixelStage.samplers.data());
}

namespace {

// Whether the program is current with its bindings in place: bind has nothing to do.
bool isBoundWithItsBindings(const RendererD3D11::State& s, const ShaderProgramD3D11& program)
{
    // Must test the same conditions as bind. A new reason to rebind that is added only there would
    // be missed by draw, which skips bind when this returns true.
    return s.currentProgram == &program && !s.uniformBindingsChanged && !s.resourcesNeedRebinding &&
           !s.resourceBindingsChanged;
}

} // namespace

// Brings the context up to date with the program, doing only the work that is due. newlyBound
// tells the caller that the shaders changed, so that it selects the input layout again even for
// unchanged geometry.
void ShaderProgramD3D11::bind(ShaderProgramD3D11& program, bool& newlyBound)
{
    newlyBound = false;
    RendererD3D11::State* s = RendererD3D11::state();
    if (!s || !RendererD3D11::device())
        return;
    if (s->currentProgram != &program) {
        setShaders(program);
        s->currentProgram = &program;
        newlyBound = true;
    }
    // Registers belong to a program's own reflection, so a new program needs its buffers placed
    // again even when the bound buffers are the same.
    if (newlyBound || s->uniformBindingsChanged) {
        RendererD3D11::bindStageUniformBuffers(ShaderType::Vertex, program.vertexStage.uniformBindings);
        RendererD3D11::bindStageUniformBuffers(ShaderType::Pixel, program.pixelStage.uniformBindings);
        s->uniformBindingsChanged = false;
    }
    if (newlyBound || s->resourcesNeedRebinding || s->resourceBindingsChanged) {
        RendererD3D11::render(ShaderType::Vertex, program.vertexStage.resourceBindings);
        RendererD3D11::render(ShaderType::Pixel, program.pixelStage.resourceBindings);
        // Both flags are cleared after both stages have been served; clearing them between the two
        // would lose nothing for this call, but the pair describes one state shared by the stages.
        s->resourcesNeedRebinding = false;
        s->resourceBindingsChanged = false;
    }
}

void ShaderProgramD3D11::bindInputLayout(ShaderProgramD3D11& program, GeometryD3D11& geometry, BatchD3D11* batch)
{
    RendererD3D11::State* s = RendererD3D11::state();
    gpu::Device* device = RendererD3D11::device();
    if (!s || !device)
        return;
    // The layout depends on the vertex shader as well as on the geometry and batch, which is why
    // callers come here when any of these changes. The lookup runs on each call; only the device
    // call is skipped when the layout is already current.
    gpu::InputLayout* layout = program.inputLayoutCache.find(*device, program.vertexShader, geometry, batch);
    if (layout != s->currentInputLayout) {
        context().setInputLayout(layout);
        s->currentInputLayout = layout;
    }
}

void ShaderProgramD3D11::draw(ShaderProgramD3D11& program, GeometryD3D11& geometry, int32_t firstIndex,
                              int32_t indexCount)
{
    RendererD3D11::State* s = RendererD3D11::state();
    gpu::Device* device = RendererD3D11::device();
    if (!s || !device)
        return;
    bool newlyBound = false;
    // The program current with its bindings in place, as between most draws: nothing to bind.
    if (!isBoundWithItsBindings(*s, program))
        bind(program, newlyBound);
    setTopology(*s, primitiveTypeOf(geometry));
    // After an instanced draw of this geometry its instance layout is set: not current for a
    // plain draw.
    if (s->currentGeometry != &geometry || s->currentBatch) {
        bindGeometry(context(), geometry);
        s->currentGeometry = &geometry;
        s->currentBatch = nullptr;
        bindInputLayout(program, geometry, nullptr);
    } else if (newlyBound) {
        // Same geometry under another program: the buffers stay, but the layout has to match the
        // new vertex shader.
        bindInputLayout(program, geometry, nullptr);
    }
    // A negative count asks for the whole index buffer, while 0 draws nothing. Geometry without an
    // index buffer or index layout gives 0 for the whole count.
    const int32_t count = indexCount < 0 ? wholeIndexCount(geometry) : indexCount;
    if (count > 0)
        device->immediateContext().drawIndexed(uint32_t(count), uint32_t(firstIndex < 0 ? 0 : firstIndex), 0);
}

void ShaderProgramD3D11::drawInstanced(ShaderProgramD3D11& program, GeometryD3D11& geometry, int32_t firstIndex,
                                       int32_t indexCount, BatchD3D11* batch, int32_t instanceCount)
{
    RendererD3D11::State* s = RendererD3D11::state();
    if (!s || !RendererD3D11::device())
        return;
    bool newlyBound = false;
    bind(program, newlyBound);
    setTopology(*s, primitiveTypeOf(geometry));
    // The batch is part of the comparison because one geometry can be drawn with different
    // instance streams, each needing its own buffers and possibly another layout.
    if (s->currentGeometry != &geometry || s->currentBatch != batch) {
        if (batch) {
            bindGeometryInstanced(context(), geometry, *batch);
            context().setIndexBuffer(indexDeviceBuffer(geometry),
                                     geometry.indexLayout ? indexBufferFormat(geometry.indexLayout->indexType)
                                                          : gpu::Format::Unknown,
                                     0);
        } else {
            bindGeometry(context(), geometry);
        }
        // Recorded even without a batch, so a plain draw of the same geometry that follows finds
        // its buffers already in place.
        s->currentGeometry = &geometry;
        s->currentBatch = batch;
        bindInputLayout(program, geometry, batch);
    } else if (newlyBound) {
        bindInputLayout(program, geometry, batch);
    }
    const int32_t count = indexCount < 0 ? wholeIndexCount(geometry) : indexCount;
    int32_t instances = instanceCount;
    if (instances < 0) {
        // As many as the shortest stream holds; a stream of stride 0 sets no limit. Without a
        // batch, one.
        instances = batch ? -1 : 1;
        // Here -1 means that no stream has set a limit yet. Streams of 640 bytes at stride 64 and
        // 96 bytes at stride 16 hold 10 and 6 instances, so 6 are drawn.
        if (batch)
            for (int32_t j = 0; j < batch->streamBuffers.size() && j < batch->streamLayouts.size(); ++j) {
                const SharedPtr<VertexBufferBase>& buffer = batch->streamBuffers[j];
                const SharedPtr<VertexLayout>& layout = batch->streamLayouts[j];
                if (!buffer || !layout || layout->stride <= 0)
                    continue;
                const int32_t held = buffer->size / layout->stride;
                instances = instances < 0 || held < instances ? held : instances;
            }
        // A batch with no usable stream ends with no instances, and the draw below is skipped.
        if (instances < 0)
            instances = 0;
    }
    if (count > 0 && instances > 0)
        context().drawIndexedInstanced(uint32_t(count), uint32_t(instances), uint32_t(firstIndex < 0 ? 0 : firstIndex),
                                       0, 0);
}

// Stamps the program's 2D textures with the current frame without touching the context. Stamping
// otherwise happens while views are bound, which draw skips when nothing changed, so textures in
// continued use would keep an old frame number.
void ShaderProgramD3D11::markTexturesUsed(const ShaderProgramD3D11& program)
{
    RendererD3D11::State* s = RendererD3D11::state();
    if (!s)
        return;
    for (const Array<ShaderResourceBindingSet>* sets :
         {&program.vertexStage.resourceBindings, &program.pixelStage.resourceBindings})
        for (const ShaderResourceBindingSet& set : *sets) {
            const Array<MemoryMappable*>* list = s->boundResourceBuffers.find(set.type);
            MemoryMappable* buffer = list && list->size() > 0 ? (*list)[0] : nullptr;
            const auto* resources = dynamic_cast<const ResourceBufferD3D11*>(buffer);
            if (!resources)
                continue;
            // Accepts the same kinds and register range as the texture path of render. The
            // returned view is ignored, since the call is made for its stamp alone.
            for (const ShaderResourceBinding& binding : set.bindings)
                if (binding.resourceKind >= 0 && binding.resourceKind <= 2 &&
                    binding.registerIndex >= 0 &&
                    binding.registerIndex < int32_t(gpu::kShaderResourceSlots))
                    textureView(*resources, binding, s->frameNumber);
        }
}

// Binds the program and issues a draw of zero vertices with no vertex buffers, index buffer or
// input layout.
void ShaderProgramD3D11::drawEmpty(ShaderProgramD3D11& program)
{
    RendererD3D11::State* s = RendererD3D11::state();
    if (!s || !RendererD3D11::device())
        return;
    bool newlyBound = false;
    bind(program, newlyBound);
    setTopology(*s, int32_t(PrimitiveType::Triangle));
    gpu::Buffer* none[gpu::kVertexBufferSlots] = {};
    const uint32_t zeros[gpu::kVertexBufferSlots] = {};
    // The one zero array serves as both the strides and the offsets.
    context().setVertexBuffers(0, gpu::kVertexBufferSlots, none, zeros, zeros);
    context().setIndexBuffer(nullptr, gpu::Format::Unknown, 0);
    // The buffers were just removed, so the record must say so. With a null geometry, the next
    // draw or drawInstanced takes the branch that binds its buffers and layout again; a stale
    // pointer would let it draw without them.
    s->currentGeometry = nullptr;
    s->currentBatch = nullptr;
    context().setInputLayout(nullptr);
    s->currentInputLayout = nullptr;
    context().draw(0, 0);
}

} // namespace kj
