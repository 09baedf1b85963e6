// The grid loops' OpenMP workers wait for work asleep, not spinning. libgomp reads its wait policy
// from the environment once, in its own initialiser; left unset, a worker that reaches the end of
// a loop spins for milliseconds on a core the workers still busy (or the rest of the machine)
// need, and on a loaded machine a loop on all cores takes several times as long as on four.
// Nothing a program calls sets the policy later, and the C library's initialiser (which runs
// before libgomp's) puts back the environment the process started with, so a variable set here
// would not reach libgomp. Instead, before any library's initialiser runs, a process started with
// neither a wait policy nor a spin count runs itself again, the same program with the same
// arguments and process id, with OMP_WAIT_POLICY=passive added to its environment. A policy or
// spin count the user set stays; if the program cannot be run again it goes on as it is.
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

constexpr char kPassive[] = "OMP_WAIT_POLICY=passive";

bool isSet(char** environment, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (char** e = environment; e && *e; ++e)
        if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=')
            return true;
    return false;
}

void setWorkerWaitPolicy(int, char** arguments, char** environment)
{
    if (!arguments || isSet(environment, "OMP_WAIT_POLICY") || isSet(environment, "GOMP_SPINCOUNT"))
        return;
    std::size_t count = 0;
    while (environment && environment[count])
        ++count;
    auto** withPolicy = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    if (!withPolicy)
        return;
    for (std::size_t i = 0; i < count; ++i)
        withPolicy[i] = environment[i];
    withPolicy[count] = const_cast<char*>(kPassive);
    withPolicy[count + 1] = nullptr;
    execve("/proc/self/exe", arguments, withPolicy);
    std::free(withPolicy); // not run again: go on with the default policy
}

[[gnu::used, gnu::section(".preinit_array")]] void (*g_setWorkerWaitPolicy)(int, char**, char**) = setWorkerWaitPolicy;

} // namespace
