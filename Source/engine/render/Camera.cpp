/*
 * Turns a camera's position, target and lens into matrices, world-space frustum planes and
 * corners. Lens setters store their values and the projection, then call updateView, which hands
 * an up vector to rebuildView. Unless the guard there stops it, buildView makes the view, extracts
 * the planes and asks the concrete class for view-space corners, which storeViewCorners carries to
 * world space. The direction getters read the near plane, not target, so they describe the last
 * view built.
 */
#include "engine/render/Camera.h"

#include "engine/reflection/Reflect.h"

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = kj::Vector3<float>;

// The point (p, 1) through m, divided by the resulting w.
Vec3 transformPoint(const kj::Matrix44& m, const Vec3& p) noexcept
{
    // A row vector times m: row 3 holds the translation and r[3] becomes w.
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p.x * m(0, j) + p.y * m(1, j) + p.z * m(2, j) + m(3, j);
    const float inv = 1.0f / r[3];
    return {r[0] * inv, r[1] * inv, r[2] * inv};
}

// The normal of a plane, unit length, or (0, 0, -1).
Vec3 planeDirection(const kj::Plane& plane) noexcept
{
    Vec3 n{plane.a, plane.b, plane.c};
    if (!n.normalize())
        n = {0.0f, 0.0f, -1.0f};
    return n;
}

} // namespace

CameraClientSize& cameraClientSize() noexcept
{
    // Created on the first call, so a camera built during static initialization already finds a
    // size. Constructors copy it; later changes do not reach existing cameras.
    static CameraClientSize size;
    return size;
}

const kj::Matrix44& depthRangeMatrix() noexcept
{
    static const kj::Matrix44 matrix = [] {
        kj::Matrix44 scale, move;
        scale.scale({1.0f, 1.0f, 0.5f});
        move.translation({0.0f, 0.0f, 0.5f});
        // Row vectors meet the left factor first, so depth -1 is scaled to -0.5 and then moved to
        // 0. The reverse order would give -0.25.
        return kj::multiply(scale, move);
    }();
    return matrix;
}

void Frustum::slice(float from, float to, Frustum& out) const noexcept
{
    // Collected locally, so out may be this same frustum. Fractions are linear in depth: with near
    // 1 and far 100, 0.5 lies at 50.5.
    Frustum result;
    for (int e = 0; e < 4; ++e) {
        const Vec3 edge = corners[e + 4] - corners[e];
        result.corners[e] = corners[e] + edge * from;
        result.corners[e + 4] = corners[e] + edge * to;
    }
    out = result;
}

Camera::Camera() noexcept
{
    // No updateView here: updateFrustumCorners is still pure while the base is constructed, so the
    // derived constructors build through their lens setters.
    const CameraClientSize& size = cameraClientSize();
    viewport = {0, 0, size.width, size.height};
    aspect = float(size.width) / float(size.height);
}

Camera::~Camera() = default;

Vec3 Camera::getPlanarForward() const noexcept
{
    // Plane 4 is the near plane, whose inward normal points the way the camera looks.
    const Vec3 n = planeDirection(frustumPlanes[4]);
    const float length = std::sqrt(n.x * n.x + n.y * n.y);
    // The negated test also sends a NaN length to the zero vector.
    if (!(length > 0.0f))
        return {};
    return {n.x / length, n.y / length, 0.0f};
}

Vec3 Camera::getPlanarRight() const noexcept
{
    const Vec3 f = getPlanarForward();
    return {f.y, -f.x, 0.0f};
}

void Camera::updateView() noexcept
{
    rebuildView(up);
}

const kj::RTTIType* Camera::getType() const noexcept
{
    return kj::typeOf<Camera>();
}

void Camera::rebuildView(const Vec3& upVector) noexcept
{
    // A vertical view direction is parallel to the z-up vector, which leaves look-at without a
    // right axis. From (0, 0, 10), target (0, 0, 0) stops here, while (5, 0, 0) goes on.
    if (std::fabs(target.x - position.x) < 1e-4f && std::fabs(target.y - position.y) < 1e-4f)
        return;
    buildView(upVector);
}

void Camera::buildView(const Vec3& upVector) noexcept
{
    view.lookAt(position, target, upVector);
    // Including the view in the product puts the planes in world space. Corners come last because
    // storeViewCorners inverts the new view.
    kj::multiply(view, projection).getFrustumPlanes(frustumPlanes);
    updateFrustumCorners();
}

void Camera::storeViewCorners(const Vec3 (&points)[8]) noexcept
{
    const kj::Matrix44 toWorld = view.inverse();
    for (int i = 0; i < 8; ++i)
        frustumCorners.corners[i] = transformPoint(toWorld, points[i]);
}

Vec3 Camera::getDirection() const noexcept
{
    return planeDirection(frustumPlanes[4]);
}

void Camera::getBiasedViewProjection(kj::Matrix44& out) const noexcept
{
    out = kj::multiply(kj::multiply(view, projection), depthRangeMatrix());
}

void Camera::cutFrustumAtPlane(const Vec3& n, float w, Frustum& out, float* fraction) const noexcept
{
    const Frustum& f = frustumCorners;
    float cut = 1.0f;
    for (int e = 0; e < 4; ++e) {
        const float a = kj::dot(n, f.nearCorner(e));
        const float b = kj::dot(n, f.farCorner(e) - f.nearCorner(e));
        float t;
        if (std::fabs(b) > 1e-5f) {
            // Solves a + t * b = w along the edge: a = 10, b = -20 and w = 0 give t = 0.5.
            t = (w - a) / b;
            if (t < 0.0f || t > 1.0f)
                t = 1.0f; // crosses outside the edge: nothing is cut
        } else {
            t = std::fabs(a - w) > 1e-5f ? 1.0f : 0.0f; // parallel: off the plane or in it
        }
        // Fractions 0.3, 0.5, 0.4 and 0.4 give 0.5, so no edge ends before its own crossing.
        cut = e == 0 ? t : std::max(cut, t);
    }
    // f refers to frustumCorners, which a caller may also pass as out, so the result is finished
    // before it is stored.
    Frustum result;
    for (int e = 0; e < 4; ++e) {
        result.corners[e] = f.nearCorner(e);
        result.corners[e + 4] = f.nearCorner(e) + (f.farCorner(e) - f.nearCorner(e)) * cut;
    }
    out = result;
    if (fraction)
        *fraction = cut;
}

PerspectiveCamera::PerspectiveCamera() noexcept
{
    projectionKind = 0;
    const CameraClientSize& size = cameraClientSize();
    setPerspective(0, 0, size.width, size.height, 1.0f, 100.0f, 60.0f);
}

PerspectiveCamera::~PerspectiveCamera() = default;

void PerspectiveCamera::setPerspective(int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane_,
                                       float farPlane_, float fieldOfView_) noexcept
{
    viewport = {x, y, width, height};
    nearPlane = nearPlane_;
    farPlane = farPlane_;
    fieldOfView = fieldOfView_;
    aspect = float(width) / float(height);
    // Must be set before updateView, whose corner pass reads it; 60 degrees gives about 0.577.
    tanHalfFieldOfView = std::tan(fieldOfView * 0.008726646f); // pi / 360
    projection.perspective(fieldOfView, aspect, nearPlane, farPlane);
    updateView();
}

void PerspectiveCamera::updateFrustumCorners() noexcept
{
    Vec3 points[8];
    for (int plane = 0; plane < 2; ++plane) {
        const float distance = plane == 0 ? nearPlane : farPlane;
        // Half the height at this distance. At distance 1, with 60 degrees and aspect 1.5, h is
        // about 0.577 and w about 0.866.
        const float h = tanHalfFieldOfView * distance;
        const float w = aspect * h;
        Vec3* p = points + 4 * plane;
        p[0] = {-w, -h, -distance};
        p[1] = {w, -h, -distance};
        p[2] = {w, h, -distance};
        p[3] = {-w, h, -distance};
    }
    storeViewCorners(points);
}

const kj::RTTIType* PerspectiveCamera::getType() const noexcept
{
    return kj::typeOf<PerspectiveCamera>();
}

OrthographicCamera::OrthographicCamera() noexcept
{
    // Viewport and aspect keep what the Camera constructor took; setOrthographic touches neither.
    setOrthographic(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
}

OrthographicCamera::~OrthographicCamera() = default;

void OrthographicCamera::setOrthographic(float left_, float right_, float bottom_, float top_, float nearPlane_,
                                         float farPlane_) noexcept
{
    left = left_;
    right = right_;
    bottom = bottom_;
    top = top_;
    nearPlane = nearPlane_;
    farPlane = farPlane_;
    projectionKind = 1;
    projection.orthographic(left, right, bottom, top, nearPlane, farPlane);
    updateView();
}

void OrthographicCamera::updateFrustumCorners() noexcept
{
    Vec3 points[8];
    for (int plane = 0; plane < 2; ++plane) {
        // Distances count along -Z, so a near plane of -1 lies at z = 1, behind the eye.
        const float z = plane == 0 ? -nearPlane : -farPlane;
        Vec3* p = points + 4 * plane;
        p[0] = {left, bottom, z};
        p[1] = {right, bottom, z};
        p[2] = {right, top, z};
        p[3] = {left, top, z};
    }
    storeViewCorners(points);
}

const kj::RTTIType* OrthographicCamera::getType() const noexcept
{
    return kj::typeOf<OrthographicCamera>();
}

ScreenCamera::ScreenCamera() noexcept
{
    const CameraClientSize& size = cameraClientSize();
    setViewport(0, 0, size.width, size.height);
}

ScreenCamera::~ScreenCamera() = default;

void ScreenCamera::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) noexcept
{
    projectionKind = 1;
    viewport = {x, y, width, height};
    nearPlane = -1000.0f;
    farPlane = 1000.0f;
    aspect = float(width) / float(height);
    // Passing y + height as bottom and y as top turns the axis downward: with y 0 and height 640,
    // row 0 lands at clip +1 and row 640 at -1.
    projection.orthographic(float(x), float(x + width), float(y + height), float(y), nearPlane, farPlane);
    updateView();
}

Vec3 ScreenCamera::getPlanarForward() const noexcept
{
    const Vec3 n = planeDirection(frustumPlanes[4]);
    const float length = std::sqrt(n.x * n.x + n.z * n.z);
    if (!(length > 0.0f))
        return {};
    return {n.x / length, 0.0f, n.z / length};
}

Vec3 ScreenCamera::getPlanarRight() const noexcept
{
    const Vec3 f = getPlanarForward();
    return {f.z, 0.0f, -f.x};
}

void ScreenCamera::updateView() noexcept
{
    // The member up is ignored. The guard still compares x and y, so a view straight along z keeps
    // the previous matrices.
    rebuildView({0.0f, -1.0f, 0.0f});
}

void ScreenCamera::updateFrustumCorners() noexcept
{
    const float x0 = float(viewport.x), x1 = float(viewport.x + viewport.width);
    const float y0 = float(viewport.y), y1 = float(viewport.y + viewport.height);
    Vec3 points[8];
    for (int plane = 0; plane < 2; ++plane) {
        const float z = plane == 0 ? -nearPlane : -farPlane;
        Vec3* p = points + 4 * plane;
        // y1 is the larger pixel coordinate and thus the bottom edge, which keeps the corner order
        // of Frustum.
        p[0] = {x0, y1, z};
        p[1] = {x1, y1, z};
        p[2] = {x1, y0, z};
        p[3] = {x0, y0, z};
    }
    storeViewCorners(points);
}

const kj::RTTIType* ScreenCamera::getType() const noexcept
{
    return kj::typeOf<ScreenCamera>();
}

FlyCamera::FlyCamera() noexcept
{
    camera.position = {0.0f, 0.0f, 20.0f};
    camera.updateView();
    // Each component is 1/sqrt(3), so the target is one unit away and clears the guard's
    // horizontal limit.
    camera.target = camera.position + Vec3{0.57735026f, 0.57735026f, -0.57735026f};
    camera.updateView();
}

void FlyCamera::update(float dt) noexcept
{
    constexpr float kDegreesToRadians = 0.017453292f;
    constexpr float kPitchLimit = 1.569051f;
    Vec3 d = camera.target - camera.position;
    d.normalize();
    // Yaw is measured from +X towards +Y; an input of 10 at sensitivity 0.5 turns by 5 degrees.
    const float yaw = std::atan2(d.y, d.x) + sensitivity * rotationInput.x * kDegreesToRadians;
    // The clamp keeps a rounding excess in d.z from making asin return NaN.
    float pitch = std::asin(std::clamp(d.z, -1.0f, 1.0f)) + sensitivity * rotationInput.y * kDegreesToRadians;
    rotationInput = {0.0f, 0.0f};
    // At the limit cos(pitch) is still about 0.0017, so the horizontal offset stays above the 1e-4
    // at which updateView would keep the old view.
    pitch = std::clamp(pitch, -kPitchLimit, kPitchLimit);

    const Vec3 forward{std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
    // Taken from the planes of the last built view, before this call's rotation reaches them.
    const Vec3 right = camera.getPlanarRight();
    const float step = dt * speed;
    camera.position += (forward * moveInput.forward + right * moveInput.right + Vec3{0.0f, 0.0f, moveInput.up}) * step;
    camera.updateView();
    // The target is placed again from the moved position; the rebuild after it brings the new
    // direction into view, planes and corners.
    camera.target = camera.position + forward;
    camera.updateView();
    // A changed speed lasts for one update, then falls back to baseSpeed.
    speed = baseSpeed;
    moveInput = {};
}

KJ_REGISTER_CLASS(Camera, kj::RTTINoParent);
KJ_REGISTER_CLASS(PerspectiveCamera, Camera);
KJ_REGISTER_CLASS(OrthographicCamera, Camera);
KJ_REGISTER_CLASS(ScreenCamera, Camera);
