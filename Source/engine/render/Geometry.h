#pragma once
// kj::GeometryBase: a drawable of the device (vertex and index buffers with their layouts), and
// kj::BatchBase: further vertex streams whose elements advance per instance; both made by the
// device backends (GeometryD3D11.h) and shared through kj::SharedPtr. Abstract: the reflection cannot make one, and an archive names the backend's
// class of an object.
#include "engine/reflection/Reflection.h"

namespace kj {

class GeometryBase {
public:
    GeometryBase(const GeometryBase&) = delete;
    GeometryBase& operator=(const GeometryBase&) = delete;
    virtual ~GeometryBase();

    // The reflected class of the backend's geometry.
    virtual const RTTITypeClass* getType() const = 0;

protected:
    GeometryBase() noexcept = default;
};

class BatchBase {
public:
    BatchBase(const BatchBase&) = delete;
    BatchBase& operator=(const BatchBase&) = delete;
    virtual ~BatchBase();

    // The reflected class of the backend's batch.
    virtual const RTTITypeClass* getType() const = 0;

protected:
    BatchBase() noexcept = default;
};

} // namespace kj

KJ_DECLARE_CLASS(kj::GeometryBase);
KJ_DECLARE_CLASS(kj::BatchBase);
