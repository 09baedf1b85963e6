/*
 * Describes the renderer's uniform blocks to the reflection system and fills the texture-size
 * block from the CPU. Each registration ties C++ members to the uniform names used by shaders, and
 * the assertions after it pin the block's size and byte offsets, so a layout change stops the
 * build instead of shifting what a shader reads. The upload functions map the whole
 * TextureUniforms block, write it and unmap it. Most of them go through writeTextureSize, which
 * stores a size with its reciprocal; the viewport upload writes the block itself and sets only the
 * reciprocal.
 */
#include "world/render/WorldUniforms.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"

#include <cstddef>

// The string is the uniform's name on the shader side and is independent of the C++ member name.
// Usually it is the member name with a u_ prefix, but not everywhere: pointLightColors is
// u_pointLightColor and cascadeSplitDepths is u_shadowCascadeDepths further down. Renaming a
// member therefore leaves the string alone, while changing the string has to go together with the
// shaders.
KJ_REGISTER_CLASS(TransformsTextureBuffer, kj::RTTINoParent,
                  KJ_FIELD(transforms, new kj::ReflectUniform("u_transforms")));

// 4194304 bytes are 4 MiB, which is 65536 times 64 bytes, the size of one 4x4 float matrix.
// Resizing the array has to change this number and whatever the shaders declare for it.
static_assert(sizeof(TransformsTextureBuffer) == 4194304);
static_assert(offsetof(TransformsTextureBuffer, transforms) == 0);

KJ_REGISTER_CLASS(MeshOpacitiesTextureBuffer, kj::RTTINoParent,
                  KJ_FIELD(meshOpacities, new kj::ReflectUniform("u_meshOpacities")));

// 32768 bytes are 32 KiB, or 8192 values of four bytes.
static_assert(sizeof(MeshOpacitiesTextureBuffer) == 32768);
static_assert(offsetof(MeshOpacitiesTextureBuffer, meshOpacities) == 0);

KJ_REGISTER_CLASS(PerObjectUniforms, kj::RTTINoParent,
                  KJ_FIELD(objectToClip, new kj::ReflectUniform("u_objectToClip")));

// 64 bytes is exactly one 4x4 matrix of floats (16 times 4), so the block has no room for anything
// beside it.
static_assert(sizeof(PerObjectUniforms) == 64);
static_assert(offsetof(PerObjectUniforms, objectToClip) == 0);

KJ_REGISTER_CLASS(InstancingInfoUniforms, kj::RTTINoParent,
                  KJ_FIELD(startIndex, new kj::ReflectUniform("u_startIndex")),
                  KJ_FIELD(boneCount, new kj::ReflectUniform("u_boneCount")),
                  KJ_FIELD(instanceMeshOpacityIndex, new kj::ReflectUniform("u_instanceMeshOpacityIndex")),
                  KJ_FIELD(instanceCount, new kj::ReflectUniform("u_instanceCount")));

// Four values of four bytes fill one 16-byte row with no padding. All the block sizes asserted
// here are multiples of 16, as std140 rounds a block up to; a fifth value would therefore bring
// explicit padding with it and raise the size to 32.
static_assert(sizeof(InstancingInfoUniforms) == 16);
static_assert(offsetof(InstancingInfoUniforms, startIndex) == 0);
static_assert(offsetof(InstancingInfoUniforms, boneCount) == 4);
static_assert(offsetof(InstancingInfoUniforms, instanceMeshOpacityIndex) == 8);
static_assert(offsetof(InstancingInfoUniforms, instanceCount) == 12);

// The table does not follow memory order. It lists gameTime after frameNum, for example, yet
// gameTime lies at 972 and frameNum at 1004. To see which fields are neighbours, or where a new
// one could fit, go by the offsets asserted below and not by the order here.
KJ_REGISTER_CLASS(CameraUniforms, kj::RTTINoParent,
                  KJ_FIELD(view, new kj::ReflectUniform("u_view")),
                  KJ_FIELD(proj, new kj::ReflectUniform("u_proj")),
                  KJ_FIELD(viewProj, new kj::ReflectUniform("u_viewProj")),
                  KJ_FIELD(viewToWorld, new kj::ReflectUniform("u_viewToWorld")),
                  KJ_FIELD(invProj, new kj::ReflectUniform("u_invProj")),
                  KJ_FIELD(invViewProj, new kj::ReflectUniform("u_invViewProj")),
                  KJ_FIELD(prevView, new kj::ReflectUniform("u_prevView")),
                  KJ_FIELD(prevProj, new kj::ReflectUniform("u_prevProj")),
                  KJ_FIELD(prevViewProj, new kj::ReflectUniform("u_prevViewProj")),
                  KJ_FIELD(prevInvView, new kj::ReflectUniform("u_prevInvView")),
                  KJ_FIELD(prevInvViewProj, new kj::ReflectUniform("u_prevInvViewProj")),
                  KJ_FIELD(prevViewProjInvView, new kj::ReflectUniform("u_prevViewProjInvView")),
                  KJ_FIELD(projInfo, new kj::ReflectUniform("u_projInfo")),
                  KJ_FIELD(uvProjInfo, new kj::ReflectUniform("u_uvProjInfo")),
                  KJ_FIELD(worldmapToView, new kj::ReflectUniform("u_worldmapToView")),
                  KJ_FIELD(viewToWorldmap, new kj::ReflectUniform("u_viewToWorldmap")),
                  KJ_FIELD(worldToMap, new kj::ReflectUniform("u_worldToMap")),
                  KJ_FIELD(foliageRenderDistance, new kj::ReflectUniform("u_foliageRenderDistance")),
                  KJ_FIELD(clipInfo, new kj::ReflectUniform("u_clipInfo")),
                  KJ_FIELD(time, new kj::ReflectUniform("u_time")),
                  KJ_FIELD(viewUp, new kj::ReflectUniform("u_viewUp")),
                  KJ_FIELD(screenSize, new kj::ReflectUniform("u_screenSize")),
                  KJ_FIELD(invScreenSize, new kj::ReflectUniform("u_invScreenSize")),
                  KJ_FIELD(cameraPosition, new kj::ReflectUniform("u_cameraPosition")),
                  KJ_FIELD(gameCameraPosition, new kj::ReflectUniform("u_gameCameraPosition")),
                  KJ_FIELD(frameNum, new kj::ReflectUniform("u_frameNum")),
                  KJ_FIELD(gameTime, new kj::ReflectUniform("u_gameTime")),
                  KJ_FIELD(prevGameTime, new kj::ReflectUniform("u_prevGameTime")),
                  KJ_FIELD(gameTime_0_to_1, new kj::ReflectUniform("u_gameTime_0_to_1")),
                  KJ_FIELD(prevGameTime_0_to_1, new kj::ReflectUniform("u_prevGameTime_0_to_1")),
                  KJ_FIELD(gameTime_tau, new kj::ReflectUniform("u_gameTime_tau")),
                  KJ_FIELD(playerFeetPositionLeft, new kj::ReflectUniform("u_playerFeetPositionLeft")),
                  KJ_FIELD(playerFeetPositionRight, new kj::ReflectUniform("u_playerFeetPositionRight")),
                  KJ_FIELD(playerHandPositionLeft, new kj::ReflectUniform("u_playerHandPositionLeft")),
                  KJ_FIELD(playerHandPositionRight, new kj::ReflectUniform("u_playerHandPositionRight")),
                  KJ_FIELD(playerOrigin, new kj::ReflectUniform("u_playerOrigin")),
                  KJ_FIELD(playerFluteIntensity, new kj::ReflectUniform("u_playerFluteIntensity")),
                  KJ_FIELD(angleSeed, new kj::ReflectUniform("u_angleSeed")),
                  KJ_FIELD(prevJitterTexelOffsetXY, new kj::ReflectUniform("u_prevJitterTexelOffsetXY")),
                  KJ_FIELD(jitterTexelOffsetXY, new kj::ReflectUniform("u_jitterTexelOffsetXY")),
                  KJ_FIELD(blueNoiseIndex, new kj::ReflectUniform("u_blueNoiseIndex")),
                  KJ_FIELD(nearPlane, new kj::ReflectUniform("u_nearPlane")),
                  KJ_FIELD(farPlane, new kj::ReflectUniform("u_farPlane")));

// The last field in memory is gameTime_tau at 1128. As a four-byte value it ends at 1132, and four
// bytes of padding bring the block to 1136, which is 71 rows of 16 bytes.
static_assert(sizeof(CameraUniforms) == 1136);
// Twelve matrices of 64 bytes come first, the current frame's six and then six that involve the
// previous frame, so each offset is 64 more than the one before, and the smaller fields begin at
// 12 * 64 = 768.
static_assert(offsetof(CameraUniforms, view) == 0);
static_assert(offsetof(CameraUniforms, proj) == 64);
static_assert(offsetof(CameraUniforms, viewProj) == 128);
static_assert(offsetof(CameraUniforms, viewToWorld) == 192);
static_assert(offsetof(CameraUniforms, invProj) == 256);
static_assert(offsetof(CameraUniforms, invViewProj) == 320);
static_assert(offsetof(CameraUniforms, prevView) == 384);
static_assert(offsetof(CameraUniforms, prevProj) == 448);
static_assert(offsetof(CameraUniforms, prevViewProj) == 512);
static_assert(offsetof(CameraUniforms, prevInvView) == 576);
static_assert(offsetof(CameraUniforms, prevInvViewProj) == 640);
// This is the last of the leading matrices: 704 + 64 = 768, where projInfo starts. Inserting a
// matrix before this point moves the rest of the block by 64 bytes.
static_assert(offsetof(CameraUniforms, prevViewProjInvView) == 704);
static_assert(offsetof(CameraUniforms, projInfo) == 768);
static_assert(offsetof(CameraUniforms, uvProjInfo) == 784);
// Two more matrices follow the two 16-byte vectors: 800 to 864 here and 864 to 928 for its
// counterpart viewToWorldmap.
static_assert(offsetof(CameraUniforms, worldmapToView) == 800);
static_assert(offsetof(CameraUniforms, viewToWorldmap) == 864);
static_assert(offsetof(CameraUniforms, worldToMap) == 928);
// A three-float vector starts on a 16-byte boundary in std140 but occupies only 12 bytes, so a
// single scalar can use the remaining four. worldToMap covers 928 to 940 and this scalar 940 to
// 944. The same pairing recurs through the larger blocks and explains why unrelated fields sit
// side by side.
static_assert(offsetof(CameraUniforms, foliageRenderDistance) == 940);
static_assert(offsetof(CameraUniforms, clipInfo) == 944);
// Fills the last four bytes of the row clipInfo starts: 944 + 12 = 956.
static_assert(offsetof(CameraUniforms, time) == 956);
static_assert(offsetof(CameraUniforms, viewUp) == 960);
static_assert(offsetof(CameraUniforms, screenSize) == 976);
// Two-float vectors need only 8-byte alignment, so screenSize at 976 and its reciprocal at 984
// share one row.
static_assert(offsetof(CameraUniforms, invScreenSize) == 984);
static_assert(offsetof(CameraUniforms, cameraPosition) == 992);
static_assert(offsetof(CameraUniforms, gameCameraPosition) == 1008);
// frameNum uses the four bytes behind cameraPosition (992 + 12 = 1004), which is why its offset is
// lower than that of gameCameraPosition although it is listed after it.
static_assert(offsetof(CameraUniforms, frameNum) == 1004);
// Sits behind viewUp, 960 + 12 = 972, far from the other time values: the previous game time is
// behind gameCameraPosition at 1020, and the 0 to 1 forms are at the end of the block.
static_assert(offsetof(CameraUniforms, gameTime) == 972);
static_assert(offsetof(CameraUniforms, prevGameTime) == 1020);
// The three derived time values stand one after another from 1120, in the row after playerOrigin
// and playerFluteIntensity, and leave the final four bytes of the block unused.
static_assert(offsetof(CameraUniforms, gameTime_0_to_1) == 1120);
static_assert(offsetof(CameraUniforms, prevGameTime_0_to_1) == 1124);
static_assert(offsetof(CameraUniforms, gameTime_tau) == 1128);
static_assert(offsetof(CameraUniforms, playerFeetPositionLeft) == 1024);
static_assert(offsetof(CameraUniforms, playerFeetPositionRight) == 1040);
static_assert(offsetof(CameraUniforms, playerHandPositionLeft) == 1072);
static_assert(offsetof(CameraUniforms, playerHandPositionRight) == 1088);
static_assert(offsetof(CameraUniforms, playerOrigin) == 1104);
static_assert(offsetof(CameraUniforms, playerFluteIntensity) == 1116);
// From 1024 on, each player position takes 12 bytes and lends its fourth slot to another scalar:
// angleSeed at 1036, blueNoiseIndex at 1052, nearPlane at 1084, farPlane at 1100 and
// playerFluteIntensity at 1116. Moving or widening one of these positions displaces its companion
// too.
static_assert(offsetof(CameraUniforms, angleSeed) == 1036);
// The previous jitter lies after the current one (1056, then 1064), the reverse of their order in
// the table. Code that fills the block by position instead of by member name would swap the two.
static_assert(offsetof(CameraUniforms, prevJitterTexelOffsetXY) == 1064);
static_assert(offsetof(CameraUniforms, jitterTexelOffsetXY) == 1056);
static_assert(offsetof(CameraUniforms, blueNoiseIndex) == 1052);
static_assert(offsetof(CameraUniforms, nearPlane) == 1084);
static_assert(offsetof(CameraUniforms, farPlane) == 1100);

// As with the camera block, the table order is not the memory order: fogColorDay is listed first
// but lies at 48, and aerosolSizes is the field at 0.
KJ_REGISTER_CLASS(FogUniforms, kj::RTTINoParent,
                  KJ_FIELD(fogColorDay, new kj::ReflectUniform("u_fogColorDay")),
                  KJ_FIELD(heightDensity, new kj::ReflectUniform("u_heightDensity")),
                  KJ_FIELD(densityAtCameraHeight, new kj::ReflectUniform("u_densityAtCameraHeight")),
                  KJ_FIELD(aerosolSizes, new kj::ReflectUniform("u_aerosolSizes")),
                  KJ_FIELD(aerosolWeights, new kj::ReflectUniform("u_aerosolWeights")),
                  KJ_FIELD(atmosphereThickness, new kj::ReflectUniform("u_atmosphereThickness")),
                  KJ_FIELD(atmosphereLight, new kj::ReflectUniform("u_atmosphereLight")),
                  KJ_FIELD(density, new kj::ReflectUniform("u_density")),
                  KJ_FIELD(skyTextureBlend, new kj::ReflectUniform("u_skyTextureBlend")),
                  KJ_FIELD(frontCloudSpeed, new kj::ReflectUniform("u_frontCloudSpeed")),
                  KJ_FIELD(backCloudSpeed, new kj::ReflectUniform("u_backCloudSpeed")),
                  KJ_FIELD(frontCloudSpeedBlend, new kj::ReflectUniform("u_frontCloudSpeedBlend")),
                  KJ_FIELD(backCloudSpeedBlend, new kj::ReflectUniform("u_backCloudSpeedBlend")),
                  KJ_FIELD(godrayMaxRange, new kj::ReflectUniform("u_godrayMaxRange")),
                  KJ_FIELD(godrayWeight, new kj::ReflectUniform("u_godrayWeight")),
                  KJ_FIELD(noiseOffset, new kj::ReflectUniform("u_noiseOffset")),
                  KJ_FIELD(noiseScale, new kj::ReflectUniform("u_noiseScale")),
                  KJ_FIELD(mapCameraPosition, new kj::ReflectUniform("u_mapCameraPosition")),
                  KJ_FIELD(nightAmount, new kj::ReflectUniform("u_nightAmount")),
                  KJ_FIELD(dayAmount, new kj::ReflectUniform("u_dayAmount")),
                  KJ_FIELD(interiorSkyWeight, new kj::ReflectUniform("u_interiorSkyWeight")),
                  KJ_FIELD(interiorWeather, new kj::ReflectUniform("u_interiorWeather")),
                  KJ_FIELD(removeWaterPlane, new kj::ReflectUniform("u_removeWaterPlane")));

// 160 bytes are ten rows of 16. The last row starts at 144 and belongs to skyTextureBlend alone.
static_assert(sizeof(FogUniforms) == 160);
static_assert(offsetof(FogUniforms, fogColorDay) == 48);
// heightDensity takes the slot behind atmosphereThickness (16 + 12 = 28). densityAtCameraHeight
// does the same behind atmosphereLight at 44, and density behind fogColorDay at 60, so the three
// density values are 16 bytes apart and not contiguous.
static_assert(offsetof(FogUniforms, heightDensity) == 28);
static_assert(offsetof(FogUniforms, densityAtCameraHeight) == 44);
static_assert(offsetof(FogUniforms, aerosolSizes) == 0);
static_assert(offsetof(FogUniforms, aerosolWeights) == 8);
static_assert(offsetof(FogUniforms, atmosphereThickness) == 16);
static_assert(offsetof(FogUniforms, atmosphereLight) == 32);
static_assert(offsetof(FogUniforms, density) == 60);
static_assert(offsetof(FogUniforms, skyTextureBlend) == 144);
// The four cloud-speed scalars fill the row from 64 to 80, with the two speeds ahead of the two
// blends.
static_assert(offsetof(FogUniforms, frontCloudSpeed) == 64);
static_assert(offsetof(FogUniforms, backCloudSpeed) == 68);
static_assert(offsetof(FogUniforms, frontCloudSpeedBlend) == 72);
static_assert(offsetof(FogUniforms, backCloudSpeedBlend) == 76);
// The two godray values are separated by noiseScale: this one follows noiseOffset (80 + 12 = 92),
// and godrayWeight follows noiseScale (96 + 12 = 108).
static_assert(offsetof(FogUniforms, godrayMaxRange) == 92);
static_assert(offsetof(FogUniforms, godrayWeight) == 108);
static_assert(offsetof(FogUniforms, noiseOffset) == 80);
static_assert(offsetof(FogUniforms, noiseScale) == 96);
static_assert(offsetof(FogUniforms, mapCameraPosition) == 112);
static_assert(offsetof(FogUniforms, nightAmount) == 124);
static_assert(offsetof(FogUniforms, dayAmount) == 128);
static_assert(offsetof(FogUniforms, interiorSkyWeight) == 132);
// interiorWeather is listed before removeWaterPlane but lies after it, at 140 against 136;
// together with dayAmount and interiorSkyWeight they complete the row that starts at 128.
static_assert(offsetof(FogUniforms, interiorWeather) == 140);
static_assert(offsetof(FogUniforms, removeWaterPlane) == 136);

KJ_REGISTER_CLASS(WeatherUniforms, kj::RTTINoParent,
                  KJ_FIELD(desertValue, new kj::ReflectUniform("u_desertValue")),
                  KJ_FIELD(snowValue, new kj::ReflectUniform("u_snowValue")),
                  KJ_FIELD(wetValue, new kj::ReflectUniform("u_wetValue")),
                  KJ_FIELD(rainValue, new kj::ReflectUniform("u_rainValue")),
                  KJ_FIELD(wind, new kj::ReflectUniform("u_wind")),
                  KJ_FIELD(prevWind, new kj::ReflectUniform("u_prevWind")));

// One row holds the four weather scalars, and wind and prevWind have a row of 16 bytes each: 16 +
// 16 + 16 = 48.
static_assert(sizeof(WeatherUniforms) == 48);
static_assert(offsetof(WeatherUniforms, desertValue) == 0);
static_assert(offsetof(WeatherUniforms, snowValue) == 4);
static_assert(offsetof(WeatherUniforms, wetValue) == 8);
static_assert(offsetof(WeatherUniforms, rainValue) == 12);
static_assert(offsetof(WeatherUniforms, wind) == 16);
static_assert(offsetof(WeatherUniforms, prevWind) == 32);

// Here the reflected name and the member name part ways: the array pointLightColors is
// u_pointLightColor to the shaders, the same string PointLightUniforms uses for its single colour.
// u_isPointLightParticleLightingEnabled is shared by both blocks in the same manner, at different
// offsets.
KJ_REGISTER_CLASS(ForwardRendererUniforms, kj::RTTINoParent,
                  KJ_FIELD(isPointLightParticleLightingEnabled, new kj::ReflectUniform("u_isPointLightParticleLightingEnabled")),
                  KJ_FIELD(pointLightCount, new kj::ReflectUniform("u_pointLightCount")),
                  KJ_FIELD(pointLightPositions, new kj::ReflectUniform("u_pointLightPositions")),
                  KJ_FIELD(pointLightColors, new kj::ReflectUniform("u_pointLightColor")));

// Three spans of 512 bytes follow a 16-byte head: 16 + 3 * 512 = 1552. Under std140 an array
// element takes at least 16 bytes, even a scalar, so 512 bytes are 32 elements. Changing the
// number of lights alters the size, the two later offsets and the shader arrays together.
static_assert(sizeof(ForwardRendererUniforms) == 1552);
// Although first in the table, this field is last in memory. The 512 bytes from 1040 to the end
// match 32 flags padded to 16 bytes each, so a tightly packed array of four-byte flags would not
// line up with the shader.
static_assert(offsetof(ForwardRendererUniforms, isPointLightParticleLightingEnabled) == 1040);
// The count takes only the start of the first row; the array after it has to begin on a 16-byte
// boundary, which is why the positions start at 16 and not at 4.
static_assert(offsetof(ForwardRendererUniforms, pointLightCount) == 0);
static_assert(offsetof(ForwardRendererUniforms, pointLightPositions) == 16);
static_assert(offsetof(ForwardRendererUniforms, pointLightColors) == 528);

// The depth-of-field, grain and heat settings are grouped in this table but scattered in memory,
// so the offsets below are the guide when a field is added or moved.
KJ_REGISTER_CLASS(PostProcessUniforms, kj::RTTINoParent,
                  KJ_FIELD(exposure, new kj::ReflectUniform("u_exposure")),
                  KJ_FIELD(vignetteColorScale, new kj::ReflectUniform("u_vignetteColorScale")),
                  KJ_FIELD(vignetteColorBias, new kj::ReflectUniform("u_vignetteColorBias")),
                  KJ_FIELD(bloomIntensity, new kj::ReflectUniform("u_bloomIntensity")),
                  KJ_FIELD(lensFlareIntensity, new kj::ReflectUniform("u_lensFlareIntensity")),
                  KJ_FIELD(tonemapBlackCutoff, new kj::ReflectUniform("u_tonemapBlackCutoff")),
                  KJ_FIELD(nightIntensity, new kj::ReflectUniform("u_nightIntensity")),
                  KJ_FIELD(filmGrainMultiplierIntensity, new kj::ReflectUniform("u_filmGrainMultiplierIntensity")),
                  KJ_FIELD(filmGrainAdditiveIntensity, new kj::ReflectUniform("u_filmGrainAdditiveIntensity")),
                  KJ_FIELD(motionVectorShutterTimeAdjust, new kj::ReflectUniform("u_motionVectorShutterTimeAdjust")),
                  KJ_FIELD(dofFocalPlane, new kj::ReflectUniform("u_dofFocalPlane")),
                  KJ_FIELD(dofFocalLength, new kj::ReflectUniform("u_dofFocalLength")),
                  KJ_FIELD(dofAperture, new kj::ReflectUniform("u_dofAperture")),
                  KJ_FIELD(dofNearMaxCoc, new kj::ReflectUniform("u_dofNearMaxCoc")),
                  KJ_FIELD(dofFarMaxCoc, new kj::ReflectUniform("u_dofFarMaxCoc")),
                  KJ_FIELD(heatDistortIntensity, new kj::ReflectUniform("u_heatDistortIntensity")),
                  KJ_FIELD(heatDistortSize, new kj::ReflectUniform("u_heatDistortSize")),
                  KJ_FIELD(sharpness, new kj::ReflectUniform("u_sharpness")),
                  KJ_FIELD(masterIntensity, new kj::ReflectUniform("u_masterIntensity")),
                  KJ_FIELD(introMonochromaticity, new kj::ReflectUniform("u_introMonochromaticity")),
                  KJ_FIELD(monochromaticity, new kj::ReflectUniform("u_monochromaticity")));

// 112 bytes are seven rows of 16. The registered fields do not cover them completely: no field in
// the table starts between dofFarMaxCoc at 60 and masterIntensity at 76.
static_assert(sizeof(PostProcessUniforms) == 112);
static_assert(offsetof(PostProcessUniforms, exposure) == 92);
static_assert(offsetof(PostProcessUniforms, vignetteColorScale) == 0);
static_assert(offsetof(PostProcessUniforms, vignetteColorBias) == 16);
static_assert(offsetof(PostProcessUniforms, bloomIntensity) == 28);
static_assert(offsetof(PostProcessUniforms, lensFlareIntensity) == 36);
static_assert(offsetof(PostProcessUniforms, tonemapBlackCutoff) == 40);
static_assert(offsetof(PostProcessUniforms, nightIntensity) == 44);
static_assert(offsetof(PostProcessUniforms, filmGrainMultiplierIntensity) == 80);
static_assert(offsetof(PostProcessUniforms, filmGrainAdditiveIntensity) == 84);
// Uses the fourth slot of vignetteColorScale's row, as bloomIntensity at 28 does for
// vignetteColorBias.
static_assert(offsetof(PostProcessUniforms, motionVectorShutterTimeAdjust) == 12);
// The focal plane is apart from the other four depth-of-field values, which fill the row from 48
// to 64. It shares the row from 80 with the two grain intensities and exposure.
static_assert(offsetof(PostProcessUniforms, dofFocalPlane) == 88);
static_assert(offsetof(PostProcessUniforms, dofFocalLength) == 48);
static_assert(offsetof(PostProcessUniforms, dofAperture) == 52);
static_assert(offsetof(PostProcessUniforms, dofNearMaxCoc) == 56);
static_assert(offsetof(PostProcessUniforms, dofFarMaxCoc) == 60);
static_assert(offsetof(PostProcessUniforms, heatDistortIntensity) == 104);
static_assert(offsetof(PostProcessUniforms, heatDistortSize) == 108);
static_assert(offsetof(PostProcessUniforms, sharpness) == 32);
// dofFarMaxCoc ends at 64, so the 12 bytes from 64 to 76 have no entry in the table. They still
// count in the layout: closing that gap would pull this and the later fields forward and away from
// the shader's offsets.
static_assert(offsetof(PostProcessUniforms, masterIntensity) == 76);
static_assert(offsetof(PostProcessUniforms, introMonochromaticity) == 96);
static_assert(offsetof(PostProcessUniforms, monochromaticity) == 100);

KJ_REGISTER_CLASS(LightUniforms, kj::RTTINoParent,
                  KJ_FIELD(lightDirection, new kj::ReflectUniform("u_lightDirection")),
                  KJ_FIELD(lightIntensity, new kj::ReflectUniform("u_lightIntensity")),
                  KJ_FIELD(lightColor, new kj::ReflectUniform("u_lightColor")),
                  KJ_FIELD(directionalLightSpecialMultiplier, new kj::ReflectUniform("u_directionalLightSpecialMultiplier")),
                  KJ_FIELD(ambientLightDirection, new kj::ReflectUniform("u_ambientLightDirection")),
                  KJ_FIELD(ambientLightColor, new kj::ReflectUniform("u_ambientLightColor")),
                  KJ_FIELD(invSunVertical, new kj::ReflectUniform("u_invSunVertical")),
                  KJ_FIELD(playerSoftShadowDirection, new kj::ReflectUniform("u_playerSoftShadowDirection")),
                  KJ_FIELD(cloudColor, new kj::ReflectUniform("u_cloudColor")),
                  KJ_FIELD(dialogueScreenWeight, new kj::ReflectUniform("u_dialogueScreenWeight")),
                  KJ_FIELD(masterFogIntensity, new kj::ReflectUniform("u_masterFogIntensity")),
                  KJ_FIELD(masterDirectLightIntensity, new kj::ReflectUniform("u_masterDirectLightIntensity")),
                  KJ_FIELD(masterAmbientLightIntensity, new kj::ReflectUniform("u_masterAmbientLightIntensity")),
                  KJ_FIELD(masterPointLightIntensity, new kj::ReflectUniform("u_masterPointLightIntensity")),
                  KJ_FIELD(masterParticleIntensity, new kj::ReflectUniform("u_masterParticleIntensity")));

// Five rows start with a three-float direction or colour and four of those lend their last slot to
// a scalar; cloudColor opens the sixth row and the four master intensities fill the seventh, for 7
// * 16 = 112.
static_assert(sizeof(LightUniforms) == 112);
static_assert(offsetof(LightUniforms, lightDirection) == 0);
static_assert(offsetof(LightUniforms, lightIntensity) == 12);
static_assert(offsetof(LightUniforms, lightColor) == 16);
static_assert(offsetof(LightUniforms, directionalLightSpecialMultiplier) == 28);
static_assert(offsetof(LightUniforms, ambientLightDirection) == 32);
static_assert(offsetof(LightUniforms, ambientLightColor) == 48);
static_assert(offsetof(LightUniforms, invSunVertical) == 60);
static_assert(offsetof(LightUniforms, playerSoftShadowDirection) == 64);
static_assert(offsetof(LightUniforms, cloudColor) == 80);
// Stored behind ambientLightDirection (32 + 12 = 44), well before its place in the table.
static_assert(offsetof(LightUniforms, dialogueScreenWeight) == 44);
static_assert(offsetof(LightUniforms, masterFogIntensity) == 76);
// cloudColor starts at 80 and no registered field uses the slot at 92, so the remaining master
// intensities begin on a fresh row at 96. masterFogIntensity is not among them; it lies behind
// playerSoftShadowDirection at 76.
static_assert(offsetof(LightUniforms, masterDirectLightIntensity) == 96);
static_assert(offsetof(LightUniforms, masterAmbientLightIntensity) == 100);
static_assert(offsetof(LightUniforms, masterPointLightIntensity) == 104);
static_assert(offsetof(LightUniforms, masterParticleIntensity) == 108);

// Carries a single light, where ForwardRendererUniforms carries arrays. Position and colour each
// leave a fourth slot, used by the particle-lighting flag and by the intensity.
KJ_REGISTER_CLASS(PointLightUniforms, kj::RTTINoParent,
                  KJ_FIELD(pointLightPosition, new kj::ReflectUniform("u_pointLightPosition")),
                  KJ_FIELD(pointLightPositionProjected, new kj::ReflectUniform("u_pointLightPositionProjected")),
                  KJ_FIELD(isPointLightParticleLightingEnabled, new kj::ReflectUniform("u_isPointLightParticleLightingEnabled")),
                  KJ_FIELD(pointLightColor, new kj::ReflectUniform("u_pointLightColor")),
                  KJ_FIELD(pointLightIntensity, new kj::ReflectUniform("u_pointLightIntensity")));

static_assert(sizeof(PointLightUniforms) == 48);
static_assert(offsetof(PointLightUniforms, pointLightPosition) == 0);
// The projected position has the full 16 bytes from 16 to 32, whereas the plain position stops at
// 12 and shares its row with the flag.
static_assert(offsetof(PointLightUniforms, pointLightPositionProjected) == 16);
static_assert(offsetof(PointLightUniforms, isPointLightParticleLightingEnabled) == 12);
static_assert(offsetof(PointLightUniforms, pointLightColor) == 32);
static_assert(offsetof(PointLightUniforms, pointLightIntensity) == 44);

KJ_REGISTER_CLASS(CascadeShadowUniforms, kj::RTTINoParent,
                  KJ_FIELD(cascadeSplitDepths, new kj::ReflectUniform("u_shadowCascadeDepths")),
                  KJ_FIELD(cookieIntensity, new kj::ReflectUniform("u_cookieIntensity")),
                  KJ_FIELD(direction, new kj::ReflectUniform("u_direction")),
                  KJ_FIELD(cookieBlend, new kj::ReflectUniform("u_cookieBlend")),
                  KJ_FIELD(shadowMaxRange, new kj::ReflectUniform("u_shadowMaxRange")),
                  KJ_FIELD(viewToCookie, new kj::ReflectUniform("u_viewToCookie")),
                  KJ_FIELD(viewToCookieBlend, new kj::ReflectUniform("u_viewToCookieBlend")),
                  KJ_FIELD(viewToShadowMap, new kj::ReflectUniform("u_viewToShadowMap")),
                  KJ_FIELD(viewToCookieAmbient, new kj::ReflectUniform("u_viewToCookieAmbient")),
                  KJ_FIELD(shadowCameraSize, new kj::ReflectUniform("u_shadowCameraSize")));

// The block ends with two spans of per-cascade size: 256 bytes at 240, enough for four 64-byte
// matrices, and 64 bytes at 496, enough for four 16-byte elements. 496 + 64 gives 560.
static_assert(sizeof(CascadeShadowUniforms) == 560);
// The depths have only 12 bytes before cookieIntensity, so they are three packed floats. A std140
// array of floats would spend 16 bytes on each element and would not fit this offset.
static_assert(offsetof(CascadeShadowUniforms, cascadeSplitDepths) == 0);
static_assert(offsetof(CascadeShadowUniforms, cookieIntensity) == 12);
static_assert(offsetof(CascadeShadowUniforms, direction) == 16);
static_assert(offsetof(CascadeShadowUniforms, cookieBlend) == 28);
static_assert(offsetof(CascadeShadowUniforms, shadowMaxRange) == 32);
// shadowMaxRange ends at 36, but a matrix starts on a 16-byte boundary, so 12 bytes are skipped
// and the first one begins at 48.
static_assert(offsetof(CascadeShadowUniforms, viewToCookie) == 48);
static_assert(offsetof(CascadeShadowUniforms, viewToCookieBlend) == 112);
// Listed before viewToCookieAmbient but stored after it: the three cookie matrices run from 48 to
// 240 without a break, and the shadow matrices come next.
static_assert(offsetof(CascadeShadowUniforms, viewToShadowMap) == 240);
static_assert(offsetof(CascadeShadowUniforms, viewToCookieAmbient) == 176);
static_assert(offsetof(CascadeShadowUniforms, shadowCameraSize) == 496);

KJ_REGISTER_CLASS(MaterialUniforms, kj::RTTINoParent,
                  KJ_FIELD(ghostDistortWeight, new kj::ReflectUniform("u_ghostDistortWeight")),
                  KJ_FIELD(secondaryNormalTextureRepeatCount, new kj::ReflectUniform("u_secondaryNormalTextureRepeatCount")),
                  KJ_FIELD(secondaryNormalTextureOpacity, new kj::ReflectUniform("u_secondaryNormalTextureOpacity")),
                  KJ_FIELD(stormyWaterIntensity, new kj::ReflectUniform("u_stormyWaterIntensity")));

// Four scalars in one full row, in the same order in the table and in memory.
static_assert(sizeof(MaterialUniforms) == 16);
static_assert(offsetof(MaterialUniforms, ghostDistortWeight) == 0);
static_assert(offsetof(MaterialUniforms, secondaryNormalTextureRepeatCount) == 4);
static_assert(offsetof(MaterialUniforms, secondaryNormalTextureOpacity) == 8);
static_assert(offsetof(MaterialUniforms, stormyWaterIntensity) == 12);

KJ_REGISTER_CLASS(TextureUniforms, kj::RTTINoParent,
                  KJ_FIELD(texSize, new kj::ReflectUniform("u_texSize")),
                  KJ_FIELD(invTexSize, new kj::ReflectUniform("u_invTexSize")));

// This size is also the length the upload functions below map and unmap, so a field added here
// widens each of those ranges and needs a value from each writer.
static_assert(sizeof(TextureUniforms) == 16);
static_assert(offsetof(TextureUniforms, texSize) == 0);
static_assert(offsetof(TextureUniforms, invTexSize) == 8);

KJ_REGISTER_CLASS(TerrainUniforms, kj::RTTINoParent,
                  KJ_FIELD(normalScale, new kj::ReflectUniform("u_normalScale")),
                  KJ_FIELD(blendMapSize, new kj::ReflectUniform("u_blendMapSize")),
                  KJ_FIELD(invBlendMapSize, new kj::ReflectUniform("u_invBlendMapSize")),
                  KJ_FIELD(invTerrainColorSize, new kj::ReflectUniform("u_invTerrainColorSize")),
                  KJ_FIELD(terrainRadianceMipBias, new kj::ReflectUniform("u_terrainRadianceMipBias")),
                  KJ_FIELD(worldMapScale, new kj::ReflectUniform("u_worldMapScale")),
                  KJ_FIELD(invWorldMapScale, new kj::ReflectUniform("u_invWorldMapScale")),
                  KJ_FIELD(colorize, new kj::ReflectUniform("u_colorize")),
                  KJ_FIELD(tileScale, new kj::ReflectUniform("u_tileScale")),
                  KJ_FIELD(waterLevel, new kj::ReflectUniform("u_waterLevel")),
                  KJ_FIELD(waterLevelScaled, new kj::ReflectUniform("u_waterLevelScaled")),
                  KJ_FIELD(heightFieldPenumbraSizeMapScale, new kj::ReflectUniform("u_heightFieldPenumbraSizeMapScale")));

static_assert(sizeof(TerrainUniforms) == 96);
static_assert(offsetof(TerrainUniforms, normalScale) == 12);
static_assert(offsetof(TerrainUniforms, blendMapSize) == 16);
static_assert(offsetof(TerrainUniforms, invBlendMapSize) == 24);
static_assert(offsetof(TerrainUniforms, invTerrainColorSize) == 80);
static_assert(offsetof(TerrainUniforms, terrainRadianceMipBias) == 76);
static_assert(offsetof(TerrainUniforms, worldMapScale) == 0);
static_assert(offsetof(TerrainUniforms, invWorldMapScale) == 64);
static_assert(offsetof(TerrainUniforms, colorize) == 32);
static_assert(offsetof(TerrainUniforms, tileScale) == 48);
static_assert(offsetof(TerrainUniforms, waterLevel) == 52);
static_assert(offsetof(TerrainUniforms, waterLevelScaled) == 56);
static_assert(offsetof(TerrainUniforms, heightFieldPenumbraSizeMapScale) == 60);

namespace {

// Both values come from the caller, so a reciprocal can be computed with other precision than the
// size. The buffer has to hold at least the 16 bytes of the block from offset 0.
void writeTextureSize(kj::UniformBufferBase& buffer, kj::Vector2<float> size, kj::Vector2<float> inverse)
{
    // The whole block is mapped and both of its fields are assigned, so nothing from an earlier
    // upload remains in it.
    auto* block = static_cast<TextureUniforms*>(buffer.map(0, int32_t(sizeof(TextureUniforms))));
    block->texSize = size;
    block->invTexSize = inverse;
    // Names the same offset and length as the map call. The block pointer must not be used after
    // this.
    buffer.unmap(0, int32_t(sizeof(TextureUniforms)));
}

// Derives the reciprocals in single precision: 1920 x 1080 gives about 0.000521 and 0.000926. A
// zero dimension does not stop here; IEEE float division turns it into infinity, which then
// reaches the shader.
void writeTextureSize(kj::UniformBufferBase& buffer, kj::Vector2<float> size)
{
    writeTextureSize(buffer, size, {1.0f / size.x, 1.0f / size.y});
}

} // namespace

// Takes the dimensions of the sub-texture passed in, converted to float before the reciprocals are
// formed. The shared pointer is dereferenced at once, so it has to hold a buffer.
void uploadSubTextureSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const kj::SubTexture2D& texture)
{
    writeTextureSize(*buffer, {float(texture.width), float(texture.height)});
}

void uploadFrameBufferTexSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const kj::FrameBuffer& frame)
{
    writeTextureSize(*buffer, {float(frame.width), float(frame.height)});
}

// Stores the same kind of data as uploadFrameBufferTexSize, but divides in double from the frame's
// own dimensions and rounds only the quotient to float. It has to call the three-argument
// writeTextureSize, because the shorter overload would derive the reciprocals from sizes already
// converted to float.
void uploadFrameBufferTexSizePrecise(const kj::SharedPtr<kj::UniformBufferBase>& buffer,
                                     const kj::FrameBuffer& frame)
{
    writeTextureSize(*buffer, {float(frame.width), float(frame.height)},
                     {float(1.0 / double(frame.width)), float(1.0 / double(frame.height))});
}

// Writes only the reciprocal of the camera's viewport size. texSize is not assigned, so a shader
// fed by this upload should read u_invTexSize and not count on u_texSize matching the viewport.
void uploadViewportInvTexSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const Camera& camera)
{
    auto* block = static_cast<TextureUniforms*>(buffer->map(0, int32_t(sizeof(TextureUniforms))));
    // An 800 x 600 viewport gives 0.00125 and about 0.001667. As in the other uploads, both
    // dimensions have to be nonzero for a finite result.
    block->invTexSize = {1.0f / float(camera.viewport.width), 1.0f / float(camera.viewport.height)};
    buffer->unmap(0, int32_t(sizeof(TextureUniforms)));
}

// Uploads the size of the frame divided by Divisor, without creating or looking at a smaller
// surface. The divisor is a template argument, so it is checked and turned into a factor at
// compile time.
template <int32_t Divisor>
void uploadScaledFrameBufferTexSize(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const kj::FrameBuffer& frame)
{
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0,
    // while 6 & 5 is 4 and is refused. The lower bound also excludes 0, which would pass the bit
    // test, and 1, which would not scale at all.
    static_assert(Divisor >= 2 && Divisor <= 128 && (Divisor & (Divisor - 1)) == 0);
    // The reciprocal of a power of two is exact in binary floating point (1/8 is 0.125), so
    // multiplying by it gives the same result as dividing.
    constexpr float scale = 1.0f / float(Divisor);
    // The scaled size is not rounded to whole texels. A height of 1080 with Divisor 16 is stored
    // as 67.5 and its reciprocal as about 0.014815, which is exactly 16 times the full-size texel
    // step rather than 1/67.
    writeTextureSize(*buffer, {float(frame.width) * scale, float(frame.height) * scale});
}

// The template's body is in this source file, so other sources can link only against the divisors
// instantiated here. The list covers every power of two the assertion admits; supporting 256 would
// need both a higher bound there and another line here.
template void uploadScaledFrameBufferTexSize<2>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
template void uploadScaledFrameBufferTexSize<4>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
template void uploadScaledFrameBufferTexSize<8>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
template void uploadScaledFrameBufferTexSize<16>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
template void uploadScaledFrameBufferTexSize<32>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
template void uploadScaledFrameBufferTexSize<64>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
template void uploadScaledFrameBufferTexSize<128>(const kj::SharedPtr<kj::UniformBufferBase>&, const kj::FrameBuffer&);
