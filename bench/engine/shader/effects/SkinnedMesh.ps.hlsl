Texture2D diffuseMap : register(t0);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
cbuffer LightUniforms : register(b0) { float3 u_lightDirection; float u_ambient; float4 u_lightColor; }
float4 main(float4 position : SV_Position, float3 normal : NORMAL, float2 uv : TEXCOORD0) : SV_Target0
{
    float diffuse = saturate(dot(normalize(normal), -normalize(u_lightDirection)));
    float4 albedo = diffuseMap.Sample(linearWrap, uv);
    return float4(albedo.rgb * (u_ambient + diffuse * u_lightColor.rgb), albedo.a);
}
