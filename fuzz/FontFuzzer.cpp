// libFuzzer target: the font file reader and the text layout on arbitrary bytes.
#include "FontFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runFontInput(data, size);
    return 0;
}
