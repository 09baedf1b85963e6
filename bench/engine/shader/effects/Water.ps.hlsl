Texture2D normalMap : register(t0);
Texture2D reflectionMap : register(t1);
Texture2D refractionMap : register(t2);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
SamplerState linearClamp
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
cbuffer WaterUniforms : register(b0) { float4 u_waterColor; float3 u_cameraPosition; float u_distortion; float3 u_sunDirection; float u_shininess; }
float4 main(float4 position : SV_Position, float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float3 world : TEXCOORD2, float4 screen : TEXCOORD3) : SV_Target0
{
    float3 n = normalize(normalMap.Sample(linearWrap, uv0).xzy + normalMap.Sample(linearWrap, uv1).xzy - 1);
    float2 screenUv = screen.xy / screen.w * float2(0.5, -0.5) + 0.5 + n.xz * u_distortion;
    float3 v = normalize(u_cameraPosition - world);
    float fresnel = pow(1 - saturate(dot(v, n)), 5);
    float3 reflection = reflectionMap.Sample(linearClamp, screenUv).rgb;
    float3 refraction = refractionMap.Sample(linearClamp, screenUv).rgb * u_waterColor.rgb;
    float specular = pow(saturate(dot(reflect(u_sunDirection, n), v)), u_shininess);
    return float4(lerp(refraction, reflection, fresnel) + specular, 1);
}
