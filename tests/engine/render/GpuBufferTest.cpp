/*
 * Checks the buffers of the Direct3D 11 renderer by mapping them, writing bytes and reading the
 * device buffer back. A buffer is made through RendererD3D11, used through its base class for map
 * and unmap, and cast to its D3D11 class where a test looks at the device buffer, the CPU copy or
 * the view. For vertex buffers the flags choose the path: 0 is immutable, 1 keeps a CPU copy that
 * unmap sends, 2 and 3 map the device buffer itself. The last tests make and release buffers on
 * other threads, where the device work waits for realizePending on the test's own thread.
 */
#include "RendererSupport.h"
#include "support/CaptureSupport.h"

#include "engine/reflection/Reflect.h"
#include "engine/render/GpuBufferD3D11.h"

#include <thread>

namespace kjtest {

// A resource record with a member the constructor sets.
struct ResourceRecord {
    // The resource buffer test expects 7 and 2.0f in the mapped memory. Zeroed memory would show
    // neither, so the values prove that the constructor ran.
    int32_t slot = 7;
    float scale = 2.0f;
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::ResourceRecord);
// The resource buffer test passes kj::typeOf of this record to createResourceBuffer, so the record
// has to be known to the reflection system.
KJ_REGISTER_CLASS(kjtest::ResourceRecord, kj::RTTINoParent, KJ_FIELD(slot), KJ_FIELD(scale));

namespace {

using kjtest::RendererTest;
using Bytes = std::vector<uint8_t>;

// Makes count bytes that rise by one from first, so that a shifted or partial copy shows as a
// mismatch. The sum is cut to 8 bits and wraps past 255; pattern(4, 0x40) gives 0x40, 0x41, 0x42,
// 0x43.
Bytes pattern(int32_t count, uint8_t first)
{
    Bytes bytes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        bytes[size_t(i)] = uint8_t(first + i);
    return bytes;
}

// Reaches the device buffer for the read-back. The cast is unchecked and the pointer is
// dereferenced, so the argument has to be a VertexBufferD3D11 whose storage.buffer is set.
kj::gpu::Buffer& deviceBuffer(kj::VertexBufferBase& buffer)
{
    return *static_cast<kj::VertexBufferD3D11&>(buffer).storage.buffer;
}

TEST_P(RendererTest, DynamicVertexBufferMapsTheDeviceBufferWhateverTheOffset)
{
    for (int32_t flags : {2, 3}) {
        SCOPED_TRACE(flags);
        kj::SharedPtr<kj::VertexBufferBase> buffer = RendererD3D11::createVertexBuffer(16, flags, nullptr);
        auto& d3d = static_cast<kj::VertexBufferD3D11&>(*buffer);
        EXPECT_TRUE(d3d.storage.cpuCopy.isEmpty());
        void* first = buffer->map(0, 16);
        ASSERT_NE(first, nullptr);
        const Bytes data = pattern(16, 1);
        std::memcpy(first, data.data(), 16);
        buffer->unmap(0, 16);
        EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 16), data);
        // The offset does not move the pointer of a device map: the bytes land from byte 0.
        void* second = buffer->map(8, 4);
        ASSERT_NE(second, nullptr);
        // Starting at 0x80 instead of 1 tells the second write from the first. All 16 bytes are
        // written though only 4 were asked for, so the comparison does not depend on what a new
        // map leaves of the old contents.
        const Bytes again = pattern(16, 0x80);
        std::memcpy(second, again.data(), 16);
        buffer->unmap(8, 4);
        EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 16), again);
    }
}

TEST_P(RendererTest, CpuCopyUnmapSendsThePrefixUpToTheEndOfTheWrittenRange)
{
    kj::SharedPtr<kj::VertexBufferBase> buffer = RendererD3D11::createVertexBuffer(16, 1, nullptr);
    EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 16), Bytes(16, 0));

    // Here the offset does move the pointer: it lies 8 bytes into the CPU copy, so the four bytes
    // land at 8 to 11.
    auto* bytes = static_cast<uint8_t*>(buffer->map(8, 4));
    const Bytes data = pattern(4, 0x40);
    std::memcpy(bytes, data.data(), 4);
    buffer->unmap(8, 4);
    // unmap(8, 4) sends bytes 0 up to 8 + 4 = 12: eight untouched zeros of the copy, then the four
    // written bytes.
    Bytes want(8, 0);
    want.insert(want.end(), data.begin(), data.end());
    EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 12), want);
    // The copy is kept: a second map writes next to the first bytes.
    EXPECT_EQ(static_cast<uint8_t*>(buffer->map(0, 4))[8], 0x40);
    buffer->unmap(0, 4);
}

TEST_P(RendererTest, CpuCopyStartsZeroedAndReplacesTheInitialDataAtTheFirstUnmap)
{
    const Bytes initial = pattern(8, 0x10);
    kj::SharedPtr<kj::VertexBufferBase> buffer = RendererD3D11::createVertexBuffer(8, 1, initial.data());
    EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 8), initial);
    // The two map calls form the begin and end of one range, so they must return the same address
    // although no unmap lies between them.
    const Bytes copy(static_cast<uint8_t*>(buffer->map(0, 8)), static_cast<uint8_t*>(buffer->map(0, 8)) + 8);
    EXPECT_EQ(copy, Bytes(8, 0));
    // Nothing was written, yet this unmap sends the copy's zeros over the initial data. A caller
    // who wants to keep that data has to write it again through map.
    buffer->unmap(0, 8);
    EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 8), Bytes(8, 0));
}

TEST_P(RendererTest, ImmutableBuffersHoldTheirDataAndRefuseWithoutIt)
{
    const Bytes data = pattern(12, 3);
    kj::SharedPtr<kj::VertexBufferBase> vertices = RendererD3D11::createVertexBuffer(12, 0, data.data());
    EXPECT_EQ(deviceBytes(deviceBuffer(*vertices), 12), data);

    // The first argument is a size in bytes, so the index buffer takes only the first 6 of the 12.
    kj::SharedPtr<kj::IndexBufferBase> indices = RendererD3D11::createIndexBuffer(6, 0, data.data());
    auto& d3d = static_cast<kj::IndexBufferD3D11&>(*indices);
    ASSERT_NE(d3d.storage.buffer, nullptr);
    EXPECT_EQ(deviceBytes(*d3d.storage.buffer, 6), Bytes(data.begin(), data.begin() + 6));

    // An immutable buffer without data is refused: the object stands without a device buffer.
    kj::SharedPtr<kj::IndexBufferBase> empty = RendererD3D11::createIndexBuffer(6, 0, nullptr);
    EXPECT_EQ(static_cast<kj::IndexBufferD3D11&>(*empty).storage.buffer, nullptr);
    // The unmap must cope with the missing device buffer.
    empty->unmap(0, 6);
}

TEST_P(RendererTest, ImmutableBuffersRefuseToBeMapped)
{
    const Bytes data = pattern(12, 3);
    kj::SharedPtr<kj::VertexBufferBase> vertices = RendererD3D11::createVertexBuffer(12, 0, data.data());
    kj::SharedPtr<kj::IndexBufferBase> indices = RendererD3D11::createIndexBuffer(12, 0, data.data());
    for (kj::MemoryMappable* buffer : {static_cast<kj::MemoryMappable*>(vertices.get()),
                                       static_cast<kj::MemoryMappable*>(indices.get())}) {
        // A new capture for each buffer makes each of them print the refusal itself.
        kjtest::StderrCapture capture;
        EXPECT_EQ(buffer->map(4, 4), nullptr);
        // This unmap has no successful map to end, and must leave both the mapped flag and the
        // contents alone.
        buffer->unmap(4, 4);
        EXPECT_NE(capture.take().find("an immutable buffer cannot be mapped"), std::string::npos);
    }
    EXPECT_FALSE(static_cast<kj::VertexBufferD3D11&>(*vertices).storage.mapped);
    // The contents stay as made.
    EXPECT_EQ(deviceBytes(deviceBuffer(*vertices), 12), data);
}

TEST_P(RendererTest, IndexBufferUnmapWithoutMapSendsNothing)
{
    kj::SharedPtr<kj::IndexBufferBase> buffer = RendererD3D11::createIndexBuffer(8, 1, nullptr);
    auto& d3d = static_cast<kj::IndexBufferD3D11&>(*buffer);
    auto* bytes = static_cast<uint8_t*>(buffer->map(0, 8));
    std::memset(bytes, 0x11, 8);
    buffer->unmap(0, 8);
    EXPECT_FALSE(d3d.storage.mapped);
    // Written to the copy after the unmap: a second unmap must not send it.
    std::memset(d3d.storage.cpuCopy.data(), 0x22, 8);
    buffer->unmap(0, 8);
    // 0x11 comes from the first unmap; 0x22 would mean that the second one had sent the copy
    // again.
    EXPECT_EQ(deviceBytes(*d3d.storage.buffer, 8), Bytes(8, 0x11));
}

TEST_P(RendererTest, UniformBufferUnmapSendsTheFirstSizeBytesWhateverTheOffset)
{
    kj::SharedPtr<kj::UniformBufferBase> buffer = RendererD3D11::createUniformBuffer(64);
    auto& d3d = static_cast<kj::UniformBufferD3D11&>(*buffer);
    // The flags are 3 as for a dynamic vertex buffer, but a uniform buffer does keep a CPU copy,
    // and map points into it.
    EXPECT_EQ(buffer->flags, 3);
    EXPECT_EQ(buffer->kind, kj::UniformBufferBase::kConstantBuffer);
    ASSERT_NE(d3d.buffer, nullptr);
    EXPECT_EQ(deviceBytes(*d3d.buffer, 64), Bytes(64, 0));

    const Bytes data = pattern(64, 1);
    // The whole copy is filled directly, so that bytes outside the mapped range 16 to 47 are known
    // too and show which part unmap sends.
    std::memcpy(d3d.cpuCopy.data(), data.data(), 64);
    auto* at = static_cast<uint8_t*>(buffer->map(16, 32));
    EXPECT_EQ(at, d3d.cpuCopy.data() + 16);
    // The size alone decides what is sent: 32 bytes from the start of the copy, not bytes 16 to
    // 47. Anything written through the last 16 bytes of the mapped range would stay in the copy.
    buffer->unmap(16, 32);
    // Bytes 0 to 31 are sent; the rest of the device buffer was dropped by the discard.
    EXPECT_EQ(deviceBytes(*d3d.buffer, 32), Bytes(data.begin(), data.begin() + 32));
}

TEST_P(RendererTest, TextureBufferIsADynamicBufferWithAFloat4View)
{
    kj::SharedPtr<kj::UniformBufferBase> buffer = RendererD3D11::createTextureBuffer(100);
    auto& d3d = static_cast<kj::TextureBufferD3D11&>(*buffer);
    EXPECT_EQ(buffer->kind, kj::UniformBufferBase::kTextureBuffer);
    ASSERT_NE(d3d.view, nullptr);
    // 100 bytes hold 100 / 16 = 6 whole float4 elements. The last 4 bytes lie outside the view,
    // but the buffer still stores them, as the read-back of all 100 shows.
    EXPECT_EQ(d3d.view->numElements(), 6u);
    EXPECT_EQ(d3d.view->format(), kj::gpu::Format::R32G32B32A32Float);

    const Bytes data = pattern(100, 9);
    void* target = buffer->map(0, 100);
    ASSERT_NE(target, nullptr);
    std::memcpy(target, data.data(), 100);
    buffer->unmap(0, 100);
    EXPECT_EQ(deviceBytes(*d3d.buffer, 100), data);
}

TEST_P(RendererTest, ResourceBufferHoldsAConstructedInstanceAndMarksBindingsStale)
{
    kj::SharedPtr<kj::ResourceBufferBase> buffer = RendererD3D11::createResourceBuffer(*kj::typeOf<kjtest::ResourceRecord>());
    EXPECT_EQ(buffer->size, int32_t(sizeof(kjtest::ResourceRecord)));
    EXPECT_EQ(buffer->flags, 1);
    auto* record = static_cast<kjtest::ResourceRecord*>(buffer->map(0, buffer->size));
    EXPECT_EQ(record->slot, 7);
    EXPECT_EQ(record->scale, 2.0f);
    // Cleared first, so that a true value afterwards comes from the unmap.
    RendererD3D11::state()->resourcesNeedRebinding = false;
    buffer->unmap(0, buffer->size);
    EXPECT_TRUE(RendererD3D11::state()->resourcesNeedRebinding);
}

TEST_P(RendererTest, BufferMadeOnAnotherThreadIsRealisedOnTheMainThread)
{
    const Bytes data = pattern(32, 5);
    kj::SharedPtr<kj::VertexBufferBase> buffer;
    std::thread loader([&] { buffer = RendererD3D11::createVertexBuffer(32, 0, data.data()); });
    // The join orders the thread's write to buffer before the reads on this thread.
    loader.join();
    device().realizePending();
    EXPECT_EQ(deviceBytes(deviceBuffer(*buffer), 32), data);

    // Made and dropped on the loader before the main thread saw it: it stays until the next pass
    // frees it on the main thread.
    const int32_t live = device().liveObjects();
    // The returned pointer is a temporary that dies at the end of the statement, so the buffer is
    // released on this thread before a pass has run.
    std::thread dropper([&] { RendererD3D11::createVertexBuffer(32, 0, data.data()); });
    dropper.join();
    EXPECT_EQ(device().liveObjects(), live + 1);
    device().realizePending();
    EXPECT_EQ(device().liveObjects(), live);
}


TEST_P(RendererTest, BuffersMadeOnSeveralThreadsAtOnceAreAllRealised)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    // One vector for each thread: the loaders share no container and need no lock of their own.
    std::vector<kj::SharedPtr<kj::VertexBufferBase>> made[kThreads];
    std::vector<std::thread> loaders;
    for (int t = 0; t < kThreads; ++t)
        loaders.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) {
                // t * 50 + i runs from 0 to 199, so the 200 buffers all differ in contents and a
                // mix-up shows.
                const Bytes data(8, uint8_t(t * kEach + i));
                made[t].push_back(RendererD3D11::createVertexBuffer(8, 0, data.data()));
            }
        });
    for (std::thread& loader : loaders)
        loader.join();
    device().realizePending();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(deviceBytes(deviceBuffer(*made[t][size_t(i)]), 8), Bytes(8, uint8_t(t * kEach + i)));
    // Released on another thread: handed back to the device thread and freed there.
    const int32_t live = device().liveObjects();
    std::thread releaser([&made] {
        for (auto& list : made)
            list.clear();
    });
    releaser.join();
    EXPECT_EQ(device().liveObjects(), live);
    // The pass returns 0 although it frees 4 * 50 = 200 objects, so releases do not count in its
    // result.
    EXPECT_EQ(device().realizePending(), 0);
    EXPECT_EQ(device().liveObjects(), live - kThreads * kEach);
}

} // namespace
