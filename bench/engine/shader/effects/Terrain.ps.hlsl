Texture2D splatMap : register(t0);
Texture2D grass : register(t1);
Texture2D rock : register(t2);
Texture2D sand : register(t3);
Texture2D snow : register(t4);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
cbuffer FogUniforms : register(b0) { float4 u_fogColor; float u_detailScale; float3 u_pad; }
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float3 world : TEXCOORD1, float fog : FOG) : SV_Target0
{
    float4 splat = splatMap.Sample(linearWrap, uv);
    float2 detail = world.xz * u_detailScale;
    float3 color = grass.Sample(linearWrap, detail).rgb * splat.r + rock.Sample(linearWrap, detail).rgb * splat.g +
                   sand.Sample(linearWrap, detail).rgb * splat.b + snow.Sample(linearWrap, detail).rgb * splat.a;
    return float4(lerp(color, u_fogColor.rgb, fog), 1);
}
