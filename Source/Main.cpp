// Trevinor: the program. The shell starts it up, runs its frame loop until the window closes and
// shuts it down; the exit status is 0 after a normal run, 1 without an application object and
// -1 (255) after an error.
#include "application/Pelkaton.h"

int main()
{
    PelkatonShellServices services;
    return runProgram(services);
}
