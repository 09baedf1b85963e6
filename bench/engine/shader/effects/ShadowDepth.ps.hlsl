float4 main(float4 position : SV_Position, float2 depth : TEXCOORD0) : SV_Target0
{
    float d = depth.x / depth.y;
    return float4(d, d * d, 0, 1);
}
