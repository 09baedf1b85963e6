cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraRight; float u_time; float3 u_cameraUp; float u_pad; }
struct VsIn { float2 corner : POSITION; float4 center : TEXCOORD1; float4 color : COLOR0; float4 frame : TEXCOORD2; uint instance : SV_InstanceID; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VsOut main(VsIn input)
{
    float size = input.center.w;
    float angle = u_time + input.instance * 0.37;
    float2 corner = float2(input.corner.x * cos(angle) - input.corner.y * sin(angle), input.corner.x * sin(angle) + input.corner.y * cos(angle));
    float3 world = input.center.xyz + (u_cameraRight * corner.x + u_cameraUp * corner.y) * size;
    VsOut output;
    output.position = mul(u_viewProjection, float4(world, 1));
    output.uv = input.frame.xy + (input.corner * 0.5 + 0.5) * input.frame.zw;
    output.color = input.color;
    return output;
}
