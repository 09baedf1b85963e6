/*
 * Gives tests a scratch folder, whole-file reads and writes, and a listener that turns directory
 * callbacks into strings to wait for. The callbacks append to a list under a mutex and wake
 * waiters, so they may arrive on another thread than the test's.
 */
#pragma once
// Helpers of the file-system tests: a fresh temporary directory and small file operations.
#include "engine/io/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace kjtest {

class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/kj-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { std::filesystem::remove_all(m_path); }

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};


inline void writeFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps line endings as given; the stream's destructor flushes and closes the file
    // before returning.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string& path)
{
    // A file that can't be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> toVector(const kj::Array<kj::String>& names)
{
    std::vector<std::string> result;
    for (const kj::String& name : names)
        result.emplace_back(name.cStr());
    return result;
}

// Records what a watcher reports and lets the test wait for it.
class RecordingListener : public kj::DirectoryListener {
public:
    void onFileAdded(const char* name) override { record("added", name); }
    void onFileRemoved(const char* name) override { record("removed", name); }
    void onFileModified(const char* name) override { record("modified", name); }

    // Waits (at most a generous safety limit, never as a measure of speed) until an event
    // "kind name" has been seen.
    bool waitFor(const std::string& kind, const std::string& name)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested before the first sleep, so an event recorded earlier counts at
        // once; on timeout the result is its last value.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return contains(kind + " " + name); });
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool saw(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return contains(event);
    }

private:
    void record(const char* kind, const char* name)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(std::string(kind) + " " + name);
        }
        // Notified after the lock is released, so that a woken waiter can take the mutex straight
        // away.
        m_changed.notify_all();
    }
    // The caller must hold m_mutex. The whole string has to match: "added a.txt" isn't found by
    // "added a".
    bool contains(const std::string& event) const
    {
        for (const std::string& e : m_events)
            if (e == event)
                return true;
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

} // namespace kjtest
