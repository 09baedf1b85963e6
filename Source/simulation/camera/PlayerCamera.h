#pragma once
// The live world's entry points outside the tick's order: the player camera
// (WorldBubble::Impl::updatePlayerCamera), the drawn-frame update with the intro's rising water
// (updateDrawnFrame), pointer input (handlePointerEvent: the dialogue cursor, mouse look, else
// the player's input queue) and the hand-over of a pending change of world
// (takeWorldChangeRequest).
//
//   if (bubble.handlePointerEvent(event, previous)) return true;   // used by the live world

// How fast the intro's water rises, per second, at a water level: 1 up to 6.8, then linear
// through (7, 0.05), (13, 0.2) and (15, 0.6), and 0.6 beyond.
float introWaterRiseRate(float level) noexcept;
