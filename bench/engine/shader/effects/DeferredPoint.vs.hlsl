cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
cbuffer ObjectUniforms : register(b1) { float4x4 u_world; float4 u_tint; }
struct VsOut { float4 position : SV_Position; float4 screen : TEXCOORD0; };
VsOut main(float3 position : POSITION)
{
    VsOut output;
    output.position = mul(u_viewProjection, mul(u_world, float4(position, 1)));
    output.screen = output.position;
    return output;
}
