// The built program, run in a temporary directory with a data archive made for the test: it
// opens "Trevinor.data" and writes "Trevinor.log" there.
#include "ZipWriter.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
    bool exited = false; // false: ended by a signal
    int code = -1;       // the exit status, or the signal
    std::string log;     // Trevinor.log
    std::string output;  // standard output and error: every message, those before the log too
};

// Runs the program in dir, headless; addressLimit (bytes, 0: none) caps its address space.
// With closeWhenRunning, once the log says the application runs, the program is asked to quit
// (SIGTERM, which reaches it as the window's close request). gpuDevice, when given, is the
// device the program is told to use (TREVINOR_GPU_DEVICE).
Outcome runTrevinor(const kjtest::TempDir& dir, rlim_t addressLimit = 0, bool closeWhenRunning = false,
                    const char* gpuDevice = nullptr)
{
    pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (gpuDevice)
            setenv("TREVINOR_GPU_DEVICE", gpuDevice, 1);
        else
            unsetenv("TREVINOR_GPU_DEVICE");
        int output = open(dir.file("output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 || chdir(dir.path().c_str()) != 0)
            _exit(126);
        if (addressLimit != 0) {
            rlimit limit = {addressLimit, addressLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execl(KJ_TREVINOR_PATH, "Trevinor", static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (child < 0)
        return outcome;
    if (closeWhenRunning) {
        // Waits for the line, or for the program to end without it.
        while (kjtest::readFile(dir.file("Trevinor.log")).find("Running application.") == std::string::npos) {
            if (waitpid(child, &status, WNOHANG) == child) {
                outcome.exited = WIFEXITED(status);
                outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
                outcome.log = kjtest::readFile(dir.file("Trevinor.log"));
                outcome.output = kjtest::readFile(dir.file("output.txt"));
                return outcome;
            }
            usleep(10000);
        }
        kill(child, SIGTERM);
    }
    if (waitpid(child, &status, 0) != child)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    outcome.log = kjtest::readFile(dir.file("Trevinor.log"));
    outcome.output = kjtest::readFile(dir.file("output.txt"));
    return outcome;
}

void writeData(const kjtest::TempDir& dir, const Bytes& bytes)
{
    kjtest::writeFile(dir.file("Trevinor.data"), std::string(bytes.begin(), bytes.end()));
}

// Raw deflate of count spaces, made a block at a time.
Bytes deflatedSpaces(uint64_t count)
{
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_RLE), Z_OK);
    Bytes block(1 << 20, ' ');
    Bytes out;
    uint8_t buffer[65536];
    for (uint64_t left = count;;) {
        uInt take = left < block.size() ? uInt(left) : uInt(block.size());
        left -= take;
        stream.next_in = block.data();
        stream.avail_in = take;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof(buffer);
            result = deflate(&stream, flush);
            out.insert(out.end(), buffer, buffer + (sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0);
        if (result == Z_STREAM_END || left == 0)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// The first of the template files the program reads.
const char* const kTemplateFile = "Entities/Sounds.txt";

// A data file the program cannot use ends it with the error logged and the status -1. The archive
// is mounted while the configuration loads, before the log file is open: the error reaches the
// debugger output (standard error) only.
TEST(Trevinor, UnusableDataFileEndsWithTheErrorLogged)
{
    packdata::ZipEntrySpec huge;
    huge.name = kTemplateFile;
    huge.data = Bytes(1400, ' ');
    huge.uncompressedSizeField = 0x80000000u;
    packdata::ZipWriter writer;
    ASSERT_TRUE(writer.add(huge)) << writer.error();
    ASSERT_TRUE(writer.finish());
    const std::string hugeError = "Error: zip entry larger than its data can hold (2147483648 bytes from " +
                                  std::to_string(packdata::deflateRaw(huge.data).size()) + "): " + kTemplateFile;
    const std::string notZip = "Error: not a zip archive: 'Trevinor.data'";

    Bytes random(1400);
    uint32_t state = 1;
    for (uint8_t& b : random) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    struct Case {
        const char* what;
        Bytes data;
        std::string error;
        bool inLogFile;
    };
    const std::vector<Case> cases = {
        {"text", Bytes(1400, 'x'), notZip, false},
        {"zeros", Bytes(1400, 0), notZip, false},
        {"random bytes", random, notZip, false},
        {"empty", {}, notZip, false},
        {"entry claiming 2 GiB", writer.bytes(), hugeError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kjtest::TempDir dir;
        writeData(dir, c.data);
        Outcome outcome = runTrevinor(dir);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
        EXPECT_EQ(outcome.code, 255);
        EXPECT_NE(outcome.output.find(c.error), std::string::npos) << outcome.output;
        if (c.inLogFile) {
            EXPECT_NE(outcome.log.find(c.error), std::string::npos) << outcome.log;
            EXPECT_NE(outcome.log.find("DONE!"), std::string::npos) << outcome.log;
        }
    }
}

// An allocation that fails (a template file larger than the address space allowed) ends the
// program with the error logged rather than an abort.
TEST(Trevinor, FailedAllocationEndsWithTheErrorLogged)
{
#if !KJ_ADDRESS_LIMITS
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    const uint64_t size = uint64_t(1) << 30;
    packdata::ZipEntrySpec large;
    large.name = kTemplateFile;
    large.rawData = deflatedSpaces(size);
    large.uncompressedSizeField = uint32_t(size); // the CRC is not checked by the engine
    kjtest::TempDir dir;
    {
        packdata::ZipWriter writer(dir.file("Trevinor.data"));
        ASSERT_TRUE(writer.add(large)) << writer.error();
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    // Mesa's llvmpipe cannot make a context in so small an address space: the null device.
    Outcome outcome = runTrevinor(dir, rlim_t(512) << 20, false, "null");
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 255);
    EXPECT_NE(outcome.log.find("Error: bad allocation"), std::string::npos) << outcome.log;
}

// A run that starts, logs its start-up, and on the close request shuts down in order with 0;
// on the OpenGL device (headless: the dummy video driver's window takes no context) unless it
// is told to use the null device or no context can be made.
TEST(Trevinor, ARunClosesInOrderOnTheCloseRequest)
{
    packdata::ZipEntrySpec sounds;
    sounds.name = kTemplateFile;
    sounds.data = {};
    packdata::ZipWriter writer;
    ASSERT_TRUE(writer.add(sounds)) << writer.error();
    ASSERT_TRUE(writer.finish());
    for (const char* device : {static_cast<const char*>(nullptr), "null"}) {
        SCOPED_TRACE(device ? device : "default device");
        kjtest::TempDir dir;
        writeData(dir, writer.bytes());
        Outcome outcome = runTrevinor(dir, 0, true, device);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
        EXPECT_EQ(outcome.code, 0) << outcome.output;
        const char* const lines[] = {"[ Trevinor ]", "Build ID is 0.", "Creating window.", "Initializing rendering.",
                                     "D3D11: Selected GPU is ", "Creating application.", "Running application.",
                                     "Shutting down rendering.", "Shutting down window.", "DONE!"};
        size_t at = 0;
        for (const char* line : lines) {
            size_t found = outcome.log.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << outcome.log;
            at = found;
        }
        EXPECT_NE(outcome.output.find("Steam: API init failed (Steam must be running)!"), std::string::npos);
        const bool onNull =
            outcome.log.find("D3D11: Selected GPU is null device at feature level 11.0.") != std::string::npos;
        if (device) {
            EXPECT_TRUE(onNull) << outcome.log;
        } else {
            EXPECT_EQ(onNull, outcome.log.find("No OpenGL 4.5 core context (") != std::string::npos) << outcome.log;
        }
    }
}

} // namespace
