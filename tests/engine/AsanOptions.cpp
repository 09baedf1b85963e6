// Sanitizer builds: let allocation failure reach the engine's error path instead of aborting.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
