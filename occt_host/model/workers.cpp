// Work shared out over the cores, on OpenCASCADE's pool or on threads of our own that each catch the modeller's faults.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "model/workers.h"

#include "common/address_space.h"

#include <OSD_Parallel.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace spurgear {

namespace {

// One call of for_each_index on caught threads: its indices, claimed one at a
// time by the caller and by any of the pool's threads that join it, and the
// first failure met, which stops the rest.
struct CaughtJob {
    CaughtJob(int indices, const std::function<void(int)> &call) : count(indices), work(call) {}
    const int count;
    const std::function<void(int)> &work;
    std::atomic<int> next{0};
    std::mutex failure_mutex;
    std::exception_ptr first;  // a fault turned into a Standard_Failure, or any other exception
    int joined = 0;            // the pool's threads working on it (under the pool's mutex)
    std::condition_variable left;

    // Works on indices until none is left or, given a time, until it is past
    // (after one index at least), under a catch frame of this thread.
    void take_part(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt)
    {
        try {
            OCC_CATCH_SIGNALS
            for (int i = next++; i < count; i = next++) {
                work(i);
                if (until && std::chrono::steady_clock::now() >= *until) break;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!first) first = std::current_exception();
            next = count;
        }
    }
    bool exhausted() const { return next.load() >= count; }
};

// The threads that share out a file's work, one fewer than the cores (the
// caller of each job works on it too), started once and kept: a thread made
// for every call, and a call's threads beside those of the calls running at
// the same time (the solid check, its volume and the measurement each start
// their own), left several threads to a core, and a step that runs on one
// thread (a large face's integral) got a share of a core. A job waits in the
// list while it has indices left.
class CaughtPool {
public:
    // How long a thread works on one job before it chooses again.
    static constexpr std::chrono::microseconds SLICE{500};

    static CaughtPool &shared()
    {
        // Never destroyed: its threads wait for work to the process's end.
        static CaughtPool *pool = new CaughtPool;
        return *pool;
    }

    void run(CaughtJob &job)
    {
        start_threads();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(&job);
        }
        work_waiting_.notify_all();
        job.take_part();
        std::unique_lock<std::mutex> lock(mutex_);
        forget(&job);
        job.left.wait(lock, [&job] { return job.joined == 0; });
    }

private:
    void start_threads()
    {
        std::call_once(started_, [this] {
            const int wanted = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1;
            for (int i = 0; i < wanted; ++i) {
                try {
                    std::thread(&CaughtPool::serve, this).detach();
                } catch (const std::system_error &) {
                    break;  // no more threads to be had (a memory limit): the callers share the work
                }
            }
        });
    }

    void forget(CaughtJob *job)
    {
        const auto at = std::find(jobs_.begin(), jobs_.end(), job);
        if (at != jobs_.end()) jobs_.erase(at);
    }

    // The job with indices left that the fewest of the pool's threads work on.
    CaughtJob *least_joined_job()
    {
        jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const CaughtJob *job) { return job->exhausted(); }),
                    jobs_.end());
        CaughtJob *least = nullptr;
        for (CaughtJob *job : jobs_)
            if (least == nullptr || job->joined < least->joined) least = job;
        return least;
    }

    // A free thread works on the job fewest others work on, for a slice of
    // time, then chooses again: jobs running at once share the threads
    // evenly, as the cores were shared when each had threads of its own, and
    // a job of a few long steps (the measurement's) has all of them taken at
    // once. The slice keeps the choosing (a lock) rare beside jobs of many
    // short indices (the pairs of edges of a gear's end face).
    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            CaughtJob *job = nullptr;
            work_waiting_.wait(lock, [this, &job] { return (job = least_joined_job()) != nullptr; });
            ++job->joined;
            lock.unlock();
            job->take_part(std::chrono::steady_clock::now() + SLICE);
            lock.lock();
            if (--job->joined == 0) job->left.notify_all();
        }
    }

    std::once_flag started_;
    std::mutex mutex_;
    std::condition_variable work_waiting_;
    std::vector<CaughtJob *> jobs_;
};

}  // namespace

void for_each_index(int count, Workers workers, const std::function<void(int)> &work)
{
    if (count <= 0) return;
    if (workers == Workers::SHARED) {
        // Under a limit on the address space on one thread too: TBB's pool
        // waited for ever when memory ran out (2 builds in 30 at 120 MB on two cores).
        OSD_Parallel::For(0, count, work, /*isForceSingleThreadExecution=*/address_space_limited());
        return;
    }
    CaughtJob job(count, work);
    if (address_space_limited() || count == 1)
        job.take_part();
    else
        CaughtPool::shared().run(job);
    if (job.first) std::rethrow_exception(job.first);
}

}  // namespace spurgear
