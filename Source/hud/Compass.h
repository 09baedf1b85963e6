#pragma once
// The compass: the world's map mesh drawn as a tilted disc in a lower corner (the right one while
// the player uses a gamepad), around the current map position, with a blue needle to the map's
// north, a red needle to the waypoint when one is set and a red marker at the centre.
//
//   kj::Vector3<float> centre = playerPosition / tileScale;   // map units
//   drawRadialGauge(camera, graphics, centre, minimap, mesh, texture, waypoint, hasWaypoint,
//                   alpha, config.isMinimapRotating, isUsingGamePad, {width, height});
//   // centre now holds the marker's screen position and depth
//
// Nothing is drawn without a mesh. Main thread only.
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"

class Camera;
class GameGraphics;
class MinimapParams;

namespace kj {
class GeometryBase;
class SubTexture2D;
} // namespace kj

// The disc's transform N (reference pixels scaled to the window, row vectors): scale, the camera's
// heading when rotateWithCamera, the pitch, then the anchor.
kj::Matrix44 compassDiscTransform(const Camera& camera, const MinimapParams& params, bool rotateWithCamera,
                                  bool isUsingGamePad, const kj::Vector2<float>& windowSize);
// The camera's heading in degrees: 0 looking along +y.
float compassHeading(const Camera& camera);

// The disc's rim: the needles' base, in map units from the centre.
inline constexpr float kCompassRimRadius = 250.0f;
// The disc's cut about the map position centre, handed to the minimap effect as the texture
// scale and offset: a map position (x, y) times .xy plus .zw is its place on the disc, the rim
// being the unit circle. The map's texture is read at the mesh's own coordinates.
kj::Vector4<float> compassDiscCut(const kj::Vector3<float>& centre);

void drawRadialGauge(const Camera& camera, GameGraphics& graphics, kj::Vector3<float>& centre,
                     const MinimapParams& params, kj::GeometryBase* mesh, const kj::SubTexture2D* texture,
                     const kj::Vector2<float>& target, bool hasTarget, float alpha, bool rotateWithCamera,
                     bool isUsingGamePad, const kj::Vector2<float>& windowSize);

class GameContext;
class World;

// The world's compass after the HUD: drawn in the continent and landmark worlds while no screen
// is open, the HUD shows the player's part and the player carries the item "Compass"; around
// the player, with the stored waypoint, faded by the screen transition.
void drawWorldCompass(GameContext& context, const Camera& camera, World& world);
