// The plug-in's two exports: the host's entry point and its unload policy.
#include "host/call_check.h"
#include "host/host_modelling.h"
#include "host/run.h"

#define SPURWORK_EXPORT extern "C" __attribute__((visibility("default")))

// The host's user-function entry: one complete gear build per call. The
// parameters are the host's and are neither read nor written.
SPURWORK_EXPORT void ufusr(char *param, int *retcode, int param_len)
{
    (void)param;
    (void)retcode;
    (void)param_len;
    if (CHECKED_CALL("UF_initialize()", UF_initialize()) != 0) return;
    build_spur_gear();
    CHECKED_CALL("UF_terminate()", UF_terminate());
}

// 1: the host unloads the library as soon as ufusr has returned; no state
// is kept between runs.
SPURWORK_EXPORT int ufusr_ask_unload(void) { return 1; }
