/*
 * Refits the sun's cascades to the main camera for each weather entity and writes the results into
 * its shadow component. The arrays are sized first, the fit fills cameras, sizes and splits, and
 * the matrices are then composed from the fitted cameras. Matrices apply left to right, with
 * translation in row 3.
 */
#include "game/ShadowCascadeCameras.h"

#include "engine/render/ShadowCascades.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"

#include <algorithm>

void computeShadowCascadeCameras(const PerspectiveCamera& camera, const GameConfig& config, const ShadowGround* ground,
                                 const kj::Vector2<float>& rectMin, const kj::Vector2<float>& rectMax,
                                 float shadowRange, float waterLevel)
{
    if (shared::weatherView.isEmpty())
        return;
    const GraphicsConfig& graphics = config.graphicsConfig;
    // A negative count is treated as 0: the arrays become empty and the cascade loop, with its
    // division by n, doesn't run, while the cookie matrices are still written.
    const int32_t n = std::max(graphics.cascadeCount, 0);
    const int32_t mapSize = graphics.shadowMapSize;
    for (const shared::WeatherViewType::Cursor& row : shared::weatherView) {
        CascadeShadowComponent& shadow = *row.cascadeShadow;
        // Negated, so the vector points towards the light.
        kj::Vector3<float> light = -row.directionalLight->direction;
        light.normalize();

        // New cameras are default lenses, new matrices identities, new splits and sizes zero.
        shadow.shadowCameras.resize(n);
        // All four arrays need n elements before the fit, which receives bare pointers into them.
        shadow.viewToShadowMap.resize(n);
        shadow.shadowCameraSizes.resize(n);
        shadow.shadowSplits.resize(n);

        fitShadowCascades(camera, rectMin, rectMax, light, n, shadow.splitBias, shadow.shadowSplits.data(),
                          shadow.shadowCameras.data(), shadow.shadowCameraSizes.data(), waterLevel, shadowRange,
                          graphics.cascadeOrientationFit, ground);

        // Clip space to texture space, v flipped.
        kj::Matrix44 toTexture;
        // Clip x from -1 to 1 becomes 0 to 1, since 0.5 + 0.5x; y of 1 becomes 0.
        toTexture.scaleTranslation({0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f});
        const kj::Matrix44 viewToWorld = camera.view.inverse();
        for (int32_t i = 0; i < n; ++i) {
            OrthographicCamera& cascade = shadow.shadowCameras[i];
            cascade.viewport = {i * mapSize, 0, mapSize, mapSize};
            cascade.aspect = 1.0f;
            // The atlas holds the cascades side by side across u.
            kj::Matrix44 column;
            // Squeezes u into the cascade's column: with n = 4 and i = 2, u from 0 to 1 lands on
            // 0.5 to 0.75.
            column(0, 0) = 1.0f / float(n);
            column(3, 0) = float(i) / float(n);
            shadow.viewToShadowMap[i] = kj::multiply(
                kj::multiply(kj::multiply(kj::multiply(viewToWorld, cascade.view), cascade.projection), toTexture), column);
        }

        kj::Matrix44 cookie;
        // Projects world x and y straight down: each is scaled and then shifted by pos. The blend
        // matrix shares the shift and differs only in scale.
        cookie.scaleTranslation({shadow.pos.x, shadow.pos.y, 0.0f}, {shadow.scale.x, shadow.scale.y, 1.0f});
        shadow.viewToCookie = kj::multiply(viewToWorld, cookie);
        cookie.scaleTranslation({shadow.pos.x, shadow.pos.y, 0.0f}, {shadow.scaleBlend.x, shadow.scaleBlend.y, 1.0f});
        shadow.viewToCookieBlend = kj::multiply(viewToWorld, cookie);
        shadow.viewToCookieAmbient = shadow.viewToCookieBlend;
    }
}
