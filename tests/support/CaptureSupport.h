#pragma once
// Output capture for tests that must end it on every path.
#include <gtest/gtest.h>

#include <string>

namespace kjtest {

// Captures the standard error stream while it lives; take() ends the capture and returns what
// was written. A test that fails before take() still ends its capture, so the next one can
// capture (GoogleTest allows one capture at a time and aborts on a second).
class StderrCapture {
public:
    StderrCapture() { testing::internal::CaptureStderr(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture()
    {
        if (!m_capturing)
            return;
        try {
            testing::internal::GetCapturedStderr();
        } catch (...) {
            // Out of memory while unwinding: throwing from here would end the process.
        }
    }

    // What was written; empty once the capture has ended (GoogleTest would crash on a second).
    std::string take()
    {
        if (!m_capturing)
            return std::string();
        m_capturing = false;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool m_capturing = true;
};

} // namespace kjtest
