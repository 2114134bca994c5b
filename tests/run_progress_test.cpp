// The progress line of a long run, drawn on a pseudo-terminal: the stage and its count
// rewritten in place, cleared when the stage ends, and nothing for a stage that ends early.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "calls/run_progress.h"

using namespace spurgear;

namespace {

// A pseudo-terminal: stages draw on its terminal side, the test reads what
// they drew from its other side.
class Terminal {
public:
    Terminal()
    {
        controller_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) return;
        terminal_ = open(ptsname(controller_), O_RDWR | O_NOCTTY);
        termios raw;
        if (terminal_ >= 0 && tcgetattr(terminal_, &raw) == 0) {
            cfmakeraw(&raw);  // what is written is what is read
            tcsetattr(terminal_, TCSANOW, &raw);
        }
    }
    ~Terminal()
    {
        if (terminal_ >= 0) close(terminal_);
        if (controller_ >= 0) close(controller_);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    bool usable() const { return terminal_ >= 0; }
    ProgressTerminal showing_from(ProgressClock::time_point moment) const { return ProgressTerminal{terminal_, moment}; }

    // What was drawn and not yet read, after a moment's wait for the first of it.
    std::string drawn()
    {
        std::string text;
        pollfd ready = {controller_, POLLIN, 0};
        for (int wait_ms = 100; poll(&ready, 1, wait_ms) > 0; wait_ms = 0) {
            char buffer[256];
            const ssize_t n = read(controller_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    // Reads until text shows up (true), or until a generous wait runs out.
    bool shows(const std::string &text, std::string *seen)
    {
        const auto give_up = ProgressClock::now() + std::chrono::seconds(20);
        while (seen->find(text) == std::string::npos && ProgressClock::now() < give_up) *seen += drawn();
        return seen->find(text) != std::string::npos;
    }

private:
    int controller_ = -1, terminal_ = -1;
};

TEST(RunProgress, ACountedStageIsRedrawnInPlaceAndClearedAtItsEnd)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.usable());
    std::string seen;
    {
        ProgressStage stage("pattern", "instances", 1000, terminal.showing_from(ProgressClock::now()));
        ASSERT_TRUE(terminal.shows("\rspurgear: pattern 0/1000 instances", &seen)) << seen;
        stage.advance(620);
        ASSERT_TRUE(terminal.shows("\rspurgear: pattern 620/1000 instances", &seen)) << seen;
        EXPECT_TRUE(progress_line_shown());
    }
    // Gone before the destructor returned: blanks over the line, and back to its start.
    const std::string blanks = "\r" + std::string(std::string("spurgear: pattern 620/1000 instances").size(), ' ') + "\r";
    seen += terminal.drawn();
    ASSERT_GE(seen.size(), blanks.size());
    EXPECT_EQ(seen.substr(seen.size() - blanks.size()), blanks);
    EXPECT_EQ(seen.find('\n'), std::string::npos);  // one line, never a new one
    EXPECT_FALSE(progress_line_shown());
}

TEST(RunProgress, AStageWithoutACountShowsItsName)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.usable());
    std::string seen;
    {
        const ProgressStage stage("checking the solid", nullptr, 0, terminal.showing_from(ProgressClock::now()));
        ASSERT_TRUE(terminal.shows("\rspurgear: checking the solid", &seen)) << seen;
    }
    seen += terminal.drawn();
    EXPECT_EQ(seen.substr(seen.size() - 2), " \r");
}

// A stage that ends before the run is old enough to show progress draws
// nothing at all, not even the clearing of a line it never drew.
TEST(RunProgress, AStageThatEndsEarlyDrawsNothing)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.usable());
    {
        ProgressStage stage("writing STEP", nullptr, 0, terminal.showing_from(ProgressClock::now() + std::chrono::hours(1)));
        stage.advance(1);
    }
    EXPECT_EQ(terminal.drawn(), "");
    EXPECT_FALSE(progress_line_shown());
}

}  // namespace
