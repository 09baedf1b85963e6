Texture2D sceneBuffer : register(t0);
Texture2D bloomBuffer : register(t1);
SamplerState linearClamp
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
cbuffer TonemapUniforms : register(b0) { float u_exposure; float u_gamma; float u_bloomStrength; float u_vignette; }
float3 aces(float3 x)
{
    return saturate((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float3 color = sceneBuffer.Sample(linearClamp, uv).rgb + bloomBuffer.Sample(linearClamp, uv).rgb * u_bloomStrength;
    color = aces(color * u_exposure);
    float2 centered = uv - 0.5;
    color *= 1 - dot(centered, centered) * u_vignette;
    return float4(pow(color, 1 / u_gamma), 1);
}
