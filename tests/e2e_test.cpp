// The real program with the real SDL, on a virtual X display and on SDL's
// own drivers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "process.h"
#include "xdisplay.h"

namespace {

// The program built beside the tests, or another copy of it named by
// QUORVEL3_BINARY, such as the one the Debian package installs.
const std::string kBinary =
    std::getenv("QUORVEL3_BINARY") != nullptr ? std::getenv("QUORVEL3_BINARY") : QUORVEL3_BINARY;
const char kFrameCounter[] = QUORVEL3_FRAME_COUNTER;
const char kTitle[] = "Quorvel 3";
const double kStartSeconds = 20;  // for the window to appear
const double kEndSeconds = 5;     // for the run to end once asked to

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
    std::unique_ptr<CProcess> Start(std::vector<std::string> args = {},
                                    const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), kBinary);
        std::vector<std::string> environment = {"DISPLAY=" + xvfb->Name(), "SDL_VIDEODRIVER",
                                                "WAYLAND_DISPLAY"};
        environment.insert(environment.end(), env.begin(), env.end());
        auto program = std::make_unique<CProcess>(args, environment);
        window = client->FindWindow(kTitle, kStartSeconds);
        return program;
    }

    // Waits until the picture has more than black in it. SDL replaces its
    // first window when it makes the renderer: once the window found has
    // gone, the one that replaced it is looked for.
    CPicture CaptureWithPattern() {
        CPicture picture;
        for (int tries = 0; tries < 200; ++tries) {
            picture = client->Capture(window);
            if (picture.pixels.empty()) window = client->FindWindow(kTitle, 1);
            if (std::any_of(picture.pixels.begin(), picture.pixels.end(),
                            [](std::uint32_t p) { return p != 0; }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return picture;
    }

    static CVirtualDisplay* xvfb;
    std::unique_ptr<CXClient> client;
    Window window = 0;
};

CVirtualDisplay* OnX::xvfb = nullptr;

TEST_F(OnX, ShowsThePatternAtTheCentreAndClosesLikeAWindow) {
    auto program = Start();
    ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";
    int width = 0, height = 0;
    client->Size(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const CPicture picture = CaptureWithPattern();
    ASSERT_EQ(picture.pixels.size(), 640u * 480u);

    // Mostly black, at most two other colours, and those only near the
    // centre, where the ant started.
    std::map<std::uint32_t, int> colours;
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = picture.At(x, y);
            ++colours[p];
            if (p == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_GT(colours[0], 640 * 480 * 9 / 10);
    EXPECT_GE(colours.size(), 2u);
    EXPECT_LE(colours.size(), 3u);
    EXPECT_LE(left, 320);
    EXPECT_GE(right, 320);
    EXPECT_LE(top, 240);
    EXPECT_GE(bottom, 240);
    EXPECT_GT(left, 320 - 150);
    EXPECT_LT(right, 320 + 150);
    EXPECT_GT(top, 240 - 150);
    EXPECT_LT(bottom, 240 + 150);

    client->SendDeleteWindow(window);
    const Exit exit = program->Wait(kEndSeconds);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.out, "");
}

TEST_F(OnX, SignalsEndTheRunAsAQuit) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        auto program = Start();
        ASSERT_NE(window, 0u);
        program->Signal(signal);
        const Exit exit = program->Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.out, "");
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
    } kCases[] = {
        {"none", {}},
        {"one empty", {""}},
        {"one of 100,000 bytes", {std::string(100000, 'x')}},
        {"10,000 of them", many},
        {"bytes that are not UTF-8", {"\xff\xfe", "caf\xe9", "\xc3\x28"}},
        {"--help", {"--help"}},
        {"options of other programs", {"-h", "--version", "-", "--", "-geometry", "1x1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto program = Start(c.args);
        ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";
        const CPicture picture = CaptureWithPattern();
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) {
            return p != 0;
        })) << "no pattern";

        client->SendDeleteWindow(window);
        const Exit exit = program->Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.out, "");
    }
}

// Events are taken one per frame, and a quit behind many others still ends
// the run: 50,000 pointer motions sent ahead of the close (SDL's queue holds
// 65,535) take a frame each before the quit is reached. The frame counter,
// preloaded into the program, tells how many frames the run took.
TEST_F(OnX, AQuitBehind50000EventsEndsTheRunAfterAFrameForEach) {
    const int kEvents = 50000;
    // Some hundreds of frames a second on Xvfb's software GL.
    const double kFloodSeconds = 600;

    std::string preload = kFrameCounter;
    if (const char* more = std::getenv("LD_PRELOAD")) preload += std::string(" ") + more;
    auto program = Start({}, {"LD_PRELOAD=" + preload});
    ASSERT_NE(window, 0u) << "no window titled \"Quorvel 3\"";
    CaptureWithPattern();  // the window the program draws in, not SDL's first

    client->SendMotionsThenDelete(window, kEvents);
    const Exit exit = program->Wait(kFloodSeconds);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.out, "");
    const std::size_t count = exit.err.rfind("frames: ");
    ASSERT_NE(count, std::string::npos) << exit.err;
    EXPECT_GT(std::stol(exit.err.substr(count + 8)), kEvents);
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
        CProcess program({kBinary}, {std::string("SDL_VIDEODRIVER=") + c.driver, "DISPLAY",
                                     "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"});
        const Exit exit = program.Wait(kEndSeconds);
        EXPECT_EQ(exit.status, 1);
        const std::string prefix = c.prefix;
        ASSERT_GT(exit.out.size(), prefix.size() + 1) << exit.out;
        EXPECT_EQ(exit.out.substr(0, prefix.size()), prefix);
        // One line: SDL's text, then the newline, and nothing after it.
        EXPECT_EQ(exit.out.find('\n'), exit.out.size() - 1) << exit.out;
    }
}

}  // namespace
