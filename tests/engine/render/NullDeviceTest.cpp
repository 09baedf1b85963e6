// The null device's textures: initial data is read by the format's own row size.
#include "engine/gpu/Device.h"
#include "engine/gpu/null/NullDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

using namespace kj::gpu;

// Each texture's data is exactly its rows, on the heap: a copy that reads past them is caught by
// the address sanitizer.
TEST(NullDevice, TextureInitialDataIsReadByTheFormatsRowSize)
{
    struct Case {
        Format format;
        uint32_t rowBytes, rows; // of a 6 by 5 texture
    } cases[] = {{Format::R8Unorm, 6, 5},
                 {Format::R16Unorm, 12, 5},
                 {Format::R8G8Unorm, 12, 5},
                 {Format::R8G8B8A8Unorm, 24, 5},
                 {Format::R16G16B16A16Unorm, 48, 5},
                 {Format::R32G32B32Float, 72, 5},
                 {Format::R32G32B32A32Float, 96, 5},
                 {Format(71), 16, 2},  // BC1: 8 bytes a 4 by 4 block
                 {Format(77), 32, 2}}; // BC3: 16 bytes a block
    std::unique_ptr<Device> device(createNullDevice(4, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.rowBytes * c.rows]());
        Texture2DDesc desc;
        desc.width = 6;
        desc.height = 5;
        desc.format = c.format;
        desc.usage = Usage::Immutable;
        desc.bindFlags = BindShaderResource;
        const SubresourceData data{bytes.get(), c.rowBytes};
        Texture2D* texture = device->createTexture2D(desc, &data);
        ASSERT_NE(texture, nullptr);
        texture->release();
    }
}

} // namespace
