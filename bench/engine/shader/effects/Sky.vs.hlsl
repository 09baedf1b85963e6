cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
struct VsOut { float4 position : SV_Position; float3 direction : TEXCOORD0; };
VsOut main(float3 position : POSITION)
{
    VsOut output;
    output.position = mul(u_viewProjection, float4(position + u_cameraPosition, 1)).xyww;
    output.direction = position;
    return output;
}
