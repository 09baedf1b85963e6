#pragma once
// LoadingProgress: the process-wide record of what a long load is doing (the loading screen
// shows it). Writers set the fields they own under its mutex; readers take a copy.
#include <mutex>

struct LoadingProgressState {
    double stepStartTime = 0.0; // seconds on the clock of kj::getTimeSeconds
    const char* stepName = nullptr;
    const char* detailText = nullptr;
    float stepFraction = 0.0f;
    float detailFraction = 0.0f;
};

class LoadingProgress {
public:
    static LoadingProgress& instance();

    // The detail of the current step; a null text keeps the previous one.
    void setDetail(double stepStartTime, const char* detailText, float detailFraction);
    void setStep(const char* stepName, float stepFraction);
    LoadingProgressState read() const;

private:
    mutable std::mutex m_mutex;
    LoadingProgressState m_state;
};
