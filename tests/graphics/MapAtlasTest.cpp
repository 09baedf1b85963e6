// The map's packed pictures: the marker atlas names a picture for every marker the shipped
// templates show and for the player's arrow, and its page and the border fog decode.
#include "engine/entity/EntityTemplate.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/render/Image.h"
#include "data/components/ComponentTypes.h"
#include "game/EntityTemplateFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

// Path without its extension: ".atlas" gives the text listing the pictures, ".png" the page
// itself.
constexpr const char kAtlas[] = "Mods/Trevinor/Textures/CompressedAtlases/MapMarker-Albedo-Atlas";

TEST(MapAtlas, HoldsEveryMarkerOfTheShippedTemplatesAndThePlayersArrow)
{
    kj::FileInStream archiveFile(KJ_TREVINOR_DATA_PATH);
    kj::ZipFileSystem archive(&archiveFile);
    kj::AutoPtr<kj::InStream> atlas = archive.openRead((std::string(kAtlas) + ".atlas").c_str());
    ASSERT_TRUE(atlas);
    std::istringstream lines(atlas->readAllText().cStr());
    std::set<std::string> pictures;
    for (std::string line; std::getline(lines, line);) {
        // Only lines that start with two spaces and "name=" count. That prefix is 7 characters
        // long, and the name runs to the next space: "  name=Arrow x=4" gives "Arrow". Without a
        // following space, substr stops at the end of the line.
        const size_t at = line.find("  name=");
        if (at == 0)
            pictures.insert(line.substr(7, line.find(' ', 7) - 7));
    }

    int32_t files = 0;
    kj::AutoPtr<kj::EntityTemplateLibrary> library = loadEntityTemplates(archive, &files);
    ASSERT_TRUE(library);
    // The player's arrow is put in by hand, as it is checked whatever the templates name.
    std::set<std::string> markers = {"Map-Marker-Player-NoCompression-NoMipMaps"};
    // Templates without a map marker component are passed over, and the set merges markers that
    // several templates share.
    for (const auto& entry : library->templates())
        if (const kj::EntityTemplate::ComponentEntry* marker = entry.value->findComponent(MapMarkerComponent::s_typeId))
            markers.insert(
                reinterpret_cast<const MapMarkerComponent*>(kj::EntityTemplate::objectOf(*marker))->textureName.cStr());
    // The arrow counts as one, so the templates must supply at least two different markers;
    // otherwise the loop below would prove little.
    EXPECT_GE(markers.size(), 3u);
    for (const std::string& name : markers)
        EXPECT_TRUE(pictures.count(name)) << name;

    for (const std::string& path : {std::string(kAtlas) + ".png",
                                    std::string("Mods/Trevinor/Textures/WorldMap-BorderFog-Alpha-NoCompression-NoMipMaps.png")}) {
        kj::AutoPtr<kj::InStream> file = archive.openRead(path.c_str());
        ASSERT_TRUE(file) << path;
        kj::Image image;
        // Reads the stream to the picture's size and alpha.
        image.load(*file);
        EXPECT_GT(image.width(), 0) << path;
        EXPECT_TRUE(image.hasAlpha()) << path;
    }
}

} // namespace
