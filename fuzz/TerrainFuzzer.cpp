// libFuzzer target: the height file and brush readers on arbitrary bytes.
#include "TerrainFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runTerrainInput(data, size);
    return 0;
}
