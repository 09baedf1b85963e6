// libFuzzer target: the texture cache file reader.
#include "CacheFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runCacheInput(data, size);
    return 0;
}
