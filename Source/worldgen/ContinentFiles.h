#pragma once
// The continent's world files: the world map (a binary archive of one "WorldMap" value), the
// height file and the biome, landscape and occupation grid files, all named "World-Trevinor.*".
// A generated continent writes them into the player's cache folder beside the saves, never into
// the game's own data; the prebuilt continent reads them from there when the cache holds a world
// map, otherwise from the game's files below the content folder ("Worlds/World-Trevinor.*", with
// the occupation and landscape as the images "-Occupation.tga" and "-Landscape.tga").
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"

namespace kj {
class FileSystem;
}
struct WorldGenContext;
struct WorldMap;

// The player's cache folder, relative to the game's folder.
inline constexpr const char* kContinentCacheFolder = "Saves";

// "Saves/World-Trevinor<extension>".
kj::String continentCacheFile(const char* extension);
// "<content folder>/Worlds/World-Trevinor<extension>".
kj::String continentDataFile(const WorldGenContext& context, const char* extension);

// The height and biome files encoded on a thread of their own while the rest of the world is
// populated, when the calling thread's teams have more than one thread. The grids are copied
// when it starts; writing the world files takes its bytes only for grids still equal to them.
class EarlyWorldFiles {
public:
    EarlyWorldFiles();
    EarlyWorldFiles(const EarlyWorldFiles&) = delete;
    EarlyWorldFiles& operator=(const EarlyWorldFiles&) = delete;
    ~EarlyWorldFiles(); // waits for the thread

    void start(const WorldMap& map);

    struct Impl;

private:
    friend void writeContinentWorldFiles(const WorldMap& map, EarlyWorldFiles* early);
    kj::AutoPtr<Impl> m_impl;
};

// Writes the five world files of the map whole (each the old file or the new one); throws
// kj::IOException when one cannot be written, naming the first such file in their order.
void writeContinentWorldFiles(const WorldMap& map, EarlyWorldFiles* early = nullptr);

// Where the prebuilt continent reads its world: the cache when it holds a world map (every file
// then comes from the cache, the disk), else the game's files.
struct ContinentFileSource {
    bool fromCache = false;
    kj::FileSystem* files = nullptr;
    const WorldGenContext* context = nullptr;

    static ContinentFileSource find(const WorldGenContext& context);
    kj::String path(const char* extension) const;
};
