Texture2D albedoBuffer : register(t0);
Texture2D normalBuffer : register(t1);
Texture2D depthBuffer : register(t2);
SamplerState pointClamp
{
    Filter = MIN_MAG_MIP_POINT;
};
cbuffer PointLightUniforms : register(b0) { float4x4 u_inverseViewProjection; float3 u_lightPosition; float u_radius; float4 u_lightColor; }
float4 main(float4 position : SV_Position, float4 screen : TEXCOORD0) : SV_Target0
{
    float2 uv = screen.xy / screen.w * float2(0.5, -0.5) + 0.5;
    float3 n = normalize(normalBuffer.Sample(pointClamp, uv).xyz * 2 - 1);
    float depth = depthBuffer.Sample(pointClamp, uv).r;
    float4 world = mul(u_inverseViewProjection, float4(screen.xy / screen.w, depth, 1));
    world /= world.w;
    float3 toLight = u_lightPosition - world.xyz;
    float attenuation = saturate(1 - length(toLight) / u_radius);
    float diffuse = saturate(dot(n, normalize(toLight))) * attenuation * attenuation;
    return float4(albedoBuffer.Sample(pointClamp, uv).rgb * diffuse * u_lightColor.rgb, 1);
}
