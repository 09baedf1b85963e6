// PackData: packs the game's data folder into a zip archive.
//   PackData <out.zip> <root folder>             every file below root, names sorted
//   PackData <out.zip> <root folder> <file>...   only the listed files (relative to root), in order
//   PackData <out.zip> <root folder> --with <folder>...
//                                                every file below root and the other folders (the
//                                                build's generated data), names sorted together
#include "ZipWriter.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: PackData <out.zip> <root folder> [file... | --with folder...]\n");
        return 2;
    }
    std::string error;
    bool ok;
    if (argc == 3) {
        ok = packdata::packFolder(argv[1], argv[2], error);
    } else if (std::string(argv[3]) == "--with") {
        std::vector<std::string> roots = {argv[2]};
        roots.insert(roots.end(), argv + 4, argv + argc);
        ok = packdata::packFolders(argv[1], roots, error);
    } else {
        std::vector<std::string> names(argv + 3, argv + argc);
        ok = packdata::packFiles(argv[1], argv[2], names, error);
    }
    if (!ok) {
        std::fprintf(stderr, "PackData: %s\n", error.c_str());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
