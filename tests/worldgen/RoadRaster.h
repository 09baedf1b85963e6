#pragma once
// A CPU rasteriser of road ribbons, to check what the GPU draws: cell (x, y) is covered when its
// centre lies inside a triangle, which gives it the height interpolated there; later triangles
// win. Cells whose centre lies on a triangle's edge (within a thousandth of a cell) are marked
// as ones the two rasterisers may decide either way.
#include "worldgen/Grid.h"
#include "worldgen/RoadDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kjtest {

inline void rasterizeRoadMesh(const MeshArrays& mesh, int32_t width, int32_t height, float clearValue, FloatGrid& depth,
                              Grid16* onEdge = nullptr)
{
    depth = FloatGrid(width, height, clearValue);
    if (onEdge)
        *onEdge = Grid16(width, height);
    const float hw = float(width) * 0.5f, hh = float(height) * 0.5f;
    constexpr double kEdge = 1e-3;
    for (const TriangleU32& t : mesh.triangles) {
        const kj::Vector3<float>* v[3] = {&mesh.vertices[int32_t(t.i0)], &mesh.vertices[int32_t(t.i1)],
                                          &mesh.vertices[int32_t(t.i2)]};
        double x[3], y[3], z[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = (double(v[k]->x) + 1.0) * hw;
            y[k] = (double(v[k]->y) + 1.0) * hh;
            z[k] = std::clamp(double(v[k]->z), 0.0, 1.0);
        }
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0.0)
            continue;
        const int32_t x0 = std::max(0, int32_t(std::floor(std::min({x[0], x[1], x[2]}) - 1.0)));
        const int32_t x1 = std::min(width - 1, int32_t(std::ceil(std::max({x[0], x[1], x[2]}) + 1.0)));
        const int32_t y0 = std::max(0, int32_t(std::floor(std::min({y[0], y[1], y[2]}) - 1.0)));
        const int32_t y1 = std::min(height - 1, int32_t(std::ceil(std::max({y[0], y[1], y[2]}) + 1.0)));
        double length[3];
        for (int k = 0; k < 3; ++k)
            length[k] = std::hypot(x[(k + 2) % 3] - x[(k + 1) % 3], y[(k + 2) % 3] - y[(k + 1) % 3]);
        for (int32_t cy = y0; cy <= y1; ++cy) {
            for (int32_t cx = x0; cx <= x1; ++cx) {
                const double px = cx + 0.5, py = cy + 0.5;
                double w[3];
                double nearest = 1e30;
                for (int k = 0; k < 3; ++k) {
                    const int a = (k + 1) % 3, b = (k + 2) % 3;
                    w[k] = ((x[b] - x[a]) * (py - y[a]) - (px - x[a]) * (y[b] - y[a])) / area;
                    nearest = std::min(nearest, length[k] > 0.0 ? w[k] * std::fabs(area) / length[k] : 1e30);
                }
                if (nearest < -kEdge)
                    continue;
                if (nearest <= kEdge) {
                    if (onEdge)
                        onEdge->at(cx, cy) = 1;
                    continue;
                }
                depth.at(cx, cy) = float(w[0] * z[0] + w[1] * z[1] + w[2] * z[2]);
            }
        }
    }
}

} // namespace kjtest
