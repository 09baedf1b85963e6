// libFuzzer target: the entity template parser, library and instantiation on arbitrary bytes
// (dictionary: template.dict).
#include "TemplateFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runTemplateInput(data, size);
    return 0;
}
