// Work on a shape shared out over the cores: by OpenCASCADE's pool for our own shapes, by threads that catch faults for a file's.
// May use: OpenCASCADE.
#ifndef SPURGEAR_WORKERS_H
#define SPURGEAR_WORKERS_H

#include <functional>

namespace spurgear {

// OpenCASCADE turns a fault (SIGSEGV, SIGFPE) into an exception only on a
// thread that set a catch frame (OCC_CATCH_SIGNALS); its own parallel
// workers set none, and its handler then ends the process from each faulting
// worker at once (which corrupted the heap on damaged files). Shapes we built
// use its pool; a shape read from a file, which may be damaged, is worked on
// by threads of our own that each hold a frame.
enum class Workers {
    SHARED,  // our own shape: OpenCASCADE's pool
    CAUGHT,  // a shape from a file: our threads, each fault caught and raised again on the caller
};

// Calls work(i) for every i in [0, count), shared out over the cores. With
// CAUGHT, the caller and a pool of threads kept for the process (one fewer
// than the cores, shared by all the calls running at once, and by calls
// made from within work) share the indices; a fault (as OpenCASCADE's
// Standard_Failure for it) or an exception in any call stops the rest and is
// raised again on the caller;
// where no thread can be started, the caller does all the work itself, and
// so it does under a limit on the address space (ulimit -v), SHARED work
// too (TBB's pool waited for ever when memory ran out there): OpenCASCADE
// reading a file's entities on several threads that ran out of memory
// together corrupted the heap (a free crashed 12 inspections in 40 of a
// 48-tooth gear at 200 MB), where one thread running out is an exception
// the reader reports. The caller must have OpenCASCADE's signal handlers set
// (OSD::SetSignal) for faults to be caught.
void for_each_index(int count, Workers workers, const std::function<void(int)> &work);

}  // namespace spurgear

#endif
