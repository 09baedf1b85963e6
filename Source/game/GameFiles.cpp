/*
 * Answers reads by asking the disk first and, when the path is not there, translating it to an
 * archive name and asking the zip. For single files inArchive makes that choice: a non-empty name
 * means the archive serves the path, an empty one sends the call to the disk, which then also
 * deals with a missing file in its own way. listFiles chooses once for a whole directory. The
 * folder and the archive pointer are settled in the constructor and do not change afterwards.
 */
#include "game/GameFiles.h"

#include "engine/core/Exception.h"
#include "game/DataArchive.h"

#include <cstring>
#include <filesystem>
#include <string>

GameFiles::GameFiles(kj::FileSystem& disk, const char* folder, kj::ZipFileSystem* archive)
    : m_disk(disk), m_archive(archive)
{
    // Trailing separators are cut because archiveName looks for one right after the folder text:
    // "D:/Game/" is kept as "D:/Game".
    std::string trimmed(folder ? folder : "");
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    m_folder = trimmed.c_str();
    // Mounted here, on the thread that makes the files: a first mount is not safe from several
    // threads at once, and the readers of these files run on several.
    if (!m_archive) {
        try {
            m_archive = mountDataArchive();
        } catch (const kj::Exception&) {
            // With no archive, lookups fall through to the disk, so the object stays usable.
            m_archive = nullptr;
        }
    }
}

kj::ZipFileSystem* GameFiles::archive()
{
    return m_archive;
}

kj::String GameFiles::archiveName(const char* path) const
{
    if (!path)
        return kj::String();
    const char* relative = path;
    const size_t folderLength = size_t(m_folder.length());
    // With the folder "/opt/game", "/opt/game/Config/a.txt" gives "Config/a.txt".
    // "/opt/game2/a.txt" fails the separator test and, being absolute, gives an empty name. A
    // relative path is used as it stands.
    if (folderLength > 0 && std::strncmp(path, m_folder.cStr(), folderLength) == 0 &&
        (path[folderLength] == '/' || path[folderLength] == '\\'))
        relative = path + folderLength + 1;
    else if (path[0] == '/')
        return kj::String();
    std::string name(relative);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return kj::String(name.c_str());
}

kj::String GameFiles::inArchive(const char* path)
{
    // Asking the disk first is what lets a loose file replace the archive's file of the same name.
    if (!path || m_disk.exists(path))
        return kj::String();
    const kj::String name = archiveName(path);
    kj::FileSystem* zip = name.isEmpty() ? nullptr : archive();
    return zip && zip->exists(name.cStr()) ? name : kj::String();
}

void GameFiles::addDirectoryListener(const char* directory, kj::DirectoryListener* listener)
{
    m_disk.addDirectoryListener(directory, listener);
}

void GameFiles::removeDirectoryListener(const char* directory, kj::DirectoryListener* listener)
{
    m_disk.removeDirectoryListener(directory, listener);
}

bool GameFiles::exists(const char* path)
{
    return m_disk.exists(path) || !inArchive(path).isEmpty();
}

int64_t GameFiles::getFileSize(const char* path)
{
    // A non-empty name also proves that archive() is not null, so the calls below use it
    // unchecked.
    const kj::String name = inArchive(path);
    return name.isEmpty() ? m_disk.getFileSize(path) : archive()->getFileSize(name.cStr());
}

uint64_t GameFiles::getModificationTime(const char* path)
{
    const kj::String name = inArchive(path);
    return name.isEmpty() ? m_disk.getModificationTime(path) : archive()->getModificationTime(name.cStr());
}

kj::FileDate GameFiles::getModificationDate(const char* path)
{
    const kj::String name = inArchive(path);
    return name.isEmpty() ? m_disk.getModificationDate(path) : archive()->getModificationDate(name.cStr());
}

kj::Array<kj::String> GameFiles::listFiles(const char* directory, bool recursive)
{
    if (m_disk.exists(directory))
        return m_disk.listFiles(directory, recursive);
    const kj::String name = archiveName(directory);
    kj::ZipFileSystem* zip = name.isEmpty() ? nullptr : archive();
    if (!zip)
        return m_disk.listFiles(directory, recursive);
    // The added "/" keeps "Config" from matching "Config2/a.txt".
    const std::string prefix = std::string(name.cStr()) + "/";
    kj::Array<kj::String> names;
    for (const auto& entry : zip->getEntries()) {
        const char* key = entry.key.cStr();
        if (std::strncmp(key, prefix.c_str(), prefix.size()) != 0)
            continue;
        // Names are relative to the directory: for "Effects", the key "Effects/Sky/a.txt" gives
        // "Sky/a.txt", whose "/" leaves it out of a listing that is not recursive. An entry for
        // the directory itself has nothing left and is skipped.
        const char* rest = key + prefix.size();
        if (*rest && (recursive || !std::strchr(rest, '/')))
            names.append(kj::String(rest));
    }
    return names;
}

kj::AutoPtr<kj::InStream> GameFiles::openRead(const char* path)
{
    const kj::String name = inArchive(path);
    return name.isEmpty() ? m_disk.openRead(path) : archive()->openRead(name.cStr());
}

kj::AutoPtr<kj::OutStream> GameFiles::openWrite(const char* path)
{
    // The folders of a new file (the shader cache's) are made first; a failure shows in the open.
    std::error_code ignored;
    // A bare file name has an empty parent, so there is no folder to make.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    return m_disk.openWrite(path);
}

bool GameFiles::copyFile(const char* source, const char* destination)
{
    // The source must be on the disk: the archive is not searched for it.
    return m_disk.copyFile(source, destination);
}

bool GameFiles::deleteFile(const char* path)
{
    return m_disk.deleteFile(path);
}
