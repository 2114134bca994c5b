// Loading the plug-in as a CAD host does, for tests: dlopen, ufusr, ufusr_ask_unload, dlclose.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/recording_host.h"
#include "tests/test_files.h"

namespace {

// The outcome of loading and running the plug-in once.
struct PluginCall {
    std::string problem;  // why the plug-in could not be run; empty when it ran
    int unload_answer = 0;
};

// dlopen, ufusr once, ufusr_ask_unload, and dlclose when it answers 1.
PluginCall load_and_run_plugin()
{
    PluginCall result;
    void *library = dlopen(SPURWORK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        result.problem = std::string("dlopen: ") + dlerror();
        return result;
    }
    using Entry = void (*)(char *, int *, int);
    using AskUnload = int (*)(void);
    Entry ufusr = reinterpret_cast<Entry>(dlsym(library, "ufusr"));
    AskUnload ask_unload = reinterpret_cast<AskUnload>(dlsym(library, "ufusr_ask_unload"));
    if (ufusr == nullptr || ask_unload == nullptr) {
        result.problem = "the plug-in lacks an export";
        dlclose(library);
        return result;
    }
    char param[1] = {0};
    int retcode = 0;
    ufusr(param, &retcode, 0);
    result.unload_answer = ask_unload();
    if (result.unload_answer == 1 && dlclose(library) != 0) result.problem = std::string("dlclose: ") + dlerror();
    return result;
}

}  // namespace

PluginRun run_plugin(const HostScript &script)
{
    start_recording(script);
    PluginRun run;
    // The capture flushes standard output before it reads it, so a run here
    // cannot tell whether the plug-in flushed its reports: run_plugin_in_child can.
    testing::internal::CaptureStdout();
    const PluginCall call = load_and_run_plugin();
    run.standard_output = testing::internal::GetCapturedStdout();
    if (!call.problem.empty()) ADD_FAILURE() << call.problem;
    run.unload_answer = call.unload_answer;
    run.calls = recorded_calls();
    run.lists_left = live_list_count();
    return run;
}

ChildRun run_plugin_in_child(const HostScript &script)
{
    ChildRun run;
    const ScratchFolder folder("plugin_child");
    if (folder.path().empty()) {
        ADD_FAILURE() << "no scratch folder";
        return run;
    }
    const std::string output = folder.file("stdout.txt");
    std::fflush(nullptr);  // nothing of ours is left in a buffer for the child to write again
    const pid_t child = fork();
    if (child == 0) {
        // A reopened stream is fully buffered on a file: what the plug-in
        // does not flush is lost at _exit.
        if (std::freopen(output.c_str(), "w", stdout) == nullptr) _exit(97);
        start_recording(script);
        const PluginCall call = load_and_run_plugin();
        _exit(call.problem.empty() ? HOST_ENDED_AFTER_THE_RUN : 98);
    }
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) ADD_FAILURE() << "waitpid failed";
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    run.standard_output = slurp(output);
    return run;
}
