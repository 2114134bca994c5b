// Progress of a long run: each stage's line drawn by a thread of its own, and cleared when the stage ends.
#include "calls/run_progress.h"

#include <unistd.h>

#include <cstdio>

namespace spurgear {

namespace {

// The run's clock; unset until a run starts it. Set and read on the thread
// that runs the plug-in and saves, before any stage's thread exists.
ProgressClock::time_point run_started;
bool run_clock_started = false;

// Whether a line stands on the terminal. Lock-free, so that a signal handler may read it.
std::atomic<bool> line_shown{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the progress flag");

// Writes all of text, or gives up quietly: progress is no reason to fail a run.
void write_all(int fd, const std::string &text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

}  // namespace

void start_run_clock()
{
    run_started = ProgressClock::now();
    run_clock_started = true;
}

ProgressTerminal standard_error_terminal()
{
    ProgressTerminal terminal;
    if (!isatty(STDERR_FILENO)) return terminal;
    terminal.fd = STDERR_FILENO;
    terminal.show_from = (run_clock_started ? run_started : ProgressClock::now()) + QUIET_START;
    return terminal;
}

bool progress_line_shown() { return line_shown.load(); }

ProgressStage::ProgressStage(const char *stage, const char *unit, long total, ProgressTerminal terminal)
    : stage_(stage), unit_(unit), total_(total), terminal_(terminal)
{
    if (terminal_.fd >= 0) drawer_ = std::thread(&ProgressStage::draw_until_finished, this);
}

ProgressStage::~ProgressStage()
{
    if (!drawer_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    finished_signal_.notify_one();
    drawer_.join();
}

std::string ProgressStage::line() const
{
    std::string text = std::string("spurgear: ") + stage_;
    if (unit_ == nullptr) return text;
    char count[64];
    std::snprintf(count, sizeof count, " %ld/%ld ", done_.load(std::memory_order_relaxed), total_);
    return text + count + unit_;
}

void ProgressStage::draw_until_finished()
{
    std::string drawn;  // the line now on the terminal
    std::unique_lock<std::mutex> lock(mutex_);
    ProgressClock::time_point next_draw = terminal_.show_from;
    while (!finished_signal_.wait_until(lock, next_draw, [this] { return finished_; })) {
        next_draw = ProgressClock::now() + REDRAW_INTERVAL;
        const std::string text = line();
        if (text == drawn) continue;
        // Blanks over what is left of a longer line drawn before.
        const size_t left_over = drawn.size() > text.size() ? drawn.size() - text.size() : 0;
        write_all(terminal_.fd, "\r" + text + std::string(left_over, ' '));
        drawn = text;
        line_shown.store(true);
    }
    if (drawn.empty()) return;
    write_all(terminal_.fd, "\r" + std::string(drawn.size(), ' ') + "\r");
    line_shown.store(false);
}

}  // namespace spurgear
