Texture2D albedoBuffer : register(t0);
Texture2D normalBuffer : register(t1);
Texture2D depthBuffer : register(t2);
Texture2D shadowMap : register(t3);
SamplerState pointClamp
{
    Filter = MIN_MAG_MIP_POINT;
};
SamplerComparisonState shadowCompare
{
    Filter = MIN_MAG_MIP_LINEAR;
    ComparisonFunc = LESS_EQUAL;
    AddressU = BORDER;
    AddressV = BORDER;
    BorderColor = (1, 1, 1, 1);
};
cbuffer LightUniforms : register(b0) { float4x4 u_inverseViewProjection; float4x4 u_shadowMatrix; float3 u_lightDirection; float u_ambient; float4 u_lightColor; }
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float4 albedo = albedoBuffer.Sample(pointClamp, uv);
    float3 n = normalize(normalBuffer.Sample(pointClamp, uv).xyz * 2 - 1);
    float depth = depthBuffer.Sample(pointClamp, uv).r;
    float4 world = mul(u_inverseViewProjection, float4(uv * float2(2, -2) + float2(-1, 1), depth, 1));
    world /= world.w;
    float4 shadowPosition = mul(u_shadowMatrix, world);
    float2 shadowUv = shadowPosition.xy / shadowPosition.w * float2(0.5, -0.5) + 0.5;
    float lit = 0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += shadowMap.SampleCmp(shadowCompare, shadowUv + float2(x, y) / 2048.0, shadowPosition.z / shadowPosition.w);
    lit /= 9;
    float diffuse = saturate(dot(n, -u_lightDirection)) * lit;
    return float4(albedo.rgb * (u_ambient + diffuse * u_lightColor.rgb), 1);
}
