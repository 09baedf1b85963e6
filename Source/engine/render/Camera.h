#pragma once
// The renderer's cameras: a viewpoint and a lens that turn into the matrices of a draw. So far
// only what the data model asks of them: the perspective camera that a CameraComponent embeds,
// default-constructed, copied and destroyed with the component, and the orthographic cameras of
// the shadow cascades, held by value in an array and destroyed through the virtual destructor.
//
//   PerspectiveCamera camera;         // the default lens, 60 degrees of vertical field of view
//   PerspectiveCamera copy = camera;  // a camera of its own with the same lens
//
// A copy or an assignment takes every member; the destination keeps its own class. "Camera" and
// "OrthographicCamera" are reflected classes without fields.
#include "engine/reflection/Reflection.h"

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

// A camera with an orthographic lens: the view-space box from left to right and bottom to top.
class OrthographicCamera : public Camera {
public:
    OrthographicCamera() noexcept = default;
    OrthographicCamera(const OrthographicCamera&) noexcept = default;
    OrthographicCamera& operator=(const OrthographicCamera&) noexcept = default;
    ~OrthographicCamera() override;

    float left = -1.0f;
    float right = 1.0f;
    float bottom = -1.0f;
    float top = 1.0f;
};

KJ_DECLARE_CLASS(Camera);
KJ_DECLARE_CLASS(OrthographicCamera);
