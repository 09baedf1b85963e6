#pragma once
// OpenMP teams of the size a benchmark row names: dynamic adjustment off, so the runtime does not
// shrink a team by the machine's load, and the size a team then really has, for the row's
// "threads" counter.
#include <omp.h>

// The size of the team a parallel region on this thread forms now.
inline int formedTeamSize()
{
    int size = 0;
#pragma omp parallel
    {
#pragma omp single
        size = omp_get_num_threads();
    }
    return size;
}

// Fixes the calling thread's teams at the count; returns the size they really have.
inline int fixTeams(int threads)
{
    omp_set_dynamic(0);
    omp_set_num_threads(threads);
    return formedTeamSize();
}
