// The real program under stack limits too low for the frame loop's grid,
// which lives on the main thread's stack: a low soft limit is raised and the
// run goes on as usual; a low hard limit ends the start with one line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "field_match.h"
#include "process.h"
#include "sim/turmite.h"
#include "time_scale.h"
#include "xdisplay.h"

namespace {

const std::string kBinary =
    std::getenv("QUORVEL3_BINARY") != nullptr ? std::getenv("QUORVEL3_BINARY") : QUORVEL3_BINARY;
const char* const kLauncher = std::getenv("QUORVEL3_LAUNCHER");

const double kStartSeconds = Scaled(30);  // for the window to show the field
const double kEndSeconds = Scaled(10);    // for the run to end once asked to

// Below the grid's 1,200 KiB, and below what the loop needs besides.
constexpr unsigned long kLow = 1024 * 1024;

struct StackCase {
    const char* name;
    unsigned long soft;
    unsigned long hard;  // 0: the test's own
    bool runs;
};

const StackCase kCases[] = {
    {"a soft limit below the grid's is raised: the run goes on as usual", kLow, 0, true},
    {"a hard limit below it ends the start with the line and status 1", kLow, kLow, false},
};

TEST(LowStack, IsRaisedOrEndsTheStartWithTheLine) {
    if (kLauncher != nullptr && *kLauncher != '\0')
        GTEST_SKIP() << "under a launcher the stack is the launcher's: Wine's reserve is linked "
                        "into the Windows program, and qemu-user sizes the guest's at its start";
    CVirtualDisplay xvfb;
    ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
    CXClient client(xvfb.Name());
    ASSERT_TRUE(client.Connected());

    for (const StackCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CChildSetup setup;
        setup.env = {"DISPLAY=" + xvfb.Name(), "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
        setup.stack_soft = c.soft;
        setup.stack_hard = c.hard;
        CProcess program({kBinary}, setup);

        if (!c.runs) {
            const Exit exit = program.Wait(kEndSeconds);
            EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
            const std::string kPrefix = "Error in EnsureStack : ";
            EXPECT_EQ(exit.out.substr(0, kPrefix.size()), kPrefix) << exit.out;
            EXPECT_EQ(exit.out.find('\n'), exit.out.size() - 1) << exit.out;  // one line
            EXPECT_EQ(client.FindWindow(kWindowTitle, 0), 0u) << "a window was made";
            continue;
        }

        // The field of some step of the walk: the loop runs on its grid.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        Window window = 0;
        while (window == 0 && program.Running() && std::chrono::steady_clock::now() < deadline)
            window = client.FindDrawnWindow(kWindowTitle, 1);
        CFieldMatch match;
        while (window != 0 && program.Running() && std::chrono::steady_clock::now() < deadline) {
            const CPicture picture = client.Capture(window);
            match = MatchField(picture.width, picture.height, picture.pixels);
            if (match.Matched()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!match.Matched()) {
            const Exit exit = program.Wait(0);
            ADD_FAILURE() << "no window showing the field ("
                          << (window == 0 ? "no window" : match.reason) << "); the run ended "
                          << (exit.signal != 0 ? "by signal " + std::to_string(exit.signal)
                                               : "with status " + std::to_string(exit.status))
                          << "\n"
                          << exit.out << exit.err;
            continue;
        }

        client.SendDeleteWindow(window);
        const Exit exit = program.Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 0) << exit.err;
        EXPECT_EQ(exit.signal, 0);
        EXPECT_EQ(exit.out, "");
    }
}

}  // namespace
