// libFuzzer target: drunken speech on arbitrary lines and drunkenness.
#include "SpeechFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runSpeechInput(data, size);
    return 0;
}
