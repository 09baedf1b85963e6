// The math types against GLM: 4x4 matrix product and inverse, quaternion slerp and the sphere
// frustum test, each over a batch of 1024 inputs.
#include "engine/math/Geometry.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"

// GLM's SSE code paths (aligned vectors and matrices) are its fastest on this platform.
#define GLM_FORCE_INTRINSICS
#define GLM_FORCE_DEFAULT_ALIGNED_GENTYPES
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Each input set and output vector holds this many elements, and the item counts multiply by it,
// so the reported rate is per single operation, not per batch.
constexpr int kBatch = 1024;

// One generator with a fixed seed feeds the input builders. The sets are built on first use, so a
// set's values depend on which sets were drawn before it, and running only some benchmarks can
// change them. The Kj and Glm halves of a pair still get equal values, because they share one set.
std::mt19937& random()
{
    static std::mt19937 generator(1234);
    return generator;
}

// Draws from the half-open range lo to hi. When several calls stand in one argument list, C++
// leaves their order open, so the exact inputs can differ between compilers.
float uniform(float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(random());
}

// Well-conditioned affine and projective matrices.
const std::vector<kj::Matrix44>& matrices()
{
    // The lambda runs once, on the first call. The benchmarks fetch the reference before their
    // loops, so building is not timed.
    static const std::vector<kj::Matrix44> all = [] {
        std::vector<kj::Matrix44> m(kBatch);
        for (int i = 0; i < kBatch; ++i) {
            kj::Quaternion q = kj::Quaternion(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).normalized();
            // No scale component falls below 0.5, so no axis collapses and the matrix can be
            // inverted.
            m[i].compose(kj::Vector3<float>(uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)), q,
                         kj::Vector3<float>(uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)));
            // Indices 3, 7, 11 and so on, a quarter of the batch, get a projection on top. They
            // are no longer affine, so the inverse benchmarks meet both kinds in a 3 to 1 mix.
            if (i % 4 == 3) {
                kj::Matrix44 projection, product;
                projection.perspective(uniform(40, 90), uniform(1, 2), 0.1f, 1000);
                // premultiply writes projection * m[i] into its first argument, so the result goes
                // through a separate matrix before it replaces m[i].
                projection.premultiply(product, m[i]);
                m[i] = product;
            }
        }
        return m;
    }();
    return all;
}

const std::vector<glm::mat4>& glmMatrices()
{
    static const std::vector<glm::mat4> all = [] {
        std::vector<glm::mat4> m(kBatch);
        // 64 bytes are the 16 floats of a 4x4 matrix, copied in storage order without transposing,
        // so both libraries work on the same numbers.
        for (int i = 0; i < kBatch; ++i)
            std::memcpy(&m[i], matrices()[i].a, 64);
        return m;
    }();
    return all;
}

void BM_KjMatrixMultiply(benchmark::State& state)
{
    const std::vector<kj::Matrix44>& in = matrices();
    std::vector<kj::Matrix44> out(kBatch);
    for (auto _ : state) {
        // Each matrix is multiplied with its successor; the modulo wraps the last one, 1023, round
        // to 0. Results go to a separate vector, so the inputs stay the same in each iteration.
        for (int i = 0; i < kBatch; ++i)
            in[(i + 1) % kBatch].premultiply(out[i], in[i]);
        // Passing the pointer out and clobbering memory makes the compiler treat the results as
        // read. Without the pair it could drop the stores, or the whole loop, as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_GlmMatrixMultiply(benchmark::State& state)
{
    const std::vector<glm::mat4>& in = glmMatrices();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        // Same operand order as in the engine's loop: the successor stands on the left.
        for (int i = 0; i < kBatch; ++i)
            out[i] = in[(i + 1) % kBatch] * in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_KjMatrixInverse(benchmark::State& state)
{
    const std::vector<kj::Matrix44>& in = matrices();
    std::vector<kj::Matrix44> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = in[i].inverse();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_GlmMatrixInverse(benchmark::State& state)
{
    const std::vector<glm::mat4>& in = glmMatrices();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = glm::inverse(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

struct SlerpInput {
    kj::Quaternion a, b;
    float t;
};

// Pairs of unrelated orientations (range 0), or of orientations up to 30 degrees apart about a
// random axis (range 1), as between two simulation steps or two animation poses.
const std::vector<SlerpInput>& slerpInputs(int64_t range)
{
    // Both sets are built on the first call, whichever range is asked for. The range is the index,
    // so only 0 and 1 are valid, the values registered with Arg.
    static const std::vector<SlerpInput> sets[2] = {
        [] {
            std::vector<SlerpInput> in(kBatch);
            for (SlerpInput& s : in) {
                s.a = kj::Quaternion::fromEulerAngles(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
                s.b = kj::Quaternion::fromEulerAngles(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
                s.t = uniform(0, 1);
            }
            return in;
        }(),
        [] {
            std::vector<SlerpInput> in(kBatch);
            for (SlerpInput& s : in) {
                s.a = kj::Quaternion::fromEulerAngles(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
                kj::Vector3<float> axis = kj::normalized(kj::Vector3<float>(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
                // A quaternion stores the half angle, so 0 to 15 degrees here gives turns of up to
                // 30. A draw of 10 becomes 0.1745 radians: a 20 degree turn with w about 0.985.
                float half = uniform(0, 15) * 0.017453292f;
                kj::Quaternion turn(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
                // Because b is a turned by this much, the dot product of the two is cos(half), at
                // least about 0.966, so the pair is nearly parallel. In set 0 the dot product can
                // have either sign.
                s.b = s.a * turn;
                s.t = uniform(0, 1);
            }
            return in;
        }(),
    };
    return sets[range];
}

void BM_KjQuaternionSlerp(benchmark::State& state)
{
    const std::vector<SlerpInput>& in = slerpInputs(state.range(0));
    std::vector<kj::Quaternion> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            kj::slerp(out[i], in[i].t, in[i].a, in[i].b);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_GlmQuaternionSlerp(benchmark::State& state)
{
    std::vector<glm::quat> a(kBatch), b(kBatch), out(kBatch);
    std::vector<float> t(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        const SlerpInput& s = slerpInputs(state.range(0))[i];
        // glm::quat's constructor takes w first. The conversion runs before the loop and is not
        // timed.
        a[i] = glm::quat(s.a.w, s.a.x, s.a.y, s.a.z);
        b[i] = glm::quat(s.b.w, s.b.x, s.b.y, s.b.z);
        t[i] = s.t;
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = glm::slerp(a[i], b[i], t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// GLM's slerp does not normalise its result; the engine's does. The same with the normalisation.
void BM_GlmQuaternionSlerpNormalized(benchmark::State& state)
{
    std::vector<glm::quat> a(kBatch), b(kBatch), out(kBatch);
    std::vector<float> t(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        const SlerpInput& s = slerpInputs(state.range(0))[i];
        a[i] = glm::quat(s.a.w, s.a.x, s.a.y, s.a.z);
        b[i] = glm::quat(s.b.w, s.b.x, s.b.y, s.b.z);
        t[i] = s.t;
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = glm::normalize(glm::slerp(a[i], b[i], t[i]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

struct Sphere {
    kj::Vector3<float> center;
    float radius;
};

// A camera frustum and spheres around it, about half of them visible.
struct FrustumScene {
    kj::Plane planes[6];
    std::vector<Sphere> spheres;

    FrustumScene()
    {
        kj::Matrix44 view, projection, viewProjection;
        view.lookAt(kj::Vector3<float>(0, 0, 0), kj::Vector3<float>(1, 0, 0), kj::Vector3<float>(0, 0, 1));
        projection.perspective(70, 16.0f / 9.0f, 0.5f, 200);
        // With the view folded in, the planes come out in world space, and sphere centres can be
        // tested without a transform.
        projection.premultiply(viewProjection, view);
        viewProjection.getFrustumPlanes(planes);
        spheres.resize(kBatch);
        for (Sphere& s : spheres) {
            // x runs from behind the camera at the origin to beyond the far distance of 200, so
            // spheres fail at different planes and the test's early exit comes at different
            // points.
            s.center = kj::Vector3<float>(uniform(-100, 250), uniform(-150, 150), uniform(-60, 60));
            s.radius = uniform(0.1f, 5);
        }
    }
};

const FrustumScene& scene()
{
    static const FrustumScene s;
    return s;
}

void BM_KjSphereInFrustum(benchmark::State& state)
{
    const FrustumScene& s = scene();
    for (auto _ : state) {
        int visible = 0;
        for (const Sphere& sphere : s.spheres)
            visible += kj::sphereInFrustum(sphere.center, sphere.radius, s.planes);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The same test written with GLM's vectors.
bool glmSphereInFrustum(const glm::vec3& center, float radius, const glm::vec4 planes[6])
{
    // Rejects a sphere as soon as it lies wholly behind one plane; the positive side is the
    // inside. At signed distance -3, radius 2 is culled (-3 < -2) and radius 5 is kept. A sphere
    // outside near an edge of the frustum can still pass, since no single plane excludes it.
    for (int i = 0; i < 6; ++i)
        if (glm::dot(glm::vec3(planes[i]), center) + planes[i].w < -radius)
            return false;
    return true;
}

void BM_GlmSphereInFrustum(benchmark::State& state)
{
    const FrustumScene& s = scene();
    glm::vec4 planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = glm::vec4(s.planes[i].a, s.planes[i].b, s.planes[i].c, s.planes[i].d);
    std::vector<glm::vec3> centers(kBatch);
    std::vector<float> radii(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        centers[i] = glm::vec3(s.spheres[i].center.x, s.spheres[i].center.y, s.spheres[i].center.z);
        radii[i] = s.spheres[i].radius;
    }
    for (auto _ : state) {
        int visible = 0;
        for (int i = 0; i < kBatch; ++i)
            visible += glmSphereInFrustum(centers[i], radii[i], planes);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_KjMatrixMultiply);
BENCHMARK(BM_GlmMatrixMultiply);
BENCHMARK(BM_KjMatrixInverse);
BENCHMARK(BM_GlmMatrixInverse);
// Arg picks the set in slerpInputs: 0 for unrelated orientations, 1 for near ones.
BENCHMARK(BM_KjQuaternionSlerp)->Arg(0)->Arg(1);
BENCHMARK(BM_GlmQuaternionSlerp)->Arg(0)->Arg(1);
BENCHMARK(BM_GlmQuaternionSlerpNormalized)->Arg(0)->Arg(1);
BENCHMARK(BM_KjSphereInFrustum);
BENCHMARK(BM_GlmSphereInFrustum);
