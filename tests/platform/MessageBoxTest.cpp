// A request to end the program ends it while a message box waits for OK.
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Blocks until a signal ends the process, after telling the parent through the pipe that it waits.
void waitForever(void* user)
{
    const int* pipe = static_cast<const int*>(user);
    char ready = 'w';
    if (::write(pipe[1], &ready, 1) != 1)
        _exit(3);
    for (;;)
        ::pause();
}

TEST(MessageBox, ARequestToEndTheProgramEndsItWhileTheBoxWaits)
{
    for (int request : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(request);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t child = fork();
        if (child == 0) {
            alarm(60); // a wait that never ends fails the test instead of stopping the suite
            // As SDL does once the window exists: the request only posts a quit event.
            std::signal(request, [](int) {});
            platform::runEndingOnRequest(waitForever, pipe);
            _exit(0);
        }
        char ready = 0;
        ASSERT_EQ(::read(pipe[0], &ready, 1), 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ASSERT_EQ(kill(child, request), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 255);
    }
}

// Once the wait is over, the handlers of before are back.
TEST(MessageBox, TheHandlersOfBeforeAreBackAfterTheWait)
{
    static void (*const mine)(int) = [](int) {};
    for (int request : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(request);
        struct sigaction before = {};
        ASSERT_EQ(sigaction(request, nullptr, &before), 0);
        std::signal(request, mine);
        platform::runEndingOnRequest([](void*) {}, nullptr);
        struct sigaction after = {};
        sigaction(request, nullptr, &after);
        EXPECT_EQ(after.sa_handler, mine);
        sigaction(request, &before, nullptr);
    }
}

// A call that crashes in its child leaves the caller running and reports false; one that
// returns reports true.
TEST(MessageBox, ACallThatCrashesInItsChildLeavesTheCallerRunning)
{
    EXPECT_TRUE(platform::runIsolated([](void*) {}, nullptr));
    EXPECT_FALSE(platform::runIsolated([](void*) { std::abort(); }, nullptr));
    EXPECT_FALSE(platform::runIsolated([](void*) { ::raise(SIGKILL); }, nullptr));
    EXPECT_FALSE(platform::runIsolated([](void*) { _exit(2); }, nullptr));
}

} // namespace
