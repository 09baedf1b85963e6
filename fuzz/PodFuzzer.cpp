// libFuzzer target: the POD reader and the model import on arbitrary bytes.
#include "PodFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runPodInput(data, size);
    return 0;
}
