Texture2D glyphs : register(t0);
SamplerState linearClamp
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
cbuffer OutlineUniforms : register(b0) { float4 u_outlineColor; float u_smoothing; float u_outline; }
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float4 color : COLOR0) : SV_Target0
{
    float distance = glyphs.Sample(linearClamp, uv).a;
    float alpha = smoothstep(0.5 - u_smoothing, 0.5 + u_smoothing, distance);
    float outline = smoothstep(u_outline - u_smoothing, u_outline + u_smoothing, distance);
    float4 result = lerp(u_outlineColor, color, alpha);
    result.a *= outline;
    return result;
}
