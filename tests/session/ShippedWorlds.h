#pragma once
// The worlds the game ships, that a game can stand in: the continent (with its landmarks and the
// village's folk), Oakford as a world of its own, the interiors, the dungeons with their rooms
// and the ending's meadow. Suites that check what is placed in world space run over all of them,
// so that a world added is checked by each.
//
//   INSTANTIATE_TEST_SUITE_P(ShippedWorlds, MyTest, testing::ValuesIn(kjtest::kShippedWorlds),
//                            kjtest::shippedWorldName);
#include <gtest/gtest.h>

#include <string>

namespace kjtest {

struct ShippedWorld {
    const char* name;
    const char* file;
};

inline constexpr ShippedWorld kShippedWorlds[] = {
    {"Trevinor", "Worlds/World-Trevinor.txt"},
    {"Oakford", "Worlds/Landmarks/Landmark-Oakford.txt"},
    {"ReeveStore", "Worlds/Interiors/Interior-ReeveStore.txt"},
    {"Mill", "Worlds/Interiors/Interior-Mill.txt"},
    {"Inn", "Worlds/Interiors/Interior-Inn.txt"},
    {"Ferryman", "Worlds/Interiors/Interior-Ferryman.txt"},
    {"Crypt", "Worlds/Dungeon-Crypt.txt"},
    {"Catacombs", "Worlds/Dungeon-Catacombs.txt"},
    {"CryptHall", "Worlds/Rooms/Room-Crypt-Hall.txt"},
    {"Ending", "Worlds/World-Ending-Grimaldi-001.txt"},
};

inline std::string shippedWorldName(const testing::TestParamInfo<ShippedWorld>& world) { return world.param.name; }

} // namespace kjtest
