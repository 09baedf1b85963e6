// libFuzzer target: the reflected text tokenizer and parser on arbitrary bytes (dictionary:
// text.dict).
#include "TextFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runTextInput(data, size);
    return 0;
}
