// libFuzzer target: the reader of the mod description "Mods/Trevinor/Mod.txt" on arbitrary bytes.
#include "ModFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kj::fuzz::runModInput(data, size);
    return 0;
}
