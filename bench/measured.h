#pragma once

// A program started as a child process with the probe in front of SDL
// (probe.cpp), held still by the probe between runs of its frames, so that
// several can take turns.

#include <memory>
#include <string>
#include <vector>

#include "process.h"

struct CProbeSettings {
    std::string library;           // the probe's path
    int warmup = 1;                // frames before the first run, at least 1
    int frames = 1;                // frames in each run
    double timeout_seconds = 600;  // for any one wait
    int cpu = -1;                  // the one CPU to run on; -1, any
};

class CMeasured {
public:
    // Starts the program and waits until it has made its warm-up frames.
    // `env` entries are "NAME=value", set after SDL's driver choices, the
    // displays and LD_PRELOAD have been taken out of this process's own.
    CMeasured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const CProbeSettings& settings);
    // Kills a program that is still running (CProcess does).
    ~CMeasured();
    CMeasured(const CMeasured&) = delete;
    CMeasured& operator=(const CMeasured&) = delete;

    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }
    const std::string& Renderer() const { return renderer; }
    // From just before the process was started to the end of its first present.
    double FirstPresentMs() const { return first_present_ms; }

    // Lets it make the frames of one run; their frames per second, 0 on failure.
    double Run();
    // Asks it to quit and waits; its peak resident memory in MiB, 0 on failure.
    double Quit();

private:
    bool ReadLine(std::string* line);
    void Fail(const std::string& what);

    CProbeSettings settings;
    std::unique_ptr<CProcess> process;
    int commands = -1;
    int reports = -1;
    std::string error;
    std::string renderer;
    double first_present_ms = 0;
};
