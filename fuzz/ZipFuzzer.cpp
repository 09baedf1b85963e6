// libFuzzer target: the zip indexer and zip streams on arbitrary bytes.
#include "ZipFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runZipInput(data, size);
    return 0;
}
