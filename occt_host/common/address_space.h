// The process's address space against its limit (ulimit -v): whether there is one, and how near it came.
#ifndef SPURGEAR_ADDRESS_SPACE_H
#define SPURGEAR_ADDRESS_SPACE_H

#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

namespace spurgear {

// Whether the process runs under an address-space limit (ulimit -v).
inline bool address_space_limited()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The largest the process's address space has been, in bytes (0 when unknown).
inline size_t peak_address_space()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmPeak:") == 0) return static_cast<size_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024u;
    return 0;
}

// Whether the process's address space has come within headroom_bytes of its
// limit (false without one): where a modeller that keeps its failures to
// itself gave up, whether memory is what it ran out of.
inline bool address_space_nearly_spent(size_t headroom_bytes)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    return peak_address_space() + headroom_bytes >= limit.rlim_cur;
}

}  // namespace spurgear

#endif
