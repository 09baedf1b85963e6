#pragma once
// The renderer's cameras: a viewpoint (position, target, up) and a lens that turn into the view and
// projection matrices, the six frustum planes and the eight frustum corners that draws, culling
// and the shadow cascades read.
//
//   PerspectiveCamera camera;                       // 60 degrees, near 1, far 100, client size
//   camera.position = {0, 0, 10};
//   camera.target = {5, 0, 0};
//   camera.updateView();                            // view, planes, corners
//   kj::Matrix44 vp;
//   camera.getBiasedViewProjection(vp);             // clip depth 0..1 for the shaders
//
// Matrices take row vectors on the left; view space is right-handed, the camera looks along -Z;
// projections give clip depth -1 at the near plane and +1 at the far plane. updateView keeps the
// previous view, planes and corners when the target lies straight above or below the position
// (both horizontal differences under 1e-4). Every lens setter ends with updateView; whoever moves
// position, target or up calls it.
//
// A copy or an assignment takes every member; the destination keeps its own class. "Camera",
// "PerspectiveCamera", "OrthographicCamera" and "ScreenCamera" are reflected classes without
// fields. Main thread only.
#include "engine/math/Matrix.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// The main window's client size as new cameras take it for their viewport; whoever owns the
// window keeps it current. 960 by 640 until then.
struct CameraClientSize {
    int32_t width = 960;
    int32_t height = 640;
};
CameraClientSize& cameraClientSize() noexcept;

// Maps clip depth -1..1 to 0..1 (scale z by 0.5, then add 0.5): the last factor of every
// view-projection handed to shaders.
const kj::Matrix44& depthRangeMatrix() noexcept;

// Eight corners of a frustum or of a part of one: near left-bottom, right-bottom, right-top,
// left-top, then the same four on the far plane (left, right, bottom, top in view-space terms).
struct Frustum {
    kj::Vector3<float> corners[8];

    const kj::Vector3<float>& nearCorner(int e) const noexcept { return corners[e]; }
    const kj::Vector3<float>& farCorner(int e) const noexcept { return corners[e + 4]; }

    // The part between two depth fractions (0 the near plane, 1 the far plane) along each side edge.
    void slice(float from, float to, Frustum& out) const noexcept;
};

// A pixel viewport.
struct CameraViewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The base of every camera; made only as part of a concrete camera.
class Camera {
public:
    virtual ~Camera();

    // The view direction flattened onto the ground (z dropped), unit length; (0, 0, 0) when the
    // camera looks straight up or down or its view was never built.
    virtual kj::Vector3<float> getPlanarForward() const noexcept;
    // The planar forward turned a quarter to the right: forward × (0, 0, 1).
    virtual kj::Vector3<float> getPlanarRight() const noexcept;
    // Rebuilds view, frustum planes and corners from position, target and up (see the guard above).
    virtual void updateView() noexcept;
    virtual void updateFrustumCorners() noexcept = 0;
    virtual const kj::RTTIType* getType() const noexcept;

    const kj::Vector3<float>& getPosition() const noexcept { return position; }
    // The near plane's normal, unit length; (0, 0, -1) when it is (nearly) zero.
    kj::Vector3<float> getDirection() const noexcept;
    // view × projection × depthRangeMatrix().
    void getBiasedViewProjection(kj::Matrix44& out) const noexcept;
    // The frustum with each far corner pulled in along its side edge to where the edges cross the
    // plane n·p = w: the largest crossing fraction of the four edges, or 1 when an edge crosses
    // outside its length or runs parallel off the plane. The fraction is written to *fraction.
    void cutFrustumAtPlane(const kj::Vector3<float>& n, float w, Frustum& out, float* fraction = nullptr) const noexcept;
    // The look-at with the given up vector, then planes and corners, without the straight-down
    // guard of updateView: the caller makes sure up is not parallel to the view direction.
    void buildView(const kj::Vector3<float>& upVector) noexcept;

    kj::Vector3<float> up{0.0f, 0.0f, 1.0f};
    kj::Vector3<float> position;
    kj::Vector3<float> target;
    // 0 perspective, 1 orthographic.
    int32_t projectionKind = 0;
    kj::Matrix44 view;
    kj::Matrix44 projection;
    // Left, right, bottom, top, near, far; normals point inwards.
    kj::Plane frustumPlanes[6];
    Frustum frustumCorners;
    CameraViewport viewport;
    float nearPlane = 0.3f;
    float farPlane = 300.0f;
    float aspect = 1.0f;

protected:
    Camera() noexcept;
    Camera(const Camera&) noexcept = default;
    Camera& operator=(const Camera&) noexcept = default;

    // updateView's guard, then buildView.
    void rebuildView(const kj::Vector3<float>& upVector) noexcept;
    // Transforms view-space points (near four, then far four) to world space as the corners.
    void storeViewCorners(const kj::Vector3<float> (&points)[8]) noexcept;
};

// A camera with a perspective lens.
class PerspectiveCamera : public Camera {
public:
    // Viewport (0, 0, client size), near 1, far 100, 60 degrees.
    PerspectiveCamera() noexcept;
    PerspectiveCamera(const PerspectiveCamera&) noexcept = default;
    PerspectiveCamera& operator=(const PerspectiveCamera&) noexcept = default;
    ~PerspectiveCamera() override;

    // fieldOfView is vertical, in degrees. Leaves projectionKind as it is.
    void setPerspective(int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane_, float farPlane_,
                        float fieldOfView_) noexcept;

    void updateFrustumCorners() noexcept override;
    const kj::RTTIType* getType() const noexcept override;

    // tan(fieldOfView / 2), kept with it.
    float tanHalfFieldOfView = 0.0f;
    // Vertical, in degrees.
    float fieldOfView = 60.0f;
};

// A camera with an orthographic lens: the view-space box from left to right and bottom to top.
class OrthographicCamera : public Camera {
public:
    // Viewport (0, 0, client size), the box -1..1 on every axis.
    OrthographicCamera() noexcept;
    OrthographicCamera(const OrthographicCamera&) noexcept = default;
    OrthographicCamera& operator=(const OrthographicCamera&) noexcept = default;
    ~OrthographicCamera() override;

    // Sets projectionKind 1.
    void setOrthographic(float left_, float right_, float bottom_, float top_, float nearPlane_, float farPlane_) noexcept;

    void updateFrustumCorners() noexcept override;
    const kj::RTTIType* getType() const noexcept override;

    float left = -1.0f;
    float right = 1.0f;
    float bottom = -1.0f;
    float top = 1.0f;
};

// A pixel-exact camera for two-dimensional drawing: x grows to the right and y downward, pixel
// (x, y) of the viewport is its top-left corner. Its up vector is always (0, -1, 0); one whose
// position and target stay at the origin keeps the identity view and draws in pixels.
class ScreenCamera : public Camera {
public:
    // setViewport(0, 0, client size).
    ScreenCamera() noexcept;
    ScreenCamera(const ScreenCamera&) noexcept = default;
    ScreenCamera& operator=(const ScreenCamera&) noexcept = default;
    ~ScreenCamera() override;

    // Depth from -1000 to 1000.
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) noexcept;

    // Forward with y dropped, and forward × (0, -1, 0).
    kj::Vector3<float> getPlanarForward() const noexcept override;
    kj::Vector3<float> getPlanarRight() const noexcept override;
    void updateView() noexcept override;
    void updateFrustumCorners() noexcept override;
    const kj::RTTIType* getType() const noexcept override;
};

// The world's free-flight camera: a perspective camera steered by yaw and pitch input (degrees,
// scaled by sensitivity) and moved by forward, right and up amounts (units per second of speed).
struct FlyCamera {
    struct MoveInput {
        float forward = 0.0f;
        float right = 0.0f;
        float up = 0.0f;
    };

    // At (0, 0, 20) looking along (1, 1, -1).
    FlyCamera() noexcept;

    // Applies and consumes the inputs; pitch stays within 1.569051 radians of the horizon and the
    // target one unit in front of the position.
    void update(float dt) noexcept;

    PerspectiveCamera camera;
    kj::Vector2<float> rotationInput;
    MoveInput moveInput;
    float sensitivity = 0.5f;
    float speed = 5.0f;
    float baseSpeed = 5.0f;
};

KJ_DECLARE_CLASS(Camera);
KJ_DECLARE_CLASS(PerspectiveCamera);
KJ_DECLARE_CLASS(OrthographicCamera);
KJ_DECLARE_CLASS(ScreenCamera);
