cbuffer TextUniforms : register(b0) { float4x4 u_projection; float2 u_offset; float u_scale; float u_pad; }
struct VsIn { float2 position : POSITION; float2 uv : TEXCOORD0; float4 color : COLOR0; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = mul(u_projection, float4(input.position * u_scale + u_offset, 0, 1));
    output.uv = input.uv;
    output.color = input.color;
    return output;
}
