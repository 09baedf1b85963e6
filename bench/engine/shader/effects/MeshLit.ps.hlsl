Texture2D diffuseMap : register(t0);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
cbuffer LightUniforms : register(b0) { float3 u_lightDirection; float u_ambient; float4 u_lightColor; float3 u_cameraPosition; float u_specularPower; }
float4 main(float4 position : SV_Position, float3 normal : NORMAL, float2 uv : TEXCOORD0, float3 world : TEXCOORD1) : SV_Target0
{
    float3 n = normalize(normal);
    float3 l = -normalize(u_lightDirection);
    float3 v = normalize(u_cameraPosition - world);
    float3 h = normalize(l + v);
    float diffuse = saturate(dot(n, l));
    float specular = pow(saturate(dot(n, h)), u_specularPower);
    float4 albedo = diffuseMap.Sample(linearWrap, uv);
    return float4(albedo.rgb * (u_ambient + diffuse * u_lightColor.rgb) + specular * u_lightColor.rgb, albedo.a);
}
