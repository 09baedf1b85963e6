Texture2D particleAtlas : register(t0);
Texture2D depthBuffer : register(t1);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};
SamplerState pointClamp
{
    Filter = MIN_MAG_MIP_POINT;
};
cbuffer SoftUniforms : register(b0) { float2 u_screenSize; float u_softness; float u_near; }
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float4 color : COLOR0) : SV_Target0
{
    float scene = depthBuffer.Sample(pointClamp, position.xy / u_screenSize).r;
    float fade = saturate((scene - position.z) * u_softness);
    float4 texel = particleAtlas.Sample(linearWrap, uv) * color;
    texel.a *= fade;
    return texel;
}
