/*
 * Runs a program as a child whose two output streams go to temporary files, so they can be read at
 * any moment and no full pipe can stall it. The constructor forks; the child prepares itself in
 * Exec and becomes the program, while the parent polls through Running, which reaps it and sets
 * ended. Signal and Wait go through Running too, since a reaped pid may be reused by another
 * process. The files last until the destructor.
 */
#include "process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// mkstemp creates the file and fills in the X's; only the name is kept, as the child opens it
// again.
std::string TempPath() {
    char path[] = "/tmp/quorvel3-child-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("CProcess: mkstemp");
        std::abort();
    }
    close(fd);
    return path;
}

// In the child, between fork and exec: never returns.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const CChildSetup& setup,
                       const std::string& out_path, const std::string& err_path) {
    // A parent that dies (an X error, a timeout) takes its child along
    // rather than leave it running on its own.
    prctl(PR_SET_PDEATHSIG, SIGKILL);

    for (const std::string& entry : setup.env) {
        // Split at the first equals sign: "A=b=c" sets A to "b=c".
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos)
            unsetenv(entry.c_str());
        else
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // Clearing the descriptor flags drops close-on-exec, so these survive execvp.
    for (int fd : setup.keep) fcntl(fd, F_SETFD, 0);
    if (setup.cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(setup.cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    // The current limits are read first, so one left at 0 keeps its inherited value.
    if (setup.stack_soft != 0 || setup.stack_hard != 0) {
        rlimit stack = {};
        getrlimit(RLIMIT_STACK, &stack);
        if (setup.stack_soft != 0) stack.rlim_cur = setup.stack_soft;
        if (setup.stack_hard != 0) stack.rlim_max = setup.stack_hard;
        if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(127);
    }
    // A shell starts background jobs with SIGINT ignored, and a parent may
    // ignore SIGPIPE; SDL turns SIGINT and SIGTERM into a quit only where it
    // finds the default handler.
    for (int s : {SIGINT, SIGTERM, SIGPIPE}) signal(s, SIG_DFL);
    // The signal mask outlives exec: what the parent blocked would stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the exit handlers and unflushed stdio copied
    // from the parent.
    _exit(127);
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

CProcess::CProcess(const std::vector<std::string>& argv, const CChildSetup& setup)
    : out_path(TempPath()), err_path(TempPath()) {
    pid = fork();
    if (pid < 0) {
        std::perror("CProcess: fork");
        std::abort();
    }
    if (pid == 0) Exec(argv, setup, out_path, err_path);
}

CProcess::~CProcess() {
    if (!ended) Wait(0);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
}

bool CProcess::Running() {
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the child runs, and its pid once, on reaping it.
    if (!ended && wait4(pid, &status, WNOHANG, &usage) == pid) {
        ended = true;
        max_rss_kib = usage.ru_maxrss;  // in KiB on Linux
    }
    return !ended;
}

void CProcess::Signal(int signal) {
    if (Running()) kill(pid, signal);
}

// Polls every 5 ms; Wait(0) kills a running child at once.
Exit CProcess::Wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool timed_out = false;
    if (Running()) {
        timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ended = true;
    }
    Exit exit;
    // Exit code 3 gives status 3, signal 0; death by SIGKILL from elsewhere gives -1 and 9; a
    // timeout gives -2 and 0.
    exit.status = timed_out ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit.signal = !timed_out && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    exit.max_rss_kib = max_rss_kib;
    exit.out = ReadFile(out_path);
    exit.err = ReadFile(err_path);
    return exit;
}

std::string CProcess::OutputSoFar() const { return ReadFile(out_path) + ReadFile(err_path); }
