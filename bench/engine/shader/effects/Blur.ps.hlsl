Texture2D source : register(t0);
SamplerState linearClamp
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
cbuffer BlurUniforms : register(b0) { float2 u_direction; float2 u_texelSize; float4 u_weights[3]; }
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float weights[9] = { u_weights[0].x, u_weights[0].y, u_weights[0].z, u_weights[0].w, u_weights[1].x,
                         u_weights[1].y, u_weights[1].z, u_weights[1].w, u_weights[2].x };
    float4 sum = 0;
    for (int i = -4; i <= 4; ++i)
        sum += source.Sample(linearClamp, uv + u_direction * u_texelSize * i) * weights[i + 4];
    return sum;
}
