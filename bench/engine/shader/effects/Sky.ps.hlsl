cbuffer SkyUniforms : register(b0) { float4 u_zenith; float4 u_horizon; float3 u_sunDirection; float u_sunSize; float4 u_sunColor; }
TextureCube stars : register(t0);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
float4 main(float4 position : SV_Position, float3 direction : TEXCOORD0) : SV_Target0
{
    float3 d = normalize(direction);
    float3 sky = lerp(u_horizon.rgb, u_zenith.rgb, saturate(d.y));
    float sun = smoothstep(1 - u_sunSize, 1, dot(d, -u_sunDirection));
    return float4(sky + sun * u_sunColor.rgb + stars.Sample(linearWrap, d).rgb * saturate(d.y) * 0.2, 1);
}
