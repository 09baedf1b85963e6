// libFuzzer target: the world cache readers (16-bit grids, the fog of war, the "Data" file) on
// arbitrary bytes.
#include "WorldCacheFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runWorldCacheInput(data, size);
    return 0;
}
