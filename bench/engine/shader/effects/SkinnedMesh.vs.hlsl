cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
cbuffer ObjectUniforms : register(b1) { float4x4 u_world; float4 u_tint; }
cbuffer BoneUniforms : register(b2) { float4x4 u_bones[48]; }
struct VsIn { float3 position : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; uint4 bones : BLENDINDICES; float4 weights : BLENDWEIGHT; };
struct VsOut { float4 position : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
VsOut main(VsIn input)
{
    float4x4 skin = u_bones[input.bones.x] * input.weights.x + u_bones[input.bones.y] * input.weights.y +
                    u_bones[input.bones.z] * input.weights.z + u_bones[input.bones.w] * input.weights.w;
    float4 local = mul(skin, float4(input.position, 1));
    VsOut output;
    output.position = mul(u_viewProjection, mul(u_world, local));
    output.normal = normalize(mul((float3x3)u_world, mul((float3x3)skin, input.normal)));
    output.uv = input.uv;
    return output;
}
