#pragma once
// The start of the walk to the sea, north-west of a new game's start down the fields: the view
// turned 50 degrees to the right and Shift and W held. The program test of the sea and the
// walk's benchmark go on from here.
namespace kjtest {

inline constexpr const char kTowardsTheSeaSteps[] = "await world\n"
                                                    "frames 150\n"
                                                    "move -332 249\n"
                                                    "frames 3\n"
                                                    "move 868 249\n"
                                                    "frames 10\n"
                                                    "keydown W\n"
                                                    "keydown Left Shift\n";

} // namespace kjtest
