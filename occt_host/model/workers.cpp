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
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace spurgear {

void for_each_index(int count, Workers workers, const std::function<void(int)> &work)
{
    if (count <= 0) return;
    if (workers == Workers::SHARED) {
        // Under a limit on the address space on one thread too: TBB's pool
        // waited for ever when memory ran out (2 builds in 30 at 120 MB on two cores).
        OSD_Parallel::For(0, count, work, /*isForceSingleThreadExecution=*/address_space_limited());
        return;
    }
    std::atomic<int> next(0);
    std::mutex mutex;
    std::exception_ptr first;  // the first failure (a fault turned into a Standard_Failure, or any other exception)
    const auto run = [&] {
        try {
            OCC_CATCH_SIGNALS
            for (int i = next++; i < count; i = next++) work(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!first) first = std::current_exception();
            next = count;
        }
    };
    const int helpers = address_space_limited()
                            ? 0
                            : std::min(count, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) - 1;
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(run);
        } catch (const std::system_error &) {
            break;  // no more threads to be had (a memory limit): the others share the work
        }
    }
    run();
    for (std::thread &thread : threads) thread.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace spurgear
