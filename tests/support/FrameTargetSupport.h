#pragma once
// RGBA8 colour buffers of one size under one frame buffer, for tests that draw through the
// renderer and read the pixels back:
//
//   kjtest::FrameTarget target(160, 96);
//   RendererD3D11::setFrameBuffer(target.frameBuffer());
//   ... draw ...
//   const std::vector<uint8_t> pixels = target.readBack();
//   const uint8_t* p = target.at(pixels, 8, 8);
//
// Made and freed while the renderer is initialised.
#include "engine/core/SharedPtr.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureD3D11.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kjtest {

class FrameTarget {
public:
    // count colour buffers, and a 32-bit depth buffer when depth is set.
    FrameTarget(int32_t width, int32_t height, int32_t count = 1, bool depth = false)
        : m_width(width), m_height(height)
    {
        std::vector<kj::ColorBuffer*> buffers;
        for (int32_t i = 0; i < count; ++i) {
            m_colours.emplace_back(RendererD3D11::createColorBuffer(
                width, height, 1, int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM), int32_t(kj::ColorBufferFormat::Same),
                int32_t(kj::ColorBufferFormat::Same)));
            buffers.push_back(m_colours.back().get());
        }
        if (depth)
            m_depth.reset(RendererD3D11::createDepthStencilBuffer(width, height, kj::DepthFormat::D32));
        m_frame = kj::SharedPtr<kj::FrameBuffer>(
            RendererD3D11::createFrameBuffer(count, buffers.data(), m_depth.get(), 0));
    }
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;

    kj::FrameBufferD3D11* frameBuffer() const { return static_cast<kj::FrameBufferD3D11*>(m_frame.get()); }
    // The frame buffer shared, to register it by name.
    const kj::SharedPtr<kj::FrameBuffer>& shared() const { return m_frame; }
    kj::DepthStencilBufferD3D11* depth() const { return m_depth.get(); }

    // Colour buffer index read into pixels (RGBA, top row first); false when it cannot be read.
    bool readBack(std::vector<uint8_t>& pixels, int32_t index = 0) const
    {
        pixels.resize(size_t(m_width) * size_t(m_height) * 4);
        return kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*m_colours[size_t(index)]->getTexture()),
                                             pixels.data());
    }
    // The same, the read expected to work.
    std::vector<uint8_t> readBack(int32_t index = 0) const
    {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(readBack(pixels, index));
        return pixels;
    }

    // The pixel at (x, y) of pixels read from this target.
    const uint8_t* at(const std::vector<uint8_t>& pixels, int x, int y) const
    {
        return &pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    }

private:
    int32_t m_width;
    int32_t m_height;
    std::vector<std::unique_ptr<kj::ColorBufferD3D11>> m_colours;
    std::unique_ptr<kj::DepthStencilBufferD3D11> m_depth;
    kj::SharedPtr<kj::FrameBuffer> m_frame;
};

} // namespace kjtest
