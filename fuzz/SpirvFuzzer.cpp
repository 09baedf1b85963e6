// libFuzzer target: the shader cache file reader and the translation of the code it accepts.
#include "SpirvFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runSpirvInput(data, size);
    return 0;
}
