/*
 * Keeps one progress record behind a mutex, so a reader's copy never holds a half-finished write;
 * setDetail and setStep lock separately, so a read between them can pair a new step with the old
 * detail.
 */
#include "worldgen/LoadingProgress.h"

LoadingProgress& LoadingProgress::instance()
{
    static LoadingProgress progress;
    return progress;
}

void LoadingProgress::setDetail(double stepStartTime, const char* detailText, float detailFraction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.stepStartTime = stepStartTime;
    if (detailText)
        m_state.detailText = detailText;
    m_state.detailFraction = detailFraction;
}

void LoadingProgress::setStep(const char* stepName, float stepFraction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the pointer is kept, so the text must outlive every later read.
    m_state.stepName = stepName;
    m_state.stepFraction = stepFraction;
}

LoadingProgressState LoadingProgress::read() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}
