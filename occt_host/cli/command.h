// The spurgear command: its three commands (build, inspect, pair) over the output, inspect, drawing and pair roles.
// May use: output/, inspect/, drawing/, pair/, files/, common/, CLI11, and OpenCASCADE's Standard_OutOfMemory (to say
// memory ran out). Exit codes are chosen here and nowhere else.
#ifndef SPURGEAR_COMMAND_H
#define SPURGEAR_COMMAND_H

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/mounting_data.h"
#include "common/units.h"
#include "calls/host_session.h"
#include "drawing/gear_drawing.h"
#include "inspect/gear_measurement.h"
#include "output/run_session.h"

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

// What the command is doing, and what it leaves when it cannot go on ("nothing
// written"): said when memory or threads run out, wherever the exception is
// thrown. Both texts must live as long as the process.
void now_doing(const char *doing, const char *leaves);

// Says what went wrong on standard error and gives its exit code.
int report_failure(const Error &problem);

// What the drawing's title block and gear data are given, on a build and on inspect:
// the entries as typed, and the tooth-thickness tolerance in the command's unit.
struct DrawingOptions {
    std::string part_number, revision, material, quality;
    double thickness_tolerance = 0;
    CLI::Option *thickness_tolerance_option = nullptr;
};

// --part-number, --revision, --material, --quality and --thickness-tolerance, each
// needing the option that asks for the drawing.
void add_drawing_options(CLI::App *app, DrawingOptions *options, CLI::Option *drawing);

// The drawing's request from those options: the title block dated today (UTC), the
// tolerance in inches (given in unit), the part named by its STEP's file name.
GearDrawing gear_drawing_of(const DrawingOptions &options, LengthUnit unit, const std::string &step_path);
// A gear's mounting as options give it (--bore, --keyseat, ... or, for a
// pair's mate, --mate-bore, ...), every length in the command's --units.
struct MountingOptions {
    double bore = 0, keyseat_width = 0, keyseat_depth = 0, hub_diameter = 0, hub_length = 0, set_screw = 0;
    bool keyseat = false;
    CLI::Option *bore_option = nullptr, *keyseat_width_option = nullptr, *keyseat_depth_option = nullptr,
                *hub_diameter_option = nullptr, *hub_length_option = nullptr, *set_screw_option = nullptr,
                *keyseat_option = nullptr;
    bool any() const;
};

// The mounting options with the prefix ("--" for the gear, "--mate-" for a
// pair's mate); full: with the keyseat of one's own and the set screw too
// (inspect takes only the bore, keyseat and hub to measure against).
void add_mounting_options(CLI::App *app, MountingOptions *options, const std::string &prefix, bool full = true);

// The mounting designed for a gear of the tooth system and values (inches):
// none asked, nothing; otherwise mounting/'s rules (a NO_GEAR error naming the
// value and its limit), or a USAGE error for a length longer than the host models.
Error planned_mounting(const MountingOptions &options, LengthUnit units, const std::string &prefix, int tooth_system,
                       const GearValues &values, std::optional<MountingDesign> *design);

// The mounting inspect measures against, as its options give it (the bore,
// the standard keyseat for it in the unit's table, the hub), in inches; none
// when none is given. Not judged by the design rules: it is what the shop
// was asked for. A NO_GEAR error for a bore outside the key table.
Error mounting_to_measure(const MountingOptions &options, LengthUnit units, std::optional<MountingDesign> *design);
// The option of command (its own, not its subcommands') nearest to one given
// that it does not know, a few edits away ("--sytem": "--system"); empty when none is.
std::string nearest_option(const CLI::App &command, const std::string &given);
// "spurgear: --sytem: did you mean --system?", a line for each of the extras (the
// arguments a parse left over) that is a mistyped option; empty when none is.
std::string mistyped_options_text(const CLI::App &command, const std::vector<std::string> &extras);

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
    bool brep = false;  // the solid as OpenCASCADE's BREP beside the STEP, in millimetres
    bool brep_only = false;  // the BREP and the summary only: no STEP, no picture
    bool brep_binary = false;  // the BREP in OpenCASCADE's binary form, <stem>.bin
    double stl_tolerance = 0;  // the STL's chordal deviation, in inches; 0: the default
    std::string journal_path, plugin_path;
    // The shop's figures (the summary's ideal ones, and the inspection's): 0 is the usual choice.
    double pin_diameter = 0;
    int span_teeth = 0;
    bool drawing = false;  // inspect the saved gear and write its drawing, <stem>.pdf
    DrawingOptions drawing_options;
    bool strict = false;   // a gear that fails its self-check is not saved (exit 1)
    // The unit of every length on the command line, at the terminal and in the
    // files; the pitch diameter by module (mm) instead: N times the module.
    std::string units_symbol = "in";
    LengthUnit units = LengthUnit::INCH;
    double module = 0;
    CLI::Option *units_option = nullptr, *module_option = nullptr;
    MountingOptions mounting;
};

void add_build_options(CLI::App *app, BuildOptions *options);
// The checks of file names (not empty, not starting with '-') and of whole numbers (decimal digits only).
const CLI::Validator &file_name();
const CLI::Validator &whole_number();
// The check of every number option, the terminal prompts' rule: a finite decimal number, the whole text.
const CLI::Validator &decimal_number();
// A number above zero; after decimal_number() or whole_number().
const CLI::Validator &positive();
// A tooth count, and a length in inches, no larger than the host models (common/model_limits.h);
// after decimal_number().
const CLI::Validator &modelled_teeth();
const CLI::Validator &modelled_length();
// A unit's symbol: mm or in.
const CLI::Validator &unit_name();
// A length given in unit as inches, or a usage error naming the option when it
// is longer than the host models.
Error modelled_inches(const char *option, double value, LengthUnit unit, double *inches);
// The pitch diameter N m of a module m (millimetres) in inches, or a usage
// error when it is longer than the host models.
Error pitch_diameter_of_module(double teeth, double module, double *inches);
int run_build_command(const BuildOptions &options);

// What a build and a pair share: the plug-in beside the command, a plug-in
// named without a folder, the host calls made to fail (SPURGEAR_FAIL), and
// whether a run left a part worth saving (not when the menu was cancelled or
// a host call failed).
std::string default_plugin_path();
std::string plugin_to_load(const std::string &plugin_path);
Error injected_failures(std::vector<InjectedFailure> *failures);
Error run_outcome(const HostSession &s);

// A file a command reads or writes, and what it is ("the STEP", "--journal").
struct RunFile {
    std::string path;
    std::string what;
    bool written = true;
};

// A USAGE error naming both when a file written is one of the others (the
// same inode, or the same path once normalised: files/same_file); inputs
// come first in files, so that the message names the file written first.
Error files_apart(const std::vector<RunFile> &files);

// Prints a report on standard output: a WRITE error with the system's reason
// when it could not be written whole (a closed pipe, a full disk).
Error print_on_standard_output(const std::string &text);

// The test aid's wait before the files are renamed into place, from
// SPURGEAR_PAUSE_BEFORE_RENAME; none when it is not set.
Error pause_before_rename(int *milliseconds);

// For a gear's summary, from the inspection's table and the values the run's
// data dialog returned: its tooth system in module terms, and its plain data;
// none for a menu not answered with a system, or values that make no gear.
std::optional<ToothSystemTerms> tooth_system_of_built_gear(const HostSession &s);
std::optional<GearData> data_of_built_gear(const HostSession &s);

// The inspect command's options.
struct InspectOptions {
    std::string file;
    int tooth_system = 0;  // 0: not given (the bound summary's, else any spur gear)
    CLI::Option *system_option = nullptr;
    int iso1328_grade = 0;  // --grade: the ISO 1328-1 grade the gear must meet; 0: none
    double pitch_diameter = 0, teeth = 0, length = 0;
    CLI::Option *pitch_diameter_option = nullptr, *teeth_option = nullptr, *length_option = nullptr;
    bool as_json = false;
    double pin_diameter = 0;  // 0: the usual 1.728 / P
    int span_teeth = 0;       // 0: the usual N phi / 180 deg + 0.5, rounded
    std::string drawing_path;  // given without a path: <stem>.pdf beside the STEP
    CLI::Option *drawing_option = nullptr;
    DrawingOptions drawing_options;
    // The report's unit and that of every length given (none: the STEP's own);
    // the pitch diameter by module (mm) instead: N times the module.
    std::string units_symbol;
    double module = 0;
    CLI::Option *units_option = nullptr, *module_option = nullptr;
    MountingOptions mounting;  // the design to measure the mounting against, instead of the summary's
};

// --pin-diameter and --span-teeth, on either command: a positive decimal and a positive whole number.
void add_shop_figure_options(CLI::App *app, double *pin_diameter, int *span_teeth);

CLI::App *add_inspect_command(CLI::App *app, InspectOptions *options);
int run_inspect_command(const InspectOptions &options);

// Inspects a saved gear, prints the report (text or JSON) on standard output and
// gives the exit code: 0 PASS; 1 FAIL, or no readable gear; 2 values that make no
// gear; 4 the picture or the drawing could not be written (a FAIL still gives 1).
// Without print_report only the files and failures are said (on standard error).
// With a drawing path, the gear's drawing is written there from the report.
int report_inspection(const InspectionRequest &request, bool as_json, bool print_report = true,
                      const std::string &drawing_path = "", const GearDrawing &drawing = {});

// The pair command's options: both gears share the tooth system and the
// diametral pitch; the mate's length defaults to the gear's and the centre
// distance to the standard one, or to the one solved from --backlash (CLI11
// refuses the two together).
struct PairOptions {
    int tooth_system = 0;
    double pitch_diameter = 0, teeth = 0, mate_teeth = 0;
    double length = 2.0, mate_length = 0, centre_distance = 0;
    double backlash = 0;  // with backlash_option: the centre distance is solved from it
    double module = 0;    // millimetres: the pitch diameter is teeth x module
    double backlash_given = 0;  // --backlash as given, in units (backlash is converted to inches)
    // Every length above is in units as given; run_pair_command converts them to inches once.
    std::string units_text = "in";
    LengthUnit units = LengthUnit::INCH;
    CLI::Option *mate_length_option = nullptr, *centre_distance_option = nullptr, *backlash_option = nullptr,
                *stl_tolerance_option = nullptr;
    CLI::Option *system_option = nullptr, *pitch_diameter_option = nullptr, *module_option = nullptr,
                *units_option = nullptr, *length_option = nullptr;
    std::string output = "pair.step";
    bool as_json = false, gif = false;
    // Each gear's own files also as an STL (millimetres), the outline's DXF and, inspected, its drawing.
    bool stl = false, dxf = false, drawing = false;
    double stl_tolerance = 0;  // in units as given; 0: the default
    DrawingOptions drawing_options;  // both drawings' title blocks; --part-number is the gear's
    std::string mate_part_number;
    // Each gear's mounting (--bore ... for the gear, --mate-bore ... for the mate), in units.
    MountingOptions mounting, mate_mounting;
    std::string plugin_path;
    // Two gear files to check as they are, instead of building the pair.
    std::string gear_file, mate_file;
    CLI::Option *gear_file_option = nullptr, *mate_file_option = nullptr, *teeth_option = nullptr,
                *mate_teeth_option = nullptr;
};

CLI::App *add_pair_command(CLI::App *app, PairOptions *options);
// Builds both gears, checks the mesh and saves the pair: 0 when it meshes
// cleanly, 1 when it interferes (files written) or no pair was built.
int run_pair_command(const PairOptions &options);

}  // namespace spurgear

#endif
