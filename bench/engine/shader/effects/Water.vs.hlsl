cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
cbuffer ObjectUniforms : register(b1) { float4x4 u_world; float4 u_tint; }
struct VsOut { float4 position : SV_Position; float2 uv0 : TEXCOORD0; float2 uv1 : TEXCOORD1; float3 world : TEXCOORD2; float4 screen : TEXCOORD3; };
VsOut main(float3 position : POSITION)
{
    VsOut output;
    float4 world = mul(u_world, float4(position, 1));
    output.position = mul(u_viewProjection, world);
    output.uv0 = world.xz * 0.05 + float2(u_time * 0.01, 0);
    output.uv1 = world.xz * 0.03 - float2(0, u_time * 0.013);
    output.world = world.xyz;
    output.screen = output.position;
    return output;
}
