// The built program, run as a player runs it: linked (or copied) into a temporary folder with a
// data archive made for the test beside it, where it also writes "Trevinor.log" and "Config/".
#include "ZipWriter.h"

#include "ReferenceImage.h"
#include "engine/core/Crc32.h"
#include "engine/io/FileStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/render/Image.h"
#include "game/GameConfig.h"
#include "game/InputState.h"
#include "support/FileSupport.h"
#include "support/GlRequiredSupport.h"
#include "support/SeaWalkScript.h"
#include "world/SaveData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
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

struct RunOptions {
    // The device the program is told to use (TREVINOR_GPU_DEVICE), when given.
    const char* gpuDevice = nullptr;
    // Caps the address space (bytes, 0: none).
    rlim_t addressLimit = 0;
    // Once the log says the application runs, the program is sent closeSignal (SIGTERM reaches
    // it as the window's close request).
    bool closeWhenRunning = false;
    int closeSignal = SIGTERM;
    // Where it is started; empty: its own folder.
    std::string workingDirectory;
    // Without SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY: as on a machine with no display.
    bool withoutDisplay = false;
    // The log line closeWhenRunning waits for, and how long it waits before the program is
    // killed (seconds).
    std::string closeAfterLine = "Running application.";
    int waitSeconds = 300;
    // More variables of the program's environment.
    std::vector<std::pair<std::string, std::string>> environment;
};

// Puts the program into dir: a hard link where the file system allows, else a copy.
void installProgram(const kjtest::TempDir& dir)
{
    std::error_code error;
    std::filesystem::create_hard_link(KJ_TREVINOR_PATH, dir.file("Trevinor"), error);
    if (error)
        std::filesystem::copy_file(KJ_TREVINOR_PATH, dir.file("Trevinor"));
}

// Runs the program installed in dir, headless unless told otherwise.
Outcome runTrevinor(const kjtest::TempDir& dir, const RunOptions& run = {})
{
    installProgram(dir);
    const std::string program = dir.file("Trevinor");
    const std::string start = run.workingDirectory.empty() ? dir.path() : run.workingDirectory;
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        // The program ends with the test: a test stopped at its time limit leaves none running.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(126);
        if (run.withoutDisplay) {
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            // SDL's probing for a display leaks a block inside a window-system library that it
            // unloads again; the leak checker of sanitizer builds would fail the run for it.
            setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
        } else {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        }
        // The same generators every run: a scripted fight or walk plays the same each time.
        setenv("TREVINOR_RANDOM_SEED", "1", 1);
        for (const auto& [name, value] : run.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (run.gpuDevice)
            setenv("TREVINOR_GPU_DEVICE", run.gpuDevice, 1);
        else
            unsetenv("TREVINOR_GPU_DEVICE");
        int output = open(dir.file("output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 || chdir(start.c_str()) != 0)
            _exit(126);
        if (run.addressLimit != 0) {
            rlimit limit = {run.addressLimit, run.addressLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execl(program.c_str(), "Trevinor", static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (child < 0)
        return outcome;
    auto finish = [&] {
        outcome.exited = WIFEXITED(status);
        outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        outcome.log = kjtest::readFile(dir.file("Trevinor.log"));
        outcome.output = kjtest::readFile(dir.file("output.txt"));
        return outcome;
    };
    if (run.closeWhenRunning) {
        // Waits for the line, or for the program to end without it; past the time it is killed.
        for (int waited = 0;
             kjtest::readFile(dir.file("Trevinor.log")).find(run.closeAfterLine) == std::string::npos; ++waited) {
            if (waitpid(child, &status, WNOHANG) == child)
                return finish();
            if (waited > run.waitSeconds * 100) {
                ADD_FAILURE() << "no \"" << run.closeAfterLine << "\" after " << run.waitSeconds << " s";
                kill(child, SIGKILL);
                break;
            }
            usleep(10000);
        }
        kill(child, run.closeSignal);
    }
    if (waitpid(child, &status, 0) != child)
        return outcome;
    return finish();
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
const char* const kTemplateFile = "Mods/Trevinor/Entities/Sounds.txt";

// An archive the program starts with: one empty template file.
Bytes startableArchive()
{
    packdata::ZipEntrySpec sounds;
    sounds.name = kTemplateFile;
    sounds.data = {};
    packdata::ZipWriter writer;
    EXPECT_TRUE(writer.add(sounds)) << writer.error();
    EXPECT_TRUE(writer.finish());
    return writer.bytes();
}

// The lines in this order, each after the one before.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
}

// A data file the program cannot use ends it with the error and the status -1. The archive is
// mounted while the configuration loads, before the log file opens: the error and the lines
// before it still reach the log, and the previous run's log is replaced.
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

    // The second entry's local header damaged: its signature no longer marks a header.
    packdata::ZipEntrySpec first;
    first.name = kTemplateFile;
    first.data = Bytes(300, 'a');
    packdata::ZipEntrySpec second;
    second.name = "Mods/Trevinor/Entities/Objects.txt";
    second.data = Bytes(300, 'b');
    packdata::ZipWriter twoEntries;
    ASSERT_TRUE(twoEntries.add(first) && twoEntries.add(second)) << twoEntries.error();
    ASSERT_TRUE(twoEntries.finish());
    Bytes damagedHeader = twoEntries.bytes();
    const size_t secondHeader = 30 + first.name.size() + packdata::deflateRaw(first.data).size();
    damagedHeader[secondHeader + 1] = 'X';

    Bytes random(1400);
    uint32_t state = 1;
    for (uint8_t& b : random) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    struct Case {
        const char* what;
        bool present; // false: no archive at all
        Bytes data;
        std::string error; // "%s": the archive's full path
        bool inLogFile;
    };
    const std::vector<Case> cases = {
        {"missing", false, {}, "Error: unable to open file '%s'", true},
        {"text", true, Bytes(1400, 'x'), "Error: not a zip archive: '%s'", true},
        {"zeros", true, Bytes(1400, 0), "Error: not a zip archive: '%s'", true},
        {"random bytes", true, random, "Error: not a zip archive: '%s'", true},
        {"empty", true, {}, "Error: not a zip archive: '%s'", true},
        {"entry claiming 2 GiB", true, writer.bytes(), hugeError, true},
        {"damaged local header", true, damagedHeader,
         "Error: damaged zip archive '%s': no local header after entry " + std::string(kTemplateFile) +
             " (at byte " + std::to_string(secondHeader) + ")",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kjtest::TempDir dir;
        if (c.present)
            writeData(dir, c.data);
        kjtest::writeFile(dir.file("Trevinor.log"), "[00:00:00.000] DONE!\r\n"); // a previous run's log
        std::string error = c.error;
        if (size_t at = error.find("%s"); at != std::string::npos)
            error.replace(at, 2, dir.file("Trevinor.data"));
        Outcome outcome = runTrevinor(dir);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
        EXPECT_EQ(outcome.code, 255);
        EXPECT_NE(outcome.output.find(error), std::string::npos) << outcome.output;
        if (c.inLogFile) {
            EXPECT_EQ(outcome.log.find("[00:00:00.000]"), std::string::npos) << "the previous run's log is replaced";
            expectInOrder(outcome.log, {"Steam: API init failed", error, "Shutting down rendering.", "DONE!"});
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
    RunOptions run;
    run.addressLimit = rlim_t(512) << 20;
    run.gpuDevice = "null";
    Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 255);
    EXPECT_NE(outcome.log.find("Error: bad allocation"), std::string::npos) << outcome.log;
}

const char* const kRunLines[] = {"[ Trevinor ]", "Build ID is 0.", "Creating window.", "Initializing rendering.",
                                 "D3D11: Selected GPU is ", "Creating application.", "Running application.",
                                 "Shutting down rendering.", "Shutting down window.", "DONE!"};

// A run that starts, logs its start-up, and on the close request shuts down in order with 0;
// on the OpenGL device (headless: the dummy video driver's window takes no context) unless it
// is told to use the null device or no context can be made.
TEST(Trevinor, ARunClosesInOrderOnTheCloseRequest)
{
    const Bytes archive = startableArchive();
    for (const char* device : {static_cast<const char*>(nullptr), "null"}) {
        SCOPED_TRACE(device ? device : "default device");
        kjtest::TempDir dir;
        writeData(dir, archive);
        RunOptions run;
        run.gpuDevice = device;
        run.closeWhenRunning = true;
        Outcome outcome = runTrevinor(dir, run);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
        EXPECT_EQ(outcome.code, 0) << outcome.output;
        expectInOrder(outcome.log, std::vector<std::string>(std::begin(kRunLines), std::end(kRunLines)));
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

// A closed terminal (SIGHUP), Ctrl+\ (SIGQUIT) and Ctrl+C (SIGINT) close the game as SIGTERM
// does: in order, with 0.
TEST(Trevinor, HangupQuitAndInterruptCloseInOrder)
{
    const Bytes archive = startableArchive();
    for (int signal : {SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        kjtest::TempDir dir;
        writeData(dir, archive);
        RunOptions run;
        run.gpuDevice = "null";
        run.closeWhenRunning = true;
        run.closeSignal = signal;
        Outcome outcome = runTrevinor(dir, run);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
        EXPECT_EQ(outcome.code, 0) << outcome.output;
        expectInOrder(outcome.log, {"Running application.", "Shutting down rendering.", "Shutting down window.",
                                    "DONE!"});
    }
}

// Started from another folder, the program finds its data, reads and writes its configuration
// and writes its log beside itself, and leaves the working directory alone.
TEST(Trevinor, StartedFromAnotherFolderItFindsItsData)
{
    kjtest::TempDir dir;
    kjtest::TempDir elsewhere;
    writeData(dir, startableArchive());
    std::filesystem::create_directories(dir.file("Config"));
    kjtest::writeFile(dir.file("Config/User.cfg"), "damaged settings");
    RunOptions run;
    run.gpuDevice = "null";
    run.closeWhenRunning = true;
    run.workingDirectory = elsewhere.path();
    Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    expectInOrder(outcome.log, {"Moved damaged " + dir.file("Config/User.cfg"), "Running application.", "DONE!"});
    EXPECT_TRUE(std::filesystem::exists(dir.file("Config/User.cfg.bad")));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing is written where it was started";
}

// Started from another folder with the game's packed data and OpenAL Soft's null output (a sound
// device that plays into nothing), the sound system opens and reads the main-menu music from the
// archive: the start logs no line of the sound system at all.
TEST(Trevinor, TheMenuMusicIsReadFromThePackedData)
{
    kjtest::TempDir dir;
    kjtest::TempDir elsewhere;
    std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, dir.file("Trevinor.data"));
    RunOptions run;
    run.gpuDevice = "null";
    run.closeWhenRunning = true;
    run.workingDirectory = elsewhere.path();
    run.environment = {{"ALSOFT_DRIVERS", "null"}};
    Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    expectInOrder(outcome.log, {"Initializing game context.", "Running application.", "DONE!"});
    EXPECT_EQ(outcome.log.find("SoundSystem:"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("unable to open file"), std::string::npos) << outcome.log;
}

// Without a display SDL would fall back to a driver that shows nothing, and the game would run
// unseen until killed: it reports that no display was found and ends with the error code.
TEST(Trevinor, NoDisplayEndsWithTheErrorCode)
{
    kjtest::TempDir dir;
    writeData(dir, startableArchive());
    RunOptions run;
    run.gpuDevice = "null";
    run.withoutDisplay = true;
    run.closeWhenRunning = true; // should it run after all, it is closed rather than left running
    Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 255) << outcome.log;
    expectInOrder(outcome.log, {"Creating window.", "Error: No display found", "Shutting down window.", "DONE!"});
    EXPECT_EQ(outcome.log.find("Running application."), std::string::npos);
}

// "Config/User.cfg" at start-up: a file of another version is deleted, a damaged one moved
// aside, both logged in Trevinor.log, and the run goes on; one that cannot be opened ends the
// start with the error and stays as it was.
TEST(Trevinor, UserConfigFilesThatCannotBeUsed)
{
    // A GameConfig object without fields: its version reads as 0.
    const uint32_t noFields[] = {kj::crc32("GameConfig"), 0};
    const std::string versionZero(reinterpret_cast<const char*>(noFields), sizeof(noFields));
    struct Case {
        const char* what;
        int made; // 0 damaged, 1 a directory in its place, 2 no read permission, 3 version 0
        int code;
        std::string logged;
        bool stays;
        bool movedAside;
    };
    const std::vector<Case> cases = {
        {"of another version", 3, 0,
         "Deleting invalid Config/User.cfg: Incompatible config version 0 (required version is 3)", false, false},
        {"damaged", 0, 0, "Moved damaged %s aside as %s.bad: ", false, true},
        {"a directory in its place", 1, 255, "Error: unable to open file '%s'", true, false},
        {"no read permission", 2, 255, "Error: unable to open file '%s'", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.made == 2 && geteuid() == 0) {
            std::cout << "skipped as root, where permissions do not lock: " << c.what << "\n";
            continue;
        }
        kjtest::TempDir dir;
        writeData(dir, startableArchive());
        const std::string path = dir.file("Config/User.cfg");
        std::filesystem::create_directories(dir.file("Config"));
        if (c.made == 1) {
            std::filesystem::create_directories(path);
        } else if (c.made == 3) {
            kjtest::writeFile(path, versionZero);
        } else {
            kjtest::writeFile(path, "\x01\x02 not a configuration");
            if (c.made == 2)
                std::filesystem::permissions(path, std::filesystem::perms::none);
        }
        std::string logged = c.logged;
        for (size_t at; (at = logged.find("%s")) != std::string::npos;)
            logged.replace(at, 2, path);
        RunOptions run;
        run.gpuDevice = "null";
        run.closeWhenRunning = true;
        Outcome outcome = runTrevinor(dir, run);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
        EXPECT_EQ(outcome.code, c.code) << outcome.output;
        expectInOrder(outcome.log, {logged, "DONE!"});
        EXPECT_EQ(std::filesystem::exists(path), c.stays);
        EXPECT_EQ(std::filesystem::exists(path + ".bad"), c.movedAside);
        if (c.made == 2)
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
}

// Runs the game on its packed data with the dummy video driver until it has written its
// screenshot at the given second of run time; expects a clean run in order.
Outcome runToScreenshot(const kjtest::TempDir& dir, const char* seconds,
                        std::vector<std::pair<std::string, std::string>> environment = {}, int waitSeconds = 240)
{
    std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, dir.file("Trevinor.data"));
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Screenshot written to ";
    run.waitSeconds = waitSeconds;
    run.environment = {{"TREVINOR_SCREENSHOT", dir.file("shot.tga")}, {"TREVINOR_SCREENSHOT_AT", seconds}};
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
    Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    return outcome;
}

// Whether the run drew nothing (no OpenGL 4.5 context: the caller skips), a failure where the run
// requires a context (KJ_REQUIRE_GL=1).
bool drewNothing(const Outcome& outcome)
{
    const bool nothing = outcome.log.find("D3D11: Selected GPU is null device") != std::string::npos;
    if (nothing && kjtest::glContextRequired()) {
        const size_t at = outcome.log.find("No OpenGL 4.5 core context (");
        ADD_FAILURE() << "KJ_REQUIRE_GL=1 and the game drew nothing: "
                      << (at == std::string::npos ? std::string("the null device")
                                                  : outcome.log.substr(at, outcome.log.find('\n', at) - at));
    }
    return nothing;
}

// The screenshot: the dummy video driver's monitor is 1024 x 768, the window 0.65 of it.
kj::Image screenshot(const kjtest::TempDir& dir)
{
    kj::Image shot;
    kj::FileInStream file(dir.file("shot.tga").c_str());
    shot.load(file);
    EXPECT_EQ(shot.width(), 665);
    EXPECT_EQ(shot.height(), 499);
    return shot;
}

// The game's window under the dummy video driver (0.65 of its 1024 x 768 monitor) and the place
// in it of a point of the GUI's 1280 x 720 virtual screen, letterboxed into the window.
constexpr int kShotWidth = 665;
constexpr int kShotHeight = 499;
// A point of the GUI's 1280 x 720 virtual screen, letterboxed into a window of that size.
std::string windowPointIn(int width, int height, float virtualX, float virtualY)
{
    const float factor = std::max(1280.0f / float(width), 720.0f / float(height));
    const float offsetX = (float(width) * factor - 1280.0f) * 0.5f;
    const float offsetY = (float(height) * factor - 720.0f) * 0.5f;
    return std::to_string(int((virtualX + offsetX) / factor)) + " " + std::to_string(int((virtualY + offsetY) / factor));
}

std::string windowPoint(float virtualX, float virtualY)
{
    return windowPointIn(kShotWidth, kShotHeight, virtualX, virtualY);
}

// Runs the game on the data file in dir with the dummy video driver, playing the input script's
// steps into its window; once the script is done the window is asked to close. Expects a clean
// run in order.
Outcome runScriptOnItsData(const kjtest::TempDir& dir, const std::string& script,
                           std::vector<std::pair<std::string, std::string>> environment = {}, int waitSeconds = 600)
{
    kjtest::writeFile(dir.file("script.txt"), script);
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    run.waitSeconds = waitSeconds;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("script.txt")}};
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
    Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("not understood"), std::string::npos) << outcome.log;
    return outcome;
}

// The same on the game's packed data.
Outcome runScript(const kjtest::TempDir& dir, const std::string& script,
                  std::vector<std::pair<std::string, std::string>> environment = {}, int waitSeconds = 600)
{
    std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, dir.file("Trevinor.data"));
    return runScriptOnItsData(dir, script, std::move(environment), waitSeconds);
}

// A frame the script wrote, as RGBA bytes.
std::vector<uint8_t> shotPixels(const kjtest::TempDir& dir, const char* name)
{
    kj::Image shot;
    kj::FileInStream file(dir.file(name).c_str());
    shot.load(file);
    EXPECT_EQ(shot.width(), kShotWidth);
    EXPECT_EQ(shot.height(), kShotHeight);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const kj::RGBA& p = shot.pixel(x, y);
            pixels.insert(pixels.end(), {p.r, p.g, p.b, 255});
        }
    return pixels;
}

// The sum of value over the pixels (RGBA) of a virtual-screen rectangle of a frame.
template <class Value>
long sumOverRect(const std::vector<uint8_t>& pixels, float x, float y, float width, float height, Value value)
{
    const float factor = std::max(1280.0f / kShotWidth, 720.0f / kShotHeight);
    const float offsetY = (kShotHeight * factor - 720.0f) * 0.5f;
    long sum = 0;
    for (int py = int((y + offsetY) / factor); py < int((y + height + offsetY) / factor); ++py)
        for (int px = int(x / factor); px < int((x + width) / factor); ++px)
            sum += value(&pixels[(size_t(py) * kShotWidth + size_t(px)) * 4]);
    return sum;
}

// The summed red and green of the pixels of a virtual-screen rectangle: the menu's highlight is
// golden, its other items grey.
long warmth(const std::vector<uint8_t>& pixels, float x, float y, float width, float height)
{
    return sumOverRect(pixels, x, y, width, height,
                       [](const uint8_t* p) { return long(p[0]) + long(p[1]) - 2 * long(p[2]); });
}

// A player works every menu with the mouse: pointing at "Options" highlights it, "New Game"
// starts the game, Escape and "Resume" pause and resume it, "Save Game" and a click on the
// "<NEW SLOT>" row (a second click confirms the selected row) save into slot 1, and "Load Game"
// and its row load that save. Every press and move goes into the window's event queue.
TEST(Trevinor, APlayerWorksTheMenusWithTheMouse)
{
    kjtest::TempDir dir;
    // The main menu's items are 52 high from y = 300, x = 110 to 470 once in place; the pause
    // screen's from y = 230, x = 490 to 790; the slot list's rows 40 high from y = 152.
    const std::string newGame = windowPoint(290, 326), options = windowPoint(290, 430);
    const std::string resume = windowPoint(640, 256), saveGame = windowPoint(640, 308),
                      loadGame = windowPoint(640, 360), firstRow = windowPoint(262, 172);
    const std::string script = "await main-menu\n"
                               "frames 150\n" // faded in
                               "move 600 20\n"
                               "frames 2\n"
                               "shot " + dir.file("plain.tga") + "\n"
                               "move " + options + "\n"
                               "frames 2\n"
                               "shot " + dir.file("hover.tga") + "\n"
                               "click " + newGame + "\n"
                               "await world\n"
                               "frames 5\n"
                               "key Escape\n"
                               "await pause\n"
                               "click " + resume + "\n"
                               "await world\n"
                               "frames 5\n"
                               "key Escape\n"
                               "await pause\n"
                               "click " + saveGame + "\n"
                               "await save\n"
                               "click " + firstRow + "\n"
                               "frames 2\n"
                               "click " + firstRow + "\n"
                               "await world\n"
                               "frames 120\n" // the save thread writes
                               "key Escape\n"
                               "await pause\n"
                               "click " + loadGame + "\n"
                               "await load\n"
                               "click " + firstRow + "\n"
                               "frames 2\n"
                               "click " + firstRow + "\n"
                               "await world\n"
                               "frames 5\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(outcome.log,
                  {"Input script: await main-menu", "Input script: click " + newGame, "Input script: await world",
                   "Input script: key Escape", "Input script: await pause", "Input script: click " + resume,
                   "Input script: await world", "Input script: key Escape", "Input script: await pause",
                   "Input script: click " + saveGame, "Input script: await save", "Saving to \"Saves/1.sav\"...",
                   "Input script: click " + loadGame, "Input script: await load", "Initializing entity factory.",
                   "Input script: await world", "Input script: done.", "DONE!"});
    // The save thread writes while the game goes on.
    expectInOrder(outcome.log, {"Saving to \"Saves/1.sav\"...", "Saving completed!", "DONE!"});
    EXPECT_EQ(outcome.log.find("TREVINOR_MENU_ACTION"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Saves/1.sav")));
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> plain = shotPixels(dir, "plain.tga"), hover = shotPixels(dir, "hover.tga");
    EXPECT_GT(warmth(hover, 110, 404, 360, 52), warmth(plain, 110, 404, 360, 52) + 2000)
        << "\"Options\" is highlighted under the pointer";
    EXPECT_TRUE(graphicstest::matchesReference("MainMenuHover", kShotWidth, kShotHeight, hover, {24, 0.01}));
}

// Started with the game's packed data, the game opens its window, starts its graphics, shows its
// intro and generates the new game's world while "Loading..." is drawn; the world is ready long
// before the intro's lines end, so the screenshot after both lines shows "Loading..." faded out
// and nothing left in the bottom half of the window.
TEST(Trevinor, BootsAndLoadsTheWorldWithThePackedData)
{
    kjtest::TempDir dir;
    const Outcome outcome = runToScreenshot(dir, "21");
    expectInOrder(outcome.log, {"Running application.", "Generating world terrain.",
                                "New game: the world was ready", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    expectInOrder(outcome.log, {"Running application.", "Initializing fonts.", "Screenshot written to ", "DONE!"});
    const kj::Image shot = screenshot(dir);
    int lit = 0;
    for (int y = shot.height() / 2; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            lit += shot.pixel(x, y).r > 10;
    EXPECT_EQ(lit, 0) << "neither \"Loading...\" nor an intro line is left after 21 seconds";
}

// Once loading is over (the new game's world is ready before the intro's lines end) the intro
// ends and the player sees the main menu, faded in over 2.25 s: its items in the menu panel and,
// with no ending reached, the instructions. The frame at 33 s of run time matches the reference.
TEST(Trevinor, BootsToTheMainMenu)
{
    kjtest::TempDir dir;
    const Outcome outcome = runToScreenshot(dir, "33");
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    expectInOrder(outcome.log, {"Running application.", "Screenshot written to ", "DONE!"});
    const kj::Image shot = screenshot(dir);
    std::vector<uint8_t> pixels;
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const kj::RGBA& p = shot.pixel(x, y);
            pixels.insert(pixels.end(), {p.r, p.g, p.b, 255});
            lit += p.r > 40;
        }
    EXPECT_GT(lit, 2000) << "the menu is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("MainMenu", shot.width(), shot.height(), pixels, {24, 0.01}));
}

// A click on "New Game" shows the installed new game from the third-person camera: for a fixed
// seed, turned with the mouse, the player's view of the sample continent, lit by the fair
// weather: sky above, ground below, neither black nor washed out. It matches the reference.
TEST(Trevinor, StartShowsTheInstalledWorldFromThePlayersCamera)
{
    kjtest::TempDir dir;
    // In the world the mouse turns the camera, 2.5 degrees per 60 pixels: four moves of 1080
    // pixels to the left turn it half round, from where the player looks to the road behind,
    // and the frame is taken once the view has settled and the new game's fade-in from black
    // (4 s, frames of at most 1/30 s) is over; the place's name is still shown at the top.
    const std::string script = "await main-menu\n"
                               "click " + windowPoint(290, 326) + "\n"
                               "await world\n"
                               "move -930 231\n"
                               "move -2010 231\n"
                               "move -3090 231\n"
                               "move -4170 231\n"
                               "frames 150\n"
                               "shot " + dir.file("shot.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: click",
                                "Screenshot written to ", "DONE!"});
    const kj::Image shot = screenshot(dir);
    std::vector<uint8_t> pixels;
    // The sky across the top eighth, the ground (mostly the road) across the bottom eighth, and
    // the grass beside the road: the right sixth of the rows from 5/8 to 7/8 of the height.
    double top[3] = {}, bottom[3] = {}, grass[3] = {};
    double grassCount = 0.0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const kj::RGBA& p = shot.pixel(x, y);
            pixels.insert(pixels.end(), {p.r, p.g, p.b, 255});
            double* band = y < shot.height() / 8 ? top : y >= shot.height() * 7 / 8 ? bottom : nullptr;
            if (!band && y >= shot.height() * 5 / 8 && x >= shot.width() * 5 / 6) {
                band = grass;
                grassCount += 1.0;
            }
            if (band) {
                band[0] += p.r;
                band[1] += p.g;
                band[2] += p.b;
            }
        }
    const double count = double(shot.width()) * (shot.height() / 8);
    for (double* band : {top, bottom})
        for (int c = 0; c < 3; ++c)
            band[c] /= count;
    for (int c = 0; c < 3; ++c)
        grass[c] /= grassCount;
    EXPECT_GT(top[2], top[0]) << "the sky is bluish";
    EXPECT_GT(bottom[0] + bottom[1] + bottom[2], 3 * 30.0) << "the ground is lit";
    EXPECT_LT(bottom[0] + bottom[1] + bottom[2], 3 * 225.0) << "the ground is not washed out";
    EXPECT_GT(grass[1], grass[2]) << "the grass is not sky-coloured";
    EXPECT_TRUE(graphicstest::matchesReference("InstalledWorld", shot.width(), shot.height(), pixels, {24, 0.04}));
}

// The summed differences of neighbouring pixels in the window's rows above and below the GUI's
// virtual screen, where only the world is drawn: how much detail the frame shows there.
long worldDetail(const std::vector<uint8_t>& pixels)
{
    const float factor = std::max(1280.0f / kShotWidth, 720.0f / kShotHeight);
    const int band = int((kShotHeight * factor - 720.0f) * 0.5f / factor) - 1;
    long sum = 0;
    for (int y = 0; y < kShotHeight; ++y) {
        if (y >= band && y < kShotHeight - band)
            continue;
        for (int x = 1; x < kShotWidth; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(pixels[(size_t(y) * kShotWidth + size_t(x)) * 4 + size_t(c)]) -
                                int(pixels[(size_t(y) * kShotWidth + size_t(x - 1)) * 4 + size_t(c)]));
    }
    return sum;
}

// A frame the script wrote at whatever size the window had, as RGBA bytes.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

Frame shotFrame(const kjtest::TempDir& dir, const char* name)
{
    kj::Image shot;
    kj::FileInStream file(dir.file(name).c_str());
    shot.load(file);
    Frame frame{shot.width(), shot.height(), {}};
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const kj::RGBA& p = shot.pixel(x, y);
            frame.pixels.insert(frame.pixels.end(), {p.r, p.g, p.b, 255});
        }
    return frame;
}

// The share of the pixels of a window rectangle (fractions of the frame's size) for which test holds.
double shareOf(const Frame& frame, double x0, double y0, double x1, double y1,
               const std::function<bool(int r, int g, int b)>& test)
{
    long count = 0, all = 0;
    for (int y = int(y0 * frame.height); y < int(y1 * frame.height); ++y)
        for (int x = int(x0 * frame.width); x < int(x1 * frame.width); ++x, ++all) {
            const uint8_t* p = &frame.pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
            count += test(p[0], p[1], p[2]);
        }
    return all ? double(count) / double(all) : 0.0;
}

// The player stands at the bottom centre of the third-person view in blue and navy, where
// otherwise only the grey lane and the grass are.
double playerShare(const Frame& frame)
{
    return shareOf(frame, 0.4, 0.6, 0.6, 1.0, [](int r, int g, int b) { return b > r + 50 && b > g + 20; });
}

// The lit land about the horizon is nowhere near black.
double blackLandShare(const Frame& frame)
{
    return shareOf(frame, 0.0, 0.4, 1.0, 0.8, [](int r, int g, int b) { return r + g + b < 60; });
}

// "Config/User.cfg" as the game wrote it.
GameConfig userConfig(const kjtest::TempDir& dir)
{
    GameConfig config;
    kj::FileInStream in(dir.file("Config/User.cfg").c_str());
    kj::BinaryInArchiver reader(in);
    reader.readValue(config);
    return config;
}

// Whether the key, pressed, is Sprint by the bindings.
bool isSprint(const GameConfig& config, kj::KeyCode key)
{
    kj::Array<InputRecord> records;
    kj::InputEvent& press = records.emplace().event;
    press.type = kj::kInputKey;
    press.keyPhase = kj::kKeyPressed;
    press.keyCode = key;
    return InputState::isActionDown(InputConfigAction::Sprint, records, config.inputConfig);
}

// The number of pixels of a virtual-screen rectangle darker than 80 in each channel.
long darkPixels(const std::vector<uint8_t>& pixels, float x, float y, float width, float height)
{
    return sumOverRect(pixels, x, y, width, height,
                       [](const uint8_t* p) { return long(p[0] < 80 && p[1] < 80 && p[2] < 80); });
}

// In the paused game, "Options" opens the options screen over the world, the chosen quality
// (High) golden among the others. Choosing the Low quality makes the frames behind it plainer;
// the Game page shows its sliders after their captions; on the Controls page the wheel scrolls
// the list three rows down, to its last rows, a click on Sprint's key there starts a capture
// that shows the key dark on the light selection, and J rebinds it. BACK returns to the pause
// screen and writes the configuration, in which J is Sprint. Back in the running world the Low
// view still shows the lit land, the player and the villagers, the player's sunlit back with no
// dark streaks of his own shadow on it. Started again, the game keeps the
// binding and the preset: its options screen, opened from the main menu and left, writes them
// again, and the new game it starts at Low shows the same.
TEST(Trevinor, APlayerChangesTheOptions)
{
    kjtest::TempDir dir;
    // The pause screen's items are 52 high from y = 230; the options screen's tabs 52 high from
    // y = 140 at x = 90, the quality options 100 wide from x = 800 at y = 184, the key-binding
    // rows 32 high from y = 150 with the key column from x = 750; scrolled by three rows,
    // Sprint's (the eighth) is the fifth row shown.
    const std::string newGame = windowPoint(290, 326), pauseOptions = windowPoint(640, 412),
                      low = windowPoint(850, 202), game = windowPoint(210, 270), controls = windowPoint(210, 322),
                      back = windowPoint(210, 374), list = windowPoint(800, 400),
                      sprintKey = windowPoint(800, 150 + 4.5f * 32), away = windowPoint(1260, 20);
    const std::string script = "await main-menu\n"
                               "click " + newGame + "\n"
                               "await world\n"
                               // The pause opens once the new game's fade-in is down to 1.5 s.
                               "frames 150\n"
                               "key Escape\n"
                               "await pause\n"
                               "click " + pauseOptions + "\n"
                               "await options\n"
                               "move " + away + "\n"
                               "frames 20\n"
                               "shot " + dir.file("high.tga") + "\n"
                               "click " + low + "\n"
                               "move " + away + "\n"
                               "frames 60\n"
                               "shot " + dir.file("low.tga") + "\n"
                               "click " + game + "\n"
                               "move " + away + "\n"
                               "frames 5\n"
                               "shot " + dir.file("game.tga") + "\n"
                               "click " + controls + "\n"
                               "move " + list + "\n"
                               "wheel -3\n"
                               "frames 5\n"
                               "click " + sprintKey + "\n"
                               "move " + away + "\n"
                               "frames 2\n"
                               "shot " + dir.file("capture.tga") + "\n"
                               "key J\n"
                               "frames 2\n"
                               "click " + back + "\n"
                               "await pause\n"
                               "frames 5\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 60\n"
                               "shot " + dir.file("lowWorld.tga") + "\n";
    const Outcome first = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(first.log, {"Input script: await pause", "Input script: await options", "Input script: click " + low,
                              "Input script: key J", "Input script: await pause", "Input script: await world",
                              "Input script: done."});
    // The preset comes from the data archive; the in-game state rebuilds the render surfaces for it.
    expectInOrder(first.log, {"Input script: click " + low, "Loading render effects.", "Input script: key J"});
    EXPECT_EQ(first.log.find("the scene is not drawn"), std::string::npos) << first.log;
    ASSERT_TRUE(std::filesystem::exists(dir.file("Config/User.cfg")));
    {
        const GameConfig written = userConfig(dir);
        EXPECT_TRUE(isSprint(written, kj::KeyCode::J));
        EXPECT_FALSE(isSprint(written, kj::KeyCode::Shift));
        EXPECT_EQ(std::string(written.graphicsConfigFile.cStr()), "Config/GraphicsConfigLow.txt");
    }

    // Started again: runScript puts the program and the data file in place anew, and waits for
    // the new log.
    for (const char* name : {"Trevinor", "Trevinor.data", "Trevinor.log"})
        std::filesystem::remove(dir.file(name));
    const auto writtenFirst = std::filesystem::last_write_time(dir.file("Config/User.cfg"));
    const std::string mainOptions = windowPoint(290, 430), mainBack = windowPoint(210, 374);
    const Outcome second = runScript(dir,
                                     "await main-menu\n"
                                     "click " + mainOptions + "\n"
                                     "await options\n"
                                     "frames 10\n"
                                     "click " + mainBack + "\n"
                                     "await main-menu\n"
                                     "frames 5\n"
                                     "click " + newGame + "\n"
                                     "await world\n"
                                     "frames 150\n"
                                     "shot " + dir.file("lowStart.tga") + "\n",
                                     {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(second.log, {"Input script: await options", "Input script: await main-menu",
                               "Input script: await world", "Input script: done."});
    EXPECT_GT(std::filesystem::last_write_time(dir.file("Config/User.cfg")), writtenFirst) << "written again";
    {
        const GameConfig kept = userConfig(dir);
        EXPECT_TRUE(isSprint(kept, kj::KeyCode::J));
        EXPECT_EQ(std::string(kept.graphicsConfigFile.cStr()), "Config/GraphicsConfigLow.txt");
    }

    if (drewNothing(first))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> high = shotPixels(dir, "high.tga"), plain = shotPixels(dir, "low.tga");
    EXPECT_LT(worldDetail(plain), worldDetail(high)) << "the Low preset draws the world plainer";
    EXPECT_GT(warmth(high, 1000, 184, 100, 36), warmth(high, 800, 184, 100, 36) + 2000)
        << "the chosen \"High\" is golden, \"Low\" is not";
    const std::vector<uint8_t> capture = shotPixels(dir, "capture.tga");
    EXPECT_GT(darkPixels(capture, 756, 154 + 4 * 32, 248, 24), 20) << "the captured key is dark on the selection";
    EXPECT_TRUE(graphicstest::matchesReference("OptionsHigh", kShotWidth, kShotHeight, high, {24, 0.04}));
    EXPECT_TRUE(graphicstest::matchesReference("OptionsLow", kShotWidth, kShotHeight, plain, {24, 0.04}));
    EXPECT_TRUE(graphicstest::matchesReference("OptionsGame", kShotWidth, kShotHeight, shotPixels(dir, "game.tga"),
                                               {24, 0.04}));
    EXPECT_TRUE(graphicstest::matchesReference("OptionsKeyCaptured", kShotWidth, kShotHeight, capture, {24, 0.04}));
    // The scene camera draws at the preset's render scale, like the targets: the land is lit and
    // the player and the villagers stand where Medium and High draw them.
    const std::pair<const char*, const char*> lowFrames[] = {{"lowWorld.tga", "LowQualityWorld"},
                                                             {"lowStart.tga", "LowQualityStart"}};
    for (const auto& [name, reference] : lowFrames) {
        const Frame frame = shotFrame(dir, name);
        EXPECT_LT(blackLandShare(frame), 0.05) << name;
        EXPECT_GT(playerShare(frame), 0.03) << name;
        EXPECT_LT(shareOf(frame, 0.46, 0.64, 0.54, 0.82, [](int r, int g, int b) { return r + g + b < 90; }), 0.02)
            << name << ": the player's back in the sun";
        EXPECT_TRUE(graphicstest::matchesReference(reference, frame.width, frame.height, frame.pixels, {24, 0.04}))
            << name;
    }
}

// The window's size changes twice: to 50 % from the options screen, and to 1000 x 600 from
// outside, as the player drags its frame. Each time the next frames draw the world over the
// whole window, the player at the bottom centre and the land lit, and the screens lay out and
// hit-test at the new size at once: the first clicks after each change open and leave the
// options. Each frame matches its reference.
TEST(Trevinor, TheWorldAndTheScreensFollowTheWindowSize)
{
    kjtest::TempDir dir;
    // The dummy driver's monitor is 1024 x 768: 50 % is 512 x 384. The pause screen's Options
    // at (640, 412), the window-size options 100 wide from x = 800 at y = 228, the options
    // screen's BACK tab at (210, 374).
    const std::string script = "await world\n"
                               "frames 150\n"
                               "key Escape\n"
                               "await pause\n"
                               "click " + windowPoint(640, 412) + "\n"
                               "await options\n"
                               "click " + windowPoint(850, 246) + "\n"
                               "frames 2\n"
                               "click " + windowPointIn(512, 384, 210, 374) + "\n"
                               "await pause\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 30\n"
                               "shot " + dir.file("half.tga") + "\n"
                               "size 1000 600\n"
                               "frames 2\n"
                               "shot " + dir.file("wide.tga") + "\n"
                               "key Escape\n"
                               "await pause\n"
                               "click " + windowPointIn(1000, 600, 640, 412) + "\n"
                               "await options\n"
                               "frames 20\n"
                               "shot " + dir.file("wideOptions.tga") + "\n"
                               "click " + windowPointIn(1000, 600, 210, 374) + "\n"
                               "await pause\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Input script: await options", "Input script: await pause", "Input script: await world",
                                "Input script: size 1000 600", "Input script: await pause",
                                "Input script: await options", "Input script: await pause", "Input script: done."});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::pair<const char*, const char*> worldFrames[] = {{"half.tga", "WindowHalfSize"},
                                                               {"wide.tga", "WindowResizedWide"}};
    const int sizes[2][2] = {{512, 384}, {1000, 600}};
    for (int i = 0; i < 2; ++i) {
        const auto& [name, reference] = worldFrames[i];
        const Frame frame = shotFrame(dir, name);
        EXPECT_EQ(frame.width, sizes[i][0]) << name;
        EXPECT_EQ(frame.height, sizes[i][1]) << name;
        EXPECT_GT(playerShare(frame), 0.03) << name;
        EXPECT_LT(blackLandShare(frame), 0.05) << name;
        // Nothing blank beside an inset: the lower half is lane and grass to the window's edges.
        for (const double x0 : {0.0, 0.75})
            EXPECT_LT(shareOf(frame, x0, 0.5, x0 + 0.25, 1.0,
                              [](int r, int g, int b) { return std::min({r, g, b}) > 235; }),
                      0.05)
                << name << " from x " << x0;
        EXPECT_TRUE(graphicstest::matchesReference(reference, frame.width, frame.height, frame.pixels, {24, 0.04}))
            << name;
    }
    const Frame options = shotFrame(dir, "wideOptions.tga");
    EXPECT_TRUE(graphicstest::matchesReference("WindowResizedOptions", options.width, options.height, options.pixels,
                                               {24, 0.04}));
}

// A new game on the lane into Oakford at eight in the morning: the country's ambience starts
// around the player: the day's bed, at full cut-off, and nothing of the night. The log tells
// what starts.
TEST(Trevinor, TheWorldsAmbienceStartsAroundThePlayer)
{
    kjtest::TempDir dir;
    const std::string script = "await main-menu\n"
                               "click " + windowPoint(290, 326) + "\n"
                               "await world\n"
                               "frames 120\n";
    // OpenAL Soft's null output: the game plays to no device.
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"ALSOFT_DRIVERS", "null"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Ambience: the loop \"amb_", "DONE!"});
    const bool isDayBed = outcome.log.find("Ambience: the loop \"amb_marsh_day\" starts (22000 Hz).") !=
                              std::string::npos ||
                          outcome.log.find("Ambience: the loop \"amb_forest_day\" starts (22000 Hz).") !=
                              std::string::npos;
    EXPECT_TRUE(isDayBed) << outcome.log;
    EXPECT_EQ(outcome.log.find("amb_marsh_night"), std::string::npos) << "not at night";
    EXPECT_EQ(outcome.log.find("amb_forest_night"), std::string::npos) << "not at night";
}

// In a new game the inventory key opens the inventory over the frozen world, the food tab (a
// click on its button at (320, 120), 112 x 40) is chosen, and the frame matches the reference: the
// grids, the slots, the player's stats and money over the blurred world. A right click on the
// apples' cell (the grid's first, 64 units at (80, 170)) eats one, and Escape goes back to the
// world, which gets the record back without a complaint.
TEST(Trevinor, TheInventoryKeyShowsThePlayersInventoryOverTheFrozenWorld)
{
    kjtest::TempDir dir;
    const std::string apples = windowPoint(112, 202), away = windowPoint(1260, 20);
    const std::string script = "await main-menu\n"
                               "click " + windowPoint(290, 326) + "\n"
                               "await world\n"
                               // The inventory opens once the new game has faded in.
                               "frames 150\n"
                               "key I\n"
                               "await inventory\n"
                               "click " + windowPoint(376, 140) + "\n"
                               "move " + away + "\n"
                               "frames 10\n"
                               "shot " + dir.file("items.tga") + "\n"
                               "move " + apples + "\n"
                               "frames 2\n"
                               "down 2\n"
                               "up 2\n"
                               "frames 5\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 5\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(outcome.log, {"Input script: key I", "Input script: await inventory", "Input script: up 2",
                                "Input script: key Escape", "Input script: await world", "Input script: done."});
    EXPECT_EQ(outcome.log.find("Inventory: "), std::string::npos) << outcome.log;
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("InventoryItems", kShotWidth, kShotHeight, shotPixels(dir, "items.tga"),
                                               {24, 0.04}));
}

} // namespace

namespace {

// The number of pixels that differ by more than 40 in some channel.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int count = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 40) {
                ++count;
                break;
            }
    return count;
}

} // namespace

// In the new game the map key shows the map of the sample continent: its picture under the fog,
// cleared round the player's start, with the player's arrow. A right click on the map sets a
// waypoint; the map key closes the map and hands it to the world, and the map opened again shows
// it where it was set. The first map frame matches the reference.
TEST(Trevinor, TheMapKeyShowsTheContinentAndARightClickSetsAWaypoint)
{
    kjtest::TempDir dir;
    // The map button covers (290, 190) to (990, 680) of the virtual screen.
    const std::string waypoint = windowPoint(760, 330);
    const std::string script = "await main-menu\n"
                               "click " + windowPoint(290, 326) + "\n"
                               "await world\n"
                               "frames 150\n"
                               "key M\n"
                               "await map\n"
                               "frames 10\n"
                               "move " + windowPoint(1200, 120) + "\n"
                               "frames 2\n"
                               "shot " + dir.file("map.tga") + "\n"
                               "move " + waypoint + "\n"
                               "down 2\n"
                               "up 2\n"
                               "frames 2\n"
                               "key M\n"
                               "await world\n"
                               "frames 5\n"
                               "key M\n"
                               "await map\n"
                               "frames 10\n"
                               "move " + windowPoint(1200, 120) + "\n"
                               "frames 2\n"
                               "shot " + dir.file("waypoint.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: key M", "Input script: await map",
                                "Input script: await world", "Input script: await map", "Input script: done.",
                                "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> map = shotPixels(dir, "map.tga"), marked = shotPixels(dir, "waypoint.tga");
    EXPECT_TRUE(graphicstest::matchesReference("MapScreen", kShotWidth, kShotHeight, map, {24, 0.02}));
    const int changed = differingPixels(map, marked);
    EXPECT_GT(changed, 20) << "the waypoint is drawn";
    EXPECT_LT(changed, 2000) << "only the waypoint changed";
}

namespace {

// In a new game chosen by TREVINOR_MENU_ACTION the player walks forward on W, sprints with Shift
// held as well, jumps on Space, then walks on the pad's left stick and jumps on its A button:
// the walks change the view, and each frame matches its reference.
TEST(Trevinor, ThePlayerWalksSprintsAndJumpsWithKeyboardAndPad)
{
    kjtest::TempDir dir;
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "shot " + dir.file("still.tga") + "\n"
                               "keydown W\n"
                               "frames 45\n"
                               "shot " + dir.file("walk.tga") + "\n"
                               "keydown Left Shift\n"
                               "frames 45\n"
                               "keyup Left Shift\n"
                               "keyup W\n"
                               "frames 20\n"
                               "shot " + dir.file("sprint.tga") + "\n"
                               "key Space\n"
                               "frames 8\n"
                               "shot " + dir.file("jump.tga") + "\n"
                               "frames 60\n"
                               "axis lefty -32767\n"
                               "frames 45\n"
                               "axis lefty 0\n"
                               "pad a down\n"
                               "frames 2\n"
                               "pad a up\n"
                               "frames 6\n"
                               "shot " + dir.file("pad.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "chosen by TREVINOR_MENU_ACTION",
                                "Input script: keydown W", "Input script: keyup W", "Input script: key Space",
                                "Input script: pad a up", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("no pad control"), std::string::npos) << outcome.log;
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const char* const names[] = {"still.tga", "walk.tga", "sprint.tga", "jump.tga", "pad.tga"};
    const char* const references[] = {"PlayerStill", "PlayerWalked", "PlayerSprinted", "PlayerJumped",
                                      "PlayerPadMoved"};
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(shotPixels(dir, names[i]));
        EXPECT_TRUE(graphicstest::matchesReference(references[i], kShotWidth, kShotHeight, frames.back(),
                                                   {32, 0.06}))
            << names[i];
    }
    // Walking, sprinting and the pad's walk each carry the player and the view along the lane
    // (more than a twentieth of the frame changes); the jump is checked by its reference alone.
    for (int i : {1, 2, 4})
        EXPECT_GT(differingPixels(frames[i - 1], frames[i]), 15000) << names[i] << ": the view moved";
}

// The sea, north-west of the start down the fields: turned 50 degrees to the right, the player
// sprints (W and Shift) until his stamina nearly runs out, walks on while it comes back, sprints
// again and walks into the water. Where it gets deep he swims, most of him under the surface and
// his head above it, and goes on swimming out to sea; past the edge of that depth he never
// stands on the water.
TEST(Trevinor, ThePlayerWalksIntoTheSeaAndSwims)
{
#ifdef __SANITIZE_ADDRESS__
    // Thousands of frames of walking: under the sanitizer they would hold the whole run up. Its
    // rules run under it in their unit and session tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    const std::string script = std::string(kjtest::kTowardsTheSeaSteps) +
                               "frames 480\n"
                               "keyup Left Shift\n"
                               "frames 150\n"
                               "keydown Left Shift\n"
                               "frames 210\n"
                               "keyup Left Shift\n"
                               "frames 240\n"
                               "keyup W\n"
                               "frames 10\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keydown W",
                                "Character motion: the player swims at (", "Input script: keyup W",
                                "Input script: done.", "DONE!"});
    const size_t swims = outcome.log.find("Character motion: the player swims at (");
    ASSERT_NE(swims, std::string::npos) << outcome.log;
    float x = 0.0f, y = 0.0f, z = 0.0f, under = 0.0f;
    ASSERT_EQ(std::sscanf(outcome.log.c_str() + swims, "Character motion: the player swims at (%f, %f, %f), %f%%", &x,
                          &y, &z, &under),
              4);
    // The continent's sea lies at 4 m; the player's feet are his position, his head 2 m above.
    const float sea = 4.0f;
    EXPECT_LT(z, sea - 1.0f) << "his feet well under the surface";
    EXPECT_GT(z + 2.0f, sea) << "his head above it";
    EXPECT_GT(under, 50.0f);
    EXPECT_LT(under, 100.0f);
    EXPECT_GT(std::hypot(x - 262.0f, y - 226.0f), 120.0f) << "out past the shore, north-west of the start";
    // At the edge of swimming depth his feet can touch the floor for a frame or two, and he stands
    // there (a swimmer is one whose feet touch nothing); further out he never stands again.
    const std::string stands = "Character motion: the player stands at (";
    for (size_t at = outcome.log.find(stands, swims); at != std::string::npos; at = outcome.log.find(stands, at + 1)) {
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        ASSERT_EQ(std::sscanf(outcome.log.c_str() + at, "Character motion: the player stands at (%f, %f, %f)", &sx, &sy,
                              &sz),
                  3);
        EXPECT_LT(std::hypot(sx - x, sy - y), 1.5f) << "he swims on out to sea: " << outcome.log.substr(at, 80);
    }
    const size_t lastStand = outcome.log.rfind(stands);
    if (lastStand != std::string::npos && lastStand > swims) {
        EXPECT_LT(lastStand, outcome.log.rfind("Character motion: the player swims at (")) << "he ends swimming";
    }
}

// The mouse turns the view round: from the new game's start, looking along the lane, a long
// sideways sweep of the pointer (about 4,200 pixels at the default sensitivity, half a turn)
// leaves the view looking the other way along Mill Lane.
TEST(Trevinor, ThePlayerTurnsRoundWithTheMouse)
{
    kjtest::TempDir dir;
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "shot " + dir.file("ahead.tga") + "\n"
                               "move -2332 249\n"
                               "frames 5\n"
                               "move -4532 249\n"
                               "frames 20\n"
                               "shot " + dir.file("behind.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "chosen by TREVINOR_MENU_ACTION",
                                "Input script: move -2332 249", "Input script: move -4532 249",
                                "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> ahead = shotPixels(dir, "ahead.tga");
    const std::vector<uint8_t> behind = shotPixels(dir, "behind.tga");
    EXPECT_TRUE(graphicstest::matchesReference("PlayerTurnedRound", kShotWidth, kShotHeight, behind, {32, 0.06}));
    EXPECT_GT(differingPixels(ahead, behind), 20000) << "the view turned";
}

// Meeting the reeve and the locked store door. From the start on Mill Lane, a pointer sweep of
// 1,250 pixels to the left (about 52 degrees) faces Reeve Aldous, 6.7 m away, and 45 frames of
// W stop the player about 2 m from him; 2,500 pixels to the right and 150 frames of W reach the
// store door, 17 m off on the other side of the lane. The log names each new focus.

// From a new game's start, the pointer 1,250 pixels to the left and 45 frames of W: up to the reeve.
constexpr const char kUpToTheReeve[] = "await world\nframes 150\nmove -332 249\nframes 3\nmove -1582 249\nframes 10\n"
                                       "keydown W\nframes 45\nkeyup W\nframes 30\n";

// Walking up to the reeve makes him the player's focus: his label shows his name, his greeting
// and the verb "Talk" with the Action key's glyph. The Action key (E) opens his dialogue with
// the wolf's errand offered, "Accept." and "Decline."; a click on "Accept." takes the quest and
// closes the dialogue. Once the camera is back, the view is the one before the talk again:
// nothing of the close-up is left over the land. Each frame matches its reference.
TEST(Trevinor, TheReeveGreetsThePlayerAndTalksOnTheActionKey)
{
    kjtest::TempDir dir;
    const std::string script = std::string(kUpToTheReeve) +
                               "shot " + dir.file("label.tga") + "\n"
                               "key E\n"
                               "frames 40\n"
                               "shot " + dir.file("dialogue.tga") + "\n"
                               "move 150 232\n"
                               "frames 5\n"
                               "click 150 232\n"
                               "frames 40\n"
                               "shot " + dir.file("accepted.tga") + "\n"
                               "frames 150\n"
                               "shot " + dir.file("talkOver.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Interaction: the player's focus is on \"Reeve\".", "Input script: key E",
                                "Input script: click 150 232", "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const char* const names[] = {"label.tga", "dialogue.tga", "accepted.tga", "talkOver.tga"};
    const char* const references[] = {"ReeveLabel", "ReeveDialogue", "ReeveQuestAccepted", "ReeveTalkOver"};
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(shotPixels(dir, names[i]));
        EXPECT_TRUE(graphicstest::matchesReference(references[i], kShotWidth, kShotHeight, frames.back(),
                                                   {32, 0.06}))
            << names[i];
    }
    EXPECT_GT(differingPixels(frames[0], frames[1]), 5000) << "the dialogue opened";
    EXPECT_GT(differingPixels(frames[1], frames[2]), 1000) << "the click changed the dialogue";
    // Only the labels on their boxes and the message differ (about 3.6 %); a ghost of the
    // close-up took 7 % more.
    EXPECT_LT(differingPixels(frames[0], frames[3]), kShotWidth * kShotHeight * 5 / 100)
        << "the view after the talk is the one before it";
}

// Taps: E, the left button and I, each pressed and released within one frame, count as presses.
// Up to the reeve, E opens his dialogue; with the pointer on "Accept." a tap of the button takes
// his errand; I opens the inventory.
TEST(Trevinor, KeysAndButtonsTappedWithinOneFrameCount)
{
    kjtest::TempDir dir;
    const std::string script = std::string(kUpToTheReeve) +
                               "tap E\n"
                               "frames 40\n"
                               "move 150 232\n"
                               "frames 5\n"
                               "tap button 1\n"
                               "frames 40\n"
                               "tap I\n"
                               "await inventory\n"
                               "frames 5\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Interaction: the player's focus is on \"Reeve\".", "Input script: tap E",
                                "Input script: tap button 1", "Set flag \"The Lane Wolf Accepted\".",
                                "Input script: tap I", "Input script: await inventory", "Input script: done.", "DONE!"});
}

// Walking up to the store door makes it the player's focus: without the reeve's key its label
// names the locked door and what opens it. The frame matches its reference.
TEST(Trevinor, TheLockedStoreDoorShowsItsLockedLabel)
{
    kjtest::TempDir dir;
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "move 2168 249\n"
                               "frames 10\n"
                               "keydown W\n"
                               "frames 150\n"
                               "keyup W\n"
                               "frames 30\n"
                               "shot " + dir.file("door.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"chosen by TREVINOR_MENU_ACTION", "Input script: keydown W",
                                "Interaction: the player's focus is on \"Locked Store Door\".",
                                "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("StoreDoorLocked", kShotWidth, kShotHeight,
                                               shotPixels(dir, "door.tga"), {32, 0.06}));
}

} // namespace

namespace {

// Where the pixels near a colour lie in the window's bottom-left corner (a quarter of its width,
// half its height), where the compass stands and the player's figure does not: their count and
// their mean place.
struct ColourSpot {
    int count = 0;
    double x = 0.0, y = 0.0;
};

ColourSpot spotOf(const std::vector<uint8_t>& pixels, const uint8_t (&colour)[3])
{
    ColourSpot spot;
    for (int y = kShotHeight / 2; y < kShotHeight; ++y)
        for (int x = 0; x < kShotWidth / 4; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * kShotWidth + size_t(x)) * 4];
            if (std::abs(int(p[0]) - colour[0]) > 50 || std::abs(int(p[1]) - colour[1]) > 50 ||
                std::abs(int(p[2]) - colour[2]) > 50)
                continue;
            ++spot.count;
            spot.x += x;
            spot.y += y;
        }
    if (spot.count > 0) {
        spot.x /= spot.count;
        spot.y /= spot.count;
    }
    return spot;
}

// The angle, clockwise on the map as the player sees it, from the north needle to the waypoint's
// needle: both measured from the disc's centre, the disc's tilt taken out. The sample world puts
// the centre 150 by 130 reference pixels in from the bottom-left corner, tilted back 40 degrees.
double needleAngle(const ColourSpot& north, const ColourSpot& target)
{
    const double s = std::min(kShotHeight / 720.0, kShotWidth / 1280.0);
    const double cx = 150.0 * s, cy = kShotHeight - 130.0 * s, tilt = std::cos(40.0 * M_PI / 180.0);
    const double nx = north.x - cx, ny = (north.y - cy) / tilt, tx = target.x - cx, ty = (target.y - cy) / tilt;
    return std::atan2(nx * ty - ny * tx, nx * tx + ny * ty) * 180.0 / M_PI;
}

constexpr uint8_t kNorthNeedle[3] = {32, 128, 224};
constexpr uint8_t kWaypointNeedle[3] = {228, 12, 84};

} // namespace

// The wanderer carries a compass: in the bottom-left corner the map round the player, its blue
// needle to the north. A right click on the map east of the player's arrow sets a waypoint; back
// in the world a red needle points to it, a quarter turn clockwise from north. A waypoint set west
// of the player turns that needle a quarter turn the other way. The frame with the eastern
// waypoint matches the reference.
TEST(Trevinor, TheCompassNeedlePointsToTheWaypointSetOnTheMap)
{
    kjtest::TempDir dir;
    // The player's arrow lies at about (649, 467) of the virtual screen on the whole map: a
    // right click at x on the map's row, then the world's frame.
    const auto waypointAt = [&dir](float x, const char* shot) {
        return "key M\n"
               "await map\n"
               "frames 10\n"
               "move " + windowPoint(x, 467) + "\n"
               "down 2\n"
               "up 2\n"
               "frames 2\n"
               "key M\n"
               "await world\n"
               "frames 20\n"
               "shot " + dir.file(shot) + "\n";
    };
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "shot " + dir.file("none.tga") + "\n" +
                               waypointAt(900, "east.tga") + waypointAt(400, "west.tga");
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: key M", "Input script: await map",
                                "Input script: await world", "Input script: await map", "Input script: await world",
                                "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> none = shotPixels(dir, "none.tga"), east = shotPixels(dir, "east.tga"),
                               west = shotPixels(dir, "west.tga");
    EXPECT_GT(spotOf(none, kNorthNeedle).count, 10) << "the compass shows its north needle";
    EXPECT_EQ(spotOf(none, kWaypointNeedle).count, 0) << "no waypoint, no waypoint needle";
    const struct {
        const char* name;
        const std::vector<uint8_t>& pixels;
        double angle;
    } cases[] = {{"east", east, 90.0}, {"west", west, -90.0}};
    for (const auto& c : cases) {
        const ColourSpot north = spotOf(c.pixels, kNorthNeedle), target = spotOf(c.pixels, kWaypointNeedle);
        ASSERT_GT(north.count, 10) << c.name;
        ASSERT_GT(target.count, 10) << c.name << ": the waypoint needle is drawn";
        EXPECT_NEAR(needleAngle(north, target), c.angle, 25.0) << c.name;
    }
    EXPECT_TRUE(graphicstest::matchesReference("CompassEastWaypoint", kShotWidth, kShotHeight, east, {32, 0.06}));
}

// On the inventory's food tab the player drags the two apples (the right button takes the whole
// stack) from their cell, the grid's second, onto the player; the count of the dragged stack
// follows the pointer. Released there, over no slot, the drag ends and nothing is eaten: the frame
// is the one before the drag. A right click on the apples then eats one, and the message tells how
// it tasted; that frame matches the reference.
TEST(Trevinor, ApplesDraggedOntoThePlayerStayAndARightClickEatsOneWithAMessage)
{
    kjtest::TempDir dir;
    const std::string apples = windowPoint(176, 202), away = windowPoint(1260, 20);
    const std::string script = "await world\n"
                               "frames 150\n"
                               "key I\n"
                               "await inventory\n"
                               "click " + windowPoint(376, 140) + "\n"
                               "move " + away + "\n"
                               "frames 10\n"
                               "shot " + dir.file("before.tga") + "\n"
                               "move " + apples + "\n"
                               "frames 2\n"
                               "down 2\n"
                               "frames 2\n"
                               "move " + windowPoint(188, 210) + "\n"
                               "frames 2\n"
                               "move " + windowPoint(500, 400) + "\n"
                               "frames 2\n"
                               "move " + windowPoint(880, 568) + "\n" // the paper doll
                               "frames 3\n"
                               "shot " + dir.file("drag.tga") + "\n"
                               "up 2\n"
                               "frames 5\n"
                               "move " + away + "\n"
                               "frames 30\n"
                               "shot " + dir.file("dropped.tga") + "\n"
                               "move " + apples + "\n"
                               "frames 2\n"
                               "down 2\n"
                               "up 2\n"
                               "frames 2\n"
                               "move " + away + "\n"
                               "frames 30\n"
                               "shot " + dir.file("eaten.tga") + "\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 5\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Input script: await inventory", "Input script: up 2", "Input script: key Escape",
                                "Set flag \"RussetApple_PickedUp\".", "Input script: await world",
                                "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> before = shotPixels(dir, "before.tga"), drag = shotPixels(dir, "drag.tga"),
                               dropped = shotPixels(dir, "dropped.tga"), eaten = shotPixels(dir, "eaten.tga");
    const int dragged = differingPixels(before, drag);
    EXPECT_GT(dragged, 10) << "the dragged stack's count is drawn at the pointer";
    EXPECT_LT(dragged, 400) << "and nothing else changed";
    EXPECT_LT(differingPixels(before, dropped), 10) << "the drop over the player eats nothing and says nothing";
    EXPECT_GT(differingPixels(dropped, eaten), 2000) << "the message is shown";
    EXPECT_TRUE(graphicstest::matchesReference("InventoryAppleEaten", kShotWidth, kShotHeight, eaten, {24, 0.04}));
}

// Walking into Oakford's mill and out again.
namespace {

// From the new game's start into the mill: round towards the village, in along the lane and over
// the grass into the door, and a while for the picture to fade to the mill's hall.
std::string intoTheMillSteps()
{
    return "await world\n"
           "frames 150\n"
           "move -332 249\n"
           "frames 3\n"
           "move -2332 249\n"
           "frames 5\n"
           "move -4232 249\n"
           "frames 20\n"
           "keydown W\n"
           "frames 360\n"
           "move -3632 249\n"
           "frames 210\n"
           "keyup W\n"
           "frames 150\n";
}

// From the new game's start on Mill Lane the player turns round towards the village, walks in
// along the lane and over the grass into the mill's door (a hatch by the square): the picture
// fades to the mill's hall, the player standing at its door, and the frame matches its
// reference. A few steps into the door from inside take the player back to the country, which
// comes back as it was left, not generated again. The footsteps go from the lane's stone to the
// grass on the way, the log tells.
TEST(Trevinor, ThePlayerWalksIntoTheMillAndOutAgain)
{
#ifdef __SANITIZE_ADDRESS__
    // Thousands of frames of walking: under the sanitizer they would hold the whole run up. Its
    // rules run under it in their unit and session tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    const std::string script = intoTheMillSteps() +
                               "shot " + dir.file("inside.tga") + "\n"
                               // The way out lies behind the arrival: half a turn, and a step.
                               "move -5732 249\n"
                               "frames 3\n"
                               "move -7832 249\n"
                               "frames 20\n"
                               "keydown W\n"
                               "frames 40\n"
                               "keyup W\n"
                               "frames 260\n"
                               "shot " + dir.file("back.tga") + "\n";
    const Outcome outcome = runScript(dir, script,
                                      {{"TREVINOR_WORLD_SEED", "7"},
                                       {"TREVINOR_MENU_ACTION", "START"},
                                       {"ALSOFT_DRIVERS", "null"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keydown W",
                                "Event sounds: the player's \"Footstep\" on \"Stone\".",
                                "Event sounds: the player's \"Footstep\" on \"Turf\".", "Input script: keyup W",
                                "Destroying the previous world.", "Weather changing to Indoors",
                                "Input script: shot", "Destroying the previous world.",
                                "Weather changing to Temperate", "Input script: done.", "DONE!"});
    const size_t back = outcome.log.rfind("Destroying the previous world.");
    ASSERT_NE(back, std::string::npos);
    EXPECT_EQ(outcome.log.find("Generating world", back), std::string::npos) << "the country is kept, not made again";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("MillInside", kShotWidth, kShotHeight, shotPixels(dir, "inside.tga"),
                                               {32, 0.06}));
    // Back out, the player stands on the grass before the mill's front, facing into the village,
    // not in the sea under the land.
    EXPECT_TRUE(graphicstest::matchesReference("MillLeft", kShotWidth, kShotHeight, shotPixels(dir, "back.tga"),
                                               {32, 0.06}));
}

} // namespace

// The country's ambience at night.
namespace {

uint32_t read32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t read16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The packed data with one file's text changed: every entry read back (stored or deflated) and
// written again, the named one through change.
// A text file of the packed data and how it is changed.
struct DataChange {
    std::string name;
    std::function<std::string(const std::string&)> change;
};

Bytes packedDataWith(const std::vector<DataChange>& changes)
{
    const std::string packed = kjtest::readFile(KJ_TREVINOR_DATA_PATH);
    const Bytes zip(packed.begin(), packed.end());
    packdata::ZipWriter writer;
    size_t end = zip.size() >= 22 ? zip.size() - 22 : 0;
    while (end > 0 && read32(zip, end) != 0x06054b50u)
        --end;
    EXPECT_EQ(read32(zip, end), 0x06054b50u) << "no end record";
    size_t at = read32(zip, end + 16);
    std::vector<bool> changed(changes.size(), false);
    for (uint16_t i = 0, count = read16(zip, end + 10); i < count && at + 46 <= zip.size(); ++i) {
        const uint16_t method = read16(zip, at + 10);
        const uint32_t compressed = read32(zip, at + 20), size = read32(zip, at + 24);
        const uint16_t nameLength = read16(zip, at + 28);
        const size_t local = read32(zip, at + 42);
        packdata::ZipEntrySpec entry;
        entry.name.assign(reinterpret_cast<const char*>(&zip[at + 46]), nameLength);
        at += 46 + nameLength + read16(zip, at + 30) + read16(zip, at + 32);
        const size_t data = local + 30 + read16(zip, local + 26) + read16(zip, local + 28);
        entry.data.resize(size);
        if (method == packdata::kMethodStored) {
            std::copy_n(zip.begin() + long(data), size, entry.data.begin());
        } else {
            z_stream stream = {};
            EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
            stream.next_in = const_cast<uint8_t*>(&zip[data]);
            stream.avail_in = compressed;
            stream.next_out = entry.data.data();
            stream.avail_out = size;
            EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << entry.name;
            inflateEnd(&stream);
        }
        for (size_t c = 0; c < changes.size(); ++c)
            if (entry.name == changes[c].name) {
                const std::string text = changes[c].change(std::string(entry.data.begin(), entry.data.end()));
                entry.data.assign(text.begin(), text.end());
                changed[c] = true;
            }
        entry.method = packdata::kMethodStored;
        EXPECT_TRUE(writer.add(entry)) << writer.error();
    }
    for (size_t c = 0; c < changes.size(); ++c)
        EXPECT_TRUE(changed[c]) << changes[c].name;
    EXPECT_TRUE(writer.finish());
    return writer.bytes();
}

Bytes packedDataWith(const std::string& name, std::function<std::string(const std::string&)> change)
{
    return packedDataWith(std::vector<DataChange>{{name, std::move(change)}});
}

// The packed data with the wanderer carrying items (quoted names) besides the compass.
Bytes packedDataWhereTheWandererCarries(const std::string& items)
{
    return packedDataWith("Mods/Trevinor/Entities/Player.txt", [items](const std::string& text) {
        std::string carrying = text;
        const std::string compass = "'Compass']";
        const size_t at = carrying.find(compass);
        if (at != std::string::npos)
            carrying.replace(at, compass.size(), "'Compass' " + items + "]");
        return carrying;
    });
}

// A new game that starts at one in the night: the country's night bed starts about the player on
// the lane, along with its loop for all hours.
TEST(Trevinor, TheCountrysNightAmbienceStartsInANightGame)
{
    kjtest::TempDir dir;
    writeData(dir, packedDataWith("Mods/Trevinor/Config/Settings-World.txt", [](const std::string& text) {
        std::string night = text;
        const size_t at = night.find("startTimeOfDay = 8");
        if (at != std::string::npos)
            night.replace(at, std::strlen("startTimeOfDay = 8"), "startTimeOfDay = 1");
        return night;
    }));
    kjtest::writeFile(dir.file("script.txt"), "await world\nframes 120\n");
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    run.waitSeconds = 600;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("script.txt")},
                       {"TREVINOR_WORLD_SEED", "7"},
                       {"TREVINOR_MENU_ACTION", "START"},
                       {"ALSOFT_DRIVERS", "null"}};
    const Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: done.", "DONE!"});
    const bool isNightBed = outcome.log.find("Ambience: the loop \"amb_marsh_night\" starts") != std::string::npos ||
                            outcome.log.find("Ambience: the loop \"amb_forest_night\" starts") != std::string::npos;
    EXPECT_TRUE(isNightBed) << outcome.log;
    EXPECT_EQ(outcome.log.find("amb_forest_day"), std::string::npos) << "the wood's day bed is not heard at night";
}

} // namespace

// Carrying and throwing.
namespace {

// The crate beside Mill Lane, a quarter turn to the side of the start: the player turns to it,
// walks up, lifts it with a tap of Action and carries it (the hint tells how to throw), then
// holds Action past the charge and lets go: the crate flies off and lands well away from him.
TEST(Trevinor, ACrateIsLiftedCarriedAndThrown)
{
    kjtest::TempDir dir;
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "move -1412 249\n"
                               "frames 3\n"
                               "move -2492 249\n"
                               "frames 20\n"
                               "keydown W\n"
                               "frames 62\n"
                               "keyup W\n"
                               "frames 10\n"
                               "shot " + dir.file("before.tga") + "\n"
                               "keydown E\n"
                               "frames 3\n"
                               "keyup E\n"
                               "frames 20\n"
                               "shot " + dir.file("carried.tga") + "\n"
                               "keydown E\n"
                               "frames 45\n"
                               "keyup E\n"
                               "frames 50\n"
                               "shot " + dir.file("thrown.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keyup W", "Input script: keydown E",
                                "Input script: keyup E", "Input script: keydown E", "Input script: keyup E",
                                "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("Trying to throw an item that does not exist."), std::string::npos) << outcome.log;
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> before = shotPixels(dir, "before.tga"), carried = shotPixels(dir, "carried.tga"),
                               thrown = shotPixels(dir, "thrown.tga");
    EXPECT_TRUE(graphicstest::matchesReference("CrateBeforeLift", kShotWidth, kShotHeight, before, {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("CrateCarried", kShotWidth, kShotHeight, carried, {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("CrateThrown", kShotWidth, kShotHeight, thrown, {32, 0.06}));
    // Lifted, the crate leaves the ground beside the player for his hands; thrown, it is gone
    // from there into the distance.
    EXPECT_GT(differingPixels(before, carried), 1500) << "the crate is lifted";
    EXPECT_GT(differingPixels(carried, thrown), 1500) << "the crate is thrown";
}

// Escape opens the pause screen; "Save Game" and a new slot save the game, and Escape goes back
// to the pause screen.
std::string saveFromThePauseScreenSteps()
{
    return "key Escape\n"
           "frames 20\n"
           "click " + windowPoint(597, 307) + "\n"
           "frames 30\n"
           "click " + windowPoint(250, 584) + "\n"
           "frames 60\n"
           "key Escape\n"
           "frames 20\n";
}

// Escape opens the pause screen; "Load Game" and the first slot load the save made there.
std::string loadFromThePauseScreenSteps()
{
    return "key Escape\n"
           "await pause\n"
           "click " + windowPoint(640, 360) + "\n"
           "await load\n"
           "frames 30\n"
           "click " + windowPoint(250, 584) + "\n";
}

// Saving and going on later, as a player does: New Game from the main menu, a few steps along
// the lane, "Save Game" on the pause screen into a new slot, then "Main Menu": the main menu
// comes up over a new world (it used to close at once, leaving the player in a new game).
// Escape on the screens "Continue" and "Options" open goes back to the main menu, as their BACK
// does. "Continue" lists the save and "LOAD GAME" loads it: the player stands where the save was
// made, a few steps down the lane, and the frame matches the one kept.
TEST(Trevinor, APlayerSavesFromThePauseScreenAndContinuesFromTheMainMenu)
{
    kjtest::TempDir dir;
    // "Continue" and "Options", each left with Escape.
    std::string escapes;
    for (const auto& [item, screen] :
         {std::pair{windowPoint(192, 376), "load"}, std::pair{windowPoint(192, 430), "options"}})
        escapes += "click " + item + "\nawait " + screen + "\nkey Escape\nawait main-menu\n";
    const std::string script = "await main-menu\n"
                               "click " + windowPoint(290, 326) + "\n"
                               "await world\n"
                               "frames 150\n"
                               "keydown W\n"
                               "frames 40\n"
                               "keyup W\n"
                               "frames 40\n"
                             + saveFromThePauseScreenSteps() +
                               "click " + windowPoint(587, 463) + "\n"
                               "await main-menu\n"
                               "frames 150\n"
                               "shot " + dir.file("menu.tga") + "\n" + escapes +
                               "click " + windowPoint(192, 376) + "\n"
                               "frames 40\n"
                               "click " + windowPoint(250, 584) + "\n"
                               "await world\n"
                               "frames 150\n"
                               "shot " + dir.file("continued.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keydown W",
                                "Saving to \"Saves/1.sav\"...", "Saving completed!", "Destroying the previous world.",
                                "Input script: await main-menu", "Input script: await load", "Input script: key Escape",
                                "Input script: await main-menu", "Input script: await options",
                                "Input script: key Escape", "Input script: await main-menu",
                                "Loading Saves/1.sav... ok!", "Input script: done.", "DONE!"});
    EXPECT_TRUE(std::filesystem::exists(dir.file("Saves/1.sav")));
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("PauseMainMenu", kShotWidth, kShotHeight, shotPixels(dir, "menu.tga"),
                                               {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("ContinuedFromSave", kShotWidth, kShotHeight,
                                               shotPixels(dir, "continued.tga"), {32, 0.06}));

    // The save under a slot name longer than the window is wide, its player never to be made (a
    // spawn chance of 0): its load fails once the world is gone. The failure's lines wrap inside
    // the window, and the pause screen Escape opens is drawn over them.
    for (const char* name : {"Trevinor", "Trevinor.data", "Trevinor.log"})
        std::filesystem::remove(dir.file(name));
    const std::string slot(90, 'S');
    for (const auto& file : std::filesystem::directory_iterator(dir.file("Saves"))) {
        const std::string name = file.path().filename().string();
        if (name.rfind("1.", 0) == 0 || name.rfind("1-", 0) == 0)
            std::filesystem::rename(file.path(), dir.file("Saves/" + slot + name.substr(1)));
    }
    const std::string savePath = dir.file("Saves/" + slot + ".sav");
    kj::Maybe<SaveHeaderAndData> kept = readSaveHeaderAndData(savePath.c_str());
    ASSERT_TRUE(kept.hasValue());
    kept->header.player.chance = 0;
    writeSaveFile(savePath.c_str(), *kept);
    const std::string failing = "await main-menu\n"
                                "click " + windowPoint(192, 376) + "\n"
                                "await load\n"
                                "click " + windowPoint(250, 584) + "\n"
                                "frames 120\n"
                                "shot " + dir.file("failed.tga") + "\n"
                                "key Escape\n"
                                "await pause\n"
                                "frames 20\n"
                                "shot " + dir.file("failedpause.tga") + "\n";
    const Outcome failed = runScript(dir, failing, {{"TREVINOR_WORLD_SEED", "7"}});
    expectInOrder(failed.log, {"Destroying the previous world.", "Unable to create player entity",
                               "Input script: await pause", "Input script: done.", "DONE!"});
    const std::vector<uint8_t> text = shotPixels(dir, "failed.tga");
    int bright = 0, atTheEdges = 0;
    for (int y = 0; y < kShotHeight; ++y)
        for (int x = 0; x < kShotWidth; ++x) {
            const uint8_t* p = &text[(size_t(y) * kShotWidth + size_t(x)) * 4];
            const bool isBright = std::min({p[0], p[1], p[2]}) > 160;
            bright += isBright;
            atTheEdges += isBright && (x < 6 || x >= kShotWidth - 6);
        }
    EXPECT_GT(bright, 500) << "the failure is written";
    EXPECT_EQ(atTheEdges, 0) << "no line runs past the window's edges";
    EXPECT_GT(differingPixels(text, shotPixels(dir, "failedpause.tga")), 5000) << "the pause screen is drawn";
}

// A save whose player template name a flipped bit changed ("Player" to "Qlayer" in the .sav's
// bytes, done while the game runs on): its load from the pause screen is refused before the world
// in play goes. The load screen shows "Loading FAILED!" over that world, Escape goes back into
// it, and the player stands where he walked to after the save, not where he saved.
TEST(Trevinor, ADamagedSaveLoadedFromThePauseScreenFailsOverTheWorldInPlay)
{
    kjtest::TempDir dir;
    // Back over the world, the pointer first goes where the new game's click left it, so that
    // nothing turns.
    const std::string intoTheWorld = "move " + windowPoint(290, 326) +
                                     "\n"
                                     "frames 3\n"
                                     "key Escape\n"
                                     "await world\n"
                                     "frames 30\n";
    const std::string script = "await main-menu\n"
                               "click " + windowPoint(290, 326) + "\n"
                               "await world\n"
                               "frames 150\n"
                               "keydown W\n"
                               "frames 40\n"
                               "keyup W\n"
                               "frames 40\n"
                             + saveFromThePauseScreenSteps() + intoTheWorld +
                               "shot " + dir.file("saved.tga") + "\n"
                               "keydown W\n"
                               "frames 90\n"
                               "keyup W\n"
                               "frames 40\n"
                               "shot " + dir.file("walked.tga") + "\n"
                             + loadFromThePauseScreenSteps() +
                               "frames 60\n"
                               "shot " + dir.file("failed.tga") + "\n"
                             + intoTheWorld +
                               "shot " + dir.file("back.tga") + "\n";
    // The name as the archive stores it: its tag, its tagged length, a tagged byte a letter.
    const auto word = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    std::string name = word(kj::typeIds::String) + word(kj::typeIds::I32) + word(6);
    for (char letter : std::string("Player"))
        name += word(kj::typeIds::U8) + letter;
    // Once the save is written, the first letter of the first such name becomes a 'Q'.
    std::atomic<bool> running{true};
    std::atomic<bool> damaged{false};
    std::thread damage([&] {
        while (running.load()) {
            if (kjtest::readFile(dir.file("Trevinor.log")).find("Saving completed!") != std::string::npos) {
                std::string bytes = kjtest::readFile(dir.file("Saves/1.sav"));
                const size_t at = bytes.find(name);
                if (at != std::string::npos) {
                    bytes[at + 12 + 4] = 'Q';
                    kjtest::writeFile(dir.file("Saves/1.sav"), bytes);
                    damaged.store(true);
                }
                return;
            }
            usleep(10000);
        }
    });
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}});
    running.store(false);
    damage.join();
    ASSERT_TRUE(damaged.load()) << "the save holds \"Player\"";
    expectInOrder(outcome.log, {"New game: the world was installed", "Saving to \"Saves/1.sav\"...",
                                "Saving completed!", "Input script: await load", "Loading Saves/1.sav... ok!",
                                "Rejecting \"Saves/1.sav\": its player template \"Qlayer\" does not exist!",
                                "Loading FAILED! its player template \"Qlayer\" does not exist",
                                "Input script: shot", "Input script: key Escape", "Input script: await world",
                                "Input script: done.", "DONE!"});
    const size_t refused = outcome.log.find("Rejecting \"Saves/1.sav\"");
    EXPECT_EQ(outcome.log.find("Destroying the previous world.", refused), std::string::npos) << "the world stays";
    EXPECT_EQ(outcome.log.find("Initializing entity factory.", refused), std::string::npos) << "no world is made";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> saved = shotPixels(dir, "saved.tga"), walked = shotPixels(dir, "walked.tga"),
                               failed = shotPixels(dir, "failed.tga"), back = shotPixels(dir, "back.tga");
    // The load screen covers the middle of the frame; back in the world the frame is the one
    // before the load but for a few pixels, and some fifth of it differs from where he saved.
    EXPECT_GT(differingPixels(walked, failed), 50000) << "the load screen with the failure is drawn";
    EXPECT_LT(differingPixels(walked, back), 10000) << "back where he walked to";
    EXPECT_GT(differingPixels(saved, back), 30000) << "not where he saved";
}

// The blue of a figure's coat and the brown of its face, belt and boots (the lower half of each of
// its boxes): the pixels of a window rectangle of each.
struct FigureColours {
    int blue = 0;
    int brown = 0;
};

FigureColours figureColours(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1)
{
    FigureColours colours;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * kShotWidth + size_t(x)) * 4];
            colours.blue += p[2] > p[0] + 60;
            colours.brown += p[0] > p[2] + 20 && p[0] > 50 && p[0] < 160;
        }
    return colours;
}

// Saved in the mill and loaded again there, with the streamed textures held in their reduced
// versions (they fall back as soon as they are not drawn, and are never raised), as they stand
// after a while in the menus until their full versions come: the player inside the mill's door is
// drawn with his face, belt and boots, not in his coat's blue alone. The frame matches its
// reference.
TEST(Trevinor, ThePlayerLoadedInTheMillKeepsHisFaceAndBeltInReducedTextures)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    writeData(dir, packedDataWith("Config/GraphicsConfigHigh.txt", [](const std::string& text) {
        std::string reduced = text;
        const std::string unload = "textureStreamingUnloadFrames = 1400";
        const size_t at = reduced.find(unload);
        if (at != std::string::npos)
            reduced.replace(at, unload.size(), "textureStreamingUnloadFrames = 0");
        return reduced;
    }));
    // Into the mill as the walk there and back goes, saved, then loaded from the pause screen.
    const std::string script = intoTheMillSteps() + saveFromThePauseScreenSteps() +
                               "key Escape\n"
                               "await world\n"
                               "frames 30\n"
                             + loadFromThePauseScreenSteps() +
                               "await world\n"
                               "frames 150\n"
                               "shot " + dir.file("loaded.tga") + "\n";
    const Outcome outcome = runScriptOnItsData(
        dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}, {"ALSOFT_DRIVERS", "null"}});
    expectInOrder(outcome.log, {"Weather changing to Indoors", "Saving completed!", "Loading Saves/1.sav... ok!",
                                "Destroying the previous world.", "Weather changing to Indoors",
                                "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> loaded = shotPixels(dir, "loaded.tga");
    // The player from the head to the knees, his back to the door, looking into the hall.
    const FigureColours player = figureColours(loaded, 285, 335, 380, 470);
    EXPECT_GT(player.blue, 1500) << "the coat";
    EXPECT_GT(player.brown, 1200) << "the face and the belt";
    EXPECT_TRUE(graphicstest::matchesReference("MillLoadedReducedTextures", kShotWidth, kShotHeight, loaded,
                                               {32, 0.06}));
}


// The map's fog along a walked path, and the compass on the way.

// The pixels of a virtual-screen rectangle with a colour (a channel 40 or more above another):
// on the map the continent's land where the fog is cleared, not the fog's greys and whites.
int colourfulPixels(const std::vector<uint8_t>& pixels, float x0, float y0, float x1, float y1)
{
    const float factor = std::max(1280.0f / kShotWidth, 720.0f / kShotHeight);
    const float offsetX = (kShotWidth * factor - 1280.0f) * 0.5f;
    const float offsetY = (kShotHeight * factor - 720.0f) * 0.5f;
    int count = 0;
    for (int y = int((y0 + offsetY) / factor); y < int((y1 + offsetY) / factor); ++y)
        for (int x = int((x0 + offsetX) / factor); x < int((x1 + offsetX) / factor); ++x) {
            const uint8_t* p = &pixels[(size_t(y) * kShotWidth + size_t(x)) * 4];
            count += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40;
        }
    return count;
}

// The compass disc's lit pixels: within 45 window pixels of its centre (the tilt taken out), a
// map colour rather than the fog's dark grey, the red marker left out.
int litCompassPixels(const std::vector<uint8_t>& pixels)
{
    const double s = std::min(kShotHeight / 720.0, kShotWidth / 1280.0);
    const double cx = 150.0 * s, cy = kShotHeight - 130.0 * s, tilt = std::cos(40.0 * M_PI / 180.0);
    int count = 0;
    for (int y = kShotHeight / 2; y < kShotHeight; ++y)
        for (int x = 0; x < kShotWidth / 4; ++x) {
            const double dx = x - cx, dy = (y - cy) / tilt;
            const uint8_t* p = &pixels[(size_t(y) * kShotWidth + size_t(x)) * 4];
            if (dx * dx + dy * dy >= 45.0 * 45.0 || (p[0] > 200 && p[1] < 80 && p[2] < 80))
                continue;
            const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
            count += high > 80 && high - low > 30;
        }
    return count;
}

// The map opened at the start shows the fog cleared only round the player. The player then
// sprints along the lane out of the village, turns a quarter to the right and sprints on: the
// compass on the way shows the walked ground lit about its marker, and after the turn its north
// needle has turned a quarter round the disc with the view. The map opened there shows the fog
// cleared along the whole path walked, an L of land several times the size of the start's patch.
// The frame on the way and the map after it match their references.
TEST(Trevinor, TheMapShowsTheFogClearedAlongThePathWalkedAndTheCompassTurnsWithTheView)
{
    kjtest::TempDir dir;
    const std::string openMap = "key M\n"
                                "await map\n"
                                "frames 10\n"
                                "move " + windowPoint(1200, 120) + "\n"
                                "frames 2\n";
    const std::string sprint = "keydown W\n"
                               "keydown Left Shift\n"
                               "frames 240\n";
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "shot " + dir.file("start.tga") + "\n" + openMap +
                               "shot " + dir.file("map-start.tga") + "\n"
                               "key M\n"
                               "await world\n"
                               "frames 5\n"
                               "move 914 249\n"
                               "frames 3\n" + sprint +
                               "shot " + dir.file("walking.tga") + "\n"
                               "keyup Left Shift\n"
                               "keyup W\n"
                               "move -166 249\n"
                               "frames 3\n"
                               "move -1246 249\n"
                               "frames 10\n" + sprint +
                               "keyup Left Shift\n"
                               "keyup W\n"
                               "frames 10\n"
                               "shot " + dir.file("turned.tga") + "\n" + openMap +
                               "shot " + dir.file("map-walked.tga") + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: await map", "Input script: await world",
                                "Input script: keydown W", "Input script: keyup W", "Input script: keydown W",
                                "Input script: keyup W", "Input script: await map", "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> start = shotPixels(dir, "start.tga"), walking = shotPixels(dir, "walking.tga"),
                               turned = shotPixels(dir, "turned.tga"), mapStart = shotPixels(dir, "map-start.tga"),
                               mapWalked = shotPixels(dir, "map-walked.tga");
    // The map's middle, where the village and the path lie.
    const int clearedAtStart = colourfulPixels(mapStart, 380, 270, 900, 600);
    const int clearedWalked = colourfulPixels(mapWalked, 380, 270, 900, 600);
    EXPECT_GT(clearedAtStart, 50) << "the start's patch is cleared";
    EXPECT_GT(clearedWalked, 3 * clearedAtStart) << "the fog is cleared along the path";
    const int litAtStart = litCompassPixels(start), litWalking = litCompassPixels(walking);
    EXPECT_GT(litWalking, 30) << "the compass shows the walked ground";
    EXPECT_GT(litWalking, 2 * litAtStart) << "more of it than at the start";
    const ColourSpot before = spotOf(walking, kNorthNeedle), after = spotOf(turned, kNorthNeedle);
    ASSERT_GT(before.count, 10);
    ASSERT_GT(after.count, 10);
    // Facing along the lane the north lies to the player's right; a quarter turn to the right
    // puts it behind him, a quarter turn on round the disc.
    EXPECT_NEAR(needleAngle(before, after), 90.0, 25.0) << "the disc turns with the view";
    EXPECT_TRUE(graphicstest::matchesReference("CompassWalking", kShotWidth, kShotHeight, walking, {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("MapWalkedPath", kShotWidth, kShotHeight, mapWalked, {24, 0.02}));
}

} // namespace

// The inventory's item icons and new-item marks.
namespace {

// A rectangle of the virtual 1280 x 720 GUI in the window's pixels (as windowPoint maps it).
struct WindowBox {
    int x0, y0, x1, y1;
};

WindowBox windowBox(float vx, float vy, float width, float height)
{
    const float factor = std::max(1280.0f / kShotWidth, 720.0f / kShotHeight);
    const float offsetX = (kShotWidth * factor - 1280.0f) * 0.5f;
    const float offsetY = (kShotHeight * factor - 720.0f) * 0.5f;
    return {int((vx + offsetX) / factor), int((vy + offsetY) / factor), int((vx + width + offsetX) / factor),
            int((vy + height + offsetY) / factor)};
}

// The pixels of box a that differ by more than 40 in some channel from those of box b, of the
// same size, in one frame.
int differingInBoxes(const std::vector<uint8_t>& pixels, const WindowBox& a, const WindowBox& b)
{
    int count = 0;
    for (int y = 0; y < a.y1 - a.y0; ++y)
        for (int x = 0; x < a.x1 - a.x0; ++x) {
            const uint8_t* p = &pixels[(size_t(a.y0 + y) * kShotWidth + size_t(a.x0 + x)) * 4];
            const uint8_t* q = &pixels[(size_t(b.y0 + y) * kShotWidth + size_t(b.x0 + x)) * 4];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > 40) {
                    ++count;
                    break;
                }
        }
    return count;
}

// Opened at the start of a new game, turned away from Marta and the reeve (with a trader in the
// player's focus the inventory opens on her tab), the inventory shows its default tab, the quest items: the
// compass (the grid's first cell, 64 units at (80, 170)) shows its icon, and the new-item mark
// in the cell's top right corner; the food tab's button (112 x 40 at (320, 120)) carries the
// mark, for the apples the player has not seen. On the food tab (a click on its button) the
// apples' cell, the second, shows their icon, marked as new, while the quest tab's mark is gone
// with the compass seen. The first frame matches its reference.
TEST(Trevinor, TheInventoryShowsTheItemsIconsAndMarksTheNewOnes)
{
    kjtest::TempDir dir;
    const std::string away = windowPoint(1260, 20);
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "move 748 249\n"
                               "frames 3\n"
                               "move 1828 249\n"
                               "frames 20\n"
                               "key I\n"
                               "await inventory\n"
                               "move " + away + "\n"
                               "frames 10\n"
                               "shot " + dir.file("quest.tga") + "\n"
                               "click " + windowPoint(376, 140) + "\n"
                               "move " + away + "\n"
                               "frames 10\n"
                               "shot " + dir.file("food.tga") + "\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 5\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Input script: await inventory", "Input script: key Escape",
                                "Input script: await world", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("GUI image"), std::string::npos) << "every picture is found\n" << outcome.log;
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> quest = shotPixels(dir, "quest.tga"), food = shotPixels(dir, "food.tga");
    auto cell = [](int column) { return windowBox(80.0f + 64.0f * float(column), 170.0f, 64.0f, 64.0f); };
    auto cellCorner = [](int column) { return windowBox(80.0f + 64.0f * float(column) + 40.0f, 170.0f, 24.0f, 24.0f); };
    auto cellBottom = [](int column) { return windowBox(80.0f + 64.0f * float(column), 200.0f, 64.0f, 34.0f); };
    auto tabCorner = [](float x) { return windowBox(x + 80.0f, 120.0f, 32.0f, 14.0f); };
    const float toolsTab = 200.0f, foodTab = 320.0f, questTab = 560.0f;
    const struct {
        const char* what;
        const std::vector<uint8_t>& frame;
        WindowBox box, empty;
        bool differs;
    } cases[] = {
        {"the compass's icon", quest, cellBottom(0), cellBottom(6), true},
        {"the compass's new-item mark", quest, cellCorner(0), cellCorner(6), true},
        {"two empty cells alike", quest, cell(5), cell(6), false},
        {"the food tab's mark", quest, tabCorner(foodTab), tabCorner(toolsTab), true},
        {"the apples' icon", food, cellBottom(1), cellBottom(6), true},
        {"the apples' new-item mark", food, cellCorner(1), cellCorner(6), true},
        {"no more mark on the quest tab", food, tabCorner(questTab), tabCorner(toolsTab), false},
    };
    for (const auto& c : cases) {
        const int differing = differingInBoxes(c.frame, c.box, c.empty);
        if (c.differs)
            EXPECT_GT(differing, 20) << c.what;
        else
            EXPECT_LT(differing, 5) << c.what;
    }
    EXPECT_TRUE(graphicstest::matchesReference("InventoryQuestItems", kShotWidth, kShotHeight, quest, {24, 0.04}));
}

} // namespace

// Meeting the villagers: the reeve's head turns to a player he notices, and Marta trades.
namespace {

// The pixels that differ by more than 40 in some channel within a rectangle of the virtual
// 1280 x 720 screen.
int differingPixelsIn(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, float x, float y, float width,
                      float height)
{
    const float factor = std::max(1280.0f / kShotWidth, 720.0f / kShotHeight);
    const float offsetX = (kShotWidth * factor - 1280.0f) * 0.5f;
    const float offsetY = (kShotHeight * factor - 720.0f) * 0.5f;
    int count = 0;
    for (int py = std::max(0, int((y + offsetY) / factor));
         py < std::min(kShotHeight, int((y + height + offsetY) / factor)); ++py)
        for (int px = std::max(0, int((x + offsetX) / factor));
             px < std::min(kShotWidth, int((x + width + offsetX) / factor)); ++px) {
            const size_t i = (size_t(py) * kShotWidth + size_t(px)) * 4;
            for (size_t c = 0; c < 3; ++c)
                if (i + c < a.size() && i + c < b.size() && std::abs(int(a[i + c]) - int(b[i + c])) > 40) {
                    ++count;
                    break;
                }
        }
    return count;
}

// The name in the last "Interaction: the player's focus is on ..." line before the position end
// of the log, found at from or later; empty when there is none.
std::string lastFocusBefore(const std::string& log, size_t end, size_t from = 0)
{
    const std::string focus = "Interaction: the player's focus is on \"";
    const size_t at = log.rfind(focus, end);
    if (end == std::string::npos || at == std::string::npos || at < from)
        return {};
    const size_t name = at + focus.size();
    return log.substr(name, log.find('"', name) - name);
}

// The same before the first line given.
std::string lastFocusBefore(const std::string& log, const std::string& line)
{
    return lastFocusBefore(log, log.find(line));
}

// The player goes round the reeve to come up behind him, out of his sight: 100 frames of W
// along the lane, a quarter turn and 100 more, then a turn back towards him. Sneaking (Control
// held) he walks up to about 2.5 m from the reeve's back and stops: the reeve has not noticed
// him and looks straight ahead along the lane. Four frames of walking without sneaking and he
// notices: the log says so, his label shows his greeting, and his head turns round over his
// shoulder to the player. Both frames match their references.
TEST(Trevinor, TheReeveTurnsHisHeadToThePlayerHeNotices)
{
    kjtest::TempDir dir;
    const std::string unnoticed = dir.file("unnoticed.tga"), noticed = dir.file("noticed.tga");
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "keydown W\n"
                               "frames 100\n"
                               "keyup W\n"
                               "frames 10\n"
                               "move -2432 249\n"
                               "frames 20\n"
                               "keydown W\n"
                               "frames 100\n"
                               "keyup W\n"
                               "frames 10\n"
                               "move -5942 249\n"
                               "frames 61\n"
                               "keydown Left Ctrl\n"
                               "keydown W\n"
                               "frames 82\n"
                               "keyup W\n"
                               "keyup Left Ctrl\n"
                               "frames 40\n"
                               "shot " + unnoticed + "\n"
                               "keydown W\n"
                               "frames 4\n"
                               "keyup W\n"
                               "frames 40\n"
                               "shot " + noticed + "\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    const std::string notices = "Interaction: \"Reeve\" notices the player.";
    expectInOrder(outcome.log, {"chosen by TREVINOR_MENU_ACTION", "Input script: keydown Left Ctrl",
                                "Input script: shot " + unnoticed, notices, "Input script: shot " + noticed,
                                "Input script: done.", "DONE!"});
    const size_t sneaking = outcome.log.find("Input script: keydown Left Ctrl");
    const size_t stopped = outcome.log.find("Input script: shot " + unnoticed);
    ASSERT_NE(stopped, std::string::npos);
    EXPECT_EQ(outcome.log.substr(sneaking, stopped - sneaking).find(notices), std::string::npos)
        << "the sneaking player is not noticed";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> before = shotPixels(dir, "unnoticed.tga"), after = shotPixels(dir, "noticed.tga");
    EXPECT_TRUE(graphicstest::matchesReference("ReeveUnnoticed", kShotWidth, kShotHeight, before, {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("ReeveTurnsHisHead", kShotWidth, kShotHeight, after, {32, 0.06}));
    // His greeting shows over him once he notices the player.
    EXPECT_GT(differingPixelsIn(before, after, 600, 270, 460, 55), 200) << "the greeting is shown";
}

// Marta stands by the reeve: a pointer sweep of 840 pixels to the left and 40 frames of W bring
// the player up to her, and the Action key opens her trade. The right grid reads "TRADE WITH
// MARTA" over the food tab she trades from, the player's 20 coins below. Dragging the first of
// her wares (an apple, 2 coins) into the player's grid buys it: the coins read 18 and nothing
// else on the screen changes (the items have no icons yet). Each frame matches its reference.
TEST(Trevinor, MartaTradesAndBuyingFromHerTakesTheCoins)
{
    kjtest::TempDir dir;
    const std::string away = windowPoint(1260, 20);
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "move -1172 249\n"
                               "frames 10\n"
                               "keydown W\n"
                               "frames 40\n"
                               "keyup W\n"
                               "frames 30\n"
                               "key E\n"
                               "await inventory\n"
                               "frames 10\n"
                               "move " + away + "\n"
                               "frames 10\n"
                               "shot " + dir.file("trade.tga") + "\n"
                               // Her first cell, then over to the player's grid and let go.
                               "move " + windowPoint(122, 542) + "\n"
                               "frames 2\n"
                               "down 1\n"
                               "frames 2\n"
                               "move " + windowPoint(150, 450) + "\n"
                               "frames 2\n"
                               "move " + windowPoint(250, 300) + "\n"
                               "frames 2\n"
                               "move " + windowPoint(186, 202) + "\n"
                               "frames 3\n"
                               "up 1\n"
                               "frames 5\n"
                               "move " + away + "\n"
                               "frames 20\n"
                               "shot " + dir.file("bought.tga") + "\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 5\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"chosen by TREVINOR_MENU_ACTION", "Input script: keyup W", "Input script: key E",
                                "Input script: await inventory", "Input script: up 1", "Input script: key Escape",
                                "Input script: await world", "Input script: done.", "DONE!"});
    EXPECT_EQ(lastFocusBefore(outcome.log, "Input script: key E"), "Marta") << outcome.log;
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> trade = shotPixels(dir, "trade.tga"), bought = shotPixels(dir, "bought.tga");
    EXPECT_TRUE(graphicstest::matchesReference("MartaTrade", kShotWidth, kShotHeight, trade, {24, 0.04}));
    EXPECT_TRUE(graphicstest::matchesReference("MartaTradeBought", kShotWidth, kShotHeight, bought, {24, 0.04}));
    // The player's coins, under the grids at (80, 660).
    const int coins = differingPixelsIn(trade, bought, 80, 655, 120, 40);
    EXPECT_GT(coins, 10) << "the coins changed";
    // The apple left her first cell (her other goods move up a cell) and joined the player's
    // apples, whose cell looks as it did.
    const int hers = differingPixelsIn(trade, bought, 90, 510, 192, 64);
    EXPECT_GT(hers, 100) << "her cells";
    EXPECT_LT(differingPixels(trade, bought) - coins - hers, 100) << "and nothing else";
}

} // namespace

// The road's second half: the relics laid in the river shrine's hollows, the night before the
// shrine and the ending of Gus, back to the main menu with the ending's label.
namespace {

// Where the script left the pointer: the world turns by the pointer's motion from there, so a
// piece of the road that starts after another's goes on from its pointer.
struct ScriptPointer {
    int x = 332, y = 249;
    // Turns the view by the pointer's motion (+x turns to the right).
    std::string turn(int pixels)
    {
        x += pixels;
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    // Puts the pointer on a point of the window (a screen is open: nothing turns).
    std::string at(int toX, int toY)
    {
        x = toX;
        y = toY;
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
};

// Holds a key down for so many frames.
std::string hold(const char* key, int frames)
{
    return std::string("keydown ") + key + "\nframes " + std::to_string(frames) + "\nkeyup " + key + "\n";
}

// The inventory screen of an opened hollow, its quest tab shown: the relic in the grid's cell
// (column, 0) is dragged into the hollow's first cell, and the screen is closed.
std::string layRelic(ScriptPointer& pointer, int column)
{
    const int x = 58 + 33 * column;
    std::string steps = "await inventory\nframes 10\n";
    steps += pointer.at(x, 167) + "frames 2\ndown 1\nframes 2\n";
    steps += pointer.at(x, 190) + "frames 2\n";
    steps += pointer.at(63, 330) + "frames 2\n";
    steps += pointer.at(63, 344) + "frames 3\nup 1\nframes 5\n";
    return steps + "key Escape\nawait world\nframes 30\n";
}

// Carrying both relics (on the quest tab the charm in the fifth cell, the pearl in the fourth),
// from wherever the player stands on the continent: up to the shrine's east hollow, the charm
// laid in it, over to the west hollow and the pearl laid in it, then up to the shrine and the
// Action key there: its one way to pray, "Lie down before the shrine.", is taken at once and the
// player lies down. The shot: the night's dream, "The relics rise from the stone.", on black.
std::string shrineSteps(ScriptPointer& pointer, const kjtest::TempDir& dir)
{
    std::string steps = "walkto 1.5 East Hollow\nface East Hollow\nframes 10\nkey E\n" + layRelic(pointer, 4);
    steps += "walkto 1.5 West Hollow\nface West Hollow\nframes 10\nkey E\n" + layRelic(pointer, 3);
    return steps + "walkto 2 River Shrine\nface River Shrine\nframes 10\nkey E\nframes 40\nshot " +
           dir.file("shrine.tga") + "\n";
}

// The night before the shrine and the ending of Gus: the song plays to its end (it is not cut
// short), the closing text ends with "THE END", and a new game comes up under the main menu,
// which now names the ending reached. The shots: the song every ten seconds, "THE END" (after
// the song's twelfth) and the main menu.
std::string endingSteps(const kjtest::TempDir& dir)
{
    // A frame every ten seconds of the song.
    std::string steps;
    for (int i = 0; i < 12; ++i)
        steps += "frames 300\nshot " + dir.file(("song" + std::to_string(i) + ".tga").c_str()) + "\n";
    return steps + "frames 10\n"
           "shot " + dir.file("end.tga") + "\n"
           "await main-menu\n"
           "frames 100\n"
           "shot " + dir.file("menu.tga") + "\n";
}


// A new game whose wanderer carries the shrine's two relics (from the reeve's store and the mill,
// the road's steps before these): laid in the two hollows, they make the night before the shrine
// the ending of Gus asleep. The song ending runs its time and the main menu comes back over a new
// game with the label "Gus sleeps on." (its frame is kept).
TEST(Trevinor, TheRoadsSecondHalfEndsWithGusAsleep)
{
#ifdef __SANITIZE_ADDRESS__
    // The song alone is 4,200 frames; under the sanitizer they run past any sensible wait. The
    // ending's rules run under it in the session's unit tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    writeData(dir, packedDataWhereTheWandererCarries("'MillersCharm' 'RiverPearl'"));
    ScriptPointer pointer;
    std::string script = "await world\nframes 150\n";
    script += shrineSteps(pointer, dir);
    script += endingSteps(dir);
    kjtest::writeFile(dir.file("script.txt"), script);
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    // The song alone is 4,200 frames.
    run.waitSeconds = 2700;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("script.txt")},
                       {"TREVINOR_WORLD_SEED", "7"},
                       {"TREVINOR_MENU_ACTION", "START"},
                       {"ALSOFT_DRIVERS", "null"}};
    const Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("not understood"), std::string::npos) << outcome.log;
    expectInOrder(outcome.log, {"New game: the world was installed",
                                "Interaction: the player's focus is on \"East Hollow\".", "Input script: await inventory",
                                "Interaction: the player's focus is on \"West Hollow\".", "Input script: await inventory",
                                "Interaction: the player's focus is on \"River Shrine\".",
                                "Set flag \"GusEndingBegins\".", "Set flag \"EndingSongStarts\".", "Set flag \"EndingSongEnds\".",
                                "Input script: await main-menu", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("CauldronRitualFailureDream"), std::string::npos) << "not the night of silence";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const char* const names[] = {"shrine.tga", "end.tga", "menu.tga"};
    const char* const references[] = {"RoadShrineDream", "RoadTheEnd", "RoadMainMenuGusSleepsOn"};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(graphicstest::matchesReference(references[i], kShotWidth, kShotHeight, shotPixels(dir, names[i]),
                                                   {32, 0.06}))
            << names[i];
    // The song's picture changes as it goes: its light and colours fade.
    EXPECT_GT(differingPixels(shotPixels(dir, "song1.tga"), shotPixels(dir, "song11.tga")), 1000);
}

} // namespace

// A new game played along the sample road, by a player's keys, pointer and buttons only.
namespace {

// A point of the virtual 1280 x 720 GUI in the window's pixels, for a ScriptPointer.
std::pair<int, int> windowPixel(float virtualX, float virtualY)
{
    const WindowBox box = windowBox(virtualX, virtualY, 0.0f, 0.0f);
    return {box.x0, box.y0};
}

// A click of the left button at a point of the virtual GUI (a screen is open).
std::string clickAt(ScriptPointer& pointer, float virtualX, float virtualY)
{
    const auto [x, y] = windowPixel(virtualX, virtualY);
    return pointer.at(x, y) + "frames 2\ndown 1\nframes 2\nup 1\n";
}

// The health bar's pixels (top left) that differ by more than 40 in a channel between two frames.
int differingHealthBars(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const WindowBox bar = windowBox(20.0f, 12.0f, 264.0f, 44.0f);
    int count = 0;
    for (int y = bar.y0; y < bar.y1; ++y)
        for (int x = bar.x0; x < bar.x1; ++x) {
            const size_t at = (size_t(y) * kShotWidth + size_t(x)) * 4;
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(a[at + c]) - int(b[at + c])) > 40) {
                    ++count;
                    break;
                }
        }
    return count;
}

// Saving from the pause screen into a new slot, then the main menu and its "Quit".
std::string saveAndQuitSteps(ScriptPointer& pointer, const kjtest::TempDir& dir)
{
    std::string steps = "shot " + dir.file("saved.tga") + "\nkey Escape\nframes 20\n";
    steps += clickAt(pointer, 597, 307) + "frames 30\n" + clickAt(pointer, 250, 584) + "frames 60\n";
    steps += "key Escape\nframes 20\n" + clickAt(pointer, 587, 463) + "await main-menu\nframes 60\n";
    return steps + clickAt(pointer, 192, 482) + "frames 30\n";
}

// The store's and the mill's steps of the road, defined further down.
std::string storeSteps(ScriptPointer& pointer, const kjtest::TempDir& dir);
std::string storeAgainSteps(const kjtest::TempDir& dir);
std::string millSteps(const kjtest::TempDir& dir);

// The inventory (I) opened on the weapons tab, the spear dragged onto the weapon slot; the screen
// stays open.
std::string spearOntoTheWeaponSlotSteps()
{
    return "key I\n"
           "await inventory\n"
           "click " + windowPoint(136, 140) + "\n"
           "move " + windowPoint(1260, 20) + "\n"
           "frames 10\n"
           "move " + windowPoint(112, 218) + "\n"
           "frames 2\n"
           "down 1\n"
           "frames 2\n"
           "move " + windowPoint(400, 220) + "\n"
           "frames 2\n"
           "move " + windowPoint(796, 236) + "\n"
           "frames 3\n"
           "up 1\n"
           "frames 10\n";
}

// Beside Reeve Aldous, the inventory just closed: the view turned round towards the south, where
// the lane goes down to the wolf (the last turn is the caller's).
std::string roundToTheSouthSteps()
{
    return "move 494 249\n"
           "frames 3\n"
           "move 1526 249\n"
           "frames 3\n"
           "move 2526 249\n"
           "frames 3\n"
           "move 3526 249\n"
           "frames 3\n";
}

// From the start of a new game up to Reeve Aldous and his talk (E): he offers his errand, and E
// takes its first answer, "Accept.", drawn highlighted, with his apple and ash spear. The shots:
// the offer and the talk closed.
std::string errandSteps(const kjtest::TempDir& dir)
{
    return "walkto 2 Reeve\nface Reeve\nframes 10\nkey E\nframes 40\nshot " + dir.file("offer.tga") +
           "\nkey E\nframes 30\nshot " + dir.file("taken.tga") + "\n";
}

// Armed, out to the lane wolf in the fields: it notices the player and comes up; the spear
// strikes it until it falls. Its pelt is thrown out beside him: he walks up to it, looks at it
// (its label in focus) and E takes it. The shots: the wolf come up, and the pelt in focus.
std::string fightSteps(const kjtest::TempDir& dir)
{
    return "walkto 6 OakfordLaneWolf\nshot " + dir.file("wolf.tga") +
           "\nfight OakfordLaneWolf\nframes 20\nwalkto 1.2 Wolf Pelt\nface Wolf Pelt\nframes 10\nshot " +
           dir.file("won.tga") + "\nkey E\nframes 70\n";
}

// Back up to Reeve Aldous with the pelt: E talks, the errand's one answer left, the pelt handed
// in, is taken at once; his thanks come with "Leave.", and E on it closes the talk, when the
// hand-in is settled: the pelt goes, the store key comes. The shot: his thanks.
std::string handInSteps(const kjtest::TempDir& dir)
{
    return "walkto 2 Reeve\nface Reeve\nframes 10\nkey E\nframes 60\nshot " + dir.file("handin.tga") +
           "\nkey E\nframes 30\n";
}

// A new game played as a player plays it, each walk aimed at what the road names from wherever
// the player stands, through what is solid. From the main menu, New Game; up to Reeve Aldous,
// his errand taken (E on "Accept."), with his apple and ash spear. The inventory (I) shows the
// spear on the weapons tab; dragged onto the weapon slot it is worn once the screen closes. Out
// to the lane wolf in the fields, which comes at him: the spear kills it, and he takes its pelt,
// walks back up to the reeve and hands it in for the store key. The key opens the store's hatch;
// walking onto it takes him down; inside he takes the river pearl from the chest and walks out
// by the doorway. There "Save Game" on the pause screen, a new slot, and "Quit" from the main
// menu; the game started again on the same folder, "Continue" loads the save: he stands where
// he was, as he was (the view, the health bar), the spear worn. He puts the spear back into his
// bag and walks onto the hatch again: it stays open, and takes him down and out again without
// the key. Then into the mill for the miller's charm, out to the river shrine, the two relics
// laid in its hollows, and the night before it: the ending of Gus asleep to its last words, and
// the main menu, which now names that ending. The log tells each step; the offer, the errand
// taken, the spear in its slot, the wolf, the fight won, the hand-in, the night's dream, "THE
// END" and the main menu are kept.
TEST(Trevinor, APlayerPlaysANewGameToTheEnding)
{
#ifdef __SANITIZE_ADDRESS__
    // Some 12,000 frames, the song alone 4,200; under the sanitizer they run past any sensible
    // wait. The road's rules run under it in their unit tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    std::string script = "await main-menu\n"
                         "frames 150\n"
                         "click " + windowPoint(290, 326) + "\n" // New Game
                         "await world\n"
                         "frames 150\n" +
                         errandSteps(dir) +
                         // The spear from the weapons tab onto the weapon slot.
                         spearOntoTheWeaponSlotSteps() +
                         "shot " + dir.file("spear.tga") + "\n"
                         "key I\n"
                         "await world\n"
                         "frames 10\n";
    ScriptPointer pointer;
    script += fightSteps(dir);
    script += handInSteps(dir);
    script += storeSteps(pointer, dir);
    script += saveAndQuitSteps(pointer, dir);
    // The runner's fixed seed makes the fight (the wolf's bites, the strikes' criticals, where the
    // pelt falls) the same every run.
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"ALSOFT_DRIVERS", "null"}}, 2400);
    // The new game's world is made while the intro plays, with a villager in the player's focus.
    expectInOrder(outcome.log, {"New game: the world was installed", "Interaction: the player's focus is on \"",
                                "Input script: await main-menu", "Input script: click " + windowPoint(290, 326),
                                "Input script: face Reeve", "Input script: key E",
                                "Set flag \"The Lane Wolf Accepted\".", "Input script: await inventory",
                                "Input script: up 1", "Equipment: the player's \"AshSpear\" in \"Weapon_R\"",
                                "Input script: await world", "Input script: walkto 6 OakfordLaneWolf",
                                // The fight won: the wolf comes up and bites, the spear kills it.
                                "Hit: \"Player\" loses ", "Hit: \"OakfordLaneWolf\" loses ", " 0.0 left.",
                                "Set flag \"A wolf was killed\".",
                                // The pelt taken, handed in to the reeve, the store key his reward.
                                // The take comes in the frame E goes down, before the step's line.
                                "Interaction: the player's focus is on \"Wolf Pelt\".",
                                "Inventory: the player takes \"WolfPeltOfTheLane\".", "Input script: key E",
                                "Interaction: the player's focus is on \"Reeve\".", "Input script: key E",
                                "Quest: the player hands over \"WolfPeltOfTheLane\".",
                                "Set flag \"The Lane Wolf Completed\".", "Quest: the player receives \"OakfordStoreKey\".",
                                // The store: unlocked with the key, in, the pearl from the chest, out.
                                "Interaction: the player's focus is on \"Locked Store Door\".",
                                "Interaction: the player unlocks \"Locked Store Door\".", "Input script: key E",
                                "Destroying the previous world.", "Weather changing to Indoors",
                                "Interaction: the player's focus is on \"Reeve's Chest\".", "Input script: await inventory",
                                "Inventory: the player takes \"RiverPearl\".", "Destroying the previous world.",
                                "Weather changing to Temperate", "Saving to \"Saves/1.sav\"...", "Saving completed!",
                                "Input script: await main-menu", "DONE!"});
    // The fight step ends a while after the kill, by when the fallen pelt may be in focus.
    expectInOrder(outcome.log, {"Set flag \"A wolf was killed\".", "\"OakfordLaneWolf\" is down after",
                                "Input script: walkto 1.2 Wolf Pelt"});
    EXPECT_EQ(outcome.log.find("; the script stops."), std::string::npos) << outcome.log;
    EXPECT_NE(outcome.log.find("Set flag \"Oakford Trusts You\"."), std::string::npos) << "the hand-in's flag";
    // He won with health left: no blow took the last of it.
    for (size_t at = outcome.log.find("Hit: \"Player\" loses "); at != std::string::npos;
         at = outcome.log.find("Hit: \"Player\" loses ", at + 1)) {
        const std::string line = outcome.log.substr(at, outcome.log.find('\n', at) - at);
        EXPECT_EQ(line.find(" 0.0 left."), std::string::npos) << line;
    }
    // "Quit" closed the game: the script's last click never came to its end.
    EXPECT_EQ(outcome.log.find("Input script: done."), std::string::npos);
    EXPECT_EQ(outcome.log.find("TREVINOR_MENU_ACTION"), std::string::npos) << "no switch skips a step";
    EXPECT_EQ(lastFocusBefore(outcome.log, "Input script: key E"), "Reeve") << outcome.log;
    // The wolf fought at his side: neither stood on the other (the motion logs it when one does).
    EXPECT_EQ(outcome.log.find("Character motion: \"OakfordLaneWolf\" stands on"), std::string::npos);
    EXPECT_EQ(outcome.log.find("Character motion: \"Player\" stands on"), std::string::npos);

    // Quit, the game is started again on the same folder: "Continue" and "LOAD GAME" bring back
    // the saved game: the player where he stood, facing as he did, the spear worn (the
    // inventory's weapon slot) and his health.
    ScriptPointer again;
    std::string continuing = "await main-menu\nframes 150\n";
    continuing += clickAt(again, 192, 376) + "frames 40\n" + clickAt(again, 250, 584);
    // The frame at once, before the wolf he stood near comes on again.
    continuing += "await world\nframes 5\nshot " + dir.file("continued.tga") + "\n";
    continuing += "key I\nawait inventory\n" + clickAt(again, 136, 140);
    const auto [awayX, awayY] = windowPixel(1260, 20);
    continuing += again.at(awayX, awayY) + "frames 10\nshot " + dir.file("loaded.tga") + "\n";
    // The spear off the weapon slot, back into the bag: the rest of the road is walked at the
    // unarmed pace.
    {
        const auto [slotX, slotY] = windowPixel(796, 236);
        const auto [passX, passY] = windowPixel(400, 220);
        const auto [bagX, bagY] = windowPixel(112, 218);
        continuing += again.at(slotX, slotY) + "frames 2\ndown 1\nframes 2\n";
        continuing += again.at(passX, passY) + "frames 2\n";
        continuing += again.at(bagX, bagY) + "frames 3\nup 1\nframes 10\n";
        continuing += again.at(awayX, awayY) + "frames 10\nshot " + dir.file("unarmed.tga") + "\n";
    }
    continuing += "key I\nawait world\nframes 10\n";
    // Down into the store again and out, into the mill for the charm, to the shrine with both
    // relics, the night before it and the ending.
    continuing += storeAgainSteps(dir);
    continuing += millSteps(dir);
    continuing += shrineSteps(again, dir);
    continuing += endingSteps(dir);
    kjtest::writeFile(dir.file("continue.txt"), continuing);
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    // The song alone is 4,200 frames.
    run.waitSeconds = 2700;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("continue.txt")},
                       {"TREVINOR_WORLD_SEED", "7"},
                       {"ALSOFT_DRIVERS", "null"}};
    std::filesystem::remove(dir.file("Trevinor"));
    const Outcome loaded = runTrevinor(dir, run);
    EXPECT_TRUE(loaded.exited) << "signal " << loaded.code;
    EXPECT_EQ(loaded.code, 0) << loaded.log;
    EXPECT_EQ(loaded.log.find("Error"), std::string::npos) << loaded.log;
    EXPECT_EQ(loaded.log.find("Interaction: the player unlocks "), std::string::npos) << "no key asked after the load";
    expectInOrder(loaded.log, {"Input script: await main-menu", "Loading Saves/1.sav... ok!",
                               "Equipment: the player's \"AshSpear\" in \"Weapon_R\"", "Input script: await world",
                               "Input script: await inventory", "Input script: await world",
                               // The store's hatch still unlocked after the load: E opens it, down
                               // and out again.
                               "Interaction: the player opens \"Store Door\".", "Weather changing to Indoors",
                               "Input script: walkto 0.3 StoreDoorOut", "Destroying the previous world.",
                               "Weather changing to Temperate",
                               // The mill: in, the charm taken, out again.
                               "Destroying the previous world.", "Weather changing to Indoors",
                               "Interaction: the player's focus is on \"Miller's Charm\".",
                               "Inventory: the player takes \"MillersCharm\".", "Destroying the previous world.",
                               "Weather changing to Temperate",
                               // The relics laid in the shrine's hollows, the prayer, the ending.
                               "Interaction: the player's focus is on \"East Hollow\".", "Input script: await inventory",
                               "Interaction: the player's focus is on \"West Hollow\".", "Input script: await inventory",
                               "Interaction: the player's focus is on \"River Shrine\".",
                               "Set flag \"GusEndingBegins\".", "Set flag \"EndingSongStarts\".",
                               "Set flag \"EndingSongEnds\".", "Input script: await main-menu", "Input script: done.",
                               "DONE!"});
    EXPECT_EQ(loaded.log.find("TREVINOR_MENU_ACTION"), std::string::npos) << "no switch skips a step";
    EXPECT_EQ(loaded.log.find("; the script stops."), std::string::npos) << loaded.log;
    EXPECT_EQ(loaded.log.find("Interaction: the player unlocks"), std::string::npos) << "no key asked again";
    EXPECT_EQ(loaded.log.find("CauldronRitualFailureDream"), std::string::npos) << "not the night of silence";
    // Each E after the mill acts on what it means to: a hollow each, then the shrine (an E on a
    // laid relic would take it back).
    const size_t charm = loaded.log.find("Inventory: the player takes \"MillersCharm\".");
    ASSERT_NE(charm, std::string::npos);
    EXPECT_EQ(loaded.log.find("Inventory: the player takes \"MillersCharm\".", charm + 1), std::string::npos)
        << "the charm stays laid";
    size_t from = loaded.log.find("Weather changing to Temperate", charm);
    ASSERT_NE(from, std::string::npos);
    const std::string key = "Input script: key E";
    for (const char* what : {"East Hollow", "West Hollow", "River Shrine"}) {
        // The next E's line, not a "key Escape".
        size_t e = loaded.log.find(key, from);
        while (e != std::string::npos && loaded.log.compare(e + key.size(), 5, "scape") == 0)
            e = loaded.log.find(key, e + 1);
        ASSERT_NE(e, std::string::npos) << what;
        ASSERT_EQ(lastFocusBefore(loaded.log, e, from + 1), what);
        from = e + 1;
    }
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const char* const names[] = {"offer.tga", "taken.tga", "spear.tga", "wolf.tga"};
    const char* const references[] = {"RoadReeveOffersTheErrand", "RoadErrandTaken", "RoadSpearInTheWeaponSlot",
                                      "RoadDownTheLaneToTheWolf"};
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(shotPixels(dir, names[i]));
        EXPECT_TRUE(graphicstest::matchesReference(references[i], kShotWidth, kShotHeight, frames.back(),
                                                   {32, 0.06}))
            << names[i];
    }
    // The fight won (the pelt in focus) and the reeve's thanks for it.
    const char* const laterNames[] = {"won.tga", "handin.tga"};
    const char* const laterReferences[] = {"RoadTheLaneWolfKilled", "RoadThePeltHandedIn"};
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(graphicstest::matchesReference(laterReferences[i], kShotWidth, kShotHeight,
                                                   shotPixels(dir, laterNames[i]), {32, 0.06}))
            << laterNames[i];
    EXPECT_GT(differingPixels(frames[0], frames[1]), 5000) << "the dialogue closed";
    EXPECT_GT(differingPixels(frames[2], frames[3]), 20000) << "back in the world, far down the lane";
    // The spear in the weapon slot after the load (its icon), the slot beside it empty.
    const WindowBox weaponSlot = windowBox(764.0f, 204.0f, 64.0f, 64.0f);
    const WindowBox emptySlot = windowBox(848.0f, 204.0f, 64.0f, 64.0f);
    EXPECT_GT(differingInBoxes(frames[2], weaponSlot, emptySlot), 20) << "the spear worn before the save";
    EXPECT_GT(differingInBoxes(shotPixels(dir, "loaded.tga"), weaponSlot, emptySlot), 20) << "and after the load";
    // Where he stood and how he was: the view and the health bar as before the save. The figure's
    // pose and the worn spear are set up again at the load, so a quarter of the pixels may differ;
    // another place or facing moves the whole view.
    const std::vector<uint8_t> saved = shotPixels(dir, "saved.tga"), continued = shotPixels(dir, "continued.tga");
    EXPECT_LT(differingPixels(saved, continued), kShotWidth * kShotHeight / 4) << "the same place and view";
    EXPECT_LT(differingHealthBars(saved, continued), 10) << "the same health";
    // The spear put away: its slot as empty as the one beside it.
    EXPECT_LT(differingInBoxes(shotPixels(dir, "unarmed.tga"), weaponSlot, emptySlot), 10) << "the spear put away";
    // The night's dream, "THE END" and the main menu that names the ending. The new game under
    // the menu is not seen as the second half's own test sees it (its haze differs after this
    // longer road), so the menu has its own frame.
    const char* const endingNames[] = {"shrine.tga", "end.tga", "menu.tga"};
    const char* const endingReferences[] = {"RoadShrineDream", "RoadTheEnd", "RoadPlaythroughMainMenuGusSleepsOn"};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(graphicstest::matchesReference(endingReferences[i], kShotWidth, kShotHeight,
                                                   shotPixels(dir, endingNames[i]), {32, 0.06}))
            << endingNames[i];
    EXPECT_GT(differingPixels(shotPixels(dir, "song1.tga"), shotPixels(dir, "song11.tga")), 1000)
        << "the song's light fades";
}

} // namespace

// Walking into the crossroads inn.
namespace {

// The inn's door lies in the fields behind the start, to its left: the player turns about 129
// degrees to the left, walks up to the hatch, and a few more steps take him in. The picture
// comes back on the taproom, the player standing at its door, and the frame matches its
// reference. Inside, the country outside is heard through the walls, muffled.
TEST(Trevinor, ThePlayerWalksIntoTheInnsDoorAndStandsInsideAtItsEntrance)
{
    kjtest::TempDir dir;
    const std::string script = "await world\n"
                               "frames 150\n"
                               "move -332 249\n"
                               "frames 3\n"
                               "move 1168 249\n"
                               "frames 5\n"
                               "move 3130 249\n"
                               "frames 20\n"
                               "keydown W\n"
                               "frames 255\n"
                               "keyup W\n"
                               "frames 10\n"
                               "keydown W\n"
                               "frames 25\n"
                               "keyup W\n"
                               "frames 154\n"
                               "shot " + dir.file("inside.tga") + "\n";
    const Outcome outcome = runScript(dir, script,
                                      {{"TREVINOR_WORLD_SEED", "7"},
                                       {"TREVINOR_MENU_ACTION", "START"},
                                       {"ALSOFT_DRIVERS", "null"}});
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keydown W",
                                "Input script: keyup W", "Destroying the previous world.",
                                "Weather changing to Indoors",
                                "Ambience: \"<Outside>\" is heard from inside, muffled to 200 Hz.",
                                "Input script: shot", "Input script: done.", "DONE!"});
    const size_t inside = outcome.log.find("Weather changing to Indoors");
    ASSERT_NE(inside, std::string::npos);
    EXPECT_EQ(outcome.log.find("Destroying the previous world.", inside), std::string::npos)
        << "the player stays inside";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("InnInside", kShotWidth, kShotHeight, shotPixels(dir, "inside.tga"),
                                               {32, 0.06}));
}

} // namespace

// The wood at night.
namespace {

// A new game at one in the night, its clock stopped there (so that the walk's length never
// brings the morning's bed): the player turns towards the wood north-east of the start (the
// point is its nearest edge for the world's seed) and walks some 80 m over the lane and the
// fields into it. Under the trees the wood's night bed (crickets) starts, not its day bed; every step
// on the way finds its ground.
TEST(Trevinor, TheWoodsNightBedStartsWhenThePlayerWalksIntoItAtNight)
{
#ifdef __SANITIZE_ADDRESS__
    // Thousands of frames of walking: under the sanitizer they would hold the whole run up. Its
    // rules run under it in their unit and session tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    // The walk passes the lane wolf, whose bite can throw the walker off the ground mid-step: it is
    // left out of this world.
    const auto withoutTheWolf = [](const std::string& text) {
        std::string village = text;
        const std::string wolf = "SpawnerFormation { name = 'Alone' mapping = 'LaneWolf' position = (30, -38, 0) }";
        const size_t at = village.find(wolf);
        if (at != std::string::npos)
            village.erase(at, wolf.size());
        return village;
    };
    const auto atNight = [](const std::string& text) {
        std::string night = text;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"startTimeOfDay = 8", "startTimeOfDay = 1"},
                                       {"durationOfDay = 1200", "durationOfDay = 1200 timeOfDayStepMultiplier = 0"}}) {
            const size_t at = night.find(from);
            if (at != std::string::npos)
                night.replace(at, from.size(), to);
        }
        return night;
    };
    writeData(dir, packedDataWith({{"Mods/Trevinor/Config/Settings-World.txt", atNight},
                                   {"Mods/Trevinor/Worlds/Landmarks/Landmark-Oakford.txt", withoutTheWolf}}));
    kjtest::writeFile(dir.file("script.txt"), "await world\n"
                                              "frames 150\n"
                                              "face 301 293\n"
                                              "frames 20\n"
                                              "keydown W\n"
                                              "frames 960\n"
                                              "keyup W\n"
                                              "frames 150\n");
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    run.waitSeconds = 900;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("script.txt")},
                       {"TREVINOR_WORLD_SEED", "7"},
                       {"TREVINOR_MENU_ACTION", "START"},
                       {"ALSOFT_DRIVERS", "null"}};
    const Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keydown W",
                                "Event sounds: the player's \"Footstep\" on \"Stone\".",
                                "Event sounds: the player's \"Footstep\" on \"Turf\".",
                                "Ambience: the loop \"amb_forest_night\" starts", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("amb_forest_day"), std::string::npos) << "the wood's day bed is not heard at night";
    EXPECT_EQ(outcome.log.find("\"Footstep\" on \"\"."), std::string::npos) << "a step found no ground";
}

} // namespace

// The road's store and mill: the river pearl from the reeve's chest, the miller's charm.
namespace {

// Carrying the store key, from wherever the player stands on the continent: up to the store's
// hatch in the grass, "Locked Store Door" in focus; E unlocks it (the key is used up) and takes
// the player down into the store, facing the doorway out. Up to the chest
// ("Reeve's Chest" in focus): E opens its loot screen on the quest tab, and the pearl, in the
// chest's first cell, is dragged into the player's grid (the shot: the pearl in the player's
// fourth cell, the bread left in the chest). The screen closed, out by the doorway: the player
// comes out by the hatch.
std::string storeSteps(ScriptPointer& pointer, const kjtest::TempDir& dir)
{
    std::string steps = "walkto 2 Locked Store Door\nface Locked Store Door\nframes 10\nkey E\nframes 150\n";
    steps += "await world\nframes 60\n";
    steps += "walkto 1.5 Reeve's Chest\nface Reeve's Chest\nframes 10\nkey E\nawait inventory\nframes 10\n";
    // The chest's first cell, up into the player's grid, and let go.
    steps += pointer.at(63, 344);
    steps += "frames 2\ndown 1\nframes 2\n";
    steps += pointer.at(63, 300);
    steps += "frames 2\n";
    steps += pointer.at(58, 200);
    steps += "frames 2\n";
    steps += pointer.at(58, 167);
    steps += "frames 3\nup 1\nframes 5\n";
    steps += pointer.at(600, 20);
    steps += "frames 10\nshot " + dir.file("pearl.tga") + "\nkey Escape\nawait world\nframes 30\n";
    return steps + "walkto 0.3 StoreDoorOut\nawait world\nframes 60\n";
}

// The store's hatch, unlocked before ("Store Door" in focus): E opens it with no key asked and
// takes the player down into the store, and the doorway out brings him back up by it. The shot:
// the store inside again.
std::string storeAgainSteps(const kjtest::TempDir& dir)
{
    return "walkto 2 OakfordStoreDoor\nface OakfordStoreDoor\nframes 10\nkey E\nframes 150\n"
           "await world\nframes 60\nshot " +
           dir.file("again.tga") + "\nwalkto 0.3 StoreDoorOut\nawait world\nframes 60\n";
}

// From wherever the player stands on the continent: into the mill's door across the square.
// Inside, down the hall to the charm ("Miller's Charm" in focus as he looks at it); E takes it
// (the shot: the hall with the charm gone). Back out through the hall's doorway and the mill's
// door: he comes out by it on the grass by the square.
std::string millSteps(const kjtest::TempDir& dir)
{
    return "walkto 0.3 OakfordMillDoor\nawait world\nframes 60\n"
           "walkto 1.5 Miller's Charm\nface Miller's Charm\nframes 10\nkey E\nframes 40\nshot " +
           dir.file("charm.tga") + "\nwalkto 0.3 MillDoorOut\nawait world\nframes 60\n";
}

// A new game whose wanderer carries the reeve's store key (as the errand's hand-in gives it)
// walks to his store: the key unlocks the hatch and takes the player down; he takes the
// river pearl from the chest and walks out by the doorway; E at the hatch again opens it with
// no key, down and out; then into the mill, where he takes the miller's charm at the end of the
// hall, and out again. The log tells each step; the loot
// screen with the pearl taken and the hall with the charm taken are kept as frames.
TEST(Trevinor, TheStoreAndTheMillGiveTheRelics)
{
#ifdef __SANITIZE_ADDRESS__
    // Some 3,500 frames of walking; under the sanitizer they run past any sensible wait.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    writeData(dir, packedDataWhereTheWandererCarries("'OakfordStoreKey'"));
    ScriptPointer pointer;
    std::string script = "await world\nframes 150\n";
    script += storeSteps(pointer, dir);
    script += storeAgainSteps(dir);
    script += millSteps(dir);
    kjtest::writeFile(dir.file("script.txt"), script);
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    run.waitSeconds = 1200;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("script.txt")},
                       {"TREVINOR_WORLD_SEED", "7"},
                       {"TREVINOR_MENU_ACTION", "START"},
                       {"ALSOFT_DRIVERS", "null"}};
    const Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("not understood"), std::string::npos) << outcome.log;
    expectInOrder(outcome.log, {"New game: the world was installed",
                                // The key's effect comes in the frame it goes down, before the step's line.
                                "Interaction: the player's focus is on \"Locked Store Door\".",
                                "Interaction: the player unlocks \"Locked Store Door\".", "Input script: key E",
                                "Destroying the previous world.", "Weather changing to Indoors",
                                "Interaction: the player's focus is on \"Reeve's Chest\".",
                                "Input script: await inventory", "Input script: up 1", "Input script: key Escape",
                                "Inventory: the player takes \"RiverPearl\".", "Input script: await world",
                                "Destroying the previous world.", "Weather changing to Temperate",
                                // E at the hatch again: it opens with no key, down and out.
                                "Interaction: the player's focus is on \"Store Door\".",
                                "Interaction: the player opens \"Store Door\".", "Weather changing to Indoors",
                                "Input script: walkto 0.3 StoreDoorOut", "Weather changing to Temperate",
                                // The mill: in, the charm taken, out again.
                                "Destroying the previous world.", "Weather changing to Indoors",
                                "Interaction: the player's focus is on \"Miller's Charm\".",
                                "Inventory: the player takes \"MillersCharm\".", "Destroying the previous world.",
                                "Weather changing to Temperate", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("; the script stops."), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("Inventory: the player takes \"Bread\""), std::string::npos) << "only the pearl";
    const size_t unlocked = outcome.log.find("Interaction: the player unlocks ");
    EXPECT_EQ(outcome.log.find("Interaction: the player unlocks ", unlocked + 1), std::string::npos) << "unlocked once";
    // Out of the mill the player stays out: its door, a step ahead of the arrival, is not
    // walked into again.
    const size_t out = outcome.log.rfind("Weather changing to Temperate");
    ASSERT_NE(out, std::string::npos);
    EXPECT_EQ(outcome.log.find("Weather changing to Indoors", out), std::string::npos) << "back in the mill";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("RoadStorePearlTaken", kShotWidth, kShotHeight,
                                               shotPixels(dir, "pearl.tga"), {24, 0.04}));
    EXPECT_TRUE(graphicstest::matchesReference("RoadMillCharmTaken", kShotWidth, kShotHeight,
                                               shotPixels(dir, "charm.tga"), {32, 0.06}));
}

} // namespace

// The spear against the lane wolf.
namespace {

// The reeve's errand gives the ash spear; dragged onto the weapon slot it is worn on the back.
// Down the lane, a little to the right of the river shrine, the player stops about ten metres
// short of the lane wolf and stands: the wolf notices him, runs up and bites (the first blow
// taken). Then he faces it and the left button (UseRightHand) thrusts with the spear, now in the
// hand; he goes on facing it and thrusting, as a player does, until it falls. A thrust at a wolf
// in front lands: it falls to the few blows its health and armour take, and at most one thrust
// misses. The log tells each step; a frame of the armed walk down the lane and one of the first
// thrust at its lunge, the spear pointing ahead at the wolf, are kept.
TEST(Trevinor, TheSpearSwingHurtsTheWolf)
{
#ifdef __SANITIZE_ADDRESS__
    // Thousands of frames of walking: under the sanitizer they would hold the whole run up. Its
    // rules run under it in their unit and session tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    std::string script = "await world\n"
                         "frames 150\n"
                         // To the reeve; "Accept." (at the left with START) takes his errand.
                         "move -332 249\n"
                         "frames 3\n"
                         "move -1582 249\n"
                         "frames 10\n" +
                         hold("W", 45) +
                         "frames 30\n"
                         "key E\n"
                         "frames 40\n"
                         "move 150 232\n"
                         "frames 5\n"
                         "click 150 232\n"
                         "frames 40\n"
                         // The spear from the weapons tab onto the weapon slot.
                       + spearOntoTheWeaponSlotSteps() +
                         "key I\n"
                         "await world\n"
                         "frames 10\n"
                         // Round to the south, past the shrine on its right, and wait for the wolf.
                       + roundToTheSouthSteps() +
                         "move 4476 249\n"
                         "frames 20\n"
                         // Halfway down, the spear on his back, he walks armed (a frame kept).
                         "keydown W\n"
                         "frames 150\n"
                         "shot " + dir.file("walk.tga") + "\n"
                         "frames 150\n"
                         "keyup W\n"
                         "frames 90\n"
                         // Facing the wolf, one thrust, kept at its lunge seven frames after the
                         // press; then the fight to its end.
                         "face OakfordLaneWolf\n"
                         "down 1\nframes 4\nup 1\nframes 3\nshot " + dir.file("fight.tga") + "\nframes 13\n"
                         "fight OakfordLaneWolf\n"
                         "frames 20\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}}, 900);
    expectInOrder(outcome.log, {"Set flag \"The Lane Wolf Accepted\".", "Input script: await inventory",
                                "Equipment: the player's \"AshSpear\" in \"Weapon_R\"", "Input script: await world",
                                "Input script: keyup W", "Hit: \"Player\" loses ", "Input script: face OakfordLaneWolf",
                                // The kept thrust lands.
                                "Input script: down 1", "Hit: \"OakfordLaneWolf\" loses ",
                                "Set flag \"A wolf was killed\".", "\"OakfordLaneWolf\" is down after ",
                                "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("; the script stops."), std::string::npos) << outcome.log;
    // The thrusts at the living wolf before him (the kept one and the fight's up to the kill; the
    // fight strikes on at the fallen body until it goes) and the blows that landed.
    const size_t killed = std::min(outcome.log.find("Set flag \"A wolf was killed\"."), outcome.log.size());
    const std::string fight = outcome.log.substr(0, killed);
    auto count = [&fight](const std::string& line) {
        int n = 0;
        for (size_t at = fight.find(line); at != std::string::npos; at = fight.find(line, at + 1))
            ++n;
        return n;
    };
    const int thrusts = 1 + count(": strike ");
    const int blows = count("Hit: \"OakfordLaneWolf\" loses ");
    // 60 health behind 20 armour, 20 a blow (half again for a critical): four or five blows.
    EXPECT_GE(blows, 4) << outcome.log;
    EXPECT_LE(blows, 5) << outcome.log;
    EXPECT_LE(thrusts - blows, 1) << "thrusts at the wolf in front that missed it: " << thrusts - blows << " of "
                                  << thrusts << "\n" << outcome.log;
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    EXPECT_TRUE(graphicstest::matchesReference("SpearWalkArmed", kShotWidth, kShotHeight,
                                               shotPixels(dir, "walk.tga"), {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("SpearStrikesTheWolf", kShotWidth, kShotHeight,
                                               shotPixels(dir, "fight.tga"), {32, 0.06}));
}

// From the start of a new game down the lane to its wolf, as the road goes: up to Reeve Aldous,
// his errand taken (E, "Accept." under the pointer), the spear dragged onto the weapon slot,
// round to the south and down the lane, where the wolf notices the player and comes up.
std::string toTheWolfSteps()
{
    return "move -32 249\n"
           "frames 3\n"
           "move -1282 249\n"
           "frames 10\n" +
           hold("W", 45) +
           "frames 30\n"
           "key E\n"
           "frames 40\n"
           "move 505 232\n"
           "frames 5\n"
           "key E\n"
           "frames 30\n"
         + spearOntoTheWeaponSlotSteps() +
           "key I\n"
           "await world\n"
           "frames 10\n"
         + roundToTheSouthSteps() +
           "move 4276 249\n"
           "frames 20\n" +
           hold("W", 270);
}

// Frames in steps of a hundred, so that the log tells how far a long wait has come.
std::string waitFrames(int hundreds)
{
    std::string steps;
    for (int i = 0; i < hundreds; ++i)
        steps += "frames 100\n";
    return steps;
}

// A new game from the main menu and its first steps (before); the walk down to the wolf and the
// wait until it has killed the player (the shot "dead.tga"); E on the death text, and 150 frames
// of what comes then (the shot named after).
std::string killedByTheWolfScript(const kjtest::TempDir& dir, const std::string& before, const char* after)
{
    return "await main-menu\n"
           "frames 150\n"
           "click " + windowPoint(290, 326) + "\n"
           "await world\n"
           "frames 150\n" +
           before + toTheWolfSteps() + waitFrames(10) +
           "shot " + dir.file("dead.tga") + "\n"
           "key E\n"
           "await world\n"
           "frames 150\n"
           "shot " + dir.file(after) + "\n";
}

// A new game from the main menu: the player walks down to the lane wolf and lets it bite until
// he is dead. The death text is drawn ("You are dead. Press [ACTION_ICON] to restart.", its frame
// kept), and the action key (E) restarts: with no save of this game a new game starts, the
// player back at its start.
TEST(Trevinor, ThePlayerKilledByTheWolfStartsANewGameWithoutASave)
{
#ifdef __SANITIZE_ADDRESS__
    // Some 2,600 frames, most of them the fight; under the sanitizer they run past the wait. The
    // death text and the restart run under it in their session tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    const std::string script = killedByTheWolfScript(dir, "shot " + dir.file("start.tga") + "\n", "again.tga");
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}}, 900);
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: keyup W", "Hit: \"Player\" loses ",
                                "0.0 left.", "Input script: shot", "Loading Saves/1.sav... unable to open file",
                                "Destroying the previous world.", "Input script: key E", "Generating world terrain.",
                                "Input script: await world", "Input script: done.", "DONE!"});
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> dead = shotPixels(dir, "dead.tga");
    EXPECT_TRUE(graphicstest::matchesReference("PlayerKilledByTheWolf", kShotWidth, kShotHeight, dead, {32, 0.06}));
    // The place of death differs in some two fifths of the frame; the start again only in its
    // captions and the villagers' blur.
    const std::vector<uint8_t> again = shotPixels(dir, "again.tga");
    EXPECT_GT(differingPixels(dead, again), 80000) << "not where he died";
    EXPECT_LT(differingPixels(shotPixels(dir, "start.tga"), again), 40000) << "at the new game's start";
}

// A new game from the main menu, saved at once from the pause screen; the player walks down to
// the lane wolf and dies of its bites. The action key (E) on the death text loads the save: he
// stands where he saved, in the world as it was then, his health whole.
TEST(Trevinor, ThePlayerKilledByTheWolfIsBackWhereHeSaved)
{
#ifdef __SANITIZE_ADDRESS__
    // Some 2,600 frames, most of them the fight; under the sanitizer they run past the wait. The
    // death text and the restart run under it in their session tests.
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    // The pointer goes back to where the new game's click left it while nothing turns.
    const std::string saving = saveFromThePauseScreenSteps() + "move " + windowPoint(290, 326) +
                               "\n"
                               "frames 3\n"
                               "key Escape\n"
                               "await world\n"
                               "frames 30\n"
                               "shot " + dir.file("saved.tga") + "\n";
    const std::string script = killedByTheWolfScript(dir, saving, "restored.tga");
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}}, 900);
    expectInOrder(outcome.log, {"New game: the world was installed", "Saving to \"Saves/1.sav\"...",
                                "Saving completed!", "Input script: keyup W", "Hit: \"Player\" loses ", "0.0 left.",
                                "Loading Saves/1.sav... ok!", "Input script: key E", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("Generating world terrain."), outcome.log.rfind("Generating world terrain."))
        << "the save's world, not a new one";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    // Where he saved the frame differs only in its captions and the villagers' blur.
    const std::vector<uint8_t> restored = shotPixels(dir, "restored.tga");
    EXPECT_GT(differingPixels(shotPixels(dir, "dead.tga"), restored), 80000) << "not where he died";
    EXPECT_LT(differingPixels(shotPixels(dir, "saved.tga"), restored), 40000) << "back where he saved";
}

// ---- The ferryman by the water ----

// Turned round to the south-east and walked down past the store to the bank, the player finds
// the ferryman in focus with his label; Action (E) opens his dialogue, shot with both of them.
TEST(Trevinor, ActionOnTheFerrymanOpensHisDialogue)
{
    kjtest::TempDir dir;
    ScriptPointer pointer;
    std::string script = "await world\n"
                         "frames 150\n" +
                         pointer.at(-332, 249) + "frames 3\n";
    for (int step = 0; step < 5; ++step)
        script += pointer.turn(step == 0 ? 632 : 600) + "frames 3\n";
    script += pointer.turn(248) + "frames 10\n" + hold("W", 475) +
              "frames 30\n"
              "shot " + dir.file("label.tga") + "\n"
              "key E\n"
              "frames 40\n"
              "shot " + dir.file("dialogue.tga") + "\n";
    const Outcome outcome =
        runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Interaction: the player's focus is on \"Ferryman\".", "Input script: keyup W",
                                "Dialogue: the player talks with \"Ferryman\".", "Input script: done.", "DONE!"});
    EXPECT_EQ(outcome.log.find("Dialogue: the player talks with"), outcome.log.rfind("Dialogue: the player talks with"))
        << "one conversation, opened once";
    if (drewNothing(outcome))
        GTEST_SKIP() << "no OpenGL 4.5 context: nothing is drawn";
    const std::vector<uint8_t> label = shotPixels(dir, "label.tga");
    const std::vector<uint8_t> dialogue = shotPixels(dir, "dialogue.tga");
    EXPECT_TRUE(graphicstest::matchesReference("FerrymanLabel", kShotWidth, kShotHeight, label, {32, 0.06}));
    EXPECT_TRUE(graphicstest::matchesReference("FerrymanDialogue", kShotWidth, kShotHeight, dialogue, {32, 0.06}));
    EXPECT_GT(differingPixels(label, dialogue), 5000) << "the dialogue opened";
}

// ---- The sea from several shores ----

// Four shores north-west and north of Oakford in the program tests' world, where rays out from
// the village's centre at these bearings (degrees anticlockwise from east) first leave the land
// for the water, and where the water along them first gets deeper than the player is tall: the
// session test of the shores finds them the same way, from the world's own heights.
struct SeaShore {
    int bearing;
    float edgeX, edgeY;
    float deepX, deepY;
};
const SeaShore kSeaShores[] = {
    {135, 179.0f, 343.0f, 166.6f, 355.4f},
    {120, 210.0f, 375.0f, 198.7f, 394.4f},
    {105, 254.5f, 381.0f, 244.4f, 418.7f},
    {90, 296.0f, 390.5f, 296.0f, 414.0f},
};

// A point along the shore's ray, metres past its edge (negative: up the beach).
std::pair<float, float> alongShore(const SeaShore& shore, float metres)
{
    const float a = float(shore.bearing) * 3.14159265f / 180.0f;
    return {shore.edgeX + metres * std::cos(a), shore.edgeY + metres * std::sin(a)};
}

// The script's step that walks there (as the log repeats it).
std::string walkTo(std::pair<float, float> point)
{
    char line[64];
    std::snprintf(line, sizeof line, "walkto 1 %.1f %.1f", point.first, point.second);
    return line;
}

// From the start the player walks (W, steered by the mouse) to a few steps up each beach in turn,
// then out along the shore's ray into the sea past where it is deeper than he is tall, and back
// up the beach. At each shore the log tells that he takes to the water on that shore, his feet
// well under the surface and his head above it, and that he finds his feet again on the way
// back: nowhere does he walk out on the water.
TEST(Trevinor, ThePlayerSwimsOffEveryShoreHeWalksInFrom)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    kjtest::TempDir dir;
    std::string script = "await world\nframes 150\n";
    for (const SeaShore& shore : kSeaShores) {
        const float out = std::hypot(shore.deepX - shore.edgeX, shore.deepY - shore.edgeY) + 3.0f;
        script += walkTo(alongShore(shore, -8.0f)) + "\n" + walkTo(alongShore(shore, out)) + "\n" +
                  walkTo(alongShore(shore, -6.0f)) + "\n";
    }
    // The walks' own pace: a small window drawn at the low settings.
    const Outcome outcome =
        runScript(dir, script,
                  {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"},
                   {"TREVINOR_GRAPHICS_CONFIG", "Config/GraphicsConfigLow.txt"}, {"TREVINOR_WINDOW_SIZE", "320x240"}},
                  900);
    ASSERT_EQ(outcome.log.find("the script stops"), std::string::npos) << outcome.log;
    const float sea = 4.0f;
    size_t at = outcome.log.find("New game: the world was installed");
    ASSERT_NE(at, std::string::npos) << outcome.log;
    for (const SeaShore& shore : kSeaShores) {
        SCOPED_TRACE("the shore at bearing " + std::to_string(shore.bearing));
        const float deep = std::hypot(shore.deepX - shore.edgeX, shore.deepY - shore.edgeY);
        const float out = deep + 3.0f;
        const std::string upTheBeach = "Input script: " + walkTo(alongShore(shore, -8.0f));
        const std::string outToSea = "Input script: " + walkTo(alongShore(shore, out));
        const std::string back = "Input script: " + walkTo(alongShore(shore, -6.0f));
        const size_t upDone = outcome.log.find(upTheBeach, at);
        const size_t outDone = outcome.log.find(outToSea, upDone);
        const size_t backDone = outcome.log.find(back, outDone);
        ASSERT_NE(backDone, std::string::npos) << outcome.log;
        const size_t swims = outcome.log.find("Character motion: the player swims at (", upDone);
        ASSERT_LT(swims, outDone) << "he takes to the water on the way out";
        float x = 0.0f, y = 0.0f, z = 0.0f, under = 0.0f;
        ASSERT_EQ(std::sscanf(outcome.log.c_str() + swims, "Character motion: the player swims at (%f, %f, %f), %f%%",
                              &x, &y, &z, &under),
                  4);
        // On this shore's ray, past its edge and by where it is deeper than he is tall.
        const float a = float(shore.bearing) * 3.14159265f / 180.0f;
        const float along = (x - shore.edgeX) * std::cos(a) + (y - shore.edgeY) * std::sin(a);
        const float aside = -(x - shore.edgeX) * std::sin(a) + (y - shore.edgeY) * std::cos(a);
        EXPECT_GT(along, 0.0f) << "in the sea";
        EXPECT_LT(along, deep + 0.5f) << x << ", " << y;
        EXPECT_LT(std::fabs(aside), 3.0f) << x << ", " << y;
        EXPECT_LT(z, sea - 1.0f) << "his feet well under the surface";
        EXPECT_GT(z + 2.0f, sea) << "his head above it";
        EXPECT_GT(under, 50.0f);
        EXPECT_LT(under, 100.0f);
        const size_t stands = outcome.log.find("Character motion: the player stands at (", swims);
        EXPECT_LT(stands, backDone) << "he finds his feet on the way back up the beach";
        at = backDone;
    }
}

} // namespace

namespace {

// A dialogue opens with the pointer on its first choice: up to the reeve, E opens his offer,
// whose "Accept." is drawn highlighted, and E again, the pointer not moved, takes it.
TEST(Trevinor, TheChoiceHighlightedAsADialogueOpensIsTheOneTheActionKeyTakes)
{
    kjtest::TempDir dir;
    const std::string offer = dir.file("offer.tga");
    const std::string script = std::string(kUpToTheReeve) +
                               "key E\n"
                               "frames 40\n"
                               "shot " + offer + "\n"
                               "key E\n"
                               "frames 30\n";
    const Outcome outcome = runScript(dir, script, {{"TREVINOR_WORLD_SEED", "7"}, {"TREVINOR_MENU_ACTION", "START"}});
    expectInOrder(outcome.log, {"Interaction: the player's focus is on \"Reeve\".", "Input script: key E",
                                "Input script: shot " + offer, "Set flag \"The Lane Wolf Accepted\".",
                                "Input script: done.", "DONE!"});
}

} // namespace

// ---- The reeve's store's hatch, walked across and onto ----
namespace {

// One quarter the hatch is taken from: the points of the walk out there from the start (the
// hatch stands at about (263, 243), 17 m north of the start, the shrine 10 m beyond it), which
// crosses the hatch while it is locked, from the other side, and ends 4.5 m off it.
struct HatchSide {
    const char* name;
    std::vector<std::pair<float, float>> route;
};

class StoreHatch : public testing::TestWithParam<HatchSide> {};

// A new game whose wanderer carries the reeve's store key walks across the store's locked hatch,
// which stops no one, out to one side of it; he faces it and walks onto it, its label in focus;
// E there unlocks it with the key (used up), which takes him down into the store.
TEST_P(StoreHatch, WalkedOntoAndUnlockedItTakesThePlayerDown)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too long under the sanitizer";
#endif
    const HatchSide& side = GetParam();
    kjtest::TempDir dir;
    writeData(dir, packedDataWhereTheWandererCarries("'OakfordStoreKey'"));
    std::string script = "await world\nframes 150\n";
    char step[80];
    for (const auto& [x, y] : side.route) {
        std::snprintf(step, sizeof(step), "walkto 1 %.1f %.1f\n", double(x), double(y));
        script += step;
    }
    script += "face OakfordStoreDoor\n"
              "walkto 0.8 OakfordStoreDoor\n"
              "frames 30\n"
              "key E\n"
              "frames 150\n";
    kjtest::writeFile(dir.file("script.txt"), script);
    RunOptions run;
    run.closeWhenRunning = true;
    run.closeAfterLine = "Input script: done.";
    run.waitSeconds = 900;
    run.environment = {{"TREVINOR_INPUT_SCRIPT", dir.file("script.txt")},
                       {"TREVINOR_WORLD_SEED", "7"},
                       {"TREVINOR_MENU_ACTION", "START"},
                       {"ALSOFT_DRIVERS", "null"}};
    const Outcome outcome = runTrevinor(dir, run);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("Error"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("the script stops"), std::string::npos) << outcome.log;
    expectInOrder(outcome.log, {"New game: the world was installed", "Input script: walkto 0.8 OakfordStoreDoor",
                                "Interaction: the player unlocks \"Locked Store Door\".", "Input script: key E",
                                "Destroying the previous world.", "Weather changing to Indoors",
                                "Input script: done.", "DONE!"});
}

INSTANTIATE_TEST_SUITE_P(Trevinor, StoreHatch,
                         testing::Values(HatchSide{"FromTheNorth", {{263.0f, 247.5f}}},
                                         HatchSide{"FromTheEast", {{258.5f, 238.0f}, {258.5f, 243.0f}, {267.5f, 243.0f}}},
                                         HatchSide{"FromTheWest", {{267.5f, 238.0f}, {267.5f, 243.0f}, {258.5f, 243.0f}}},
                                         HatchSide{"FromTheSouth",
                                                   {{268.0f, 236.0f}, {268.0f, 247.5f}, {263.0f, 247.5f},
                                                    {263.0f, 238.5f}}}),
                         [](const testing::TestParamInfo<HatchSide>& side) { return std::string(side.param.name); });

} // namespace
