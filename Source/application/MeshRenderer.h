#pragma once
// The world's mesh renderer: made on the graphics initialisation thread right after the hub; it
// holds nothing yet.
class MeshRenderer {
public:
    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer&) = delete;
    MeshRenderer& operator=(const MeshRenderer&) = delete;
};
