#include "measured.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// What would otherwise leak in from the caller's shell and choose the
// renderer behind the benchmark's back.
const char* const kInheritedChoices[] = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "DISPLAY",
                                         "WAYLAND_DISPLAY", "LD_PRELOAD"};
constexpr auto kExitPoll = std::chrono::milliseconds(5);

long long Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string TempPath() {
    char path[] = "/tmp/quorvel3-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void SetEnv(const std::string& entry) {
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
}

// In the child, with its ends of the two pipes: never returns.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const CProbeSettings& settings, int commands, int reports,
                       const std::string& output) {
    for (const char* name : kInheritedChoices) unsetenv(name);
    for (const std::string& entry : env) SetEnv(entry);
    SetEnv("LD_PRELOAD=" + settings.library);
    SetEnv("QUORVEL3_PROBE_WARMUP=" + std::to_string(settings.warmup));
    SetEnv("QUORVEL3_PROBE_FRAMES=" + std::to_string(settings.frames));
    SetEnv("QUORVEL3_PROBE_COMMANDS=" + std::to_string(commands));
    SetEnv("QUORVEL3_PROBE_REPORTS=" + std::to_string(reports));
    fcntl(commands, F_SETFD, 0);
    fcntl(reports, F_SETFD, 0);
    if (settings.cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(settings.cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    // SDL turns SIGTERM into a quit only where it finds the default handler;
    // SIGPIPE is ignored in this process (see the constructor).
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace

CMeasured::CMeasured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const CProbeSettings& probe_settings)
    : settings(probe_settings), output(TempPath()) {
    // A program that has died makes a write to it fail rather than end this
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Close-on-exec, so that no other child inherits them.
    int command_pipe[2], report_pipe[2];
    if (pipe2(command_pipe, O_CLOEXEC) != 0 || pipe2(report_pipe, O_CLOEXEC) != 0) std::abort();

    const long long started = Now();
    pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) Exec(argv, env, settings, command_pipe[0], report_pipe[1], output);
    close(command_pipe[0]);
    close(report_pipe[1]);
    commands = command_pipe[1];
    reports = report_pipe[0];

    std::string line;
    if (!ReadLine(&line)) return;
    std::istringstream words(line);
    std::string ready;
    long long first = 0;
    words >> ready >> first >> renderer;
    if (!words || ready != "ready") {
        Fail("a strange report: " + line);
        return;
    }
    first_present_ms = double(first - started) / 1e6;
}

CMeasured::~CMeasured() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (commands >= 0) close(commands);
    if (reports >= 0) close(reports);
    unlink(output.c_str());
}

double CMeasured::Run() {
    if (!Ok()) return 0;
    if (write(commands, "g", 1) != 1) {
        Fail("cannot reach it");
        return 0;
    }
    std::string line;
    if (!ReadLine(&line)) return 0;
    const double ns = std::strtod(line.c_str(), nullptr);
    if (ns <= 0) {
        Fail("a strange report: " + line);
        return 0;
    }
    return settings.frames * 1e9 / ns;
}

double CMeasured::Quit() {
    if (pid <= 0) return 0;
    if (write(commands, "q", 1) != 1) Fail("cannot reach it");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(settings.timeout_seconds);
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kExitPoll);
    if (ended != pid) {
        Fail("did not quit");
        return 0;
    }
    pid = -1;
    const bool clean = (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                       (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    if (!clean) Fail("ended badly");
    return Ok() ? double(usage.ru_maxrss) / 1024 : 0;  // maxrss is in KiB on Linux
}

bool CMeasured::ReadLine(std::string* line) {
    line->clear();
    const auto timeout_ms = int(settings.timeout_seconds * 1000);
    char c = 0;
    while (true) {
        pollfd ready = {reports, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) != 1) {
            Fail("no report in time");
            return false;
        }
        if (read(reports, &c, 1) != 1) {
            Fail("ended early");
            return false;
        }
        if (c == '\n') return true;
        *line += c;
    }
}

void CMeasured::Fail(const std::string& what) {
    if (!error.empty()) return;
    error = what;
    const std::string text = ReadFile(output);
    if (!text.empty()) error += "; its output: " + text;
}
