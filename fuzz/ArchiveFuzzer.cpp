// libFuzzer target: the binary archive reader on arbitrary bytes.
#include "ArchiveFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runArchiveInput(data, size);
    return 0;
}
