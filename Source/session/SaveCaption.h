#pragma once
// The save's captions on their way to the main thread, which shows them on the HUD in order.
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <mutex>

class SaveCaptionMailbox {
public:
    // Any thread. Only the last few wait: a caption nobody showed is stale.
    void post(const char* caption)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_captions.count() >= 4)
            m_captions.removeAt(0);
        m_captions.append(kj::String(caption));
    }
    // The oldest caption waiting, now taken; empty when none.
    kj::String take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_captions.isEmpty())
            return kj::String();
        kj::String caption = m_captions[0];
        m_captions.removeAt(0);
        return caption;
    }

private:
    std::mutex m_mutex;
    kj::Array<kj::String> m_captions;
};
