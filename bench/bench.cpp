// Quorvel 3's frame against the floor set by its SDL calls, on each renderer
// this machine has; then how long it takes to show its first frame, the
// memory it holds, and the cost of one turmite step.
//
//   quorvel3_bench [--rounds N] [--turns N] [--frames N] [--warmup N]
//                  [--walks N] [--x11 DISPLAY,DISPLAY,...] [--timeout S] [--null]
//                  [--only software|offscreen|x11]
//   quorvel3_bench --sides     prints the sides' names, one a line
//
// With --null the bare loop stands in for quorvel3 too: the ratios then show
// how far two runs of one program drift apart here, the method's own noise.
//
// The sides are the real quorvel3, the bare loop (bare.cpp), and the bare
// loop with its buffer where a plain new[] puts it. Each round starts a
// fresh process of every side, one at a time, and then runs them in turns,
// held still by the probe (probe.cpp) while another runs: every turn runs
// each side for the same number of frames, in an order that changes from
// turn to turn, so that the drift of a shared machine falls on all sides
// alike. Fresh processes each round, since one process can run a few
// percent faster or slower than another of the same program for its whole
// life. Figures are medians; the ratio is the median of the turns' own
// ratios. On X11 each side has a display of its own, as windows on one
// display would cover each other; the sides swap displays from round to
// round, as one X server can be faster than another for the whole run.
#include <SDL.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "measured.h"
#include "median.h"
#include "walk.h"

namespace {

struct CSide {
    const char* name;
    std::vector<std::string> argv;
};

// The program, its floor, then the floor with its buffer where a plain new[]
// puts it, as the program's once was (see bare.cpp).
const CSide kSides[] = {
    {"quorvel3", {QUORVEL3_BINARY}},
    {"bare", {QUORVEL3_BARE}},
    {"plain new[]", {QUORVEL3_BARE, "plain-new"}},
};
const CSide kNullProgram = {"bare again", {QUORVEL3_BARE}};
constexpr int kSideCount = int(sizeof kSides / sizeof kSides[0]);
constexpr int kProgram = 0;
constexpr int kBare = 1;
constexpr int kPlainNew = 2;

struct COptions {
    int rounds = 16;   // of 3 turns: 8 whole cycles of the turns' orders
    int turns = 3;     // per round
    int frames = 200;  // per side and turn
    int warmup = 100;
    int walks = 5;
    std::vector<std::string> x11;  // a display per side; none, no X11 row
    double timeout_seconds = 300;
    bool null_run = false;
    std::string only;  // one renderer's key; empty, all
};

struct CRenderer {
    const char* key;  // for --only
    const char* name;
    std::vector<std::string> env;
    bool x11;
    // Draws on the main thread alone, so its processes can all share one CPU:
    // on a shared machine one CPU can be faster than another for as long as
    // a process lives on it. (Mesa's llvmpipe draws on a thread per CPU.)
    bool one_cpu;
};

struct CResults {
    std::string error;  // empty when every run went well
    std::string renderer_name;
    std::vector<double> fps[kSideCount];
    std::vector<double> ratios;        // each turn's quorvel3/bare
    std::vector<double> round_ratios;  // each round's median of those
    std::vector<double> first_present_ms[kSideCount];
    std::vector<double> peak_mib[kSideCount];
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: quorvel3_bench [--rounds N] [--turns N] [--frames N] [--warmup N]\n"
                 "                      [--walks N] [--x11 DISPLAY,DISPLAY,...] [--timeout S]\n"
                 "                      [--null] [--only software|offscreen|x11]\n"
                 "       quorvel3_bench --sides\n"
                 "--x11 takes one display per side: %d.\n",
                 kSideCount);
    std::exit(2);
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(text.substr(from, comma - from));
    parts.push_back(text.substr(from));
    return parts;
}

COptions Parse(int argc, char* argv[]) {
    COptions options;
    if (argc == 2 && std::string(argv[1]) == "--sides") {
        for (const CSide& side : kSides) std::printf("%s\n", side.name);
        std::exit(0);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--null") {
            options.null_run = true;
            continue;
        }
        if (i + 1 >= argc) Usage();
        const char* value = argv[++i];
        if (name == "--rounds")
            options.rounds = std::atoi(value);
        else if (name == "--turns")
            options.turns = std::atoi(value);
        else if (name == "--frames")
            options.frames = std::atoi(value);
        else if (name == "--warmup")
            options.warmup = std::atoi(value);
        else if (name == "--walks")
            options.walks = std::atoi(value);
        else if (name == "--x11")
            options.x11 = SplitCommas(value);
        else if (name == "--only")
            options.only = value;
        else if (name == "--timeout")
            options.timeout_seconds = std::atof(value);
        else
            Usage();
    }
    if (options.rounds < 1 || options.turns < 1 || options.frames < 1 || options.warmup < 1 ||
        options.walks < 1 || !(options.x11.empty() || int(options.x11.size()) == kSideCount))
        Usage();
    return options;
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

const CSide& Side(const COptions& options, int side) {
    return side == kProgram && options.null_run ? kNullProgram : kSides[side];
}

// The order of the sides in a turn, a cycle of six turns over which every
// side takes every place equally often, follows each other side equally
// often, and never follows itself: that would find the caches still warm
// from its own frames.
static_assert(kSideCount == 3, "the turns' orders are written for three sides");
constexpr int kTurnOrders[][kSideCount] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                           {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
constexpr int kTurnCycle = int(sizeof kTurnOrders / sizeof kTurnOrders[0]);

// For a round's starts and its displays: each moves on by one each round.
int Rotated(int round, int position) { return (round + position) % kSideCount; }

class CRendererRun {
public:
    CRendererRun(const CRenderer& r, const COptions& o)
        : renderer(r), options(o), cpu(sched_getcpu()) {}

    CResults Run() {
        for (int round = 0; round < options.rounds && results.error.empty(); ++round) Round(round);
        std::fprintf(stderr, "\n");
        return results;
    }

private:
    std::vector<std::string> Env(int side, int round) const {
        std::vector<std::string> env = renderer.env;
        if (renderer.x11)
            env.push_back("DISPLAY=" + options.x11[std::size_t(Rotated(round, side))]);
        return env;
    }

    bool Check(const CMeasured& process, int side) {
        if (process.Ok()) return true;
        if (results.error.empty())
            results.error = Side(options, side).name + (": " + process.Error());
        return false;
    }

    // A fresh process per side, started one at a time, then the turns.
    void Round(int round) {
        const CProbeSettings settings = {QUORVEL3_PROBE, options.warmup, options.frames,
                                         options.timeout_seconds, renderer.one_cpu ? cpu : -1};
        std::unique_ptr<CMeasured> live[kSideCount];
        for (int position = 0; position < kSideCount; ++position) {
            const int side = Rotated(round, position);
            live[side] =
                std::make_unique<CMeasured>(Side(options, side).argv, Env(side, round), settings);
            if (!Check(*live[side], side)) return;
            results.renderer_name = live[side]->Renderer();
            results.first_present_ms[side].push_back(live[side]->FirstPresentMs());
        }

        std::vector<double> ratios;
        for (int turn = 0; turn < options.turns; ++turn) {
            std::fprintf(stderr, "\r%-20s round %d of %d, turn %d of %d   ", renderer.name,
                         round + 1, options.rounds, turn + 1, options.turns);
            double fps[kSideCount] = {};
            for (int position = 0; position < kSideCount; ++position) {
                const int side = kTurnOrders[(round * options.turns + turn) % kTurnCycle][position];
                fps[side] = live[side]->Run();
                if (!Check(*live[side], side)) return;
                results.fps[side].push_back(fps[side]);
            }
            ratios.push_back(fps[kProgram] / fps[kBare]);
        }
        results.ratios.insert(results.ratios.end(), ratios.begin(), ratios.end());
        results.round_ratios.push_back(Median(ratios));

        for (int side = 0; side < kSideCount; ++side) {
            const double peak = live[side]->Quit();
            if (!Check(*live[side], side)) return;
            results.peak_mib[side].push_back(peak);
        }
    }

    const CRenderer& renderer;
    const COptions& options;
    const int cpu;  // where this process started, for renderers on one CPU
    CResults results;
};

// The walk to the exit, one step a frame, at this many frames a second.
std::string WalkTime(long long steps, double frames_per_second) {
    const double minutes = double(steps) / frames_per_second / 60;
    char text[32];
    if (minutes < 120)
        std::snprintf(text, sizeof text, "%.1f min", minutes);
    else
        std::snprintf(text, sizeof text, "%.1f h", minutes / 60);
    return text;
}

void PrintFrames(const std::vector<CRenderer>& renderers, const std::vector<CResults>& all,
                 long long steps) {
    std::printf("%-20s %-9s %9s %9s %7s %15s %11s %12s\n", "frames per second", "renderer",
                "quorvel3", "bare", "ratio", "(rounds')", "exit walk", "plain new[]");
    for (std::size_t r = 0; r < all.size(); ++r) {
        const CResults& res = all[r];
        if (!res.error.empty()) {
            std::printf("%-20s failed: %s\n", renderers[r].name, res.error.c_str());
            continue;
        }
        const double program = Median(res.fps[kProgram]);
        const auto range = std::minmax_element(res.round_ratios.begin(), res.round_ratios.end());
        char span[32];
        std::snprintf(span, sizeof span, "(%.3f-%.3f)", *range.first, *range.second);
        std::printf("%-20s %-9s %9.0f %9.0f %7.3f %15s %11s %12.0f\n", renderers[r].name,
                    res.renderer_name.c_str(), program, Median(res.fps[kBare]), Median(res.ratios),
                    span, WalkTime(steps, program).c_str(), Median(res.fps[kPlainNew]));
    }
    std::printf(
        "ratio: quorvel3's frames per second over the bare loop's in the same turn, 1 at\n"
        "the floor; in brackets the lowest and highest of the rounds' medians.\n"
        "exit walk: the %lld frames to the ant's exit at quorvel3's rate.\n"
        "plain new[]: the bare loop with its buffer where a plain new[] puts it, 16\n"
        "bytes into a page, as quorvel3's was.\n\n",
        steps);
}

void PrintCosts(const std::vector<CRenderer>& renderers, const std::vector<CResults>& all) {
    std::printf("%-20s %26s   %33s\n", "", "first present, ms", "peak memory, MiB");
    std::printf("%-20s %12s %13s   %10s %10s %11s\n", "", "quorvel3", "bare", "quorvel3", "bare",
                "difference");
    for (std::size_t r = 0; r < all.size(); ++r) {
        const CResults& res = all[r];
        if (!res.error.empty()) continue;
        const double program_mib = Median(res.peak_mib[kProgram]);
        const double bare_mib = Median(res.peak_mib[kBare]);
        std::printf("%-20s %12.1f %13.1f   %10.1f %10.1f %+11.1f\n", renderers[r].name,
                    Median(res.first_present_ms[kProgram]), Median(res.first_present_ms[kBare]),
                    program_mib, bare_mib, program_mib - bare_mib);
    }
    std::printf(
        "first present: from just before the process starts to the end of its first\n"
        "present. peak memory: maxrss, after the same frames. Medians over the rounds.\n\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    const COptions options = Parse(argc, argv);

    std::vector<CRenderer> renderers = {
        {"software",
         "software on dummy",
         {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"},
         false,
         true},
        {"offscreen", "OpenGL on offscreen", {"SDL_VIDEODRIVER=offscreen"}, false, false},
    };
    if (!options.x11.empty())
        renderers.push_back({"x11", "OpenGL on Xvfb", {"SDL_VIDEODRIVER=x11"}, true, false});
    if (!options.only.empty())
        renderers.erase(std::remove_if(renderers.begin(), renderers.end(),
                                       [&](const CRenderer& r) { return options.only != r.key; }),
                        renderers.end());

    std::vector<CResults> all;
    bool failed = false;
    for (const CRenderer& renderer : renderers) {
        all.push_back(CRendererRun(renderer, options).Run());
        failed = failed || !all.back().error.empty();
    }
    const CWalkTiming walk = TimeWalks(options.walks);

    std::printf("Quorvel 3 benchmark on %s, %u cores; SDL %d.%d.%d\n", CpuModel().c_str(),
                std::thread::hardware_concurrency(), SDL_MAJOR_VERSION, SDL_MINOR_VERSION,
                SDL_PATCHLEVEL);
    std::printf(
        "%d rounds of fresh processes; in each, %d warm-up frames, then %d turns of %d\n"
        "frames per side.\n\n",
        options.rounds, options.warmup, options.turns, options.frames);
    if (options.null_run)
        std::printf(
            "A null run: the bare loop runs again in quorvel3's place, in every column\n"
            "named quorvel3, so the ratios show only the method's own noise.\n\n");
    PrintFrames(renderers, all, walk.steps);
    PrintCosts(renderers, all);
    std::printf("turmite step, headless: %.2f ns (median of %d walks of %lld steps)\n",
                walk.ns_per_step, options.walks, walk.steps);
    return failed ? 1 : 0;
}
