/*
 * Opens the game's zip archive on the first request and hands out the same file system until it is
 * closed. A function-local static holds the file stream and the zip file system that reads through
 * it; mounting fills the pair and unmounting empties it.
 */
#include "game/DataArchive.h"

#include "engine/core/AutoPtr.h"
#include "engine/io/FileStream.h"
#include "game/GameDirectory.h"

#include <utility>

namespace {

// The file system goes before the stream it reads.
struct MountedArchive {
    kj::AutoPtr<kj::FileInStream> stream;
    kj::AutoPtr<kj::ZipFileSystem> fileSystem;

    ~MountedArchive() { fileSystem.reset(); }
};

MountedArchive& mounted()
{
    static MountedArchive archive;
    return archive;
}

} // namespace

kj::ZipFileSystem* mountDataArchive()
{
    MountedArchive& archive = mounted();
    if (archive.fileSystem)
        return archive.fileSystem.get();
    // Both objects are built in locals first, so when either constructor throws, the static pair
    // stays empty and the next call starts afresh.
    kj::AutoPtr<kj::FileInStream> stream(new kj::FileInStream(gameFilePath(kDataArchiveName).cStr()));
    kj::AutoPtr<kj::ZipFileSystem> fileSystem(new kj::ZipFileSystem(stream.get()));
    archive.fileSystem.reset();
    archive.stream = std::move(stream);
    archive.fileSystem = std::move(fileSystem);
    return archive.fileSystem.get();
}

void unmountDataArchive()
{
    MountedArchive& archive = mounted();
    archive.fileSystem.reset();
    archive.stream.reset();
}
