#pragma once
// The world renderer's uniform blocks: plain records with the byte layout of shader constant
// buffers (TransformsTextureBuffer and MeshOpacitiesTextureBuffer: texture buffers), registered as
// reflected classes whose fields carry the shader names. An effect names a block after
// "uniformbuffer" (or "texturebuffer"), and the declaration is generated from the field table in
// offset order, so a block's bytes go to its GPU buffer unchanged:
//
//   TextureUniforms sizes;
//   sizes.texSize = {640.0f, 360.0f};
//   std::memcpy(buffer->map(0, 16), &sizes, sizeof(sizes));
//
// Field tables list the fields in their own order, which is not always the offset order. Members
// named padding* fill the gaps and are not reflected. Matrices start as the identity, every other
// member at zero, except where a block sets a default.
#include "engine/core/SharedPtr.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {
class FrameBuffer;
class SubTexture2D;
class UniformBufferBase;
} // namespace kj
class Camera;

struct TransformsTextureBuffer {
    kj::Vector4<float> transforms[262144];
};

struct MeshOpacitiesTextureBuffer {
    kj::Vector4<float> meshOpacities[2048];
};

struct PerObjectUniforms {
    kj::Matrix44 objectToClip;
};

struct InstancingInfoUniforms {
    int32_t startIndex = 0;
    int32_t boneCount = 0;
    int32_t instanceMeshOpacityIndex = 0;
    int32_t instanceCount = 0;
};

struct CameraUniforms {
    kj::Matrix44 view;
    kj::Matrix44 proj;
    kj::Matrix44 viewProj;
    kj::Matrix44 viewToWorld;
    kj::Matrix44 invProj;
    kj::Matrix44 invViewProj;
    kj::Matrix44 prevView;
    kj::Matrix44 prevProj;
    kj::Matrix44 prevViewProj;
    kj::Matrix44 prevInvView;
    kj::Matrix44 prevInvViewProj;
    kj::Matrix44 prevViewProjInvView;
    kj::Vector4<float> projInfo;
    kj::Vector4<float> uvProjInfo;
    kj::Matrix44 worldmapToView;
    kj::Matrix44 viewToWorldmap;
    kj::Vector3<float> worldToMap;
    float foliageRenderDistance = 0.0f;
    kj::Vector3<float> clipInfo;
    float time = 0.0f;
    kj::Vector3<float> viewUp;
    float gameTime = 0.0f;
    kj::Vector2<float> screenSize;
    kj::Vector2<float> invScreenSize;
    kj::Vector3<float> cameraPosition;
    int32_t frameNum = 0;
    kj::Vector3<float> gameCameraPosition;
    float prevGameTime = 0.0f;
    kj::Vector3<float> playerFeetPositionLeft;
    float angleSeed = 0.0f;
    kj::Vector3<float> playerFeetPositionRight;
    int32_t blueNoiseIndex = 0;
    kj::Vector2<float> jitterTexelOffsetXY;
    kj::Vector2<float> prevJitterTexelOffsetXY;
    kj::Vector3<float> playerHandPositionLeft;
    float nearPlane = 0.0f;
    kj::Vector3<float> playerHandPositionRight;
    float farPlane = 0.0f;
    kj::Vector3<float> playerOrigin;
    float playerFluteIntensity = 0.0f;
    float gameTime_0_to_1 = 0.0f;
    float prevGameTime_0_to_1 = 0.0f;
    float gameTime_tau = 0.0f;
    float padding0 = 0.0f;
};

struct FogUniforms {
    kj::Vector2<float> aerosolSizes;
    kj::Vector2<float> aerosolWeights;
    kj::Vector3<float> atmosphereThickness;
    float heightDensity = 0.0f;
    kj::Vector3<float> atmosphereLight;
    float densityAtCameraHeight = 0.0f;
    kj::Vector3<float> fogColorDay;
    float density = 0.0f;
    float frontCloudSpeed = 0.0f;
    float backCloudSpeed = 0.0f;
    float frontCloudSpeedBlend = 0.0f;
    float backCloudSpeedBlend = 0.0f;
    kj::Vector3<float> noiseOffset;
    float godrayMaxRange = 0.0f;
    kj::Vector3<float> noiseScale;
    float godrayWeight = 0.0f;
    kj::Vector3<float> mapCameraPosition;
    float nightAmount = 0.0f;
    float dayAmount = 0.0f;
    float interiorSkyWeight = 0.0f;
    int32_t removeWaterPlane = 0;
    int32_t interiorWeather = 0;
    float skyTextureBlend = 0.0f;
    float padding0[3] = {};
};

struct WeatherUniforms {
    float desertValue = 0.0f;
    float snowValue = 0.0f;
    float wetValue = 0.0f;
    float rainValue = 0.0f;
    kj::Vector3<float> wind;
    float padding0 = 0.0f;
    kj::Vector3<float> prevWind;
    float padding1 = 0.0f;
};

struct ForwardRendererUniforms {
    int32_t pointLightCount = 0;
    float padding0[3] = {};
    kj::Vector4<float> pointLightPositions[32];
    kj::Vector4<float> pointLightColors[32];
    kj::Vector4<float> isPointLightParticleLightingEnabled[32];
};

struct PostProcessUniforms {
    kj::Vector3<float> vignetteColorScale;
    float motionVectorShutterTimeAdjust = 0.0f;
    kj::Vector3<float> vignetteColorBias;
    float bloomIntensity = 0.0f;
    float sharpness = 1.0f;
    float lensFlareIntensity = 0.0f;
    float tonemapBlackCutoff = 0.0f;
    float nightIntensity = 0.0f;
    float dofFocalLength = 0.0f;
    float dofAperture = 0.0f;
    float dofNearMaxCoc = 0.0f;
    float dofFarMaxCoc = 0.0f;
    float padding0[3] = {};
    float masterIntensity = 1.0f;
    float filmGrainMultiplierIntensity = 0.0f;
    float filmGrainAdditiveIntensity = 0.0f;
    float dofFocalPlane = 0.0f;
    float exposure = 0.0f;
    float introMonochromaticity = 0.0f;
    float monochromaticity = 0.0f;
    float heatDistortIntensity = 0.0f;
    float heatDistortSize = 0.0f;
};

struct LightUniforms {
    kj::Vector3<float> lightDirection;
    float lightIntensity = 0.0f;
    kj::Vector3<float> lightColor;
    float directionalLightSpecialMultiplier = 0.0f;
    kj::Vector3<float> ambientLightDirection;
    float dialogueScreenWeight = 0.0f;
    kj::Vector3<float> ambientLightColor;
    float invSunVertical = 0.0f;
    kj::Vector3<float> playerSoftShadowDirection;
    float masterFogIntensity = 0.0f;
    kj::Vector3<float> cloudColor;
    float padding0 = 0.0f;
    float masterDirectLightIntensity = 0.0f;
    float masterAmbientLightIntensity = 0.0f;
    float masterPointLightIntensity = 0.0f;
    float masterParticleIntensity = 0.0f;
};

struct PointLightUniforms {
    kj::Vector3<float> pointLightPosition;
    float isPointLightParticleLightingEnabled = 0.0f;
    kj::Vector3<float> pointLightPositionProjected;
    float padding0 = 0.0f;
    kj::Vector3<float> pointLightColor;
    float pointLightIntensity = 0.0f;
};

struct CascadeShadowUniforms {
    kj::Vector3<float> cascadeSplitDepths;
    float cookieIntensity = 0.0f;
    kj::Vector3<float> direction;
    float cookieBlend = 0.0f;
    float shadowMaxRange = 0.0f;
    float padding0[3] = {};
    kj::Matrix44 viewToCookie;
    kj::Matrix44 viewToCookieBlend;
    kj::Matrix44 viewToCookieAmbient;
    kj::Matrix44 viewToShadowMap[4];
    kj::Vector4<float> shadowCameraSize[4];
};

struct MaterialUniforms {
    float ghostDistortWeight = 0.0f;
    float secondaryNormalTextureRepeatCount = 1.0f;
    float secondaryNormalTextureOpacity = 1.0f;
    float stormyWaterIntensity = 0.0f;
};

struct TextureUniforms {
    kj::Vector2<float> texSize;
    kj::Vector2<float> invTexSize;
};

struct TerrainUniforms {
    kj::Vector3<float> worldMapScale;
    float normalScale = 0.0f;
    kj::Vector2<float> blendMapSize;
    kj::Vector2<float> invBlendMapSize;
    kj::Vector4<float> colorize;
    float tileScale = 0.0f;
    float waterLevel = 0.0f;
    float waterLevelScaled = 0.0f;
    float heightFieldPenumbraSizeMapScale = 0.0f;
    kj::Vector3<float> invWorldMapScale;
    float terrainRadianceMipBias = 0.0f;
    kj::Vector2<float> invTerrainColorSize;
    float padding0[2] = {};
};

// The texture-size uploads: each maps bytes 0 to 16 of a TextureUniforms buffer, writes texSize
// and invTexSize and unmaps them. A size of 0 gives an infinite reciprocal.
void uploadSubTextureSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const kj::SubTexture2D& texture);
void uploadFrameBufferTexSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const kj::FrameBuffer& frame);
// The reciprocals in double precision, then rounded to float.
void uploadFrameBufferTexSizePrecise(const kj::SharedPtr<kj::UniformBufferBase>& buffer,
                                     const kj::FrameBuffer& frame);
// The frame buffer's size times 1 / Divisor (2 to 128), for the halved bloom targets.
template <int32_t Divisor>
void uploadScaledFrameBufferTexSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const kj::FrameBuffer& frame);
// Only invTexSize, from the camera's viewport: texSize keeps what the last upload left there.
void uploadViewportInvTexSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const Camera& camera);

KJ_DECLARE_CLASS(TransformsTextureBuffer);
KJ_DECLARE_CLASS(MeshOpacitiesTextureBuffer);
KJ_DECLARE_CLASS(PerObjectUniforms);
KJ_DECLARE_CLASS(InstancingInfoUniforms);
KJ_DECLARE_CLASS(CameraUniforms);
KJ_DECLARE_CLASS(FogUniforms);
KJ_DECLARE_CLASS(WeatherUniforms);
KJ_DECLARE_CLASS(ForwardRendererUniforms);
KJ_DECLARE_CLASS(PostProcessUniforms);
KJ_DECLARE_CLASS(LightUniforms);
KJ_DECLARE_CLASS(PointLightUniforms);
KJ_DECLARE_CLASS(CascadeShadowUniforms);
KJ_DECLARE_CLASS(MaterialUniforms);
KJ_DECLARE_CLASS(TextureUniforms);
KJ_DECLARE_CLASS(TerrainUniforms);
