#pragma once
// GameFiles: the files of the game's folder as the graphics resources read them. A file on disk
// is read from disk; a file the disk does not hold is read from the same path inside the data
// archive (relative to the folder, "/" separators). Writes (which make the folders a new file
// needs), deletions and directory watching go to the disk alone.
//
//   GameFiles files(kj::WinFileSystem::instance(), config.dataDirectory.cStr());
//   files.openRead(kj::joinPath(folder, "Effects/Basic.kjfx").cStr());   // disk, else archive
#include "engine/io/FileSystem.h"
#include "engine/io/ZipFileSystem.h"

class GameFiles final : public kj::FileSystem {
public:
    // archive null: the process-wide data archive, mounted here when it is not yet (when it
    // cannot be mounted, only the disk is read). Reads may then come from any thread.
    GameFiles(kj::FileSystem& disk, const char* folder, kj::ZipFileSystem* archive = nullptr);

    void addDirectoryListener(const char* directory, kj::DirectoryListener* listener) override;
    void removeDirectoryListener(const char* directory, kj::DirectoryListener* listener) override;
    bool exists(const char* path) override;
    int64_t getFileSize(const char* path) override;
    uint64_t getModificationTime(const char* path) override;
    kj::FileDate getModificationDate(const char* path) override;
    // The disk's files, and the archive's where the disk has the directory not at all.
    kj::Array<kj::String> listFiles(const char* directory, bool recursive) override;
    kj::AutoPtr<kj::InStream> openRead(const char* path) override;
    kj::AutoPtr<kj::OutStream> openWrite(const char* path) override;
    bool copyFile(const char* source, const char* destination) override;
    bool deleteFile(const char* path) override;
    bool unimplemented12() override { return false; }

private:
    // The archive's name for path when the disk does not hold it and the archive does; empty
    // otherwise.
    kj::String inArchive(const char* path);
    // path relative to the folder with "/" separators; empty for a path outside it.
    kj::String archiveName(const char* path) const;
    kj::ZipFileSystem* archive();

    kj::FileSystem& m_disk;
    kj::String m_folder;
    kj::ZipFileSystem* m_archive;
};
