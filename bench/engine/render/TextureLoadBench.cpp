// Loading texture files from disk: a 2048 x 2048 DXT5 DDS with its whole mip chain through the
// loader, against reading the same bytes with fread; a PNG through the loader, against
// stb_image decoding the same file alone. Both pairs read the same files in the same run.
#include "engine/io/WinFileSystem.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureFile.h"

#include "engine/render/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Relative to the working directory. Both generated files stay here after the run, since none of
// the cases deletes them.
const std::string kFolder = "texture_load_bench";

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Succeeds when the folder already exists, so either path function may run first. Opening the
    // stream then truncates a file left by an earlier run.
    std::filesystem::create_directories(kFolder);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds the file on the first call and returns the same string afterwards, so a case run on its
// own still finds its input. The path has no extension: the loader gets the bare name, and the
// fread case appends .dds itself.
const std::string& ddsPath()
{
    static const std::string path = [] {
        kjtest::DdsSpec spec;
        spec.width = spec.height = 2048;
        // 2048 is 2 to the 11th, so halving down to 1 x 1 gives 12 levels. The loop below must
        // cover the same number, or the payload would not match the header.
        spec.mipCount = 12;
        std::vector<uint8_t> file = kjtest::ddsHeader(spec);
        // BC3 takes 16 bytes per 4 x 4 block: level 0 is 512 * 512 * 16 = 4,194,304 bytes, and the
        // 2 x 2 and 1 x 1 levels still fill one block each.
        size_t bytes = 0;
        for (int l = 0; l < 12; ++l)
            bytes += size_t(kj::textureLevelSize(std::max(2048 >> l, 1), std::max(2048 >> l, 1), TexFormat::BC3));
        kjtest::appendCounter(file, bytes);
        writeFile(kFolder + "/Dxt5.dds", file);
        return kFolder + "/Dxt5";
    }();
    return path;
}

const std::string& pngPath()
{
    static const std::string path = [] {
        const int w = 512, h = 512;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        // Repeatable noise: the first three bytes come out as 0, 187 and 119. Bytes this scattered
        // leave PNG compression little to shrink.
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t((i * 2654435761u) >> 13);
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        std::vector<uint8_t> png;
        // The encoder hands its output to the callback, which appends, so the result is right
        // however many pieces arrive.
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                auto* out = static_cast<std::vector<uint8_t>*>(context);
                out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &png, w, h, 4, rgba.data(), w * 4);
        writeFile(kFolder + "/Noise.png", png);
        return kFolder + "/Noise";
    }();
    return path;
}

void BM_LoadDds2048(benchmark::State& state)
{
    // Fetched before the loop, so generating the file is not timed.
    const std::string& base = ddsPath();
    kj::WinFileSystem files;
    for (auto _ : state) {
        auto data = kj::loadTexture2DFile(files, base.c_str(), {});
        benchmark::DoNotOptimize(data->data);
    }
}
BENCHMARK(BM_LoadDds2048)->Unit(benchmark::kMillisecond);

// Yardstick: the file's bytes into a buffer of their size.
void BM_FreadDds2048(benchmark::State& state)
{
    const std::string path = ddsPath() + ".dds";
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        // malloc leaves the buffer unfilled, so no clearing is added to the read. Opening, sizing
        // and closing the file are timed.
        auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(size)));
        benchmark::DoNotOptimize(std::fread(bytes, 1, size_t(size), file));
        std::fclose(file);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
    }
}
BENCHMARK(BM_FreadDds2048)->Unit(benchmark::kMillisecond);

void BM_LoadPng(benchmark::State& state)
{
    const std::string& base = pngPath();
    kj::WinFileSystem files;
    for (auto _ : state) {
        auto data = kj::loadTexture2DFile(files, base.c_str(), {});
        benchmark::DoNotOptimize(data->data);
    }
}
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);

// Yardstick: stb_image alone on the same file's bytes.
void BM_StbImagePng(benchmark::State& state)
{
    const std::string path = pngPath() + ".png";
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        int w = 0, h = 0, channels = 0;
        // The final 4 forces RGBA output, 512 * 512 * 4 = 1,048,576 bytes, while channels receives
        // the file's own count. The pixels must go back through stbi_image_free.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(BM_StbImagePng)->Unit(benchmark::kMillisecond);

} // namespace
