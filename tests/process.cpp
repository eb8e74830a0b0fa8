/*
 * Runs a program in a forked child whose output goes to temporary files, so it can't block on a
 * full pipe as it could if nobody read one. The parent leaves the constructor at once, while the
 * child sets up its environment, signals and descriptors and then becomes the program. Running()
 * reaps the child and sets `ended`, which the other methods go by before they signal or wait for
 * the pid, since the system may reuse it after that.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string TempPath() {
    char path[] = "/tmp/quorvel3-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    return path;
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

CProcess::CProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : out_path(TempPath()), err_path(TempPath()) {
    pid = fork();
    if (pid < 0) std::abort();
    if (pid > 0) return;
    // A test process that dies (an X error, a timeout) takes its child
    // along rather than leave it running on its own.
    prctl(PR_SET_PDEATHSIG, SIGKILL);

    for (const std::string& entry : env) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c".
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos)
            unsetenv(entry.c_str());
        else
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // A shell starts background jobs with SIGINT ignored; SDL then leaves it
    // alone, and the program could not be stopped with it.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // A blocked signal mask survives exec, so it is emptied here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

CProcess::~CProcess() {
    // With no time allowed, a child still running is killed and reaped at once.
    if (!ended) Wait(0);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
}

bool CProcess::Running() {
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
}

void CProcess::Signal(int signal) {
    if (Running()) kill(pid, signal);
}

Exit CProcess::Wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool timed_out = false;
    // Asked again because the child may have ended during the last sleep; its own status then
    // counts, not a timeout.
    if (Running()) {
        timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ended = true;
    }
    Exit exit;
    exit.status = timed_out ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit.out = ReadFile(out_path);
    exit.err = ReadFile(err_path);
    return exit;
}
