#pragma once

// The real program as the end-to-end tests run it: which binary, through
// what, on what kind of machine, within what limits. Read here once, from
// the environment the parts that run the program elsewhere set; each test
// that cannot run there skips by the fact that rules it out, and says which.
// Inline, so that a test file's own constants made from these are made
// after them. QUORVEL3_BINARY and QUORVEL3_PRELOAD_DIR are the build's
// (tests/CMakeLists.txt).

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "time_scale.h"

namespace program_under_test {

inline std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace program_under_test

// The program built beside the tests, or another copy of it named by
// QUORVEL3_BINARY, such as the one the Debian package installs.
inline const std::string kBinary =
    std::getenv("QUORVEL3_BINARY") != nullptr ? std::getenv("QUORVEL3_BINARY") : QUORVEL3_BINARY;

// What runs the program, word by word, when it cannot run by itself
// (QUORVEL3_LAUNCHER): wine for the Windows build, qemu-user for another
// machine's, chroot for an installed package. Empty for a native build.
inline const std::vector<std::string> kLauncher =
    program_under_test::Words(program_under_test::Variable("QUORVEL3_LAUNCHER"));
inline const bool kLaunched = !kLauncher.empty();

// The operating system the program is built for, when it is not Linux
// (QUORVEL3_PROGRAM_OS, "windows" under Wine): Linux's display drivers and
// signals are not its, and its C runtime ends a line with CR LF.
inline const std::string kProgramOs = program_under_test::Variable("QUORVEL3_PROGRAM_OS");
inline const bool kOtherOs = !kProgramOs.empty() && kProgramOs != "linux";
inline const std::string kNotLinux = "the program is built for " + kProgramOs;
// The program runs on an emulated processor (QUORVEL3_EMULATED=1, under
// qemu-user), many times slower than it would natively.
inline const bool kEmulated = program_under_test::Variable("QUORVEL3_EMULATED") == "1";
// The program's byte order is not this machine's (QUORVEL3_OTHER_BYTE_ORDER=1,
// a big-endian program under qemu-user): Wayland's messages are in the byte order
// of the machine both ends share, so the compositor cannot read it.
inline const bool kOtherByteOrder =
    program_under_test::Variable("QUORVEL3_OTHER_BYTE_ORDER") == "1";

// The libraries preloaded into the program, built for its machine: beside
// the tests, or in QUORVEL3_PRELOAD_DIR for a program built for another one
// whose launcher passes LD_PRELOAD on to it, as qemu-user does. Empty under
// a launcher without it: Wine has no LD_PRELOAD, and a chroot has no
// libraries built for it.
inline const std::string kPreloadDir = std::getenv("QUORVEL3_PRELOAD_DIR") != nullptr
                                           ? std::getenv("QUORVEL3_PRELOAD_DIR")
                                           : (kLaunched ? "" : QUORVEL3_PRELOAD_DIR);
inline const bool kCannotPreload = kPreloadDir.empty();
inline const char kNoPreload[] =
    "the frame counter is loaded with LD_PRELOAD, and no library built for the program's "
    "machine is named (QUORVEL3_PRELOAD_DIR) for its launcher (QUORVEL3_LAUNCHER) to pass on";

// Through a launcher a start takes longer: Wine's server, its desktop
// process and the program take turns on a busy machine, and under qemu-user
// the GL driver compiles its shaders for the emulated processor.
inline const double kStartSeconds = Scaled(kLaunched ? 120 : 30);  // for the window to appear
inline const double kEndSeconds = Scaled(kLaunched ? 120 : 10);    // for the run to end once asked
// For the window to reach a late frame on a slow machine; under qemu the
// slowest emulated processor draws about ten frames a second.
inline const double kMatchSeconds = Scaled(kLaunched ? 600 : 120);

// The command line that runs the program with these arguments.
inline std::vector<std::string> Command(const std::vector<std::string>& args = {}) {
    std::vector<std::string> command = kLauncher;
    command.push_back(kBinary);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Standard output with plain line ends: the Windows C runtime writes in text
// mode, each line ending in CR LF.
inline std::string Output(const Exit& exit) {
    if (!kOtherOs) return exit.out;
    std::string out;
    for (std::size_t i = 0; i < exit.out.size(); ++i)
        if (!(exit.out[i] == '\r' && i + 1 < exit.out.size() && exit.out[i + 1] == '\n'))
            out += exit.out[i];
    return out;
}

// The environment entry that preloads the frame counter, and `more` of the
// libraries beside it, into the program, ahead of whatever this process
// preloads (the sanitizer build's shim).
inline std::string PreloadFrameCounter(const std::string& more = "") {
    std::string preload = kPreloadDir + "/quorvel3_frame_counter.so";
    if (!more.empty()) preload += " " + kPreloadDir + "/" + more;
    if (const char* ours = std::getenv("LD_PRELOAD")) preload += std::string(" ") + ours;
    return "LD_PRELOAD=" + preload;
}

// Whether the emulator the program runs under gives a thread another
// thread's own storage on its return from a signal handler, as qemu-user 7.2
// does to a 32-bit x86 program (tests/preload/signal_probe.cpp): the status
// of the program started with the probe preloaded, which ends it before
// main, 0 where the storage is kept and kThreadStorageLost where it is lost;
// any other, the probe did not run. 0 where the program is not emulated, or
// nothing built for its machine can be preloaded. Asked once, by the tests
// that signal the program.
inline const int kThreadStorageLost = 3;
inline int SignalProbeStatus() {
    static const int status = [] {
        if (!kEmulated || kCannotPreload) return 0;
        const std::string probe = kPreloadDir + "/quorvel3_signal_probe.so";
        if (access(probe.c_str(), R_OK) != 0) return 127;  // not built: the program would run
        CProcess program(Command(), {"LD_PRELOAD=" + probe});
        return program.Wait(kStartSeconds).status;
    }();
    return status;
}

// The frames the preloaded frame counter counted, from the line it prints
// on standard error as the program ends; -1 without that line.
inline long CountedFrames(const std::string& err) {
    const std::string kLabel = "frames: ";
    long frames = -1;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, kLabel.size(), kLabel) == 0)
            frames = std::stol(line.substr(kLabel.size()));
    return frames;
}
