#include "engine/render/Camera.h"

#include "engine/reflection/Reflect.h"

#include <cmath>

Camera::~Camera() = default;

PerspectiveCamera::PerspectiveCamera() noexcept : fieldOfView(60.0f)
{
    tanHalfFieldOfView = std::tan(fieldOfView * 0.008726646f); // pi / 360
}

PerspectiveCamera::~PerspectiveCamera() = default;

OrthographicCamera::~OrthographicCamera() = default;

KJ_REGISTER_CLASS(Camera, kj::RTTINoParent);
KJ_REGISTER_CLASS(OrthographicCamera, Camera);
