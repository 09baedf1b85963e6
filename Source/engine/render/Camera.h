#pragma once
// The renderer's cameras: a viewpoint and a lens that turn into the matrices of a draw. So far
// only what the data model asks of them: the perspective camera that a CameraComponent embeds,
// default-constructed, copied and destroyed with the component.
//
//   PerspectiveCamera camera;         // the default lens, 60 degrees of vertical field of view
//   PerspectiveCamera copy = camera;  // a camera of its own with the same lens
//
// A copy or an assignment takes every member; the destination keeps its own class.

// The base of every camera; made only as part of a concrete camera.
class Camera {
public:
    virtual ~Camera();

protected:
    Camera() noexcept = default;
    Camera(const Camera&) noexcept = default;
    Camera& operator=(const Camera&) noexcept = default;
};

// A camera with a perspective lens.
class PerspectiveCamera : public Camera {
public:
    PerspectiveCamera() noexcept;
    PerspectiveCamera(const PerspectiveCamera&) noexcept = default;
    PerspectiveCamera& operator=(const PerspectiveCamera&) noexcept = default;
    ~PerspectiveCamera() override;

    // tan(fieldOfView / 2), kept with it.
    float tanHalfFieldOfView;
    // Vertical, in degrees.
    float fieldOfView;
};
