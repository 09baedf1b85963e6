/*
 * Implements the parts of the device that do not depend on a backend: reference counting, the
 * hand-over of objects to the device thread, and the checks behind the fixed-function states.
 * Recorded objects wait on m_pending and objects whose last reference went on another thread wait
 * on m_dead, both lock-free stacks linked through the objects themselves. realizePending empties
 * the two on the device thread; drainQueues empties them at teardown without making anything.
 */
#include "engine/gpu/Device.h"

namespace kj::gpu {

Object::Object(Device& device) noexcept : m_device(device)
{
    m_device.m_live.fetch_add(1, std::memory_order_relaxed);
}
Object::~Object()
{
    // Runs after the derived destructors, so the count falls only once their part is gone. The
    // device must outlive its objects.
    m_device.m_live.fetch_sub(1, std::memory_order_acq_rel);
}
Buffer::~Buffer() = default;
Texture2D::~Texture2D() = default;
View::~View()
{
    m_resource.release();
}
RenderTargetView::~RenderTargetView() = default;
DepthStencilView::~DepthStencilView() = default;
ShaderResourceView::~ShaderResourceView() = default;
TextureView::~TextureView() = default;
SamplerState::~SamplerState() = default;
RasterizerState::~RasterizerState() = default;
DepthStencilState::~DepthStencilState() = default;
BlendState::~BlendState() = default;
Shader::~Shader() = default;
InputLayout::~InputLayout() = default;
DeviceContext::~DeviceContext() = default;
SwapChain::~SwapChain() = default;

// Semantic names compare without case, as on Direct3D.
bool sameSemantic(const char* a, const char* b) noexcept
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? char(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
        if (x != y)
            return false;
    }
    // True only when both strings ended together: "COLOR" against "color0" leaves the loop with 0
    // against '0' and differs.
    return *a == *b;
}

namespace {

bool validBlend(Blend blend) noexcept
{
    const int32_t n = int32_t(blend);
    // 12 and 13 are gaps in the enum, so a single range test would let them through.
    return (n >= 1 && n <= 11) || (n >= 14 && n <= 19);
}

// The alpha factors take no colour factor.
bool validAlphaBlend(Blend blend) noexcept
{
    switch (blend) {
    case Blend::SrcColor:
    case Blend::InvSrcColor:
    case Blend::DestColor:
    case Blend::InvDestColor:
    case Blend::Src1Color:
    case Blend::InvSrc1Color:
        return false;
    default:
        return validBlend(blend);
    }
}

bool validBlendOp(BlendOp op) noexcept
{
    return int32_t(op) >= 1 && int32_t(op) <= 5;
}

} // namespace

RasterizerState* Device::createRasterizerState(const RasterizerDesc& desc)
{
    return isValidDesc(desc) ? new RasterizerState(*this, desc) : nullptr;
}

DepthStencilState* Device::createDepthStencilState(const DepthStencilDesc& desc)
{
    return isValidDesc(desc) ? new DepthStencilState(*this, desc) : nullptr;
}

BlendState* Device::createBlendState(const BlendDesc& desc)
{
    return isValidDesc(desc) ? new BlendState(*this, desc) : nullptr;
}

bool isValidDesc(const RasterizerDesc& desc) noexcept
{
    return (desc.fillMode == FillMode::Wireframe || desc.fillMode == FillMode::Solid) &&
           int32_t(desc.cullMode) >= 1 && int32_t(desc.cullMode) <= 3;
}

bool isValidDesc(const DepthStencilDesc& desc) noexcept
{
    return (desc.depthWriteMask == DepthWriteMask::Zero || desc.depthWriteMask == DepthWriteMask::All) &&
           int32_t(desc.depthFunc) >= 1 && int32_t(desc.depthFunc) <= 8;
}

bool isValidDesc(const BlendDesc& desc) noexcept
{
    // Without independent blending, entries 1 to 7 may hold anything, since only entry 0 is read.
    const uint32_t entries = desc.independentBlendEnable ? kRenderTargetSlots : 1;
    for (uint32_t i = 0; i < entries; ++i) {
        const RenderTargetBlendDesc& t = desc.renderTarget[i];
        if (t.renderTargetWriteMask > ColorWriteAll)
            return false;
        // Factors and operations count only while the entry blends; the write mask above is
        // checked either way.
        if (t.blendEnable && !(validBlend(t.srcBlend) && validBlend(t.destBlend) && validBlendOp(t.blendOp) &&
                               validAlphaBlend(t.srcBlendAlpha) && validAlphaBlend(t.destBlendAlpha) &&
                               validBlendOp(t.blendOpAlpha)))
            return false;
    }
    return true;
}

void Object::release() noexcept
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. acq_rel
    // makes other threads' earlier writes to the object visible before it is deleted.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_device.retire(*this);
}

Device::Device() noexcept : m_thread(std::this_thread::get_id()) {}

Device::~Device() = default;

bool Device::onDeviceThread() const noexcept
{
    return std::this_thread::get_id() == m_thread;
}

void Device::queueRealize(Object& object) noexcept
{
    // Keeps the object alive in the queue even if its creator releases it before it is realised.
    object.addRef();
    Object* head = m_pending.load(std::memory_order_relaxed);
    // A failed exchange reloads head, so the link is written again on each try. The release order
    // publishes the object's fields to the acquiring exchange that takes the list.
    do
        object.m_pendingNext = head;
    while (!m_pending.compare_exchange_weak(head, &object, std::memory_order_release, std::memory_order_relaxed));
}

void Device::retire(Object& object) noexcept
{
    if (onDeviceThread()) {
        delete &object;
        return;
    }
    Object* head = m_dead.load(std::memory_order_relaxed);
    do
        object.m_deadNext = head;
    while (!m_dead.compare_exchange_weak(head, &object, std::memory_order_release, std::memory_order_relaxed));
}

int32_t Device::realizePending()
{
    int32_t made = 0;
    // Taken whole, then made oldest first.
    Object* list = m_pending.exchange(nullptr, std::memory_order_acquire);
    // Pushes of A, B, C leave the list C, B, A; reversing it makes A first, ahead of later objects
    // that may depend on it.
    Object* reversed = nullptr;
    while (list) {
        Object* next = list->m_pendingNext;
        list->m_pendingNext = reversed;
        reversed = list;
        list = next;
    }
    while (reversed) {
        Object* next = reversed->m_pendingNext;
        reversed->m_pendingNext = nullptr;
        realize(*reversed);
        ++made;
        // Drops the queue's reference, which deletes the object here if its creator has already
        // let go; next was therefore read beforehand.
        reversed->release();
        reversed = next;
    }
    Object* dead = m_dead.exchange(nullptr, std::memory_order_acquire);
    while (dead) {
        Object* next = dead->m_deadNext;
        delete dead;
        dead = next;
    }
    return made;
}

void Device::drainQueues() noexcept
{
    // Pending goes first: a release off the device thread can push onto m_dead, which is emptied
    // afterwards.
    Object* list = m_pending.exchange(nullptr, std::memory_order_acquire);
    while (list) {
        Object* next = list->m_pendingNext;
        list->release();
        list = next;
    }
    Object* dead = m_dead.exchange(nullptr, std::memory_order_acquire);
    while (dead) {
        Object* next = dead->m_deadNext;
        delete dead;
        dead = next;
    }
}

} // namespace kj::gpu
