cbuffer ShadowUniforms : register(b0) { float4x4 u_lightViewProjection; float4x4 u_world; float u_depthBias; float3 u_pad; }
struct VsOut { float4 position : SV_Position; float2 depth : TEXCOORD0; };
VsOut main(float3 position : POSITION)
{
    VsOut output;
    output.position = mul(u_lightViewProjection, mul(u_world, float4(position, 1)));
    output.position.z += u_depthBias;
    output.depth = output.position.zw;
    return output;
}
