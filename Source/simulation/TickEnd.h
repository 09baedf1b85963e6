#pragma once
// The closing rules of the world tick: weapon trails close their frame; at the end of the tick
// labels hidden behind geometry are marked occluded, characters the camera is inside are hidden,
// and processed actions drop their use requests.
struct TickContext;

// Labels further than 70 units from the camera stay occluded.
inline constexpr float kLabelOcclusionDistanceSquared = 4900.0f;
// How near the camera may come to a character's box before the character is hidden: with a
// dialogue open, and otherwise.
inline constexpr float kHideInsideDialogueThreshold = 0.2f;
inline constexpr float kHideInsideThreshold = 0.05f;

// The weapon trails' frame: the trail samples made up to now count as seen by this tick's hit
// tests.
void markTrailFrames();

// The end of the tick: labels occluded, characters about the camera hidden, the dialogue's camera
// slots switched, the player's queued input dropped, processed actions ended and every body's
// ground hit and sea level forgotten.
void endTick(TickContext& tick);
