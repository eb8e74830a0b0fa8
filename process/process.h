#pragma once

// Starts a program as a child process with its output in files, and waits
// for it with a time limit. The tests and the frame benchmark both start the
// program this way.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct Exit {
    int status;        // the exit status; -1 when ended by a signal, -2 when timed out
    int signal;        // the signal that ended it, or 0
    long max_rss_kib;  // its peak resident memory
    std::string out;
    std::string err;
};

// What the child gets besides its command line.
struct CChildSetup {
    // "NAME=value" to set or "NAME" to remove, in order.
    std::vector<std::string> env;
    // Descriptors it inherits as they are; every other one of this process
    // that is not close-on-exec is its too, as after any fork.
    std::vector<int> keep;
    // The one CPU it runs on; -1, any.
    int cpu = -1;
    // Its stack's soft and hard limits (RLIMIT_STACK) in bytes; 0, this
    // process's.
    unsigned long stack_soft = 0;
    unsigned long stack_hard = 0;
};

class CProcess {
public:
    // The child starts with default signal handling, whatever this process
    // ignores or blocks, and dies with this process.
    CProcess(const std::vector<std::string>& argv, const CChildSetup& setup);
    CProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env)
        : CProcess(argv, CChildSetup{env, {}, -1}) {}
    // Kills a child that still runs.
    ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    pid_t Pid() const { return pid; }
    bool Running();
    void Signal(int signal);
    // Waits up to `seconds`; a child still running then is killed.
    Exit Wait(double seconds);
    // What it has written so far, standard output and then standard error.
    std::string OutputSoFar() const;

private:
    pid_t pid = -1;
    int status = 0;
    long max_rss_kib = 0;
    bool ended = false;
    std::string out_path;
    std::string err_path;
};

// Reads a whole file.
std::string ReadFile(const std::string& path);
