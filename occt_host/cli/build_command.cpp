// spurgear's build: answers the plug-in's dialogs from options or the terminal, runs it, saves the gear.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command.h"
#include "files/file_set.h"
#include "host/host_dialogs.h"
#include "output/run_session.h"

namespace spurgear {

namespace {

// libspurwork.so beside the command, or in the lib folder of an installed tree.
std::string default_plugin_path()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "libspurwork.so";
    const std::string path(self, static_cast<size_t>(length));
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const std::string beside = folder + "libspurwork.so";
    if (access(beside.c_str(), R_OK) == 0) return beside;
    return folder + "../lib/libspurwork.so";
}

}  // namespace

void add_build_options(CLI::App *app, BuildOptions *options)
{
    options->plugin_path = default_plugin_path();
    app->add_option("--system", options->tooth_system,
                    "Tooth system: 1 full depth 14.5 deg, 2 full depth 20 deg, 3 stub 20 deg, 4 coarse pitch 20 deg, "
                    "5 coarse pitch 25 deg, 6 fine pitch 20 deg")
        ->check(CLI::Range(1, 6));
    options->pitch_diameter_option =
        app->add_option("--pitch-diameter", options->pitch_diameter, "Pitch diameter in inches (dialog default 12)");
    options->teeth_option =
        app->add_option("--teeth", options->teeth, "Number of teeth, may be fractional (dialog default 48)");
    options->length_option =
        app->add_option("--length", options->length, "Tooth length (axial length) in inches (dialog default 2)");
    app->add_flag("--cancel-menu", options->cancel_menu, "Answer the tooth-system menu with Cancel");
    app->add_flag("--cancel-data", options->cancel_data, "Answer the gear-data dialog with Cancel");
    app->add_option("-o,--output", options->output, "STEP file to write; the PNG and JSON go beside it (default gear.step)");
    app->add_flag("--stl", options->stl, "Also write an STL beside the STEP");
    app->add_option("--journal", options->journal_path, "Write every host call as one JSON line to this file");
    app->add_option("--plugin", options->plugin_path,
                    "The plug-in library to run (default: libspurwork.so beside spurgear)");
    app->add_flag("--booleans", options->booleans, "Build the body by boolean cuts only (for comparison)");
    app->add_flag("--inspect", options->inspect_after,
                  "Inspect the saved gear against the ideal one (a report and a picture)");
    app->add_flag("--json", options->as_json, "With --inspect: the report as JSON");
}

int run_build_command(const BuildOptions &options)
{
    RunRequest run;
    run.plugin_path = options.plugin_path;
    run.journal_path = options.journal_path;
    run.answers.cancel_menu = options.cancel_menu;
    run.answers.cancel_data = options.cancel_data;
    run.answers.tooth_system = options.tooth_system;
    if (*options.pitch_diameter_option) run.answers.pitch_diameter = options.pitch_diameter;
    if (*options.teeth_option) run.answers.teeth = options.teeth;
    if (*options.length_option) run.answers.length = options.length;
    run.body_method = options.booleans ? BodyMethod::GENERAL_BOOLEANS : BodyMethod::AUTOMATIC;
    const bool answered = options.tooth_system != 0 || run.answers.cancel_menu;
    if (options.inspect_after && options.tooth_system == 0) {
        std::fprintf(stderr, "spurgear: --inspect needs --system\n");
        return EXIT_USAGE;
    }
    if (!answered) {
        if (!isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "spurgear: no terminal to ask for the tooth system: give --system 1 to 6 "
                                 "(and --pitch-diameter, --teeth, --length as needed)\n");
            return EXIT_USAGE;
        }
        run.answers.terminal_in = stdin;
    }
    if (const char *failures = std::getenv("SPURGEAR_FAIL")) {
        const std::string problem = parse_injected_failures(failures, &run.failures);
        if (!problem.empty()) {
            std::fprintf(stderr, "spurgear: SPURGEAR_FAIL: %s\n", problem.c_str());
            return EXIT_USAGE;
        }
    }

    if (const Error problem = run_user_function(run)) return report_failure(problem);
    const HostSession &s = session();
    if (!s.dialog_problem.empty()) std::fprintf(stderr, "spurgear: %s\n", s.dialog_problem.c_str());
    if (s.menu_outcome == MENU_CANCELLED) {
        std::fprintf(stderr, "spurgear: the tooth-system menu was cancelled; no gear built, nothing written\n");
        return EXIT_NO_GEAR;
    }
    // A host call that failed leaves the part short of what the plug-in meant
    // to build, even when what is there is a valid solid: save nothing.
    if (!s.failed_calls.empty()) {
        const FailedCall &first = s.failed_calls.front();
        std::fprintf(stderr,
                     "spurgear: %zu host call(s) failed during the run, the first %s (%d: %s); the part is "
                     "incomplete, nothing written\n",
                     s.failed_calls.size(), first.call.c_str(), first.code, first.text.c_str());
        return EXIT_NO_GEAR;
    }
    SaveRequest save;
    save.step_path = options.output;
    save.stl = options.stl;
    SaveResult saved;
    if (const Error problem = save_part(save, &saved)) return report_failure(problem);
    if (!saved.picture_problem.empty())
        std::fprintf(stderr, "spurgear: the picture shows no gear: %s\n", saved.picture_problem.c_str());
    std::fprintf(stderr, "spurgear: %d tooth gaps, volume %.9g in^3, %d faces, valid solid; wrote", s.body.gap_count,
                 saved.volume, saved.faces);
    for (const std::string &path : saved.written) std::fprintf(stderr, " %s", path.c_str());
    std::fprintf(stderr, "\n");
    if (options.inspect_after) {
        InspectionRequest request;
        request.step_path = options.output;
        // The gear as the plug-in was asked for it: the menu's item and the
        // values the data dialog returned (its shown values when not accepted).
        request.tooth_system = s.menu_outcome - MENU_FIRST_ITEM + 1;
        if (s.data_values.size() == 3) request.values = GearValues{s.data_values[0], s.data_values[1], s.data_values[2]};
        request.picture_path = sibling_path(options.output, ".inspection.png");
        const int inspected = report_inspection(request, options.as_json);
        if (inspected != EXIT_SAVED) return inspected;
    }
    return EXIT_SAVED;
}

}  // namespace spurgear
