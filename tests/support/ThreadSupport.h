#pragma once
// Threads for tests. kjtest::ThreadGroup joins every thread it started when it goes out of
// scope, so a test that returns or throws part-way never leaves a joinable std::thread behind
// (whose destructor would call std::terminate). A thread the system refuses to start, or one
// whose function throws, fails the test instead of ending the process:
//
//   kjtest::ThreadGroup workers;   // declared after what the threads use
//   for (int t = 0; t < 4; ++t)
//       ASSERT_TRUE(workers.start([t] { work(t); }));
//   workers.join();                // reports what a thread threw
//
// A failed allocation while starting a thread throws std::bad_alloc from start; the threads
// already started are joined all the same.
#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kjtest {

class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup() { join(); }

    // Starts a thread running function(). A thread that cannot be created (std::system_error)
    // comes back as a failed assertion result, with nothing started.
    template <class Function>
    [[nodiscard]] testing::AssertionResult start(Function&& function)
    {
        try {
            m_threads.emplace_back(
                [this, body = std::forward<Function>(function)]() mutable { run(body); });
        } catch (const std::system_error& error) {
            return testing::AssertionFailure() << "a thread could not be started: " << error.what();
        }
        return testing::AssertionSuccess();
    }

    std::size_t count() const noexcept { return m_threads.size(); }

    // Waits for every started thread, then fails the test if any of them threw (naming the first
    // exception). The group can start threads again afterwards.
    void join()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
        m_threads.clear();
        std::exception_ptr error;
        int thrown = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            error = std::exchange(m_firstError, nullptr);
            thrown = std::exchange(m_thrown, 0);
        }
        if (!error)
            return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << thrown << " thread(s) threw; the first: " << e.what();
        } catch (...) {
            ADD_FAILURE() << thrown << " thread(s) threw; the first threw an object that is no std::exception";
        }
    }

private:
    template <class Body>
    void run(Body& body) noexcept
    {
        try {
            body();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_firstError)
                m_firstError = std::current_exception();
            ++m_thrown;
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::exception_ptr m_firstError;
    int m_thrown = 0;
};

} // namespace kjtest
