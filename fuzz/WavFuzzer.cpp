// libFuzzer target: the WAV reader on arbitrary bytes.
#include "WavFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runWavInput(data, size);
    return 0;
}
