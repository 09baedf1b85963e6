Texture2D diffuseMap : register(t0);
Texture2D normalMap : register(t1);
Texture2D specularMap : register(t2);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
cbuffer LightUniforms : register(b0) { float3 u_lightDirection; float u_ambient; float4 u_lightColor; float3 u_cameraPosition; float u_specularPower; }
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float3 world : TEXCOORD1, float3 normal : NORMAL, float3 tangent : TANGENT, float3 binormal : BINORMAL) : SV_Target0
{
    float3 t = normalMap.Sample(linearWrap, uv).xyz * 2 - 1;
    float3 n = normalize(t.x * tangent + t.y * binormal + t.z * normal);
    float3 l = -normalize(u_lightDirection);
    float3 v = normalize(u_cameraPosition - world);
    float diffuse = saturate(dot(n, l));
    float specular = pow(saturate(dot(reflect(-l, n), v)), u_specularPower) * specularMap.Sample(linearWrap, uv).r;
    float4 albedo = diffuseMap.Sample(linearWrap, uv);
    return float4(albedo.rgb * (u_ambient + diffuse * u_lightColor.rgb) + specular, albedo.a);
}
