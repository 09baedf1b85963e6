// libFuzzer target: the atlas file reader.
#include "AtlasFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runAtlasInput(data, size);
    return 0;
}
