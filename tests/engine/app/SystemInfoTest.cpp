// The system information record, the executable's directory and the store runtime double.
#include "engine/app/RecordingStoreRuntime.h"
#include "engine/app/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

namespace {

TEST(SystemInfo, TheRecordIsPlausible)
{
    // Real values differ between machines, so the record is checked through relations between its
    // fields and not against fixed numbers.
    SystemInfo info = readSystemInfo();
    EXPECT_GT(info.totalPhysicalMB, 0u);
    EXPECT_LE(info.availablePhysicalMB, info.totalPhysicalMB);
    EXPECT_GT(info.workingSetMB, 0u);
    EXPECT_LE(info.workingSetMB, info.totalPhysicalMB);
    EXPECT_GE(info.pagefileUsageMB, info.workingSetMB);
    EXPECT_EQ(info.buildId, 0); // no store runtime
    EXPECT_TRUE(info.gpuName.isEmpty());
    // A brand string is printable text of at most 48 characters.
    EXPECT_LE(info.cpuName.length(), 48);
    // The cast to int prints an offending character as its number, since the character itself may
    // not be visible.
    for (char c : std::string(info.cpuName.cStr()))
        EXPECT_TRUE(c >= 32 && c < 127) << int(c);
}

TEST(SystemInfo, TheBuildIdComesFromTheStoreRuntime)
{
    kj::RecordingStoreRuntime store;
    store.build = 4711;
    kj::setStoreRuntime(&store);
    store.init();
    EXPECT_EQ(readSystemInfo().buildId, 4711);
    // The runtime is a local object installed by address, so it is taken out before it goes out of
    // scope. Leaving it would also upset the check for build id 0 in the test above.
    kj::setStoreRuntime(nullptr);
}

TEST(SystemInfo, TheDirectoryIsThePathUpToItsLastSlash)
{
    struct Case {
        const char* path;
        const char* directory;
    };
    // The slash is kept, so a file name can be appended directly. Without a slash the result is
    // ".", never an empty string.
    const Case cases[] = {
        {"/opt/trevinor/bin/Trevinor", "/opt/trevinor/bin/"},
        {"/Trevinor", "/"},
        {"Trevinor", "."},
        {"", "."},
        {"a/b/", "a/b/"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(directoryOfPath(c.path).cStr(), c.directory) << c.path;
}

TEST(SystemInfo, TheExecutableDirectoryHoldsThisTest)
{
    kj::String directory = getExecutableDirectory();
    ASSERT_FALSE(directory.isEmpty());
    EXPECT_EQ(directory.cStr()[0], '/');
    // This holds only while the test binary is called app_tests.
    std::string self = std::string(directory.cStr()) + "app_tests";
    EXPECT_EQ(access(self.c_str(), X_OK), 0) << self;
}

} // namespace
