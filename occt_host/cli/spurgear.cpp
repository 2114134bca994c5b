// spurgear: builds a spur gear by running the spurwork plug-in in the OpenCASCADE host, and saves it.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/file_set.h"
#include "inspect/gear_measurement.h"
#include "output/run_session.h"

namespace {

using spurgear::Error;
using spurgear::ErrorKind;

// Exit codes.
const int SAVED = 0;
const int NO_GEAR = 1;
const int USAGE = 2;
const int PLUGIN_PROBLEM = 3;
const int WRITE_PROBLEM = 4;

const char *const EXIT_CODES = R"(Exit codes:
  0  a gear was built and saved
  1  no gear was saved: the menu was cancelled, the values were refused, a host call failed,
     or the solid failed its check; no file is written
  2  the command line or the terminal could not be used
  3  the plug-in could not be loaded or lacks ufusr / ufusr_ask_unload
  4  a file could not be written

Testing aids: SPURGEAR_FAIL="call:nth:code[,call:nth:code...]" makes the nth call (from 1)
of a host call fail with code, e.g. SPURGEAR_FAIL=UF_MODL_create_list:1:1009;
SPURGEAR_PAUSE_BEFORE_RENAME=ms waits with every file written under its temporary name.)";

// The one place an error becomes an exit code.
int exit_code(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NONE: return SAVED;
    case ErrorKind::USAGE: return USAGE;
    case ErrorKind::PLUGIN: return PLUGIN_PROBLEM;
    case ErrorKind::WRITE: return WRITE_PROBLEM;
    case ErrorKind::NO_GEAR:
    case ErrorKind::UNREADABLE:
    case ErrorKind::INSPECTION_FAILED: return NO_GEAR;
    }
    return NO_GEAR;
}

// Says what went wrong on standard error and gives the exit code for it.
int fail(const Error &problem)
{
    std::fprintf(stderr, "spurgear: %s\n", problem.message.c_str());
    return exit_code(problem.kind);
}

std::string default_plugin_path()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "libspurwork.so";
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1) + "libspurwork.so";
}

// Prints the inspection (text or JSON) on standard output; a file that is no gear is an error.
int report_inspection(const spurgear::InspectionRequest &request, bool as_json)
{
    const spurgear::InspectionReport report = spurgear::inspect_gear(request);
    if (!report.error.empty()) {
        std::fprintf(stderr, "spurgear: inspect: %s\n", report.error.c_str());
        return NO_GEAR;
    }
    if (as_json)
        std::printf("%s\n", spurgear::inspection_json(report).dump(2).c_str());
    else
        std::printf("%s", spurgear::inspection_text(report, request).c_str());
    std::fprintf(stderr, "spurgear: inspection picture %s\n", request.picture_path.c_str());
    return SAVED;
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Builds an exact solid spur gear of an inch tooth system and saves it as STEP, PNG and JSON.\n"
                 "Without --system the tooth system and the gear data are asked for at the terminal.",
                 "spurgear"};
    app.footer(EXIT_CODES);
    spurgear::RunRequest run;
    int tooth_system = 0;
    double pitch_diameter = 0, teeth = 0, length = 0;
    std::string output = "gear.step";
    bool stl = false, booleans = false;
    run.plugin_path = default_plugin_path();
    app.add_option("--system", tooth_system,
                   "Tooth system: 1 full depth 14.5 deg, 2 full depth 20 deg, 3 stub 20 deg, 4 coarse pitch 20 deg, "
                   "5 coarse pitch 25 deg, 6 fine pitch 20 deg")
        ->check(CLI::Range(1, 6));
    auto *pd_option = app.add_option("--pitch-diameter", pitch_diameter, "Pitch diameter in inches (dialog default 12)");
    auto *teeth_option = app.add_option("--teeth", teeth, "Number of teeth, may be fractional (dialog default 48)");
    auto *length_option = app.add_option("--length", length, "Tooth length (axial length) in inches (dialog default 2)");
    app.add_flag("--cancel-menu", run.answers.cancel_menu, "Answer the tooth-system menu with Cancel");
    app.add_flag("--cancel-data", run.answers.cancel_data, "Answer the gear-data dialog with Cancel");
    app.add_option("-o,--output", output, "STEP file to write; the PNG and JSON go beside it (default gear.step)");
    app.add_flag("--stl", stl, "Also write an STL beside the STEP");
    app.add_option("--journal", run.journal_path, "Write every host call as one JSON line to this file");
    app.add_option("--plugin", run.plugin_path, "The plug-in library to run (default: libspurwork.so beside spurgear)");
    app.add_flag("--booleans", booleans, "Build the body by boolean cuts only (for comparison)");
    bool inspect_after = false, as_json = false;
    app.add_flag("--inspect", inspect_after, "Inspect the saved gear against the ideal one (a report and a picture)");
    std::string inspected_file;
    CLI::App *inspect = app.add_subcommand(
        "inspect", "Measure a saved gear STEP against the ideal gear of the tooth system and values given");
    inspect->add_option("file", inspected_file, "The gear's STEP file")->required();
    inspect->add_option("--system", tooth_system, "Tooth system 1 to 6")->required()->check(CLI::Range(1, 6));
    inspect->add_option("--pitch-diameter", pitch_diameter, "Pitch diameter (default 12)");
    inspect->add_option("--teeth", teeth, "Number of teeth (default 48)");
    inspect->add_option("--length", length, "Tooth length (default 2)");
    inspect->add_flag("--json", as_json, "Write the report as JSON instead of text");
    app.add_flag("--json", as_json, "With --inspect: the report as JSON");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // Help and version print and succeed; any other command-line error is a usage error.
        return app.exit(error) == 0 ? SAVED : USAGE;
    }

    if (inspect->parsed()) {
        spurgear::InspectionRequest request;
        request.step_path = inspected_file;
        request.tooth_system = tooth_system;
        request.input = GearInput{*inspect->get_option("--pitch-diameter") ? pitch_diameter : 12.0,
                                  *inspect->get_option("--teeth") ? teeth : 48.0,
                                  *inspect->get_option("--length") ? length : 2.0};
        request.picture_path = spurgear::sibling_path(inspected_file, ".inspection.png");
        return report_inspection(request, as_json);
    }
    run.answers.tooth_system = tooth_system;
    if (*pd_option) run.answers.pitch_diameter = pitch_diameter;
    if (*teeth_option) run.answers.teeth = teeth;
    if (*length_option) run.answers.length = length;
    run.body_method = booleans ? spurgear::BodyMethod::GENERAL_BOOLEANS : spurgear::BodyMethod::AUTOMATIC;
    const bool answered = tooth_system != 0 || run.answers.cancel_menu;
    if (inspect_after && tooth_system == 0) {
        std::fprintf(stderr, "spurgear: --inspect needs --system\n");
        return USAGE;
    }
    if (!answered) {
        if (!isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "spurgear: no terminal to ask for the tooth system: give --system 1 to 6 "
                                 "(and --pitch-diameter, --teeth, --length as needed)\n");
            return USAGE;
        }
        run.answers.terminal_in = stdin;
    }
    if (const char *failures = std::getenv("SPURGEAR_FAIL")) {
        const std::string problem = spurgear::parse_injected_failures(failures, &run.failures);
        if (!problem.empty()) {
            std::fprintf(stderr, "spurgear: SPURGEAR_FAIL: %s\n", problem.c_str());
            return USAGE;
        }
    }

    if (const Error problem = spurgear::run_user_function(run)) return fail(problem);
    const spurgear::HostSession &session = spurgear::session();
    if (!session.dialog_problem.empty()) std::fprintf(stderr, "spurgear: %s\n", session.dialog_problem.c_str());
    if (session.menu_outcome == 2) {
        std::fprintf(stderr, "spurgear: the tooth-system menu was cancelled; no gear built, nothing written\n");
        return NO_GEAR;
    }
    // A host call that failed leaves the part short of what the plug-in meant
    // to build, even when what is there is a valid solid: save nothing.
    if (!session.failed_calls.empty()) {
        const spurgear::FailedCall &first = session.failed_calls.front();
        std::fprintf(stderr,
                     "spurgear: %zu host call(s) failed during the run, the first %s (%d: %s); the part is "
                     "incomplete, nothing written\n",
                     session.failed_calls.size(), first.call.c_str(), first.code, first.text.c_str());
        return NO_GEAR;
    }
    spurgear::SaveRequest save;
    save.step_path = output;
    save.stl = stl;
    spurgear::SaveResult saved;
    if (const Error problem = spurgear::save_part(save, &saved)) return fail(problem);
    if (!saved.picture_problem.empty())
        std::fprintf(stderr, "spurgear: the picture shows no gear: %s\n", saved.picture_problem.c_str());
    std::fprintf(stderr, "spurgear: %d tooth gaps, volume %.9g in^3, %d faces, valid solid; wrote", session.body.gap_count,
                 saved.volume, saved.faces);
    for (const std::string &path : saved.written) std::fprintf(stderr, " %s", path.c_str());
    std::fprintf(stderr, "\n");
    if (inspect_after) {
        spurgear::InspectionRequest request;
        request.step_path = output;
        request.tooth_system = tooth_system;
        // The values the gear was built with, as the dialog ended.
        request.input = GearInput{run.answers.pitch_diameter.value_or(12.0), run.answers.teeth.value_or(48.0),
                                  run.answers.length.value_or(2.0)};
        if (run.answers.cancel_data) request.input = GearInput{12.0, 48.0, 2.0};
        request.picture_path = spurgear::sibling_path(output, ".inspection.png");
        const int inspected = report_inspection(request, as_json);
        if (inspected != SAVED) return inspected;
    }
    return SAVED;
}
