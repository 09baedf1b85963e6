#pragma once
// Loading texture files by base name (a path without extension): a ".dds" file is preferred, then
// a ".pvr" file, then an image (".jpg", ".png", ".tga", ".bmp") whose alpha may come from a second
// image named base name + "Alpha".
//
//   kj::TextureLoadParams params;
//   params.srgb = true;
//   kj::SharedPtr<kj::TextureData> rock = kj::loadTexture2DFile(files, "Textures/Rock", params);
//
// Container files that cannot be stored as asked (an unsupported or unstorable format, a
// conversion between a block-compressed and another format, a cube map for a 2D texture) throw
// kj::IOException, as do the readers' and streams' own errors.
#include "engine/core/SharedPtr.h"
#include "engine/render/TexFormat.h"

#include <cstdint>

namespace kj {

class FileSystem;
class TextureData;
class Texture2D;
class TextureCube;

struct TextureLoadParams {
    // DontCare keeps the file's format.
    TexFormat format = TexFormat::DontCare;
    // A FilterMode value; 2 is trilinear.
    int32_t filterMode = 2;
    bool srgb = false;
    bool generateMips = false;
    // Top mip levels a DDS or PVR reader drops; not negative.
    int32_t skipMipLevels = 0;
};

// The format a texture of format is stored in on the device: itself, an 8-bit RGBA format, or
// Invalid for the formats the device cannot hold and for the markers.
TexFormat textureStorageFormat(TexFormat format) noexcept;

// One face. Throws kj::IOException "texture %s not found!" when no file exists.
SharedPtr<TextureData> loadTexture2DFile(FileSystem& files, const char* baseName, const TextureLoadParams& params);
// The same data on the device, named baseName.
SharedPtr<Texture2D> loadTexture2D(FileSystem& files, const char* baseName, const TextureLoadParams& params);
// Six faces from a ".pvr" or else a ".dds" file; empty, after logging "cubemap not found!",
// when neither exists.
SharedPtr<TextureCube> loadTextureCubeFile(FileSystem& files, const char* baseName, const TextureLoadParams& params);

} // namespace kj
