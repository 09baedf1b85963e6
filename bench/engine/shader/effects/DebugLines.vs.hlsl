cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; }
struct VsOut { float4 position : SV_Position; float4 color : COLOR0; };
VsOut main(float3 position : POSITION, float4 color : COLOR0)
{
    VsOut output;
    output.position = mul(u_viewProjection, float4(position, 1));
    output.color = color;
    return output;
}
