// libFuzzer target: the binary archive reader on arbitrary bytes read as game data.
#include "GameFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runGameInput(data, size);
    return 0;
}
