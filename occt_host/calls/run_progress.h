// Progress of a long run on standard error: the stage the run is in, on one line rewritten in place.
// May use: the standard library and POSIX only (the stages of calls/ and output/ report through it).
#ifndef SPURGEAR_RUN_PROGRESS_H
#define SPURGEAR_RUN_PROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace spurgear {

using ProgressClock = std::chrono::steady_clock;

// A run this young shows no progress: most gears are built in well under it,
// and a line that flashes by tells nothing.
const ProgressClock::duration QUIET_START = std::chrono::seconds(1);

// How often a shown line is redrawn: often enough to look alive, rarely
// enough that drawing costs nothing beside the modelling.
const ProgressClock::duration REDRAW_INTERVAL = std::chrono::milliseconds(100);

// Starts the run's clock: stages show once it is QUIET_START old.
void start_run_clock();

// Where a stage draws: a terminal's descriptor, and the moment from which the
// line may show.
struct ProgressTerminal {
    int fd = -1;  // -1: nowhere
    ProgressClock::time_point show_from;
};

// Standard error when it is a terminal, from QUIET_START after the run's clock
// started (after now, when it was never started); nowhere otherwise.
ProgressTerminal standard_error_terminal();

// True while some stage's line stands on the terminal; safe to read in a
// signal handler, which must start its report on a line of its own.
bool progress_line_shown();

// One stage of the run, shown while the object lives: "spurgear: checking the
// solid", or with a count, "spurgear: pattern 620/1000 instances". A thread
// draws the line, so that a stage spent in one long modeller call shows too;
// the line is cleared before the destructor returns, so whatever is printed
// next starts on a clean line. On no terminal it costs a test and nothing more.
class ProgressStage {
public:
    explicit ProgressStage(const char *stage, const char *unit = nullptr, long total = 0,
                           ProgressTerminal terminal = standard_error_terminal());
    ~ProgressStage();
    ProgressStage(const ProgressStage &) = delete;
    ProgressStage &operator=(const ProgressStage &) = delete;

    // How many of the total are done; cheap enough to call for every item.
    void advance(long done) { done_.store(done, std::memory_order_relaxed); }

private:
    std::string line() const;
    void draw_until_finished();

    const char *stage_;
    const char *unit_;
    const long total_;
    const ProgressTerminal terminal_;
    std::atomic<long> done_{0};
    std::mutex mutex_;
    std::condition_variable finished_signal_;
    bool finished_ = false;
    std::thread drawer_;
};

}  // namespace spurgear

#endif
