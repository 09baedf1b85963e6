// MeshRenderer: the camera uniforms every world pass draws with, and the sub-pixel jitter of
// temporal anti-aliasing.
#include "renderer/MeshRenderer.h"

#include "engine/core/Clock.h"
#include "engine/math/Angle.h"
#include "engine/render/Camera.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "renderer/MeshRendererBlocks.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <cstddef>

namespace {

// Setting up a camera gathers the pass's values into a CameraFrame, then writes the camera block
// from that frame, the camera and the renderer's own state in one go. The previous-frame matrices
// and the player's positions are read from renderer members, so whoever updates those must do it
// before setupCameraUniforms runs. A camera cut or a change of dialogue focus also marks the
// temporal history as dropped. The view-projection is handed back to the caller, so that culling
// can use the matrix the block holds.
constexpr float kTau = 6.2831855f;

kj::Vector3<float> normalised(float x, float y, float z) noexcept
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length <= 0.0f)
        return {x, y, z};
    return {x / length, y / length, z / length};
}

// The values setupCameraUniforms works out before the block is written.
struct CameraFrame {
    const Camera* camera = nullptr;
    kj::Matrix44 projection; // biased
    kj::Matrix44 viewProjection;
    kj::Vector2<float> jitter;
    bool temporal = false;
    int32_t mode = 0;
};

} // namespace

kj::Matrix44 computeTemporalJitter(int32_t screenWidth, int32_t screenHeight, uint64_t frameNumber)
{
    static const float kOffsets[4][2] = {{-0.125f, -0.375f}, {0.375f, -0.125f}, {0.125f, 0.375f}, {-0.375f, 0.125f}};
    const float* offset = kOffsets[frameNumber % 4];
    kj::Matrix44 out;
    out.translation({offset[0] / float(screenWidth), offset[1] / float(screenHeight), 0.0f});
    return out;
}

// Writes the whole block; gameCameraPosition only in the geometry-buffer pass.
static void fillCameraUniforms(CameraUniforms& u, const MeshRenderer& r, const CameraFrame& frame)
{
    const Camera& camera = *frame.camera;
    const kj::Matrix44& p = frame.projection;
    const double w = double(camera.viewport.width);
    const double h = double(camera.viewport.height);
    const double n = double(camera.nearPlane);
    const double f = double(camera.farPlane);
    const double p00 = double(p(0, 0)), p11 = double(p(1, 1)), p20 = double(p(2, 0)), p21 = double(p(2, 1));

    u.view = camera.view;
    u.proj = p;
    u.viewProj = frame.viewProjection;
    u.viewToWorld = camera.view.inverse();
    u.invProj = p.inverse();
    u.invViewProj = frame.viewProjection.inverse();
    u.prevView = r.previousView;
    u.prevProj = r.previousProjection;
    u.prevViewProj = r.previousViewProjection;
    u.prevInvView = r.previousView.inverse();
    u.prevInvViewProj = r.previousViewProjection.inverse();
    u.prevViewProjInvView = kj::multiply(u.viewToWorld, r.previousViewProjection);
    // Scales in x and y, offsets in z and w, taking a pixel index to the factors for view-space x
    // and y, with the half-pixel centre folded into the offsets. With p00 = 1, p20 = 0 and w =
    // 1920, pixel 0 gives 1 - 1/1920, the same as uvProjInfo gives for u = 0.5/1920.
    u.projInfo = {float(-2.0 / (p00 * w)), float(2.0 / (p11 * h)), float((1.0 - p20) / p00 - 1.0 / (p00 * w)),
                  float(1.0 / (p11 * h) - (p21 + 1.0) / p11)};
    u.uvProjInfo = {float(-2.0 / p00), float(2.0 / p11), float((1.0 - p20) / p00), float((-1.0 - p21) / p11)};
    const kj::Vector3<float>& size = r.worldSize();
    kj::Matrix44 worldmap;
    worldmap.scaleTranslation({0.0f, 0.0f, 0.2f}, size);
    u.worldmapToView = kj::multiply(worldmap, camera.view);
    u.viewToWorldmap = u.worldmapToView.inverse();
    u.worldToMap = {1.0f / size.x, 1.0f / size.y, 1.0f / size.z};
    u.foliageRenderDistance = r.foliageRenderDistance();
    u.clipInfo = {float(f / (f - n)), float(f * n / (f - n)), float(f)};
    // The wrap is done in double before narrowing, since a float holding a long uptime would lose
    // the small steps between frames.
    u.time = float(std::fmod(kj::getTimeSeconds(), 1000.0));
    u.viewUp = normalised(camera.view(2, 0), camera.view(2, 1), camera.view(2, 2));
    u.gameTime = float(std::fmod(r.totalTime(), 100000.0));
    u.screenSize = {float(camera.viewport.width), float(camera.viewport.height)};
    u.invScreenSize = {1.0f / float(camera.viewport.width), 1.0f / float(camera.viewport.height)};
    u.cameraPosition = camera.getPosition();
    u.frameNum = frame.temporal && !r.frameParity ? 1 : 0;
    if (frame.mode == MeshRenderer::kGBufferPass)
        u.gameCameraPosition = camera.getPosition();
    u.prevGameTime = float(std::fmod(r.previousTotalTime(), 100000.0));
    u.playerFeetPositionLeft = r.playerFootLeft;
    u.playerFeetPositionRight = r.playerFootRight;
    u.playerHandPositionLeft = r.playerHandLeft;
    u.playerHandPositionRight = r.playerHandRight;
    u.playerOrigin = r.playerOrigin;
    // Needs u.time written first. A time of 1 s gives 61.111 less nine turns, about 4.563 radians.
    u.angleSeed = kj::positiveModulo(u.time * 61.111233f, kTau);
    u.blueNoiseIndex = r.blueNoiseIndex;
    u.jitterTexelOffsetXY = frame.jitter;
    u.prevJitterTexelOffsetXY = r.previousJitter;
    u.nearPlane = camera.nearPlane;
    u.farPlane = camera.farPlane;
    u.playerFluteIntensity = r.playerFluteIntensity;
    u.gameTime_0_to_1 = r.wrap01();
    u.prevGameTime_0_to_1 = r.previousWrap01();
    u.gameTime_tau = r.wrapTau();
}

void MeshRenderer::setupCameraUniforms(kj::Matrix44& viewProj, const Camera& camera, int32_t mode)
{
    CameraFrame frame;
    frame.camera = &camera;
    frame.mode = mode;
    const GraphicsConfig* settings = m_config ? &m_config->graphicsConfig : nullptr;
    frame.temporal = settings && settings->enableTemporalAA && settings->enableScreenSpaceEffects;
    const bool dialogue = !shared::hudView.isEmpty() && shared::hudView[0].hud->questDialogFocusedEntity != -1;
    if (dialogue != wasDialogueFocused) {
        wasDialogueFocused = dialogue;
        isHistoryDropped = true;
    }
    if (frame.temporal) {
        // The weight lives in the block itself and moves by one step per call: about 63 calls from
        // 0 to 1 when dialogue starts, about 625 back down after it ends.
        writeUniforms<LightUniforms>(*this, [&](LightUniforms& block) {
            float& weight = block.dialogueScreenWeight;
            weight = dialogue ? std::fmin(1.0f, weight + 0.016f) : std::fmax(0.0f, weight - 0.0016f);
        });
        const CameraClientSize& screen = cameraClientSize();
        // Jitter is left out while dialogue has focus and for a viewport whose width differs from
        // the client area's. It goes only into the block and the member; the projection below
        // stays unshifted.
        if (!dialogue && camera.viewport.width == screen.width) {
            const RendererD3D11::State* state = RendererD3D11::state();
            const kj::Matrix44 offset =
                computeTemporalJitter(screen.width, screen.height, state ? state->frameNumber : 0);
            frame.jitter = {0.33f * offset(3, 0), 0.33f * offset(3, 1)};
        }
    }
    jitter = frame.jitter;

    frame.projection = kj::multiply(camera.projection, depthRangeMatrix());
    frame.viewProjection = kj::multiply(camera.view, frame.projection);
    viewProj = frame.viewProjection;

    // Has to come before the block is written: on a cut the previous matrices become the current
    // ones, so reprojection finds no camera motion. Clearing the flag makes one call handle the
    // cut.
    if (!shared::cameraView.isEmpty()) {
        CameraComponent* history = shared::cameraView[0].camera;
        if (history->isCameraCut) {
            previousView = camera.view;
            previousProjection = frame.projection;
            previousViewProjection = frame.viewProjection;
            history->isCameraCut = false;
            isHistoryDropped = true;
        }
    }

    writeUniforms<CameraUniforms>(*this, [&](CameraUniforms& block) { fillCameraUniforms(block, *this, frame); });
}
