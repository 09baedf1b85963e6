// libFuzzer target: the effect file parser.
#include "EffectFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runEffectInput(data, size);
    return 0;
}
