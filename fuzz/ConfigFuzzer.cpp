// libFuzzer target: the readers of the game's configuration files on arbitrary bytes.
#include "ConfigFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runConfigInput(data, size);
    return 0;
}
