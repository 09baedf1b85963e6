// Sanitizer builds: let allocation failure reach the engine's error path instead of aborting.
// GCC 12's runtime mistakes some of Mesa's thread-local blocks for old glibc ones and the leak
// checker's tracer then reads a wild address on the way out; it does not need the interceptor.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}

// glibc keeps a block of its locale names for the life of the process after setlocale.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}
