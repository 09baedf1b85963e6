// Streaming dynamic vertex data through map and unmap, against glNamedBufferSubData of the same
// bytes on the same context; and buffers made on a loading thread, realised on the main thread.
// Both run on the OpenGL device (llvmpipe headless) and skip when there is no context.
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RendererD3D11.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// 64 MiB a second at 60 frames a second.
constexpr int32_t kFrameBytes = (64 << 20) / 60;

bool startRenderer(benchmark::State& state)
{
    RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
    if (const char* error = RendererD3D11::initialize({64, 64}, 0, 1)) {
        RendererD3D11::release();
        state.SkipWithError(error);
        return false;
    }
    return true;
}

void StreamThroughMapAndUnmap(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    std::vector<uint8_t> frame(kFrameBytes, 0x5a);
    {
        kj::SharedPtr<kj::VertexBufferBase> buffer = RendererD3D11::createVertexBuffer(kFrameBytes, 2, nullptr);
        for (auto _ : state) {
            void* target = buffer->map(0, kFrameBytes);
            std::memcpy(target, frame.data(), frame.size());
            buffer->unmap(0, kFrameBytes);
        }
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
    RendererD3D11::release();
}
BENCHMARK(StreamThroughMapAndUnmap)->Unit(benchmark::kMicrosecond);

void StreamThroughNamedBufferSubData(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    std::vector<uint8_t> frame(kFrameBytes, 0x5a);
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, kFrameBytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
    for (auto _ : state)
        glNamedBufferSubData(buffer, 0, kFrameBytes, frame.data());
    glFinish();
    glDeleteBuffers(1, &buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
    RendererD3D11::release();
}
BENCHMARK(StreamThroughNamedBufferSubData)->Unit(benchmark::kMicrosecond);

// 10,000 small immutable vertex buffers made on a loading thread, then realised.
void CreateOnLoaderAndRealise(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    constexpr int kCount = 10000;
    const uint8_t data[64] = {};
    std::vector<kj::SharedPtr<kj::VertexBufferBase>> buffers;
    buffers.reserve(kCount);
    for (auto _ : state) {
        std::thread loader([&] {
            for (int i = 0; i < kCount; ++i)
                buffers.push_back(RendererD3D11::createVertexBuffer(64, 0, data));
        });
        loader.join();
        RendererD3D11::device()->realizePending();
        state.PauseTiming();
        buffers.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    RendererD3D11::release();
}
BENCHMARK(CreateOnLoaderAndRealise)->Unit(benchmark::kMillisecond);

} // namespace
