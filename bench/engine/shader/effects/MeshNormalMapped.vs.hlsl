cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
cbuffer ObjectUniforms : register(b1) { float4x4 u_world; float4 u_tint; }
struct VsIn { float3 position : POSITION; float3 normal : NORMAL; float4 tangent : TANGENT; float2 uv : TEXCOORD0; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float3 world : TEXCOORD1; float3 normal : NORMAL; float3 tangent : TANGENT; float3 binormal : BINORMAL; };
VsOut main(VsIn input)
{
    VsOut output;
    float4 world = mul(u_world, float4(input.position, 1));
    output.position = mul(u_viewProjection, world);
    output.world = world.xyz;
    output.uv = input.uv;
    output.normal = mul((float3x3)u_world, input.normal);
    output.tangent = mul((float3x3)u_world, input.tangent.xyz);
    output.binormal = cross(output.normal, output.tangent) * input.tangent.w;
    return output;
}
