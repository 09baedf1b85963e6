// libFuzzer target: shader source preparation and the sampler and buffer reference parsers.
#include "ShaderFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runShaderInput(data, size);
    return 0;
}
