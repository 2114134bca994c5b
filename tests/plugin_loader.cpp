// Loading the plug-in as a CAD host does, for tests: dlopen, ufusr, ufusr_ask_unload, dlclose.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/recording_host.h"

PluginRun run_plugin(const HostScript &script)
{
    start_recording(script);
    PluginRun run;
    void *library = dlopen(SPURWORK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return run;
    }
    using Entry = void (*)(char *, int *, int);
    using AskUnload = int (*)(void);
    Entry ufusr = reinterpret_cast<Entry>(dlsym(library, "ufusr"));
    AskUnload ask_unload = reinterpret_cast<AskUnload>(dlsym(library, "ufusr_ask_unload"));
    if (ufusr == nullptr || ask_unload == nullptr) {
        ADD_FAILURE() << "the plug-in lacks an export";
        dlclose(library);
        return run;
    }
    char param[1] = {0};
    int retcode = 0;
    testing::internal::CaptureStdout();
    ufusr(param, &retcode, 0);
    std::fflush(stdout);
    run.standard_output = testing::internal::GetCapturedStdout();
    run.unload_answer = ask_unload();
    if (run.unload_answer == 1) dlclose(library);
    run.calls = recorded_calls();
    run.lists_left = live_list_count();
    return run;
}
