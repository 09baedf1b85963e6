/*
 * Encodes a generated continent into five files in the cache folder and later decides where those
 * files are read from. EarlyWorldFiles can encode the height and biome grids on two background
 * threads, from its own copies, while the world is still being worked on. The write step then
 * encodes the remaining files, keeps an early result only if its grid still matches the map, and
 * writes once all five are ready. Reading goes to the cache when its .worldmap exists, otherwise
 * to the content folder.
 */
#include "worldgen/ContinentFiles.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "platform/File.h"
#include "platform/Thread.h"
#include "worldgen/FileBytes.h"
#include "worldgen/FolderPath.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <omp.h>

#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

kj::String continentCacheFile(const char* extension)
{
    return kj::String::format("%s/World-Trevinor%s", kContinentCacheFolder, extension);
}

kj::String continentDataFile(const WorldGenContext& context, const char* extension)
{
    const kj::String relative = kj::String::format("Worlds/World-Trevinor%s", extension);
    return pathBelowFolder(context.contentDirectory.cStr(), relative.cStr());
}

namespace {

// The order is shared with the switch in writeContinentWorldFiles: index 3 is the landscape, index
// 4 the occupation.
const char* const kWorldFileExtensions[] = {".worldmap", ".height", ".biome", ".laf", ".occupation"};
constexpr int32_t kHeightFile = 1, kBiomeFile = 2;

// One world file's bytes, or the message of its failure.
struct EncodedFile {
    kj::Array<uint8_t> bytes;
    bool failed = false;
    kj::String error;
};

// The failure is stored because an exception must not leave a thread function or an OpenMP loop
// body.
template <class Encode>
void encodeInto(EncodedFile& file, Encode encode)
{
    try {
        file.bytes = encode();
    } catch (const kj::Exception& e) {
        file.failed = true;
        file.error = e.what();
    }
}

template <class Grid>
bool sameCells(const Grid& a, const Grid& b)
{
    // Compares bytes, not values, so 0.0 and -0.0 count as different. Empty grids skip memcmp,
    // whose pointers must be valid even for a length of zero.
    return a.width() == b.width() && a.height() == b.height() &&
           (a.cellCount() == 0 || std::memcmp(a.cells(), b.cells(), size_t(a.cellCount()) * sizeof(*a.cells())) == 0);
}

} // namespace

struct EarlyWorldFiles::Impl {
    FloatGrid heights;
    Grid16 biomes;
    EncodedFile files[2]; // the height file, the biome file
    std::thread threads[2];

    // Can be called repeatedly: a joined thread is no longer joinable.
    void join()
    {
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
    // Destroying a joinable std::thread ends the program, and the threads use the members above,
    // so they must finish first.
    ~Impl() { join(); }
};

EarlyWorldFiles::EarlyWorldFiles() = default;

EarlyWorldFiles::~EarlyWorldFiles()
{
    if (m_impl)
        m_impl->join();
}

void EarlyWorldFiles::start(const WorldMap& map)
{
    if (m_impl)
        m_impl->join();
    m_impl = nullptr;
    // Leaving m_impl null makes the write step encode all five files itself.
    if (omp_get_max_threads() <= 1)
        return;
    kj::AutoPtr<Impl> impl(new Impl);
    // The threads read these copies, so the map may change meanwhile.
    impl->heights = map.heights;
    impl->biomes = map.biomes;
    Impl* work = impl.get();
    // One thread a file, each alone in its team: the calling thread's team works on the world.
    try {
        work->threads[0] = platform::startThread([work] {
            omp_set_num_threads(1);
            encodeInto(work->files[0], [work] { return work->heights.encodeHeightFile(); });
        });
        work->threads[1] = platform::startThread([work] {
            omp_set_num_threads(1);
            encodeInto(work->files[1], [work] { return work->biomes.encodeFile(); });
        });
    } catch (const std::system_error&) {
        // If only the second start failed, impl's destructor waits for the first thread and its
        // result is dropped.
        return; // no thread to spare: the files are encoded with the others
    }
    m_impl = std::move(impl);
}

void writeContinentWorldFiles(const WorldMap& map, EarlyWorldFiles* early)
{
    // The five files are encoded side by side (the grids' compression is most of the work), then
    // written side by side; nothing is written when one cannot be encoded.
    EncodedFile files[5];
    const auto encode = [&map, &files](int32_t i) {
        encodeInto(files[i], [&map, i] {
            switch (i) {
            case 0: {
                kj::MemoryOutStream stream;
                stream.getArray().reserve(1 << 20);
                kj::BinaryOutArchiver archiver(stream);
                archiver.writeObject(kj::typeOf<WorldMap>(), &map);
                stream.flush();
                kj::Array<uint8_t> bytes;
                bytes.swap(stream.getArray());
                return bytes;
            }
            case kHeightFile: return map.heights.encodeHeightFile();
            case kBiomeFile: return map.biomes.encodeFile();
            case 3: return map.landscape.encodeFile();
            default: return map.occupation.encodeFile();
            }
        });
    };
    // The early files are taken after the others are encoded, for the grids still as they were.
    EarlyWorldFiles::Impl* started = early ? early->m_impl.get() : nullptr;
    // With early files this is true, false, false, true, true; without them every file is encoded
    // in the loop.
    const bool later[5] = {true, !started, !started, true, true};
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t i = 0; i < 5; ++i)
        if (later[i])
            encode(i);
    if (started) {
        // Must come before the grids and files are read, as the threads may still be running.
        started->join();
        const bool same[2] = {sameCells(started->heights, map.heights), sameCells(started->biomes, map.biomes)};
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t i = k == 0 ? kHeightFile : kBiomeFile;
            // A failed early encode keeps its failed flag here and is reported below.
            if (same[k])
                files[i] = std::move(started->files[k]);
            else
                encode(i);
        }
        early->m_impl = nullptr;
    }
    // The lowest failing index is the one reported, before the folder is touched.
    for (int32_t i = 0; i < 5; ++i)
        if (files[i].failed)
            throw kj::IOException(kj::String::format("%s: %s", continentCacheFile(kWorldFileExtensions[i]).cStr(),
                                                     files[i].error.cStr()));
    platform::createDirectory(kContinentCacheFolder); // an existing folder is fine
    std::exception_ptr failures[5];
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t i = 0; i < 5; ++i) {
        try {
            writeFileBytes(continentCacheFile(kWorldFileExtensions[i]).cStr(), files[i].bytes);
        } catch (...) {
            // Kept per file, so one failed write does not stop the others; the first by index is
            // rethrown after the loop.
            failures[i] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

ContinentFileSource ContinentFileSource::find(const WorldGenContext& context)
{
    ContinentFileSource source;
    // Only the address is kept, so the context must outlive the source.
    source.context = &context;
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    // The .worldmap alone decides for all five files; they are never mixed from both places.
    source.fromCache = disk.exists(continentCacheFile(".worldmap").cStr());
    source.files = source.fromCache ? &disk : &context.files();
    return source;
}

kj::String ContinentFileSource::path(const char* extension) const
{
    // Must be opened through the files member, which find chose by the same flag.
    return fromCache ? continentCacheFile(extension) : continentDataFile(*context, extension);
}
