// The real program with the real SDL, on a virtual X display and on SDL's
// own drivers.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "field_match.h"
#include "process.h"
#include "time_scale.h"
#include "xdisplay.h"

namespace {

// The program built beside the tests, or another copy of it named by
// QUORVEL3_BINARY, such as the one the Debian package installs.
const std::string kBinary =
    std::getenv("QUORVEL3_BINARY") != nullptr ? std::getenv("QUORVEL3_BINARY") : QUORVEL3_BINARY;

// What runs the program, word by word, when it cannot run by itself: wine,
// for the Windows build. Empty for a native build.
std::vector<std::string> Launcher() {
    const char* launcher = std::getenv("QUORVEL3_LAUNCHER");
    std::istringstream line(launcher != nullptr ? launcher : "");
    std::vector<std::string> words;
    for (std::string word; line >> word;) words.push_back(word);
    return words;
}
const std::vector<std::string> kLauncher = Launcher();
const bool kLaunched = !kLauncher.empty();

// The command line that runs the program with these arguments.
std::vector<std::string> Command(const std::vector<std::string>& args = {}) {
    std::vector<std::string> command = kLauncher;
    command.push_back(kBinary);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Standard output with plain line ends: under Wine the Windows C runtime
// writes in text mode, each line ending in CR LF.
std::string Output(const Exit& exit) {
    if (!kLaunched) return exit.out;
    std::string out;
    for (std::size_t i = 0; i < exit.out.size(); ++i)
        if (!(exit.out[i] == '\r' && i + 1 < exit.out.size() && exit.out[i + 1] == '\n'))
            out += exit.out[i];
    return out;
}

// The libraries preloaded into the program, built for its machine: beside
// the tests, or in QUORVEL3_PRELOAD_DIR for a program built for another one
// whose launcher passes LD_PRELOAD on to it, as qemu-user does. Empty under
// a launcher without it, as Wine has no LD_PRELOAD.
std::string PreloadDir() {
    if (const char* dir = std::getenv("QUORVEL3_PRELOAD_DIR")) return dir;
    return kLaunched ? "" : QUORVEL3_PRELOAD_DIR;
}

// The environment entry that preloads the frame counter, and `more` of the
// libraries beside it, into the program, ahead of whatever this process
// preloads (the sanitizer build's shim).
std::string PreloadFrameCounter(const std::string& more = "") {
    std::string preload = PreloadDir() + "/quorvel3_frame_counter.so";
    if (!more.empty()) preload += " " + PreloadDir() + "/" + more;
    if (const char* ours = std::getenv("LD_PRELOAD")) preload += std::string(" ") + ours;
    return "LD_PRELOAD=" + preload;
}
const char kLoadedWithPreload[] =
    "the frame counter is loaded with LD_PRELOAD, which a launcher "
    "(QUORVEL3_LAUNCHER) does not pass on to the program";
// Wine takes seconds to start a program, and some to end one: its server,
// its desktop process and the program take turns on a busy machine.
const double kStartSeconds = Scaled(kLaunched ? 120 : 30);  // for the window to appear
const double kEndSeconds = Scaled(kLaunched ? 120 : 10);    // for the run to end once asked to
// For the window to reach frame 1,000 on a slow machine; under qemu emulating
// s390x the program draws about ten frames a second.
const double kMatchSeconds = Scaled(kLaunched ? 600 : 120);

class OnX : public testing::Test {
protected:
    static void SetUpTestSuite() { xvfb = new CVirtualDisplay(); }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(xvfb->Name().empty()) << "Xvfb did not start";
        client = std::make_unique<CXClient>(xvfb->Name());
        ASSERT_TRUE(client->Connected());
    }

    // The program on the virtual display, and its window once it shows.
    // `env` adds to or overrides the environment, as CProcess takes it.
    std::unique_ptr<CProcess> Start(const std::vector<std::string>& args = {},
                                    const std::vector<std::string>& env = {}) {
        std::vector<std::string> environment = {"DISPLAY=" + xvfb->Name(), "SDL_VIDEODRIVER",
                                                "WAYLAND_DISPLAY"};
        environment.insert(environment.end(), env.begin(), env.end());
        auto program = std::make_unique<CProcess>(Command(args), environment);
        window = client->FindWindow(kTitle, kStartSeconds);
        return program;
    }

    // The picture once it has more than black in it, from the window the
    // program draws in.
    CPicture CaptureWithPattern() {
        window = client->FindDrawnWindow(kTitle, kStartSeconds);
        return window != 0 ? client->Capture(window) : CPicture();
    }

    // The window's pictures, matched with `match` until `done` takes the
    // match, or until a picture with more than the start's black in it has
    // stayed as it is for kStillSeconds while `stuck` takes its match: that
    // one will not come right. A loaded machine can hold the program up for
    // a moment between frames, hence the wait. Gives the last match.
    CFieldMatch Watch(const std::function<CFieldMatch(const CPicture&)>& match,
                      const std::function<bool(const CFieldMatch&)>& done,
                      const std::function<bool(const CFieldMatch&)>& stuck) {
        const double kStillSeconds = Scaled(5);
        CFieldMatch last;
        CPicture previous;
        auto changed = std::chrono::steady_clock::now();
        const auto deadline = changed + std::chrono::duration<double>(kMatchSeconds);
        do {
            const CPicture picture = client->Capture(window);
            if (picture.pixels.empty()) {  // SDL's first window, replaced
                window = client->FindWindow(kTitle, 1);
                continue;
            }
            last = match(picture);
            if (done(last)) break;
            if (picture.pixels != previous.pixels) changed = std::chrono::steady_clock::now();
            const std::chrono::duration<double> still = std::chrono::steady_clock::now() - changed;
            if (stuck(last) && last.step != 0 && still.count() > kStillSeconds) break;
            previous = picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return last;
    }

    // The window closed as a window manager closes it: the run ends, with
    // status 0 and nothing on standard output.
    void ExpectClosesLikeAWindow(CProcess& program) {
        client->SendDeleteWindow(window);
        const Exit exit = program.Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(Output(exit), "");
    }

    static CVirtualDisplay* xvfb;
    std::unique_ptr<CXClient> client;
    Window window = 0;
};

CVirtualDisplay* OnX::xvfb = nullptr;

// The picture must be exactly the field after some step of the walk, in the
// run's two colours. Natively, the preloaded frame counter stops passing
// presents on after frame kFrozenFrame, so the window keeps showing that
// frame, and the step must be that one: one step per frame.
TEST_F(OnX, ShowsThePatternAtTheCentreAndClosesLikeAWindow) {
    const long kFrozenFrame = 1000;

    // Counted where the frame counter can be preloaded: natively, and under
    // a launcher that passes LD_PRELOAD on.
    const bool counted = !PreloadDir().empty();
    std::vector<std::string> env;
    if (counted) {
        env = {PreloadFrameCounter(), "QUORVEL3_FREEZE_AFTER=" + std::to_string(kFrozenFrame)};
    }
    auto program = Start({}, env);
    ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";
    int width = 0, height = 0;
    client->Size(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // Where the frames are not counted, any step from kFrozenFrame on will
    // do: far enough for the wrong loops to show. A still picture will not
    // come right when frozen, or when it is no step at all.
    const CFieldMatch match = Watch(
        [](const CPicture& picture) {
            return MatchField(picture.width, picture.height, picture.pixels);
        },
        [&](const CFieldMatch& m) {
            return counted ? m.step == kFrozenFrame : m.step >= kFrozenFrame;
        },
        [&](const CFieldMatch& m) { return counted || !m.Matched(); });
    const std::string last = match.Matched() ? "step " + std::to_string(match.step) : match.reason;
    if (!counted)
        EXPECT_GE(match.step, kFrozenFrame) << "the last picture: " << last;
    else
        EXPECT_EQ(match.step, kFrozenFrame)
            << "the window frozen after frame " << kFrozenFrame << " shows " << last;
    if (match.Matched())
        std::cout << "[          ] the window showed the field after step " << match.step << "\n";

    ExpectClosesLikeAWindow(*program);
}

// A display without the GL that SDL's accelerated renderers draw with: SDL 2
// finds none, and SDL 3 would make its software renderer unasked; either way
// the start ends with the renderer's line. The program is Linux's here, as
// SDL's names for the GL libraries are.
TEST_F(OnX, WithoutGLTheStartEndsAtTheRenderer) {
    if (kLaunched) GTEST_SKIP() << "the GL libraries are named as on Linux";
    const char kLine[] = "Error in CSDL::CreateRenderer : Couldn't find matching render driver\n";
    // SDL 2's names and SDL 3's for the libraries it loads, all somewhere
    // that holds none.
    CProcess program(Command(), {"DISPLAY=" + xvfb->Name(), "SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                                 "SDL_RENDER_DRIVER", "SDL_VIDEO_GL_DRIVER=/nonexistent/libGL.so.1",
                                 "SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1",
                                 "SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1",
                                 "SDL_EGL_LIBRARY=/nonexistent/libEGL.so.1",
                                 "SDL_OPENGLES_LIBRARY=/nonexistent/libGLESv2.so.2"});
    const Exit exit = program.Wait(kEndSeconds);
    EXPECT_EQ(exit.status, 1);
    EXPECT_EQ(Output(exit), kLine);
}

// Under Wine only SIGINT: Wine hands it to the program as the console's
// Ctrl-C, and ends the process itself on a SIGTERM, which Windows has no
// counterpart of.
TEST_F(OnX, SignalsEndTheRunAsAQuit) {
    for (int signal : {SIGINT, SIGTERM}) {
        if (kLaunched && signal != SIGINT) continue;
        SCOPED_TRACE(strsignal(signal));
        auto program = Start();
        ASSERT_NE(window, 0u);
        program->Signal(signal);
        const Exit exit = program->Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(Output(exit), "");
    }
}

// Arguments are accepted and ignored: whatever they are, the same window
// shows the pattern, and a close ends the run with status 0 and nothing on
// standard output.
TEST_F(OnX, ArgumentsOfAnyKindChangeNothing) {
    std::vector<std::string> many;
    many.reserve(10000);
    for (int i = 0; i < 10000; ++i) many.push_back("argument" + std::to_string(i));
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool fits_windows;  // within Windows' 32,767 characters of command line
    } kCases[] = {
        {"none", {}, true},
        {"one empty", {""}, true},
        {"one of 100,000 bytes", {std::string(100000, 'x')}, false},
        {"10,000 of them", many, false},
        {"bytes that are not UTF-8", {"\xff\xfe", "caf\xe9", "\xc3\x28"}, true},
        {"--help", {"--help"}, true},
        {"options of other programs", {"-h", "--version", "-", "--", "-geometry", "1x1"}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (kLaunched && !c.fits_windows) continue;  // Wine could not start it
        auto program = Start(c.args);
        ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";
        const CPicture picture = CaptureWithPattern();
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) {
            return p != 0;
        })) << "no pattern";

        ExpectClosesLikeAWindow(*program);
    }
}

// The palette's colours made known: the preloaded rand() returns these, and
// the program draws blue, green and red for state 1, then state 2, each the
// low byte of a rand(). The window, frozen after kFrozenFrame, must show the
// field of exactly that step in exactly those colours: a texture that reads
// the buffer in the wrong byte order shows other ones.
TEST_F(OnX, ShowsTheGivenColoursOnTheFieldOfTheFrozenStep) {
    const long kFrozenFrame = 1000;
    const char kRand[] = "QUORVEL3_RAND=0x110 0x220 0x330 0x440 0x550 0x660";
    const std::uint32_t kColour1 = 0x302010, kColour2 = 0x605040;
    if (PreloadDir().empty()) GTEST_SKIP() << kLoadedWithPreload;

    auto program = Start({}, {PreloadFrameCounter("quorvel3_fixed_rand.so"), kRand,
                              "QUORVEL3_FREEZE_AFTER=" + std::to_string(kFrozenFrame)});
    ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";

    const CFieldMatch match = Watch(
        [&](const CPicture& picture) {
            return MatchFieldInColours(picture.width, picture.height, picture.pixels, kColour1,
                                       kColour2);
        },
        [&](const CFieldMatch& m) { return m.step == kFrozenFrame; },
        [](const CFieldMatch&) { return true; });
    EXPECT_EQ(match.step, kFrozenFrame)
        << "the window frozen after frame " << kFrozenFrame << " shows "
        << (match.Matched() ? "step " + std::to_string(match.step) : match.reason);
    if (match.step == kFrozenFrame)
        std::cout << "[          ] the window showed the field after step " << match.step
                  << " in #302010 and #605040\n";

    ExpectClosesLikeAWindow(*program);
}

// Whether the program runs on SDL 3 under SDL 2's interface (sdl2-compat, as
// Debian unstable has it): SDL 3's library is loaded in its process.
bool OnSDL3(const CProcess& program) {
    return ReadFile("/proc/" + std::to_string(program.Pid()) + "/maps").find("/libSDL3.so") !=
           std::string::npos;
}

// Events are taken one per frame, and a quit behind many others still ends
// the run: 5,000 pointer motions sent ahead of the close take a frame each
// before the quit is reached. The frame counter, preloaded into the program,
// tells how many frames the run took. More events show nothing more: a loop
// that drained the queue each frame, or dropped the quit, fails at any count
// well above the frames a start takes.
TEST_F(OnX, AQuitBehind5000EventsEndsTheRunAfterAFrameForEach) {
    const int kEvents = 5000;
    // Some hundreds of frames a second on Xvfb's software GL.
    const double kFloodSeconds = Scaled(120);
    if (kLaunched && PreloadDir().empty()) GTEST_SKIP() << kLoadedWithPreload;
    if (kLaunched)
        GTEST_SKIP() << "under an emulating launcher the program draws some frames a second: "
                        "5,000 would take many minutes, and the unit tests cover the logic";

    auto program = Start({}, {PreloadFrameCounter()});
    ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";
    CaptureWithPattern();  // the window the program draws in, not SDL's first

    const bool sdl3 = OnSDL3(*program);
    client->SendMotionsThenDelete(window, kEvents);
    const Exit exit = program->Wait(kFloodSeconds);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(Output(exit), "");
    const std::size_t count = exit.err.rfind("frames: ");
    ASSERT_NE(count, std::string::npos) << exit.err;
    const long frames = std::stol(exit.err.substr(count + 8));
    // SDL 3 does not hand the motions on one by one: of those sent like
    // these none reaches the queue, and with as many real ones (made with
    // XTEST) the whole run took a few hundred frames. There the flood holds
    // nothing back, and what is left to see is the quit behind it ending the
    // run; the unit tests take one event a frame on any SDL.
    if (!sdl3)
        EXPECT_GT(frames, kEvents);
    else
        std::cout << "[          ] on SDL 3, which passes on too few of the motions to count "
                     "frames by: the quit behind them ended the run after "
                  << frames << " frames\n";
}

TEST(WithoutDisplay, VideoFailuresEndWithTheLineAndStatus1) {
    struct {
        const char* driver;
        const char* prefix;
    } const kCases[] = {
        {"nosuchdriver", "Error in CSDL::Init : "},
        // SDL's dummy driver has no accelerated renderer.
        {"dummy", "Error in CSDL::CreateRenderer : "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.driver);
        CProcess program(Command(), {std::string("SDL_VIDEODRIVER=") + c.driver, "DISPLAY",
                                     "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"});
        const Exit exit = program.Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 1);
        const std::string out = Output(exit);
        const std::string prefix = c.prefix;
        ASSERT_GT(out.size(), prefix.size() + 1) << out;
        EXPECT_EQ(out.substr(0, prefix.size()), prefix);
        // One line: SDL's text, then the newline, and nothing after it.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    }
}

// A display number no X server holds: neither its socket nor its lock is there.
std::string DeadDisplay() {
    for (int n = 90; n < 1000; ++n) {
        const std::string number = std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
            access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0)
            return ":" + number;
    }
    return "";
}

// Where no display answers, SDL falls back on a driver that shows nothing;
// unless asked for, that ends the start with the line. Linux's drivers: under
// a launcher the program is another platform's.
TEST(WithoutDisplay, NoDisplayEndsTheStartWithTheLineAndStatus1) {
    if (kLaunched) GTEST_SKIP() << "SDL's X11 and Wayland drivers are Linux's";
    const std::string dead = DeadDisplay();
    ASSERT_FALSE(dead.empty()) << "no free display number";
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string line;
    } kCases[] = {
        {"no display",
         {"DISPLAY", "WAYLAND_DISPLAY"},
         "Error in CSDL::Init : no display to show the window on: DISPLAY and WAYLAND_DISPLAY "
         "are unset\n"},
        {"a dead display",
         {"DISPLAY=" + dead, "WAYLAND_DISPLAY"},
         "Error in CSDL::Init : no display to show the window on: could not connect to DISPLAY=" +
             dead + ", and WAYLAND_DISPLAY is unset\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = {"SDL_VIDEODRIVER"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        CProcess program(Command(), env);
        const Exit exit = program.Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 1);
        EXPECT_EQ(exit.out, c.line);
    }
}

// Asked for by name, the drivers that show nothing run as any other: the
// frame counter ends the run after some frames, as a closed window would.
TEST(WithoutDisplay, AnUnseenDriverAskedForByNameRuns) {
    if (kLaunched) GTEST_SKIP() << kLoadedWithPreload;
    const long kFrames = 100;
    const struct {
        const char* name;
        std::vector<std::string> env;
    } kCases[] = {
        {"offscreen", {"SDL_VIDEODRIVER=offscreen", "SDL_RENDER_DRIVER"}},
        {"dummy, with SDL's software renderer",
         {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"}},
        {"offscreen, a dead display set",
         {"SDL_VIDEODRIVER=offscreen", "DISPLAY=" + DeadDisplay()}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", PreloadFrameCounter(),
                                        "QUORVEL3_QUIT_AFTER=" + std::to_string(kFrames)};
        env.insert(env.end(), c.env.begin(), c.env.end());
        CProcess program(Command(), env);
        const Exit exit = program.Wait(kStartSeconds);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.out, "");
        const std::size_t count = exit.err.rfind("frames: ");
        ASSERT_NE(count, std::string::npos) << exit.err;
        EXPECT_GE(std::stol(exit.err.substr(count + 8)), kFrames);
    }
}

}  // namespace
