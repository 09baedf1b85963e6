// Sanitizer builds: let allocation failure reach the engine's error path instead of aborting.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

// glibc keeps a block of its locale names for the life of the process after setlocale.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}
