/*
 * Forks a child that writes its output, errors and fake SDL trace into three pipes; the parent
 * waits for it, then drains them into a ChildResult.
 */
#include "child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "fake_sdl.h"

namespace {

std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, std::size_t(n));
    close(fd);
    return text;
}

}  // namespace

ChildResult RunInChild(const std::function<void()>& body) {
    int out[2], err[2], trace[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(trace) != 0) std::abort();
    // Text still buffered here would be copied by the fork and written again into the child's
    // pipe.
    std::fflush(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(trace[0]);
        fake::Reset();
        fake::TraceTo(trace[1]);
        body();
        std::fflush(nullptr);
        // Skips the exit handlers and static destructors inherited from the test process.
        _exit(0);
    }
    // A read sees end of file only once no write end is open; with these open ReadAll would hang.
    close(out[1]);
    close(err[1]);
    close(trace[1]);

    // The child writes little, well within a pipe's buffer, so reading
    // after it has ended cannot block it.
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult result;
    result.out = ReadAll(out[0]);
    result.err = ReadAll(err[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(ReadAll(trace[0]));
    for (std::string line; std::getline(lines, line);) result.calls.push_back(line);
    return result;
}
