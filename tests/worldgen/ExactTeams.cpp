// Tests that compare results at several thread counts must get the teams they ask for, whatever
// OMP_DYNAMIC says, so here teams keep their size.
#include <gtest/gtest.h>

#include <omp.h>

namespace {

class ExactTeams : public testing::Environment {
public:
    void SetUp() override { omp_set_dynamic(0); }
};

const testing::Environment* const kExactTeams = testing::AddGlobalTestEnvironment(new ExactTeams);

} // namespace
