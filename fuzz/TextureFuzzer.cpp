// libFuzzer target: the DDS and PVR readers and the texture loader on arbitrary bytes.
#include "TextureFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runTextureInput(data, size);
    return 0;
}
