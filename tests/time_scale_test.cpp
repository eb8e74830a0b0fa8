/*
 * Checks TimeScaleOf against a file of "value|expected" lines, skipping blank lines and those
 * starting with #.
 */
#include "time_scale.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Every case of the multiplier's rule, as each of its readers must read it.
TEST(TimeScale, ReadsEveryValueAsTheCasesSay) {
    std::ifstream cases(QUORVEL3_TIME_SCALE_CASES);
    ASSERT_TRUE(cases) << QUORVEL3_TIME_SCALE_CASES;
    int read = 0;
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << "no | in: " << line;
        const std::string value = line.substr(0, bar);
        const std::string expected = line.substr(bar + 1);
        SCOPED_TRACE("QUORVEL3_TIME_SCALE \"" + value + "\"");
        // "(unset)" becomes nullptr, while a line starting with the bar passes an empty string, so
        // the two cases stay distinct.
        const std::optional<double> scale =
            TimeScaleOf(value == "(unset)" ? nullptr : value.c_str());
        if (expected == "rejected") {
            EXPECT_FALSE(scale) << "read as " << scale.value_or(0);
        } else {
            // Ends the test before an empty optional is dereferenced below.
            ASSERT_TRUE(scale) << "rejected";
            EXPECT_EQ(*scale, std::stod(expected));
        }
        ++read;
    }
    // A file holding only comments would otherwise pass without checking anything.
    EXPECT_GT(read, 0) << "no cases in " << QUORVEL3_TIME_SCALE_CASES;
}

}  // namespace
