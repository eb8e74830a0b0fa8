/*
 * Starts a program with the probe preloaded and talks to it over two pipes, single-byte commands
 * going out and lines of text coming back. The constructor returns once the ready line has
 * arrived, so the child is then held still; each Run releases it for one batch of frames, and Quit
 * ends it. The first failure stays in error, and from then on Run returns 0 without writing a
 * command.
 */
#include "measured.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// What would otherwise leak in from the caller's shell and choose the
// renderer behind the benchmark's back.
const char* const kInheritedChoices[] = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "DISPLAY",
                                         "WAYLAND_DISPLAY", "LD_PRELOAD"};

long long Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

CMeasured::CMeasured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const CProbeSettings& probe_settings)
    : settings(probe_settings) {
    // A program that has died makes a write to it fail rather than end this
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Close-on-exec, so that no other child inherits them; this one keeps
    // its ends.
    int command_pipe[2], report_pipe[2];
    if (pipe2(command_pipe, O_CLOEXEC) != 0 || pipe2(report_pipe, O_CLOEXEC) != 0) std::abort();

    CChildSetup setup;
    // Bare names come first and take the inherited values out; the caller's settings follow, so a
    // DISPLAY given in env survives.
    setup.env.assign(std::begin(kInheritedChoices), std::end(kInheritedChoices));
    setup.env.insert(setup.env.end(), env.begin(), env.end());
    setup.env.push_back("LD_PRELOAD=" + settings.library);
    setup.env.push_back("QUORVEL3_PROBE_WARMUP=" + std::to_string(settings.warmup));
    setup.env.push_back("QUORVEL3_PROBE_FRAMES=" + std::to_string(settings.frames));
    setup.env.push_back("QUORVEL3_PROBE_COMMANDS=" + std::to_string(command_pipe[0]));
    setup.env.push_back("QUORVEL3_PROBE_REPORTS=" + std::to_string(report_pipe[1]));
    setup.keep = {command_pipe[0], report_pipe[1]};
    setup.cpu = settings.cpu;

    const long long started = Now();
    process = std::make_unique<CProcess>(argv, setup);
    // The child holds its own copies of these ends. Were the report end left open here, a dead
    // child would never show as end of file, and ReadLine would wait out its timeout.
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
    // Both times are CLOCK_MONOTONIC, which processes share: a start at 5,000,000,000 ns and a
    // present at 5,080,000,000 give 80 ms.
    first_present_ms = double(first - started) / 1e6;
}

CMeasured::~CMeasured() {
    process.reset();
    if (commands >= 0) close(commands);
    if (reports >= 0) close(reports);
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
    // 200 frames in 400,000,000 ns give 500 frames per second.
    return settings.frames * 1e9 / ns;
}

double CMeasured::Quit() {
    if (write(commands, "q", 1) != 1) Fail("cannot reach it");
    const Exit exit = process->Wait(settings.timeout_seconds);
    if (exit.status == -2) {
        Fail("did not quit");
        return 0;
    }
    // The probe quits the program by raising SIGTERM, so dying of that signal counts as a good end
    // too.
    const bool clean = exit.status == 0 || exit.signal == SIGTERM;
    if (!clean) Fail("ended badly");
    return Ok() ? double(exit.max_rss_kib) / 1024 : 0;
}

// Reads byte by byte, so nothing after the newline is taken; the timeout starts again for each
// byte.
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

// Keeps the first cause, since later failures often only follow from it.
void CMeasured::Fail(const std::string& what) {
    if (!error.empty()) return;
    error = what;
    const std::string text = process->OutputSoFar();
    if (!text.empty()) error += "; its output: " + text;
}
