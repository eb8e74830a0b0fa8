#pragma once

// Starts a program as a child process with its output in files, and waits
// for it with a time limit.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct Exit {
    int status;  // the exit status; -1 when ended by a signal, -2 when timed out
    std::string out;
    std::string err;
};

class CProcess {
public:
    // `env` entries are "NAME=value" to set or "NAME" to remove. The child
    // starts with default signal handling, whatever this process ignores.
    CProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    pid_t Pid() const { return pid; }
    bool Running();
    void Signal(int signal);
    // Waits up to `seconds`; a child still running then is killed.
    Exit Wait(double seconds);

private:
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    std::string out_path;
    std::string err_path;
};

// Reads a whole file.
std::string ReadFile(const std::string& path);
