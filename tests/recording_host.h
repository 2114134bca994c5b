// A recording stand-in for the CAD host: implements every host call, records
// each with its inputs, answers the dialogs from a script and fails chosen calls.
#ifndef SPURWORK_TESTS_RECORDING_HOST_H
#define SPURWORK_TESTS_RECORDING_HOST_H

#include <map>
#include <string>
#include <vector>

#include "host/host_types.h"

// One host call as the plug-in made it. Inputs go in argument order into the
// field of their kind (points as three reals); outputs likewise.
struct RecordedCall {
    std::string name;
    std::vector<int> ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::vector<Tag> tags;
    std::vector<Tag> out_tags;
    std::vector<double> out_reals;
    int rc = 0;

    Point3 point(int index) const { return Point3{reals[3 * index], reals[3 * index + 1], reals[3 * index + 2]}; }
};

struct HostScript {
    int menu_result = 6;  // tooth system 2
    int dialog_result = 3;
    bool dialog_writes_values = false;  // the "user" edits the three values
    double dialog_values[3] = {0, 0, 0};

    // The nth call (from 1) of a named host call fails with code.
    struct Failure {
        std::string call;
        int nth;
        int code;
    };
    std::vector<Failure> failures;
    std::map<int, std::string> fail_messages;  // codes without an entry have no text

    int instance_count = -1;         // >= 0: UF_MODL_ask_instance returns this many
    bool distance_given = false;     // UF_VEC3_distance answers distance instead of measuring
    double distance = 0.0;
    // UF_MODL_ask_curve_props answers a spline's start moved by this, as a
    // host whose evaluation rounds differently from the pole it was given.
    Point3 spline_start_offset = {0.0, 0.0, 0.0};

    // The host process ends at once (_exit, no flushing) when the nth call
    // (from 1) of this name is made, as a crashing CAD host would.
    struct AbruptEnd {
        std::string call;
        int nth = 0;
    } end_abruptly_at;
};

// The exit status of a host that ended abruptly in a call, and of a child
// whose run came back from ufusr (which then ends the same way, unflushed).
const int HOST_ENDED_IN_A_CALL = 86;
const int HOST_ENDED_AFTER_THE_RUN = 87;

struct PluginRun {
    std::string standard_output;
    std::vector<RecordedCall> calls;
    int unload_answer = 0;
    int lists_left = 0;  // host lists the run made and never released

    std::vector<RecordedCall> named(const std::string &name) const;
    std::vector<std::string> names() const;
    // Index of the first call named so, or -1.
    int index_of(const std::string &name, int from = 0) const;
};

// Forgets everything recorded and answers from now on by the script.
void start_recording(const HostScript &script);
std::vector<RecordedCall> recorded_calls();
int live_list_count();

// Loads the plug-in with dlopen, runs ufusr once against the script, asks
// whether to unload and unloads when told 1, as a CAD host does.
PluginRun run_plugin(const HostScript &script);

// What a run in a child process wrote to standard output, and how it ended.
struct ChildRun {
    std::string standard_output;
    int exit_status = -1;  // -1 when the child did not exit (killed by a signal)
};

// Runs the plug-in once in a forked child whose standard output is a file
// (fully buffered) under TMPDIR. The child ends with _exit, so only what the
// plug-in flushed itself reaches the file.
ChildRun run_plugin_in_child(const HostScript &script);

#endif
