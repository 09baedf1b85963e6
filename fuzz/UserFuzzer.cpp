// libFuzzer target: the reader of the user's settings "Config/User.cfg" on arbitrary bytes.
#include "UserFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runUserInput(data, size);
    return 0;
}
