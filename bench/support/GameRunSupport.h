#pragma once
// The built game run in a fresh folder under /tmp with its packed data, headless (SDL's dummy
// video driver, HOME in the folder), the settings given in its environment and its output in
// log.txt there; the folder goes with the object. For the benchmarks that time the game itself.
//
//   bench::GameFolder game("kj-walk");
//   const int status = game.run({{"TREVINOR_MENU_ACTION", "START"}});
//
// Suites that use it define KJ_TREVINOR_PATH and KJ_TREVINOR_DATA_PATH.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class GameFolder {
public:
    explicit GameFolder(const char* prefix)
    {
        std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        m_dir = pattern;
        std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, m_dir / "Trevinor.data");
        std::filesystem::copy_file(KJ_TREVINOR_PATH, m_dir / "Trevinor");
    }
    ~GameFolder()
    {
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // False when no folder could be made.
    bool isMade() const { return !m_dir.empty(); }
    const std::filesystem::path& dir() const { return m_dir; }
    std::string log() const { return (m_dir / "log.txt").string(); }

    // Runs the game to its end; its wait status.
    int run(const std::vector<std::pair<const char*, std::string>>& settings) const
    {
        const std::string logFile = log();
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            // The game ends with the benchmark: one stopped at its time limit leaves none running.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
                _exit(126);
            if (chdir(m_dir.c_str()) != 0)
                _exit(126);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("HOME", (m_dir / "home").c_str(), 1);
            for (const auto& [name, value] : settings)
                setenv(name, value.c_str(), 1);
            if (!freopen(logFile.c_str(), "w", stdout) || !freopen(logFile.c_str(), "a", stderr))
                _exit(126);
            execl("./Trevinor", "./Trevinor", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
        return status;
    }

private:
    std::filesystem::path m_dir;
};

} // namespace bench
