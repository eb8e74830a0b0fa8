// The real program with the real SDL, on each display of the list
// (tests/displays/list.cpp) and on SDL's own drivers; program_under_test.h
// says which program, through what and within what limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "display.h"
#include "field_match.h"
#include "process.h"
#include "program_under_test.h"
#include "sim/turmite.h"
#include "time_scale.h"
#include "xdisplay.h"

namespace {

// The frame after which the frame counter freezes the window for the tests
// that read its picture whole: by then a wrong turn, colour, position or row
// pitch has long shown. On an emulated processor a frame drawn through Mesa's
// GL takes 150 ms (under qemu-user on two CPUs), and what another
// machine can get wrong, its byte order and word size, shows from the first
// frame that draws: there 100 frames do, not some minutes of them.
const long kFrozenFrame = kEmulated ? 100 : 1000;

// The two colours of a field, those of states 1 and 2, 0xRRGGBB.
struct CColours {
    std::uint32_t state1;
    std::uint32_t state2;
};

// The window tests, written once for every display: the display says how
// the program is pointed at it, and its windows (tests/display.h) how the
// program's window is found, measured, read and closed there.
class WindowTest : public testing::Test {
protected:
    // The environment, as CProcess takes it, that points the program at
    // this display and at no other.
    virtual std::vector<std::string> DisplayEnvironment() const = 0;

    // Waits up to `seconds` for the program's window, or for it to show
    // more than black (SDL's first window may be replaced by the one it
    // draws in); false when none came.
    bool FindWindow(double seconds) {
        window = windows->FindWindow(kWindowTitle, seconds);
        return window != 0;
    }
    bool FindDrawnWindow(double seconds) {
        window = windows->FindDrawnWindow(kWindowTitle, seconds);
        return window != 0;
    }
    // The window found last: its client area, its picture (empty once it
    // has gone), and its close as the user asks for it.
    void Size(int* width, int* height) { windows->Size(window, width, height); }
    CPicture Capture() { return windows->Capture(window); }
    // On a display with no seat nobody can close a window: there the run
    // is ended as the system ends a kiosk's program, by SIGTERM.
    void Close() {
        if (!no_seat.empty() && running != nullptr)
            running->Signal(SIGTERM);
        else
            windows->Close(window);
    }

    // What the program is started with on this display: its environment,
    // to which `env` adds or in which it overrides, as CProcess takes it.
    CChildSetup Setup(const std::vector<std::string>& env) const {
        CChildSetup setup;
        setup.env = DisplayEnvironment();
        setup.env.push_back("SDL_VIDEODRIVER");
        setup.env.insert(setup.env.end(), env.begin(), env.end());
        return setup;
    }

    // The program on this display, and its window once it shows (`shown`);
    // `stack_soft`, when not 0, its stack's soft limit.
    std::unique_ptr<CProcess> Start(const std::vector<std::string>& args = {},
                                    const std::vector<std::string>& env = {},
                                    unsigned long stack_soft = 0) {
        CChildSetup setup = Setup(env);
        setup.stack_soft = stack_soft;
        auto program = std::make_unique<CProcess>(Command(args), setup);
        running = program.get();
        shown = FindWindow(kStartSeconds);
        return program;
    }

    // The picture once it has more than black in it. SDL's first window,
    // which it replaces once its renderer is up, may look drawn (a
    // compositing window manager shows what it likes in a window nothing
    // has drawn in) and be gone by the next look (so it seemed once on
    // unstable's marco: an empty picture, then a close that closed
    // nothing): then the search goes on.
    CPicture CaptureWithPattern() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        do {
            if (!FindDrawnWindow(1)) continue;
            CPicture picture = Capture();
            if (!picture.pixels.empty()) return picture;
        } while (std::chrono::steady_clock::now() < deadline);
        return CPicture();
    }

    // Watches the window's pictures until one is the field after `step`, or
    // after a later one unless `frozen`, in the run's own colours or in the
    // given ones; or until a picture with more than the start's black in it
    // has stayed as it is for kStillSeconds when it will not come right: any
    // picture when frozen, one that is no step at all otherwise. A loaded
    // machine can hold the program up for a moment between frames, hence the
    // wait. Gives the last picture's match.
    CFieldMatch Watch(long step, bool frozen, const CColours* colours = nullptr) {
        const double kStillSeconds = Scaled(5);
        CFieldMatch last;
        CPicture previous;
        auto changed = std::chrono::steady_clock::now();
        const auto deadline = changed + std::chrono::duration<double>(kMatchSeconds);
        do {
            const CPicture picture = Capture();
            if (picture.pixels.empty()) {  // SDL's first window, replaced
                FindWindow(1);
                continue;
            }
            last = colours != nullptr
                       ? MatchFieldInColours(picture.width, picture.height, picture.pixels,
                                             colours->state1, colours->state2)
                       : MatchField(picture.width, picture.height, picture.pixels);
            if (frozen ? last.step == step : last.step >= step) break;
            if (picture.pixels != previous.pixels) changed = std::chrono::steady_clock::now();
            const std::chrono::duration<double> still = std::chrono::steady_clock::now() - changed;
            const bool hopeless = frozen || !last.Matched();
            if (hopeless && last.step != 0 && still.count() > kStillSeconds) break;
            previous = picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return last;
    }

    // The window closed as the user closes it: the run ends, with status 0
    // and nothing on standard output.
    void ExpectClosesLikeAWindow(CProcess& program) {
        Close();
        const Exit exit = program.Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(Output(exit), "");
    }

    // The tests themselves, run on each display below.
    void ShowsThePatternAtTheCentreAndClosesLikeAWindow();
    void SignalEndsTheRunAsAQuit(int signal);
    void ArgumentsChangeNothing(bool long_ones);
    void ShowsTheGivenColoursOnTheFieldOfTheFrozenStep();

    std::unique_ptr<CWindows> windows;
    long window = 0;
    bool shown = false;
    CProcess* running = nullptr;  // the one started last
    std::string no_seat;          // the display's NoSeat()
};

// Xvfb with no window manager, one for the tests of a process, through a
// client of its own: for the tests that need X's own requests, beside the
// table of cases that runs on every display.
class OnX : public WindowTest {
protected:
    static void SetUpTestSuite() { xvfb = new CVirtualDisplay(); }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(xvfb->Name().empty()) << "Xvfb did not start";
        auto x = std::make_unique<CXWindows>(xvfb->Name());
        ASSERT_TRUE(x->client.Connected());
        client = &x->client;
        windows = std::move(x);
    }

    std::vector<std::string> DisplayEnvironment() const override {
        return {"DISPLAY=" + xvfb->Name(), "WAYLAND_DISPLAY"};
    }

    static CVirtualDisplay* xvfb;
    CXClient* client = nullptr;
};

CVirtualDisplay* OnX::xvfb = nullptr;

// Each display of the list (tests/displays/list.cpp), one of each for the
// tests of a process, started when a test first needs it. A test that cannot
// run on a display skips by what that display is: the program's operating
// system or byte order on Wayland, the frame counter where the picture is
// the program's frame.
class OnDisplay : public WindowTest, public testing::WithParamInterface<CDisplayEntry> {
protected:
    static CDisplay& Made(const CDisplayEntry& entry) {
        static std::map<std::string, std::unique_ptr<CDisplay>> made;
        std::unique_ptr<CDisplay>& display = made[entry.name];
        if (!display) display = entry.make();
        return *display;
    }

    void SetUp() override {
        const std::string name = GetParam().name;
        display = &Made(GetParam());
        const bool programs_frame =
            display->PictureFrom() == CDisplay::CPictureFrom::kProgramsFrame;
        if (programs_frame && kCannotPreload)
            GTEST_SKIP() << kNoPreload << "; on " << name << " it also writes the window's picture";
        if (!display->Unbuilt().empty()) GTEST_SKIP() << display->Unbuilt();
        if (display->Protocol() == CDisplay::CProtocol::kWayland) {
            if (kOtherOs) GTEST_SKIP() << kNotLinux << ", and Wine shows it on X alone";
            if (kOtherByteOrder)
                GTEST_SKIP() << "the program's byte order is not the compositor's "
                                "(QUORVEL3_OTHER_BYTE_ORDER): Wayland's messages are in the "
                                "machine's byte order, and its first request goes unanswered";
        }
        display->Start();
        ASSERT_TRUE(display->Failure().empty()) << display->Failure();
        no_seat = display->NoSeat();
        if (!no_seat.empty()) {
            const std::string crash = SdlStartCrash(GetParam(), *display);
            if (!crash.empty()) GTEST_SKIP() << crash;
        }
        std::cout << "[          ] on " << name << ": "
                  << (programs_frame ? "the picture is the program's frame, which it hands the "
                                       "display"
                                     : "the picture is the display's own")
                  << "; the close is " << display->CloseAction() << "\n";
        if (!display->Note().empty()) std::cout << "[          ] " << display->Note() << "\n";
        // Where the window is read from the program's trace of what the two
        // said to each other, the program's standard error so far.
        windows =
            display->Windows([this] { return running != nullptr ? running->OutputSoFar() : ""; });
        ASSERT_NE(windows, nullptr) << "cannot connect to " << name;
    }

    std::vector<std::string> DisplayEnvironment() const override {
        return display->ClientEnvironment();
    }

    // Whether SDL's own start dies on this display, asked once for each:
    // SDL_Init(SDL_INIT_VIDEO) alone, called by a probe preloaded into the
    // program before its main (tests/preload/sdl_init_probe.cpp), in the
    // program's own SDL. Empty unless a signal ended it; then why, in words.
    // Where it cannot be preloaded, empty: the cases find out themselves.
    static std::string SdlStartCrash(const CDisplayEntry& entry, const CDisplay& on) {
        static std::map<std::string, std::string> crashes;
        const auto known = crashes.find(entry.name);
        if (known != crashes.end()) return known->second;
        std::string& crash = crashes[entry.name];
        const std::string probe_library = kPreloadDir + "/quorvel3_sdl_init_probe.so";
        if (kCannotPreload || access(probe_library.c_str(), R_OK) != 0) return crash;
        std::vector<std::string> env = on.ClientEnvironment();
        env.push_back("SDL_VIDEODRIVER");
        env.push_back("WAYLAND_DEBUG");
        // Ahead of what this process preloads, as for the frame counter.
        const char* ours = std::getenv("LD_PRELOAD");
        env.push_back("LD_PRELOAD=" + probe_library +
                      (ours != nullptr ? std::string(" ") + ours : ""));
        CProcess probe(Command(), env);
        const Exit exit = probe.Wait(kStartSeconds);
        if (exit.status != -1) return crash;
        const std::string sdl = exit.err.substr(0, exit.err.find('\n'));
        crash =
            "SDL's own start dies here, before any of the program's code runs: "
            "SDL_Init(SDL_INIT_VIDEO) alone, called in the program's process before its "
            "main (quorvel3_sdl_init_probe.so, " +
            sdl + "), ended by signal " + std::to_string(exit.signal) + " (" +
            strsignal(exit.signal) + "), as the program would; " + on.NoSeat() +
            ", which this SDL's Wayland driver takes for granted";
        return crash;
    }

    CDisplay* display = nullptr;
};

// The picture must be exactly the field after some step of the walk, in the
// run's two colours. Where it can be preloaded, the frame counter stops
// passing presents on after frame kFrozenFrame, so the window keeps showing
// that frame, and the step must be that one: one step per frame.
// libdecor's words on standard error when it has no plugin to draw with.
const char kNoDecorationPlugin[] = "No plugins found, falling back on no decorations";

void WindowTest::ShowsThePatternAtTheCentreAndClosesLikeAWindow() {
    const bool counted = !kCannotPreload;
    std::vector<std::string> env;
    if (counted) {
        env = {PreloadFrameCounter(), "QUORVEL3_FREEZE_AFTER=" + std::to_string(kFrozenFrame)};
    }
    auto program = Start({}, env);
    ASSERT_TRUE(shown) << "no window titled \"" << kWindowTitle << "\"";
    // The window measured is the one the program draws in: SDL's first one,
    // which it replaces once its renderer is up, may be gone by now (seen
    // on muffin under the sanitizers).
    ASSERT_TRUE(FindDrawnWindow(kStartSeconds)) << "the window drew nothing";
    int width = 0, height = 0;
    Size(&width, &height);
    EXPECT_EQ(width, kFieldWidth);
    EXPECT_EQ(height, kFieldHeight);

    // Where the frames are not counted, any step from kFrozenFrame on will
    // do: far enough for the wrong loops to show.
    const CFieldMatch match = Watch(kFrozenFrame, counted);
    const std::string last = match.Matched() ? "step " + std::to_string(match.step) : match.reason;
    if (!counted)
        EXPECT_GE(match.step, kFrozenFrame) << "the last picture: " << last;
    else
        EXPECT_EQ(match.step, kFrozenFrame)
            << "the window frozen after frame " << kFrozenFrame << " shows " << last;
    if (match.Matched())
        std::cout << "[          ] the window showed the field after step " << match.step << "\n";

    Close();
    const Exit exit = program->Wait(kEndSeconds);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(Output(exit), "");
    // Where SDL draws the window's title bar itself (on GNOME), it does so
    // through a plugin of libdecor's, and libdecor says so when it finds
    // none: the window then has no title bar to move or close it by.
    EXPECT_EQ(exit.err.find(kNoDecorationPlugin), std::string::npos)
        << "the window has no title bar: " << kNoDecorationPlugin;
}

// How a run ended, for a failure's message: the signal that ended it, or
// that it was still running, and the last line it wrote on standard error
// (an emulator's or the C library's own word on a crash).
std::string Ending(const Exit& exit) {
    std::string said = exit.status == -2   ? "still running at the limit"
                       : exit.status == -1 ? "ended by signal " + std::to_string(exit.signal)
                                           : "status " + std::to_string(exit.status);
    std::string err = exit.err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    if (!err.empty()) said += "; its standard error ends: " + err.substr(err.rfind('\n') + 1);
    return said;
}

// SIGINT and SIGTERM end the run as a quit does. Under Wine only SIGINT:
// Wine hands it to the program as the console's Ctrl-C, and ends the
// process itself on a SIGTERM, which Windows has no counterpart of.
// Under an emulator that loses a thread's own storage across a signal
// handler (SignalProbeStatus), SDL's handler, which turns the signal into
// the quit, would hand the program's thread the storage of one of the GL
// driver's threads, and the run would hang on a lock or crash in malloc
// however right the program is: there the program runs with no thread but
// its own, Mesa's rasterizer and shader cache threads turned off, and SDL
// drawing no title bar through libdecor, whose plugin starts threads of its
// own (on mutter under Debian 12's qemu-i386, each signal then ended the run
// with SIGABRT). Under Wine
// too: with Mesa's threads, Wine's Ctrl-C was lost now and then (the run
// went on; 4 of 40 runs on Debian 13's Wine 10), a likely why being a signal
// the kernel hands to one of Mesa's threads, which are not Wine's. Without
// them 1 of 180 runs went on, glibc's malloc assertion on standard error:
// Wine starts a thread in its handler of the signal, which may interrupt a
// malloc. A program that ignores the signal still runs on.
void WindowTest::SignalEndsTheRunAsAQuit(int signal) {
    if (kOtherOs && signal == SIGTERM)
        GTEST_SKIP() << kNotLinux
                     << ": Wine ends the process itself on SIGTERM, which Windows has no "
                        "counterpart of";
    const std::vector<std::string> mesa_threads_off = {"LP_NUM_THREADS=0",
                                                       "MESA_SHADER_CACHE_DISABLE=true"};
    std::vector<std::string> env;
    if (const int probe = SignalProbeStatus()) {
        ASSERT_EQ(probe, kThreadStorageLost)
            << "the signal probe (quorvel3_signal_probe.so) did not run in the program under "
               "its launcher";
        env = mesa_threads_off;
        env.push_back("SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0");
        std::cout << "[          ] the emulator loses a thread's own storage across a signal "
                     "handler: the program runs with Mesa's threads off, and no title bar from "
                     "libdecor\n";
    } else if (kOtherOs) {
        env = mesa_threads_off;
        std::cout << "[          ] under Wine a signal on one of Mesa's threads can be lost: the "
                     "program runs with Mesa's threads off\n";
    }
    auto program = Start({}, env);
    ASSERT_TRUE(shown);
    program->Signal(signal);
    const Exit exit = program->Wait(kEndSeconds);
    EXPECT_EQ(exit.status, 0) << Ending(exit);
    EXPECT_EQ(Output(exit), "");
}

// Arguments are accepted and ignored: whatever they are, the same window
// shows the pattern, and a close ends the run with status 0 and nothing on
// standard output. The `long_ones` go past Windows' 32,767 characters of
// command line, and Wine cannot start a program with them.
void WindowTest::ArgumentsChangeNothing(bool long_ones) {
    std::vector<std::string> many;
    many.reserve(10000);
    for (int i = 0; i < 10000; ++i) many.push_back("argument" + std::to_string(i));
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool long_one;
    } kCases[] = {
        {"none", {}, false},
        {"one empty", {""}, false},
        {"one of 100,000 bytes", {std::string(100000, 'x')}, true},
        {"10,000 of them", many, true},
        {"bytes that are not UTF-8", {"\xff\xfe", "caf\xe9", "\xc3\x28"}, false},
        {"--help", {"--help"}, false},
        {"options of other programs", {"-h", "--version", "-", "--", "-geometry", "1x1"}, false},
    };
    if (long_ones && kOtherOs)
        GTEST_SKIP() << kNotLinux
                     << ": an argument of 100,000 bytes, and 10,000 arguments, are "
                        "longer than Windows' 32,767 characters of command line, and Wine "
                        "cannot start a program with them";
    for (const auto& c : kCases) {
        if (c.long_one != long_ones) continue;
        SCOPED_TRACE(c.name);
        auto program = Start(c.args);
        ASSERT_TRUE(shown) << "no window titled \"" << kWindowTitle << "\"";
        const CPicture picture = CaptureWithPattern();
        EXPECT_EQ(picture.width, kFieldWidth);
        EXPECT_EQ(picture.height, kFieldHeight);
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
void WindowTest::ShowsTheGivenColoursOnTheFieldOfTheFrozenStep() {
    const char kRand[] = "QUORVEL3_RAND=0x110 0x220 0x330 0x440 0x550 0x660";
    const CColours kColours = {0x302010, 0x605040};
    if (kCannotPreload) GTEST_SKIP() << kNoPreload;

    auto program = Start({}, {PreloadFrameCounter("quorvel3_fixed_rand.so"), kRand,
                              "QUORVEL3_FREEZE_AFTER=" + std::to_string(kFrozenFrame)});
    ASSERT_TRUE(shown) << "no window titled \"" << kWindowTitle << "\"";

    const CFieldMatch match = Watch(kFrozenFrame, true, &kColours);
    EXPECT_EQ(match.step, kFrozenFrame)
        << "the window frozen after frame " << kFrozenFrame << " shows "
        << (match.Matched() ? "step " + std::to_string(match.step) : match.reason);
    if (match.step == kFrozenFrame)
        std::cout << "[          ] the window showed the field after step " << match.step
                  << " in #302010 and #605040\n";

    ExpectClosesLikeAWindow(*program);
}

// The cases run on every display.
TEST_P(OnDisplay, ShowsThePatternAtTheCentreAndClosesLikeAWindow) {
    ShowsThePatternAtTheCentreAndClosesLikeAWindow();
}
TEST_P(OnDisplay, SigintEndsTheRunAsAQuit) { SignalEndsTheRunAsAQuit(SIGINT); }
TEST_P(OnDisplay, SigtermEndsTheRunAsAQuit) { SignalEndsTheRunAsAQuit(SIGTERM); }
// These read the window's picture with no frame counter loaded: where the
// picture is the program's frame, there is none.
const char kNoFrameWritten[] =
    "the display offers no picture of a window, and the program's frame is written by the "
    "frame counter, which these runs leave out: the other cases see the picture there";
TEST_P(OnDisplay, ArgumentsOfAnyKindChangeNothing) {
    if (display->PictureFrom() == CDisplay::CPictureFrom::kProgramsFrame)
        GTEST_SKIP() << kNoFrameWritten;
    ArgumentsChangeNothing(false);
}
TEST_P(OnDisplay, ArgumentsOfAnySizeChangeNothing) {
    if (display->PictureFrom() == CDisplay::CPictureFrom::kProgramsFrame)
        GTEST_SKIP() << kNoFrameWritten;
    ArgumentsChangeNothing(true);
}
TEST_P(OnDisplay, ShowsTheGivenColoursOnTheFieldOfTheFrozenStep) {
    ShowsTheGivenColoursOnTheFieldOfTheFrozenStep();
}
INSTANTIATE_TEST_SUITE_P(Displays, OnDisplay, testing::ValuesIn(Displays()),
                         [](const testing::TestParamInfo<CDisplayEntry>& entry) {
                             return std::string(entry.param.name);
                         });

// A display without the GL that SDL's accelerated renderers draw with: SDL 2
// finds none, and SDL 3 would make its software renderer unasked; either way
// the start ends with the renderer's line. SDL's names for the GL libraries
// are Linux's.
TEST_F(OnX, WithoutGLTheStartEndsAtTheRenderer) {
    if (kOtherOs) GTEST_SKIP() << kNotLinux;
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
// well above the frames a start takes. On X alone: the compositor has no
// input device to send motions from.
TEST_F(OnX, AQuitBehind5000EventsEndsTheRunAfterAFrameForEach) {
    const int kEvents = 5000;
    // Some hundreds of frames a second on Xvfb's software GL.
    const double kFloodSeconds = Scaled(120);
    if (kCannotPreload) GTEST_SKIP() << kNoPreload;
    if (kEmulated)
        GTEST_SKIP() << "on an emulated processor (QUORVEL3_EMULATED) the program draws some "
                        "frames a second: 5,000 would take many minutes, and the unit tests "
                        "cover the logic";

    auto program = Start({}, {PreloadFrameCounter()});
    ASSERT_TRUE(shown) << "no window titled \"" << kWindowTitle << "\"";
    CaptureWithPattern();  // the window the program draws in, not SDL's first

    const bool sdl3 = OnSDL3(*program);
    client->SendMotionsThenDelete(Window(window), kEvents);
    const Exit exit = program->Wait(kFloodSeconds);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(Output(exit), "");
    const long frames = CountedFrames(exit.err);
    ASSERT_NE(frames, -1) << "no frame count in:\n" << exit.err;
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

// The window's title, as a window manager shows it: the program's name,
// spelled out here, so that a change to the constant the program takes it
// from fails here.
TEST_F(OnX, TheWindowIsTitledQuorvel3) {
    auto program = Start();
    ASSERT_TRUE(shown) << "no window titled \"" << kWindowTitle << "\"";
    // SDL may replace its first window once its renderer is up (slowly so
    // under an emulator): the close goes to the one that draws.
    ASSERT_TRUE(FindDrawnWindow(kStartSeconds)) << "the window drew nothing";
    std::string titles;
    for (const std::string& title : client->Titles()) titles += " \"" + title + "\"";
    EXPECT_NE(titles.find(" \"Quorvel 3\""), std::string::npos) << "the windows shown:" << titles;
    ExpectClosesLikeAWindow(*program);
}

// The frame loop's grid lives on the main thread's stack. Under a stack
// limit below it, and below what the loop needs besides, a soft limit is
// raised and the run goes on as usual: the window shows the field of some
// step; a hard limit ends the start with one line and status 1, before a
// window is made.
constexpr unsigned long kLowStack = 1024 * 1024;
const char kStackOfTheLauncher[] =
    "under a launcher the stack is the launcher's: Wine's reserve is linked into the Windows "
    "program, and qemu-user sizes the guest's at its start";

TEST_F(OnX, ALowSoftStackLimitIsRaisedAndTheRunGoesOn) {
    if (kLaunched) GTEST_SKIP() << kStackOfTheLauncher;
    auto program = Start({}, {}, kLowStack);
    ASSERT_TRUE(shown) << "no window titled \"" << kWindowTitle << "\"";
    const CFieldMatch match = Watch(1, false);
    EXPECT_TRUE(match.Matched()) << "the last picture: " << match.reason;
    ExpectClosesLikeAWindow(*program);
}

TEST_F(OnX, ALowHardStackLimitEndsTheStartWithTheLine) {
    if (kLaunched) GTEST_SKIP() << kStackOfTheLauncher;
    CChildSetup setup = Setup({});
    setup.stack_soft = setup.stack_hard = kLowStack;
    CProcess program(Command(), setup);
    const Exit exit = program.Wait(kEndSeconds);
    EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
    const std::string kPrefix = "Error in EnsureStack : ";
    EXPECT_EQ(exit.out.substr(0, kPrefix.size()), kPrefix) << exit.out;
    EXPECT_EQ(exit.out.find('\n'), exit.out.size() - 1) << exit.out;  // one line
    EXPECT_FALSE(FindWindow(0)) << "a window was made";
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

// A runtime folder with no socket in it, for as long as the object lives:
// any WAYLAND_DISPLAY names no compositor there.
class CEmptyRuntimeFolder {
public:
    CEmptyRuntimeFolder() {
        char folder[] = "/tmp/quorvel3-no-wayland-XXXXXX";
        if (mkdtemp(folder) != nullptr) path = folder;
    }
    ~CEmptyRuntimeFolder() {
        if (!path.empty()) rmdir(path.c_str());
    }
    CEmptyRuntimeFolder(const CEmptyRuntimeFolder&) = delete;
    CEmptyRuntimeFolder& operator=(const CEmptyRuntimeFolder&) = delete;
    std::string path;
};

// Where no display answers, SDL falls back on a driver that shows nothing;
// unless asked for, that ends the start with the line.
TEST(WithoutDisplay, NoDisplayEndsTheStartWithTheLineAndStatus1) {
    if (kOtherOs) GTEST_SKIP() << kNotLinux << ": SDL's X11 and Wayland drivers are Linux's";
    const std::string dead = DeadDisplay();
    ASSERT_FALSE(dead.empty()) << "no free display number";
    const CEmptyRuntimeFolder runtime;
    ASSERT_FALSE(runtime.path.empty()) << "cannot make a runtime folder";
    const std::string kSocket = "wayland-0";
    const std::string why = "Error in CSDL::Init : no display to show the window on: ";
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string line;
    } kCases[] = {
        {"no display",
         {"DISPLAY", "WAYLAND_DISPLAY"},
         why + "DISPLAY and WAYLAND_DISPLAY are unset\n"},
        {"a dead X display",
         {"DISPLAY=" + dead, "WAYLAND_DISPLAY"},
         why + "could not connect to DISPLAY=" + dead + ", and WAYLAND_DISPLAY is unset\n"},
        {"a dead Wayland display",
         {"DISPLAY", "WAYLAND_DISPLAY=" + kSocket, "XDG_RUNTIME_DIR=" + runtime.path},
         why + "could not connect to WAYLAND_DISPLAY=" + kSocket + ", and DISPLAY is unset\n"},
        {"both dead",
         {"DISPLAY=" + dead, "WAYLAND_DISPLAY=" + kSocket, "XDG_RUNTIME_DIR=" + runtime.path},
         why + "could not connect to DISPLAY=" + dead + " or WAYLAND_DISPLAY=" + kSocket + "\n"},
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
// frame counter ends the run after some frames, as a closed window would
// (fewer when emulated: under qemu the offscreen driver's GL draws about
// two frames a second on the slowest emulated processor).
TEST(WithoutDisplay, AnUnseenDriverAskedForByNameRuns) {
    if (kCannotPreload) GTEST_SKIP() << kNoPreload;
    const long kFrames = kEmulated ? 10 : 100;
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
        const long frames = CountedFrames(exit.err);
        ASSERT_NE(frames, -1) << "no frame count in:\n" << exit.err;
        EXPECT_GE(frames, kFrames);
    }
}

}  // namespace
