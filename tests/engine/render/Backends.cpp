/*
 * Runs the RendererTest suite once for each device factory listed here, the null device and the GL
 * device.
 */
#include "RendererSupport.h"

#include "engine/gpu/gl/GlDevice.h"

namespace kjtest {

std::vector<Backend> deviceBackends()
{
    return {{"null", &makeNullDevice}, {"gl", &kj::gpu::createGlDevice}};
}

} // namespace kjtest

namespace {

using kjtest::RendererTest;
INSTANTIATE_TEST_SUITE_P(Backends, RendererTest, testing::ValuesIn(kjtest::deviceBackends()), kjtest::backendName);

} // namespace
