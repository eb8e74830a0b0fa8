// The real program under valgrind's memcheck on a virtual X display, from
// start to a closed window: no memory error, and no block that the program
// allocated itself left at exit, of any kind. SDL and the GL driver keep
// memory of their own; valgrind.supp names that, and why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "sim/turmite.h"
#include "time_scale.h"
#include "xdisplay.h"

namespace {

const char kBinary[] = QUORVEL3_BINARY;
const char kSourceDir[] = QUORVEL3_SOURCE_DIR;
const char kSuppressions[] = QUORVEL3_VALGRIND_SUPPRESSIONS;
// valgrind's status when it found errors; the program itself ends with 0 or 1.
const int kErrorStatus = 99;
// Under valgrind the GL driver starts and draws many times slower.
const double kStartSeconds = Scaled(180);  // until the first frame shows
const double kEndSeconds = Scaled(180);    // for the run to end once the window is closed

// The loss records of a memcheck log whose blocks the program allocated
// itself: the frame that called the allocator lies in the program's source
// tree (--fullpath-after= prints whole paths) or, without line numbers, in
// its binary. Blocks SDL or a driver allocate show the program deeper down
// their stacks, as the caller of SDL; those are not the program's.
std::vector<std::string> RecordsAllocatedByTheProgram(const std::string& log,
                                                      const std::string& source_dir,
                                                      const std::string& binary) {
    const std::string in_tree = "(" + source_dir + "/";
    const std::string in_binary = "(in " + binary + ")";
    std::vector<std::string> records;
    std::istringstream lines(log);
    std::string record;  // the header of the current record, then its caller
    bool want_caller = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" in loss record ") != std::string::npos) {
            record = line;
            want_caller = true;
        } else if (want_caller && line.find("    by 0x") != std::string::npos) {
            want_caller = false;
            if (line.find(in_tree) != std::string::npos ||
                line.find(in_binary) != std::string::npos)
                records.push_back(record.append("\n").append(line));
        }
    }
    return records;
}

// The lines of the log's leak and error summaries.
std::string Summary(const std::string& log) {
    const char* const kKeys[] = {
        "LEAK SUMMARY:",    "definitely lost:", "indirectly lost:", "possibly lost:",
        "still reachable:", "suppressed:",      "ERROR SUMMARY:"};
    std::string summary;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (std::any_of(std::begin(kKeys), std::end(kKeys),
                        [&line](const char* key) { return line.find(key) != std::string::npos; }))
            summary += line + "\n";
    return summary;
}

TEST(MemcheckLog, NamesOnlyBlocksThatTheProgramAllocatedItself) {
    const std::string log =
        "==7== 8 bytes in 1 blocks are still reachable in loss record 1 of 3\n"
        "==7==    at 0x4846: malloc (in /usr/libexec/valgrind/vgpreload_memcheck.so)\n"
        "==7==    by 0x4971: ??? (in /usr/lib/libSDL2-2.0.so.0)\n"
        "==7==    by 0x1098: CSDL::Init(unsigned int) (/src/sdl/csdl.cpp:9)\n"
        "==7== \n"
        "==7== 12 bytes in 1 blocks are definitely lost in loss record 2 of 3\n"
        "==7==    at 0x4849: operator new[](unsigned long) (in /usr/libexec/vgpreload.so)\n"
        "==7==    by 0x1093: MakePalette() (/src/sim/palette.cpp:9)\n"
        "==7==    by 0x1092: main (/src/sim/main.cpp:24)\n"
        "==7== \n"
        "==7== 9 bytes in 1 blocks are still reachable in loss record 3 of 3\n"
        "==7==    at 0x4849: operator new[](unsigned long) (in /usr/libexec/vgpreload.so)\n"
        "==7==    by 0x1094: ??? (in /build/quorvel3)\n"
        "==7== \n";
    const auto records = RecordsAllocatedByTheProgram(log, "/src", "/build/quorvel3");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find("loss record 2 of 3"), std::string::npos);
    EXPECT_NE(records[1].find("loss record 3 of 3"), std::string::npos);
    // A source tree whose path merely starts like the program's is another one.
    EXPECT_TRUE(RecordsAllocatedByTheProgram(log, "/sr", "/other").empty());
}

TEST(Memcheck, ARunUntilTheWindowClosesHasNoErrorsAndLeavesNoBlockOfTheProgram) {
    CVirtualDisplay xvfb;
    ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
    CXClient client(xvfb.Name());
    ASSERT_TRUE(client.Connected());

    // One log per process: D-Bus may fork a helper, which valgrind follows
    // up to its exec.
    char directory[] = "/tmp/quorvel3-memcheck-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    CProcess program(
        {"valgrind", "--error-exitcode=" + std::to_string(kErrorStatus), "--leak-check=full",
         "--show-leak-kinds=all", "--errors-for-leak-kinds=definite", "--keep-debuginfo=yes",
         "--fullpath-after=", std::string("--suppressions=") + kSuppressions,
         std::string("--log-file=") + directory + "/%p.log", kBinary},
        {"DISPLAY=" + xvfb.Name(), "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});

    const Window window = client.FindDrawnWindow(kWindowTitle, kStartSeconds);
    const bool drawn = window != 0;
    EXPECT_TRUE(drawn) << "no window titled \"" << kWindowTitle << "\" with a pattern in it";
    if (drawn) client.SendDeleteWindow(window);
    const Exit exit = program.Wait(kEndSeconds);

    const std::string path = std::string(directory) + "/" + std::to_string(program.Pid()) + ".log";
    const std::string log = ReadFile(path);
    std::cout << Summary(log);
    EXPECT_EQ(exit.status, 0) << (exit.status == kErrorStatus ? "memcheck found errors; " : "")
                              << "the log is " << path;
    EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << path;
    for (const std::string& record : RecordsAllocatedByTheProgram(log, kSourceDir, kBinary))
        ADD_FAILURE() << "a block the program allocated is left at exit:\n" << record;

    // A failed run leaves its logs for reading.
    if (!HasFailure()) std::filesystem::remove_all(directory);
}

}  // namespace
