cbuffer CameraUniforms : register(b0) { float4x4 u_viewProjection; float3 u_cameraPosition; float u_time; }
cbuffer TerrainUniforms : register(b1) { float4 u_tileOffsetScale; float u_heightScale; float3 u_pad; }
Texture2D heightMap : register(t0);
SamplerState pointClamp
{
    Filter = MIN_MAG_MIP_POINT;
};
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float3 world : TEXCOORD1; float fog : FOG; };
VsOut main(float2 grid : POSITION)
{
    VsOut output;
    float2 uv = grid * u_tileOffsetScale.zw + u_tileOffsetScale.xy;
    float height = heightMap.SampleLevel(pointClamp, uv, 0).r * u_heightScale;
    float3 world = float3(grid.x, height, grid.y);
    output.position = mul(u_viewProjection, float4(world, 1));
    output.uv = uv;
    output.world = world;
    output.fog = saturate(length(world - u_cameraPosition) / 2000.0);
    return output;
}
