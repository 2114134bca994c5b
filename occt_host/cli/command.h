// The spurgear command: its two commands (build, inspect) over the output and inspect roles.
// May use: output/, inspect/, files/, common/, CLI11. Exit codes are chosen here and nowhere else.
#ifndef SPURGEAR_COMMAND_H
#define SPURGEAR_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>

#include "common/error.h"
#include "inspect/gear_measurement.h"

namespace spurgear {

// Exit codes of the command.
enum ExitCode {
    EXIT_SAVED = 0,     // a gear was built and saved, or inspected and passed
    EXIT_NO_GEAR = 1,   // no gear saved, or a gear that failed its inspection
    EXIT_USAGE = 2,     // the command line, environment or terminal could not be used
    EXIT_PLUGIN = 3,    // the plug-in could not be loaded or run
    EXIT_WRITE = 4,     // a file could not be written
};

// The one place an error becomes an exit code.
int exit_code(ErrorKind kind);

// Says what went wrong on standard error and gives its exit code.
int report_failure(const Error &problem);

// The build command's options, filled by CLI11, which refuses those that
// contradict each other: --cancel-data with values, --cancel-menu with a
// tooth system, values or --cancel-data, --inspect without --system, and
// --json without --inspect.
struct BuildOptions {
    int tooth_system = 0;
    double pitch_diameter = 0, teeth = 0, length = 0;
    CLI::Option *pitch_diameter_option = nullptr, *teeth_option = nullptr, *length_option = nullptr;
    bool cancel_menu = false, cancel_data = false;
    std::string output = "gear.step";
    bool stl = false, booleans = false, inspect_after = false, as_json = false;
    bool dxf = false;  // the gear's outline as a DXF beside the STEP
    std::string journal_path, plugin_path;
    // The shop's figures (the summary's ideal ones, and the inspection's): 0 is the usual choice.
    double pin_diameter = 0;
    int span_teeth = 0;
    bool drawing = false;  // inspect the saved gear and write its drawing, <stem>.pdf
};

void add_build_options(CLI::App *app, BuildOptions *options);
// The check of every number option, the terminal prompts' rule: a finite decimal number, the whole text.
const CLI::Validator &decimal_number();
int run_build_command(const BuildOptions &options);

// The inspect command's options.
struct InspectOptions {
    std::string file;
    int tooth_system = 0;
    double pitch_diameter = 0, teeth = 0, length = 0;
    CLI::Option *pitch_diameter_option = nullptr, *teeth_option = nullptr, *length_option = nullptr;
    bool as_json = false;
    double pin_diameter = 0;  // 0: the usual 1.728 / P
    int span_teeth = 0;       // 0: the usual N phi / 180 deg + 0.5, rounded
    std::string drawing_path;  // given without a path: <stem>.pdf beside the STEP
    CLI::Option *drawing_option = nullptr;
};

// --pin-diameter and --span-teeth, on either command: a positive decimal and a positive whole number.
void add_shop_figure_options(CLI::App *app, double *pin_diameter, int *span_teeth);

CLI::App *add_inspect_command(CLI::App *app, InspectOptions *options);
int run_inspect_command(const InspectOptions &options);

// Inspects a saved gear, prints the report (text or JSON) on standard output and
// gives the exit code: 0 PASS; 1 FAIL, or no readable gear; 2 values that make no
// gear; 4 the picture or the drawing could not be written (a FAIL still gives 1).
// Without print_report only the files and failures are said (on standard error).
int report_inspection(const InspectionRequest &request, bool as_json, bool print_report = true);

}  // namespace spurgear

#endif
