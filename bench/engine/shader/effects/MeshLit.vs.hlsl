cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
cbuffer ObjectUniforms : register(b1) { float4x4 u_world; float4 u_tint; }
struct VsIn { float3 position : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VsOut { float4 position : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD0; float3 world : TEXCOORD1; };
VsOut main(VsIn input)
{
    VsOut output;
    float4 world = mul(u_world, float4(input.position, 1));
    output.world = world.xyz;
    output.position = mul(u_viewProjection, world);
    output.normal = normalize(mul((float3x3)u_world, input.normal));
    output.uv = input.uv;
    return output;
}
