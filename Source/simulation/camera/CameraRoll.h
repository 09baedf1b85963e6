#pragma once
// The camera roll of the world tick: the third-person camera rolls with the player's
// drunkenness.
struct TickContext;

// The roll moved towards 2 x min(drunkenness, 1) by at most 0.15 x frameDt, landing on it when
// closer.
float rolledTowardsDrunkenness(float roll, float drunkenness, float frameDt) noexcept;

// The camera roll rule: a camera the player controls rolls while the player is drunk.
void rollCamera(TickContext& tick);
