// Frames per second of the game itself on this machine's OpenGL (llvmpipe in CI): the installed
// sample world (a new game for a fixed seed, START chosen on the main menu, the player's camera)
// at 640 x 360 and 1280 x 720, with the default ("High") and the "Low" graphics presets, against
// the bare "Loading..." screen at 640 x 360 in the same run.
//
// Each case starts Trevinor with the packed data in a fresh folder under SDL's dummy video
// driver and times frames with TREVINOR_MEASURE_FRAMES once the first frames (shader builds,
// terrain tiles) are past; the frames are then not held to the display's rate, so that a frame's
// time is its own work. The reported time is one frame; the "fps" counter is the rate.
//
// The floor of the world frame (Floor_*): the game's own pass list of one frame, traced with
// KJ_GL_PASS_TRACE (targets, sizes, formats, levels, draws and clears in order), replayed in this
// process on the same driver with trivial shaders: each pass with draws covers its whole target
// once, sampling the target of the pass before, and its other draws are tiny triangles; clears
// and mip builds are repeated as they are. The pass table (the game's ms with a finish at each
// bind, each pass's median over the game's last traced frames, beside the replay's median of five
// timed frames) is printed once a case. World_640x360_High_OverFloor and its Low twin take the
// game's frames and the floor's in turns, three pairs in one run, and give the median of the
// pairs' ratios: frames and floor measured minutes apart move with the machine's load apart.
//
// Without a window each frame is finished as the software driver's swap finishes it. The
// counters resident_mib and peak_resident_mib are the game's resident memory at the end of its
// measured frames and at its peak (target: at most 300 MiB each).
#include "platform/GlContext.h"

#include "GameRunSupport.h"
#include "support/PassTraceSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* phase;  // "loading" or "world"
    const char* size;   // "<width>x<height>"
    const char* preset; // graphics preset file in the data
    int frames;
    int skip;
};

// The game's resident memory in MiB at the end of its measured frames, and at its peak so far;
// negative when the game did not log them.
struct Resident {
    double mib = -1;
    double peakMib = -1;
};

// Runs the game to the end of the measurement; the measured seconds for the frames, or a
// negative number when the run did not measure (the reason in error).
double runGame(const Case& c, std::string& error, std::string* passTrace = nullptr, Resident* resident = nullptr)
{
    const bench::GameFolder game("kj-frame-rate");
    if (!game.isMade()) {
        error = "no temporary folder";
        return -1;
    }
    const std::filesystem::path& dir = game.dir();
    const std::string log = game.log();
    const std::string measure = std::string(c.phase) + ":" + std::to_string(c.frames) + ":" + std::to_string(c.skip);
    std::vector<std::pair<const char*, std::string>> settings = {{"TREVINOR_WINDOW_SIZE", c.size},
                                                                 {"TREVINOR_GRAPHICS_CONFIG", c.preset},
                                                                 {"TREVINOR_MEASURE_FRAMES", measure},
                                                                 {"TREVINOR_MENU_ACTION", "START"},
                                                                 {"TREVINOR_WORLD_SEED", "7"}};
    if (passTrace)
        settings.emplace_back("KJ_GL_PASS_TRACE", (dir / "passes.txt").string());
    const int status = game.run(settings);

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    if (passTrace) {
        std::ifstream traced(dir / "passes.txt");
        std::stringstream table;
        table << traced.rdbuf();
        *passTrace = table.str();
    }
    const std::string all = text.str();
    const size_t at = all.find("Measured ");
    int frames = 0;
    double seconds = -1;
    double fps = 0;
    Resident read;
    const char* const line = "Measured %d frames in %lf s (%lf fps), resident %lf MiB, at peak %lf MiB";
    const int fields = at == std::string::npos ? 0
                                               : std::sscanf(all.c_str() + at, line, &frames, &seconds, &fps,
                                                             &read.mib, &read.peakMib);
    if (fields < 2) {
        error = "the game measured nothing (exit status " + std::to_string(status) + ")";
        return -1;
    }
    if (resident && fields == 5)
        *resident = read;
    return seconds;
}

void BM_Frames(benchmark::State& state, Case c)
{
    for (auto _ : state) {
        std::string error;
        Resident resident;
        const double seconds = runGame(c, error, nullptr, &resident);
        if (seconds < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds / c.frames);
        state.counters["fps"] = c.frames / seconds;
        state.counters["resident_mib"] = resident.mib;
        state.counters["peak_resident_mib"] = resident.peakMib;
    }
}

// One line of the traced pass table.
struct TracedPass {
    std::string target;
    uint32_t width = 0, height = 0, level = 0;
    std::vector<GLenum> colors;
    GLenum depth = 0;
    uint32_t draws = 0, clears = 0;
    double ms = 0;
    bool mips = false; // a mip build of the target
    bool copy = false; // a copy into the target (from the last pass alike)
};

std::vector<TracedPass> parsePasses(const std::string& table)
{
    std::vector<TracedPass> passes;
    for (const std::vector<std::string>& cells : kjtest::passTraceRows(table)) {
        if (cells.size() < 10)
            continue;
        TracedPass p;
        p.target = cells[1];
        p.width = uint32_t(std::stoul(cells[2]));
        p.height = uint32_t(std::stoul(cells[3]));
        p.level = uint32_t(std::stoul(cells[4]));
        if (cells[5] != "-") {
            std::istringstream formats(cells[5]);
            std::string f;
            while (std::getline(formats, f, ','))
                p.colors.push_back(GLenum(std::stoul(f, nullptr, 16)));
        }
        p.depth = GLenum(std::stoul(cells[6], nullptr, 16));
        p.draws = uint32_t(std::stoul(cells[7]));
        p.clears = uint32_t(std::stoul(cells[8]));
        p.ms = std::stod(cells[9]);
        auto strip = [&p](const std::string& suffix) {
            const bool ends = p.target.size() >= suffix.size() &&
                              p.target.compare(p.target.size() - suffix.size(), suffix.size(), suffix) == 0;
            if (ends)
                p.target.resize(p.target.size() - suffix.size());
            return ends;
        };
        p.mips = strip(" mips");
        p.copy = strip(" copy");
        if (p.target.empty() || p.target == "-")
            p.target = "(" + std::to_string(p.width << p.level) + "x" + std::to_string(p.height << p.level) + " " +
                       cells[5] + ")";
        passes.push_back(p);
    }
    return passes;
}

const char* const kFloorVertex = R"(#version 450 core
out gl_PerVertex { vec4 gl_Position; };
uniform int u_tiny;
void main()
{
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(u_tiny != 0 ? corner * 0.001 - 0.999 : corner * 2.0 - 1.0, 0.5, 1.0);
}
)";
const char* const kFloorFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D u_before;
layout(location = 0) out vec4 o0;
layout(location = 1) out vec4 o1;
layout(location = 2) out vec4 o2;
layout(location = 3) out vec4 o3;
void main()
{
    vec4 c = texelFetch(u_before, ivec2(gl_FragCoord.xy) % textureSize(u_before, 0), 0);
    o0 = c; o1 = c; o2 = c; o3 = c;
}
)";

// The traced pass list on textures of its own: one texture a target name and attachment (a
// name's base size is the largest its passes imply), one program for every pass.
class FloorReplay {
public:
    explicit FloorReplay(std::vector<TracedPass> passes) : m_passes(std::move(passes))
    {
        const char* why = nullptr;
        m_context = platform::createGlContext(&why);
        if (!m_context) {
            m_error = std::string("no GL context: ") + (why ? why : "?");
            return;
        }
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        for (TracedPass& p : m_passes) {
            Surface& s = m_surfaces[p.target];
            s.width = std::max(s.width, p.width << p.level);
            s.height = std::max(s.height, p.height << p.level);
            s.levels = std::max(s.levels, p.level + 1);
            if (p.mips)
                s.levels = std::max(s.levels, p.draws + 1);
            if (p.mips || p.copy)
                continue;
            if (s.colors.size() < p.colors.size())
                s.colorFormats = p.colors;
            if (p.depth)
                s.depthFormat = p.depth;
        }
        for (auto& [name, s] : m_surfaces) {
            for (GLenum format : s.colorFormats) {
                GLuint t = 0;
                glCreateTextures(GL_TEXTURE_2D, 1, &t);
                glTextureStorage2D(t, GLsizei(s.levels), format, GLsizei(s.width), GLsizei(s.height));
                glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                s.colors.push_back(t);
            }
            if (s.depthFormat) {
                glCreateTextures(GL_TEXTURE_2D, 1, &s.depth);
                glTextureStorage2D(s.depth, 1, s.depthFormat, GLsizei(s.width), GLsizei(s.height));
            }
        }
        m_program = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &kFloorVertex);
        m_fragment = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &kFloorFragment);
        GLint linked = 0, linkedFragment = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        glGetProgramiv(m_fragment, GL_LINK_STATUS, &linkedFragment);
        if (!linked || !linkedFragment) {
            m_error = "the floor's shaders did not build";
            return;
        }
        m_tiny = glGetUniformLocation(m_program, "u_tiny");
        glCreateProgramPipelines(1, &m_pipeline);
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, m_program);
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, m_fragment);
        glBindProgramPipeline(m_pipeline);
        glCreateVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glCreateFramebuffers(1, &m_frameBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBuffer);
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_ALWAYS);
        m_ms.assign(m_passes.size(), 0.0);
        if (glGetError() != GL_NO_ERROR)
            m_error = "the floor's targets were refused";
    }
    ~FloorReplay()
    {
        if (!m_context)
            return;
        for (auto& [name, s] : m_surfaces) {
            glDeleteTextures(GLsizei(s.colors.size()), s.colors.data());
            glDeleteTextures(1, &s.depth);
        }
        glDeleteFramebuffers(1, &m_frameBuffer);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteProgramPipelines(1, &m_pipeline);
        glDeleteProgram(m_program);
        glDeleteProgram(m_fragment);
        platform::destroyGlContext(m_context);
    }
    FloorReplay(const FloorReplay&) = delete;
    FloorReplay& operator=(const FloorReplay&) = delete;

    const std::string& error() const { return m_error; }
    const std::vector<TracedPass>& passes() const { return m_passes; }
    const std::vector<double>& passMs() const { return m_ms; }

    // One frame; with timed, the driver is finished after each pass and its time kept.
    void frame(bool timed)
    {
        GLuint before = 0;
        auto clock = std::chrono::steady_clock::now();
        for (size_t i = 0; i < m_passes.size(); ++i) {
            const TracedPass& p = m_passes[i];
            Surface& s = m_surfaces[p.target];
            if (p.mips) {
                if (!s.colors.empty())
                    glGenerateTextureMipmap(s.colors[0]);
            } else if (p.copy) {
                for (size_t k = i; k-- > 0;) {
                    const TracedPass& q = m_passes[k];
                    Surface& from = m_surfaces[q.target];
                    if (q.target == p.target || q.copy || q.mips || from.colors.empty() || s.colors.empty() ||
                        from.colorFormats[0] != s.colorFormats[0] || from.width != s.width || from.height != s.height)
                        continue;
                    glCopyImageSubData(from.colors[0], GL_TEXTURE_2D, 0, 0, 0, 0, s.colors[0], GL_TEXTURE_2D, 0, 0, 0, 0,
                                       GLsizei(s.width), GLsizei(s.height), 1);
                    break;
                }
            } else {
                GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
                for (size_t k = 0; k < 4; ++k) {
                    const GLuint t = k < p.colors.size() && k < s.colors.size() ? s.colors[k] : 0;
                    glNamedFramebufferTexture(m_frameBuffer, GLenum(GL_COLOR_ATTACHMENT0 + k), t, GLint(p.level));
                    if (t)
                        buffers[k] = GLenum(GL_COLOR_ATTACHMENT0 + k);
                }
                glNamedFramebufferDrawBuffers(m_frameBuffer, 4, buffers);
                glNamedFramebufferTexture(m_frameBuffer, GL_DEPTH_ATTACHMENT, p.depth ? s.depth : 0, 0);
                if (p.depth)
                    glEnable(GL_DEPTH_TEST);
                else
                    glDisable(GL_DEPTH_TEST);
                glViewport(0, 0, GLsizei(p.width), GLsizei(p.height));
                const float black[4] = {0, 0, 0, 0};
                for (uint32_t c = 0; c < p.clears; ++c) {
                    if (!p.colors.empty())
                        glClearNamedFramebufferfv(m_frameBuffer, GL_COLOR, 0, black);
                    else if (p.depth) {
                        const float one = 1.0f;
                        glClearNamedFramebufferfv(m_frameBuffer, GL_DEPTH, 0, &one);
                    }
                }
                // The pass before is read, unless it is this target.
                const GLuint input = before && (s.colors.empty() || before != s.colors[0]) ? before : fallback();
                glBindTextureUnit(0, input);
                for (uint32_t d = 0; d < p.draws; ++d) {
                    glProgramUniform1i(m_program, m_tiny, d == 0 ? 0 : 1);
                    glDrawArrays(GL_TRIANGLES, 0, 3);
                }
                glBindTextureUnit(0, 0);
                if (!s.colors.empty())
                    before = s.colors[0];
            }
            if (timed) {
                glFinish();
                const auto now = std::chrono::steady_clock::now();
                m_ms[i] = std::chrono::duration<double, std::milli>(now - clock).count();
                clock = now;
            }
        }
        glFinish();
    }

private:
    struct Surface {
        uint32_t width = 0, height = 0, levels = 1;
        std::vector<GLenum> colorFormats;
        GLenum depthFormat = 0;
        std::vector<GLuint> colors;
        GLuint depth = 0;
    };
    // A texture to read in the first pass (any but the one drawn).
    GLuint fallback()
    {
        if (!m_blank) {
            glCreateTextures(GL_TEXTURE_2D, 1, &m_blank);
            glTextureStorage2D(m_blank, 1, GL_RGBA8, 4, 4);
        }
        return m_blank;
    }

    std::vector<TracedPass> m_passes;
    std::map<std::string, Surface> m_surfaces;
    std::vector<double> m_ms;
    platform::GlContext* m_context = nullptr;
    GLuint m_program = 0, m_fragment = 0, m_pipeline = 0, m_vao = 0, m_frameBuffer = 0, m_blank = 0;
    GLint m_tiny = -1;
    std::string m_error;
};

// The traced pass list of a case, run once a process.
const std::string& tracedPasses(const Case& c, std::string& error)
{
    static std::map<std::string, std::string> traces;
    const std::string key = std::string(c.size) + c.preset;
    if (auto found = traces.find(key); found != traces.end())
        return found->second;
    std::string table;
    Case traced = c;
    traced.frames = 2;
    if (runGame(traced, error, &table) < 0)
        table.clear();
    return traces[key] = table;
}

// Each pass's median over timed frames of the replay (a single frame moves with the machine's load).
std::vector<double> medianPassMs(FloorReplay& replay, int frames)
{
    std::vector<std::vector<double>> samples(replay.passes().size());
    for (int f = 0; f < frames; ++f) {
        replay.frame(true);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i].push_back(replay.passMs()[i]);
    }
    std::vector<double> medians;
    for (std::vector<double>& s : samples) {
        std::sort(s.begin(), s.end());
        medians.push_back(s.empty() ? 0.0 : s[s.size() / 2]);
    }
    return medians;
}

void printPassTable(const char* name, const FloorReplay& replay, const std::vector<double>& floorMs, int floorFrames)
{
    std::printf("\nPasses of %s (game: ms with a finish at each bind, median of its last frames alike; floor: the replay "
                "the same way, median of %d frames)\n",
                name, floorFrames);
    std::printf("%-3s %-32s %-11s %5s %6s %6s %9s %9s\n", "#", "target", "size", "level", "draws", "clears",
                "game ms", "floor ms");
    double game = 0, floor = 0;
    for (size_t i = 0; i < replay.passes().size(); ++i) {
        const TracedPass& p = replay.passes()[i];
        const std::string size = std::to_string(p.width) + "x" + std::to_string(p.height);
        const std::string target = p.target + (p.mips ? " (mips)" : p.copy ? " (copy)" : "");
        std::printf("%-3zu %-32s %-11s %5u %6u %6u %9.3f %9.3f\n", i, target.c_str(), size.c_str(), p.level, p.draws,
                    p.clears, p.ms, floorMs[i]);
        game += p.ms;
        floor += floorMs[i];
    }
    std::printf("%-3s %-32s %-11s %5s %6s %6s %9.3f %9.3f\n\n", "", "all", "", "", "", "", game, floor);
    std::fflush(stdout);
}

void BM_Floor(benchmark::State& state, Case c)
{
    std::string error;
    const std::string& table = tracedPasses(c, error);
    std::vector<TracedPass> passes = parsePasses(table);
    if (passes.empty()) {
        state.SkipWithError(("no pass trace: " + error).c_str());
        return;
    }
    FloorReplay replay(std::move(passes));
    if (!replay.error().empty()) {
        state.SkipWithError(replay.error().c_str());
        return;
    }
    for (int i = 0; i < 5; ++i)
        replay.frame(false);
    static std::map<std::string, bool> printed;
    const std::string name = std::string(c.size) + " " + c.preset;
    if (!printed[name]) {
        printed[name] = true;
        constexpr int kTimedFrames = 5;
        printPassTable(name.c_str(), replay, medianPassMs(replay, kTimedFrames), kTimedFrames);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < c.frames; ++i)
            replay.frame(false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds / c.frames);
        state.counters["fps"] = c.frames / seconds;
    }
    state.counters["passes"] = double(replay.passes().size());
}

// The game's frames over the floor's, taken in turns (frames, floor, frames, floor, ...) so that
// both halves of each pair see the same load; the median of the pairs' ratios is the counter.
void BM_FramesOverFloor(benchmark::State& state, Case c)
{
    std::string error;
    std::vector<TracedPass> passes = parsePasses(tracedPasses(c, error));
    if (passes.empty()) {
        state.SkipWithError(("no pass trace: " + error).c_str());
        return;
    }
    FloorReplay replay(std::move(passes));
    if (!replay.error().empty()) {
        state.SkipWithError(replay.error().c_str());
        return;
    }
    for (int i = 0; i < 5; ++i)
        replay.frame(false);
    constexpr int kPairs = 3;
    constexpr int kFloorFrames = 60;
    for (auto _ : state) {
        std::vector<double> ratios, frames;
        for (int pair = 0; pair < kPairs; ++pair) {
            const double game = runGame(c, error);
            if (game < 0) {
                state.SkipWithError(error.c_str());
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFloorFrames; ++i)
                replay.frame(false);
            const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            frames.push_back(game / c.frames);
            ratios.push_back((game / c.frames) / (floor / kFloorFrames));
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(frames.begin(), frames.end());
        state.SetIterationTime(frames[kPairs / 2]);
        state.counters["ratio"] = ratios[kPairs / 2];
        state.counters["ratio_min"] = ratios.front();
        state.counters["ratio_max"] = ratios.back();
    }
}

const char* const kHigh = "Config/GraphicsConfigHigh.txt";
const char* const kLow = "Config/GraphicsConfigLow.txt";

} // namespace

BENCHMARK_CAPTURE(BM_Frames, Loading_640x360, Case{"loading", "640x360", kHigh, 120, 30})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_640x360_High, Case{"world", "640x360", kHigh, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_1280x720_High, Case{"world", "1280x720", kHigh, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_640x360_Low, Case{"world", "640x360", kLow, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_1280x720_Low, Case{"world", "1280x720", kLow, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Floor, Floor_640x360_High, Case{"world", "640x360", kHigh, 60, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Floor, Floor_640x360_Low, Case{"world", "640x360", kLow, 60, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FramesOverFloor, World_640x360_High_OverFloor, Case{"world", "640x360", kHigh, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FramesOverFloor, World_640x360_Low_OverFloor, Case{"world", "640x360", kLow, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
