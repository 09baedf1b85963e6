#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The spin count the OpenMP runtime settled on, as its environment display lists it.
std::string spinCountOfRuntime()
{
    std::FILE* capture = std::tmpfile();
    if (!capture)
        return "no capture file";
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    omp_display_env(1);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    std::fclose(capture);
    const std::string key = "GOMP_SPINCOUNT = '";
    const auto at = text.find(key);
    if (at == std::string::npos)
        return "not listed";
    const auto end = text.find('\'', at + key.size());
    return text.substr(at + key.size(), end - at - key.size());
}

// Run from the process's own environment: with neither variable set the process runs with the
// passive policy and the workers never spin; a policy or spin count the user set is the one the
// runtime took.
TEST(WorkerWaitPolicy, TheWorkersSleepAtOnceUnlessTheUserChoseOtherwise)
{
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    const char* spins = std::getenv("GOMP_SPINCOUNT");
    if (spins) {
        EXPECT_EQ(spinCountOfRuntime(), spins);
    } else if (policy && std::string(policy) == "active") {
        EXPECT_EQ(spinCountOfRuntime(), "30000000000");
    } else {
        EXPECT_EQ(spinCountOfRuntime(), "0");
    }
    if (std::getenv("KJ_STARTED_WITHOUT_WAIT_POLICY")) {
        ASSERT_NE(policy, nullptr);
        EXPECT_STREQ(policy, "passive");
    }
}

// The same test in a child process started with each environment: the user's choice stays, and a
// process started with neither variable holds the passive policy in its environment.
TEST(WorkerWaitPolicy, EachEnvironmentGivesTheRuntimeItsPolicy)
{
    struct Case {
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {{"KJ_STARTED_WITHOUT_WAIT_POLICY=1"}}, {{"OMP_WAIT_POLICY=active"}}, {{"GOMP_SPINCOUNT=1000"}}};
    for (const Case& c : cases) {
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("OMP_WAIT_POLICY=", 0) != 0 && v.rfind("GOMP_SPINCOUNT=", 0) != 0)
                variables.push_back(v);
        }
        variables.insert(variables.end(), c.set.begin(), c.set.end());
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=WorkerWaitPolicy.TheWorkersSleepAtOnceUnlessTheUserChoseOtherwise";
        std::string program = "/proc/self/exe";
        char* argv[] = {program.data(), filter.data(), nullptr};
        std::FILE* output = std::tmpfile();
        ASSERT_NE(output, nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fileno(output), 1);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.set[0];
        // The child ran the test, not an empty selection.
        std::string text;
        std::rewind(output);
        for (int ch; (ch = std::fgetc(output)) != EOF;)
            text += char(ch);
        std::fclose(output);
        EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << c.set[0];
    }
}

} // namespace
