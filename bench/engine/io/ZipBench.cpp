// Zip data archive: reading a 64 MiB deflated entry through kj::ZipInStream against zlib's own raw
// inflate of the same bytes in memory, and mounting an archive of 5,000 entries.
#include "engine/io/FileStream.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"

#include "ZipWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBigSize = std::size_t(64) << 20;
constexpr int kMountEntries = 5000;
// The entry is exactly 64 of these chunks, which decides how the read loop in readBigEntry ends.
constexpr int32_t kReadChunk = 1 << 20;

// Text-like bytes that deflate about as well as the game's data files (about 4:1).
std::vector<uint8_t> textBytes(std::size_t count, uint32_t seed)
{
    static const char* const kWords[] = {"entity ", "Transform", "{\n", "}\n", "position = ", "1.5 ",
                                         "Sound", "\"Forest\" ", "radius ", "0 ", "template ", "\t",
                                         "Mesh \"Rock", "01\" ", "scale = ", "0.25 "};
    std::vector<uint8_t> out;
    out.reserve(count);
    // A linear congruential generator, so the same seed gives the same bytes in each run. The
    // choices below use bits 8 and up, since the lowest bits of such a generator repeat after very
    // few steps.
    uint32_t state = seed;
    while (out.size() < count) {
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 24) % 16];
        if ((state >> 8) % 4 == 0) {
            // Numbers break up the repetition.
            std::string number = std::to_string((state >> 10) % 10000) + " ";
            // Not checked against count, unlike the word loop below. A number has at most four
            // digits and a space, so the buffer can end up to four bytes too long, and the resize
            // at the end cuts it back.
            for (char c : number)
                out.push_back(uint8_t(c));
        }
        for (; *word && out.size() < count; ++word)
            out.push_back(uint8_t(*word));
    }
    out.resize(count);
    return out;
}

// The archives, written once into a temporary directory that goes at exit.
struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/kj-zipbench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        dir = made;

        std::vector<uint8_t> big = textBytes(kBigSize, 1);
        // Kept as a member, and also given to the archive as the entry's raw data, so the zlib
        // yardstick and the zip stream decompress the same bytes. It has to be computed before big
        // is moved into the spec.
        deflated = packdata::deflateRaw(big, 6);
        packdata::ZipEntrySpec spec;
        spec.name = "Data/big.txt";
        spec.data = std::move(big);
        spec.rawData = deflated;
        packdata::ZipWriter bigWriter(bigPath());
        if (!bigWriter.add(spec) || !bigWriter.finish())
            std::abort();

        packdata::ZipWriter manyWriter(manyPath());
        for (int i = 0; i < kMountEntries; ++i) {
            // Spreads the entries over 50 directories of 100 files, with sizes from 200 to 3,950
            // bytes. Entry 123 becomes Entities/Group23/Template123.txt with 200 + 11 * 250 =
            // 2,950 bytes.
            std::string name = "Entities/Group" + std::to_string(i % 50) + "/Template" + std::to_string(i) + ".txt";
            if (!manyWriter.addFile(name, textBytes(200 + std::size_t(i % 16) * 250, uint32_t(i))))
                std::abort();
        }
        if (!manyWriter.finish())
            std::abort();
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    std::string bigPath() const { return dir + "/big.zip"; }
    std::string manyPath() const { return dir + "/many.zip"; }

    std::string dir;
    std::vector<uint8_t> deflated;
};

// Built on the first call. The benchmarks call it before their loops, so writing the archives is
// never timed.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One output buffer for all the reads. The vector zero-fills it when it is created, so its pages
// are already touched when timing begins.
std::vector<uint8_t>& destination()
{
    static std::vector<uint8_t> bytes(kBigSize);
    return bytes;
}

// Mounts the archive once, untimed, then opens and reads the whole entry in each iteration. The
// file system gets the address of the caller's stream, which must therefore outlive this call.
void readBigEntry(benchmark::State& state, kj::InStream& archive)
{
    kj::ZipFileSystem fileSystem(&archive);
    std::vector<uint8_t>& out = destination();
    for (auto _ : state) {
        kj::AutoPtr<kj::InStream> stream = fileSystem.openRead("Data/big.txt");
        std::size_t total = 0;
        // A read shorter than a full chunk marks the end. Here 64 reads fill the buffer, and a
        // 65th returns 0 and leaves the loop with total equal to kBigSize.
        for (;;) {
            int32_t got = stream->read(out.data() + total, kReadChunk);
            total += std::size_t(got);
            if (got < kReadChunk)
                break;
        }
        if (total != kBigSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

// The yardstick: one raw inflate call over the compressed bytes in memory.
void BM_ZlibRawInflate64MiB(benchmark::State& state)
{
    const std::vector<uint8_t>& deflated = fixture().deflated;
    std::vector<uint8_t>& out = destination();
    for (auto _ : state) {
        z_stream z{};
        // Negative window bits select raw deflate data, without a zlib header or checksum, and a
        // window of 2^15 = 32 KiB. Setup and inflateEnd are timed too, as opening the stream is in
        // readBigEntry.
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(deflated.data());
        z.avail_in = uInt(deflated.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // The output buffer holds the entire result, so one call with Z_FINISH is enough and must
        // report Z_STREAM_END.
        int result = inflate(&z, Z_FINISH);
        if (result != Z_STREAM_END || z.total_out != kBigSize)
            state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_ZlibRawInflate64MiB)->Unit(benchmark::kMillisecond);

// The archive on disk through a kj::FileInStream, as the game reads it.
void BM_ZipInStreamRead64MiB(benchmark::State& state)
{
    kj::FileInStream archive(fixture().bigPath().c_str());
    readBigEntry(state, archive);
}
BENCHMARK(BM_ZipInStreamRead64MiB)->Unit(benchmark::kMillisecond);

// The same with the archive in memory, which leaves out the file reads.
void BM_ZipInStreamRead64MiBFromMemory(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    {
        // The inner block closes the file before anything is measured.
        kj::FileInStream file(fixture().bigPath().c_str());
        bytes.resize(std::size_t(file.getSize()));
        file.read(bytes.data(), int32_t(bytes.size()));
    }
    kj::MemoryInStream archive(bytes.data(), int32_t(bytes.size()));
    readBigEntry(state, archive);
}
BENCHMARK(BM_ZipInStreamRead64MiBFromMemory)->Unit(benchmark::kMillisecond);

// Opening the archive file and indexing its 5,000 entries.
void BM_ZipMount5000Entries(benchmark::State& state)
{
    std::string path = fixture().manyPath();
    for (auto _ : state) {
        // The stream is declared first, so it is destroyed after the file system that points to
        // it. Both are inside the loop, so opening and closing the archive count towards the time.
        kj::FileInStream archive(path.c_str());
        kj::ZipFileSystem fileSystem(&archive);
        if (fileSystem.getEntries().count() != kMountEntries)
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(&fileSystem);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMountEntries);
}
BENCHMARK(BM_ZipMount5000Entries)->Unit(benchmark::kMicrosecond);

} // namespace
