// spurgear's build: answers the plug-in's dialogs from options or the terminal, runs it, saves the gear.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "files/file_set.h"
#include "host/host_dialogs.h"
#include "common/model_limits.h"
#include "inspect/tooth_systems.h"
#include "output/run_session.h"

namespace spurgear {

namespace {

// A module's tooth system when none is given: coarse pitch 20 deg, whose
// proportions in module terms are ISO 53's basic rack profile B.
const int MODULE_DEFAULT_TOOTH_SYSTEM = 4;

// A warning on standard error when the plug-in's six-decimal text of a size
// ("%f" in the "C" locale) differs from it by more than one part in a
// million: then the part is not the size asked for ("--length 6e-7" builds
// 0.000001). Finer roundings, such as 12.685714 for the outside diameter of
// 35 teeth, lie far below any gear's tolerance and are not warned of.
// The text is the plug-in's, in inches; the size asked is said in the unit too.
void warn_if_rounded_by_its_text(const char *size, double value, LengthUnit units)
{
    if (!std::isfinite(value)) return;
    char written[320], asked[32], in_units[48] = "";
    const char *written_end = std::to_chars(written, written + sizeof written, value, std::chars_format::fixed, 6).ptr;
    double carried = 0.0;
    std::from_chars(written, written_end, carried);
    if (std::abs(carried - value) <= 1e-6 * std::abs(value)) return;
    *std::to_chars(asked, asked + sizeof asked - 1, value, std::chars_format::general, 15).ptr = '\0';
    // In inches the sizes are the plug-in's own and said bare, as ever; in
    // another unit both are named.
    const char *inch = "";
    if (units != LengthUnit::INCH) {
        std::snprintf(in_units, sizeof in_units, "%.15g %s = ", inches_to(units, value), unit_symbol(units));
        inch = " in";
    }
    std::fprintf(stderr,
                 "spurgear: warning: %s %s%s%s is written %.*s%s with six decimals, off by more than one part in a "
                 "million\n",
                 size, in_units, asked, inch, static_cast<int>(written_end - written), written, inch);
}

// The sizes the plug-in writes into the part from the values the options give:
// the tooth length, and the outside diameter when the tooth system is known.
void warn_of_rounded_sizes(const DialogAnswers &answers)
{
    if (answers.length) warn_if_rounded_by_its_text("the tooth length", *answers.length, answers.units);
    if (answers.tooth_system == 0 || !(answers.pitch_diameter || answers.teeth)) return;
    // The data dialog's defaults (12, 48, 2) stand for a value not given; the
    // outside diameter from the standard proportions (the inspection's table).
    GearValues values;
    values.pitch_diameter = answers.pitch_diameter.value_or(values.pitch_diameter);
    values.teeth = answers.teeth.value_or(values.teeth);
    values.length = answers.length.value_or(values.length);
    IdealGear gear;
    if (ideal_gear(answers.tooth_system, values, &gear)) return;
    warn_if_rounded_by_its_text("the outside diameter", 2.0 * gear.outside_radius, answers.units);
}

}  // namespace

Error pitch_diameter_of_module(double teeth, double module, double *inches)
{
    *inches = inches_from(LengthUnit::MILLIMETRE, teeth * module);
    if (*inches <= MOST_MODEL_LENGTH) return {};
    char said[160];
    std::snprintf(said, sizeof said,
                  "--teeth x --module is a pitch diameter of %.9g mm, longer than this host models (at most %g mm)",
                  teeth * module, inches_to(LengthUnit::MILLIMETRE, MOST_MODEL_LENGTH));
    return error(ErrorKind::USAGE, said);
}

Error modelled_inches(const char *option, double value, LengthUnit unit, double *inches)
{
    *inches = inches_from(unit, value);
    if (*inches <= MOST_MODEL_LENGTH) return {};
    char said[200];
    std::snprintf(said, sizeof said, "%s %g %s is longer than this host models (at most %g %s)", option, value,
                  unit_symbol(unit), inches_to(unit, MOST_MODEL_LENGTH), unit_symbol(unit));
    return error(ErrorKind::USAGE, said);
}

namespace {

// The dialogs' answers the options give, every length converted to the
// plug-in's inches. Without a tooth system (or a cancelled menu) the menu and
// the data dialog are asked at the terminal, which standard input must then be.
Error answers_from_options(const BuildOptions &options, DialogAnswers *answers)
{
    answers->cancel_menu = options.cancel_menu;
    answers->cancel_data = options.cancel_data;
    answers->tooth_system = options.tooth_system;
    answers->units = options.units;
    double inches = 0.0;
    if (*options.pitch_diameter_option) {
        if (Error problem = modelled_inches("--pitch-diameter", options.pitch_diameter, options.units, &inches))
            return problem;
        answers->pitch_diameter = inches;
    }
    if (*options.module_option) {
        // N the teeth given, or the data dialog's default.
        const double teeth = *options.teeth_option ? options.teeth : GearValues{}.teeth;
        if (Error problem = pitch_diameter_of_module(teeth, options.module, &inches)) return problem;
        answers->pitch_diameter = inches;
    }
    if (*options.teeth_option) answers->teeth = options.teeth;
    if (*options.length_option) {
        if (Error problem = modelled_inches("--length", options.length, options.units, &inches)) return problem;
        answers->length = inches;
    }
    warn_of_rounded_sizes(*answers);
    if (options.tooth_system != 0 || options.cancel_menu) return {};
    if (!isatty(STDIN_FILENO))
        return error(ErrorKind::USAGE, "no terminal to ask for the tooth system: give --system 1 to 6 "
                                       "(and --pitch-diameter, --teeth, --length as needed)");
    answers->terminal_in = stdin;
    return {};
}

RunRequest run_request(const BuildOptions &options)
{
    RunRequest run;
    run.plugin_path = plugin_to_load(options.plugin_path);
    run.journal_path = options.journal_path;
    run.body_method = options.booleans ? BodyMethod::GENERAL_BOOLEANS : BodyMethod::AUTOMATIC;
    return run;
}

SaveRequest save_request(const BuildOptions &options)
{
    SaveRequest save;
    save.step_path = options.output;
    save.stl = options.stl;
    save.stl_tolerance = inches_from(options.units, options.stl_tolerance);
    save.dxf = options.dxf;
    save.brep = options.brep || options.brep_only;
    save.brep_only = options.brep_only;
    save.brep_binary = options.brep_binary;
    save.units = options.units;
    return save;
}

// The picture the inspection after the build writes beside the STEP.
std::string inspection_picture_path(const BuildOptions &options)
{
    return sibling_path(options.output, ".inspection.png");
}

// Every file of the run: the plug-in it reads, then the files it writes,
// the journal last.
std::vector<RunFile> run_files(const BuildOptions &options, const RunRequest &run)
{
    const SaveRequest save = save_request(options);
    std::vector<RunFile> files = {{run.plugin_path, "the plug-in", false}};
    if (!save.brep_only)
        files.insert(files.end(), {{save.step_path, "the STEP"}, {sibling_path(save.step_path, ".png"), "the picture"}});
    files.push_back({sibling_path(save.step_path, ".json"), "the summary"});
    if (save.stl) files.push_back({sibling_path(save.step_path, ".stl"), "the STL"});
    if (save.dxf) files.push_back({sibling_path(save.step_path, ".dxf"), "the DXF"});
    if (save.brep) files.push_back({brep_path(save), "the BREP"});
    if (options.inspect_after || options.drawing)
        files.push_back({inspection_picture_path(options), "the inspection picture"});
    if (options.drawing) files.push_back({sibling_path(options.output, ".pdf"), "the drawing"});
    if (!run.journal_path.empty()) files.push_back({run.journal_path, "--journal"});
    return files;
}

// Every file the run may put in place, looked at before anything is written.
Error check_run_targets(const BuildOptions &options, const RunRequest &run, const SaveRequest &save)
{
    std::vector<std::string> targets = save_targets(save);
    if (options.inspect_after || options.drawing) targets.push_back(inspection_picture_path(options));
    if (options.drawing) targets.push_back(sibling_path(options.output, ".pdf"));
    if (!run.journal_path.empty()) targets.push_back(run.journal_path);
    return check_targets(targets);
}

// The plug-in builds its default gear when the data dialog is not accepted
// (cancelled, or no more input); the host says so, since the plug-in does not.
void report_data_dialog_not_accepted(const HostSession &s, LengthUnit units)
{
    // A data outcome of 0 means the dialog was never shown (no outcome is 0).
    if (s.menu_outcome == MENU_CANCELLED || s.data_outcome == 0) return;
    if (s.data_outcome == DIALOG_OK || s.data_outcome == DIALOG_OK_UNCHANGED) return;
    if (s.data_outcome == DIALOG_CANCELLED)
        std::fprintf(stderr, "spurgear: the gear data dialog was not accepted (cancelled)");
    else
        std::fprintf(stderr, "spurgear: the gear data dialog was not accepted (result %d)", s.data_outcome);
    std::fprintf(stderr, ", so the plug-in builds its default gear");
    if (s.data_values.size() == 3)
        std::fprintf(stderr, ": pitch diameter %g %s, %g teeth, tooth length %g %s", inches_to(units, s.data_values[0]),
                     unit_symbol(units), s.data_values[1], inches_to(units, s.data_values[2]), unit_symbol(units));
    std::fprintf(stderr, "\n");
}

// The saved gear on standard error: its body and the files really put in place.
void report_saved(const HostSession &s, const SaveRequest &save, const SaveResult &saved)
{
    if (!saved.picture_problem.empty()) {
        const std::string png = sibling_path(save.step_path, ".png");
        const bool png_written = std::find(saved.written.begin(), saved.written.end(), png) != saved.written.end();
        std::fprintf(stderr, "spurgear: the picture could not be drawn: %s%s\n", saved.picture_problem.c_str(),
                     png_written ? "" : "; no PNG written");
    }
    std::fprintf(stderr, "spurgear: %d tooth gaps, volume %.9g %s^3, %d faces, valid solid; wrote", s.body.gap_count,
                 cubic_inches_to(save.units, saved.volume), unit_symbol(save.units), saved.faces);
    for (const std::string &path : saved.written) std::fprintf(stderr, " %s", path.c_str());
    std::fprintf(stderr, "\n");
}

// The saved gear inspected as the plug-in was asked for it: the menu's item
// and the values the data dialog returned (the values it showed when it was
// not accepted), as the host recorded them.
InspectionRequest inspection_of_saved_gear(const BuildOptions &options, const HostSession &s)
{
    InspectionRequest request;
    request.step_path = options.output;
    request.tooth_system = s.menu_outcome - MENU_FIRST_ITEM + 1;
    if (s.data_values.size() == 3) request.values = GearValues{s.data_values[0], s.data_values[1], s.data_values[2]};
    request.picture_path = inspection_picture_path(options);
    request.pin_diameter = inches_from(options.units, options.pin_diameter);
    request.units = options.units;
    request.span_teeth = options.span_teeth;
    return request;
}

// The ideal shop figures for the summary, from the inspection's tooth-system table
// and the standard's formulas (output/ links neither); none for an unknown system
// or values that make no gear of whole teeth.
std::optional<ShopFigures> ideal_figures_of_built_gear(const BuildOptions &options, const HostSession &s)
{
    if (s.data_values.size() != 3) return std::nullopt;
    IdealGear gear;
    ShopGear shop;
    const GearValues values{s.data_values[0], s.data_values[1], s.data_values[2]};
    if (ideal_gear(s.menu_outcome - MENU_FIRST_ITEM + 1, values, &gear) || !shop_gear_of(gear, &shop)) return std::nullopt;
    return ideal_shop_figures(shop, inches_from(options.units, options.pin_diameter), options.span_teeth);
}

// The self-check of the solid the save is about to write: the inspection's
// quick measuring of its section in memory against the tooth system the menu
// was answered with, the values the data dialog returned and the curves the
// plug-in handed the host; none when the run has no such values (no data
// dialog was shown).
SelfCheckOfSolid self_check_of_built_gear(const HostSession &s, LengthUnit units)
{
    if (s.data_values.size() != 3) return {};
    const int system = s.menu_outcome - MENU_FIRST_ITEM + 1;
    const GearValues values{s.data_values[0], s.data_values[1], s.data_values[2]};
    const PluginCurves curves = plugin_curves(s.part);
    const RecordedSplines recorded{curves.spline_poles, curves.pattern_step};
    return [system, values, units, recorded](const TopoDS_Shape &solid) {
        const InspectionReport report = self_check_solid(solid, system, values, units, recorded);
        SelfCheck check;
        check.pass = !report.problem && report.pass;
        check.reasons = failure_reasons(report);
        return check;
    };
}

// A saved gear that fails its self-check, on standard error: the build is
// kept (exit 0), but no one should take it for a good gear.
void report_self_check(const SaveResult &saved)
{
    if (!saved.self_check || saved.self_check->pass) return;
    std::fprintf(stderr, "spurgear: warning: the saved gear FAILS its self-check (its inspection would fail): %s\n",
                 joined_reasons(*saved.self_check).c_str());
}

}  // namespace

// The tooth system the plug-in was answered with, in module terms, from the
// inspection's table; none for a menu not answered with one of its systems.
std::optional<ToothSystemTerms> tooth_system_of_built_gear(const HostSession &s)
{
    const ToothSystem *system = tooth_system(s.menu_outcome - MENU_FIRST_ITEM + 1);
    if (system == nullptr) return std::nullopt;
    const ModuleTerms terms = module_terms(*system);
    ToothSystemTerms summary;
    summary.number = system->number;
    summary.name = system->name;
    summary.addendum = terms.addendum;
    summary.dedendum = terms.dedendum;
    summary.fillet_radius = terms.fillet_radius;
    summary.pressure_angle_degrees = terms.pressure_angle_degrees;
    summary.dedendum_addition_inches = terms.dedendum_addition_inches;
    return summary;
}

// The ideal gear's plain data for the summary, from the same table and the
// values the data dialog returned; none for an unknown system or values that make no gear.
std::optional<GearData> data_of_built_gear(const HostSession &s)
{
    if (s.data_values.size() != 3) return std::nullopt;
    IdealGear gear;
    const GearValues values{s.data_values[0], s.data_values[1], s.data_values[2]};
    if (ideal_gear(s.menu_outcome - MENU_FIRST_ITEM + 1, values, &gear)) return std::nullopt;
    return gear_data_of(gear);
}

namespace {

// A mounting the gear the options describe cannot carry, refused before the
// plug-in runs (no journal either) when the tooth system is given; the values
// not given are the data dialog's. Asked at the terminal, the gear is known,
// and the mounting checked, only after the run.
Error mounting_refused_before_the_run(const BuildOptions &options, const DialogAnswers &answers)
{
    if (answers.tooth_system == 0 || answers.cancel_data || !options.mounting.any()) return {};
    GearValues values;
    values.pitch_diameter = answers.pitch_diameter.value_or(values.pitch_diameter);
    values.teeth = answers.teeth.value_or(values.teeth);
    values.length = answers.length.value_or(values.length);
    IdealGear gear;
    if (ideal_gear(answers.tooth_system, values, &gear)) return {};  // the plug-in refuses such values itself
    std::optional<MountingDesign> design;
    return planned_mounting(options.mounting, options.units, "--", answers.tooth_system, values, &design);
}

// Runs the plug-in with the options' answers and saves the gear it built.
Error build_and_save(const BuildOptions &options)
{
    RunRequest run = run_request(options);
    SaveRequest save = save_request(options);
    if (Error problem = answers_from_options(options, &run.answers)) return problem;
    if (Error problem = injected_failures(&run.failures)) return problem;
    if (Error problem = pause_before_rename(&save.pause_before_rename_ms)) return problem;
    if (Error problem = files_apart(run_files(options, run))) return problem;
    if (Error problem = check_run_targets(options, run, save)) return problem;
    if (Error problem = mounting_refused_before_the_run(options, run.answers)) return problem;
    if (Error problem = run_user_function(run)) return problem;

    const HostSession &s = session();
    if (!s.dialog_problem.empty()) std::fprintf(stderr, "spurgear: %s\n", s.dialog_problem.c_str());
    report_data_dialog_not_accepted(s, options.units);
    if (Error problem = run_outcome(s)) return problem;

    save.shop_figures = ideal_figures_of_built_gear(options, s);
    save.tooth_system = tooth_system_of_built_gear(s);
    save.gear_data = data_of_built_gear(s);
    if (s.data_values.size() == 3)
        if (Error problem = planned_mounting(options.mounting, options.units, "--", s.menu_outcome - MENU_FIRST_ITEM + 1,
                                             GearValues{s.data_values[0], s.data_values[1], s.data_values[2]},
                                             &save.mounting))
            return problem;
    save.self_check = self_check_of_built_gear(s, options.units);
    save.strict = options.strict;
    SaveResult saved;
    if (Error problem = save_part(save, &saved)) return problem;
    report_saved(s, save, saved);
    report_self_check(saved);
    return {};
}

// Numbers on the command line follow the rule of the terminal's prompts: a
// finite decimal number, the whole text (CLI11 alone would also take "",
// hexadecimal, "inf" and "nan").
std::string refuse_non_decimal(const std::string &text)
{
    const bool decimal_characters = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    char *end = nullptr;
    const double value = decimal_characters ? std::strtod(text.c_str(), &end) : 0.0;
    if (!decimal_characters || end != text.c_str() + text.size() || !std::isfinite(value))
        return "\"" + text + "\" is not a finite decimal number";
    return "";
}

std::string refuse_non_whole_number(const std::string &text)
{
    const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    return digits_only ? "" : "\"" + text + "\" is not a whole decimal number";
}

// After the decimal check: a number above zero. (CLI11's own positive check
// names the largest double in full in its message.)
std::string refuse_not_positive(const std::string &text)
{
    return std::strtod(text.c_str(), nullptr) > 0.0 ? "" : "\"" + text + "\" is not a positive number";
}

std::string refuse_too_many_teeth(const std::string &text)
{
    if (!(std::strtod(text.c_str(), nullptr) > MOST_TEETH)) return "";
    return "\"" + text + "\" is more teeth than this host models (at most " + std::to_string(MOST_TEETH) + ")";
}

// The unit's symbol, one of those unit_of_symbol knows.
std::string refuse_unknown_unit(const std::string &text)
{
    LengthUnit unit;
    return unit_of_symbol(text, &unit) ? "" : "\"" + text + "\" is not a unit: give mm or in";
}

// The longest a length may be in either unit (the limit in millimetres); the
// limit in the unit the option is in is checked once the unit is known
// (modelled_inches).
std::string refuse_too_long(const std::string &text)
{
    const double most = inches_to(LengthUnit::MILLIMETRE, MOST_MODEL_LENGTH);
    if (!(std::strtod(text.c_str(), nullptr) > most)) return "";
    char limits[64];
    std::snprintf(limits, sizeof limits, "%g in, %g mm", MOST_MODEL_LENGTH, most);
    return "\"" + text + "\" is longer than this host models (at most " + limits + ")";
}

}  // namespace

// Whether the run left a part worth saving: not when the menu was cancelled,
// and not when a host call failed, since the part then lacks what the plug-in
// meant to build even when what is there is a valid solid.
Error run_outcome(const HostSession &s)
{
    if (s.menu_outcome == MENU_CANCELLED)
        return error(ErrorKind::NO_GEAR, "the tooth-system menu was cancelled; no gear built, nothing written");
    if (!s.failed_calls.empty()) {
        const FailedCall &first = s.failed_calls.front();
        return error(ErrorKind::NO_GEAR, std::to_string(s.failed_calls.size()) +
                                             " host call(s) failed during the run, the first " + first.call + " (" +
                                             std::to_string(first.code) + ": " + first.text +
                                             "); the part is incomplete, nothing written");
    }
    return {};
}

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

// The host calls made to fail for testing, from SPURGEAR_FAIL; none when it is not set.
Error injected_failures(std::vector<InjectedFailure> *failures)
{
    const char *text = std::getenv("SPURGEAR_FAIL");
    if (text == nullptr) return {};
    const std::string problem = parse_injected_failures(text, failures);
    if (!problem.empty()) return error(ErrorKind::USAGE, "SPURGEAR_FAIL: " + problem);
    return {};
}

// A plug-in named without a folder is the file of that name in the current
// folder when there is one; otherwise the library search path finds it.
std::string plugin_to_load(const std::string &plugin_path)
{
    if (plugin_path.find('/') == std::string::npos && access(plugin_path.c_str(), F_OK) == 0) return "./" + plugin_path;
    return plugin_path;
}

namespace {

// A file name that is empty names no file, one starting with '-' is almost
// surely an option that lost its value ("-o --stl"), and one starting with
// '=' a short option written as a long one ("-o=gear.step").
std::string refuse_unusable_file_name(const std::string &text)
{
    if (text.empty()) return "the file name is empty";
    if (text[0] == '-') return "\"" + text + "\" starts with '-', like an option; write ./" + text + " for a file of that name";
    // "-o=gear.step" gives the short option the value "=gear.step".
    if (text[0] == '=')
        return "\"" + text + "\" starts with '=': a short option takes its value after a space (-o gear.step), a long "
               "one after '=' (--output=gear.step); write ./" + text + " for a file of that name";
    return "";
}

}  // namespace

const CLI::Validator &file_name()
{
    static const CLI::Validator validator(refuse_unusable_file_name, "", "file name");
    return validator;
}

const CLI::Validator &whole_number()
{
    static const CLI::Validator validator(refuse_non_whole_number, "", "whole number");
    return validator;
}

const CLI::Validator &decimal_number()
{
    static const CLI::Validator validator(refuse_non_decimal, "DECIMAL", "decimal number");
    return validator;
}

const CLI::Validator &positive()
{
    static const CLI::Validator validator(refuse_not_positive, "POSITIVE", "positive");
    return validator;
}

const CLI::Validator &unit_name()
{
    static const CLI::Validator validator(refuse_unknown_unit, "mm|in", "unit");
    return validator;
}

const CLI::Validator &modelled_teeth()
{
    static const CLI::Validator validator(refuse_too_many_teeth, "", "modelled teeth");
    return validator;
}

const CLI::Validator &modelled_length()
{
    static const CLI::Validator validator(refuse_too_long, "", "modelled length");
    return validator;
}

void add_shop_figure_options(CLI::App *app, double *pin_diameter, int *span_teeth)
{
    app->add_option("--pin-diameter", *pin_diameter,
                    "Pin diameter for the measurement over pins (default 1.728 / P, the usual pin for external gears)")
        ->check(decimal_number())
        ->check(positive());
    app->add_option("--span-teeth", *span_teeth,
                    "Number of teeth spanned for the span measurement (default N phi / 180 deg + 0.5, rounded)")
        ->check(CLI::Validator(refuse_non_whole_number, "", "whole number"))
        ->check(positive());
}

void add_drawing_options(CLI::App *app, DrawingOptions *options, CLI::Option *drawing)
{
    app->add_option("--part-number", options->part_number, "The drawing's part number (title block)")->needs(drawing);
    app->add_option("--revision", options->revision, "The drawing's revision (title block)")->needs(drawing);
    app->add_option("--material", options->material, "The gear's material as the drawing states it, e.g. \"AISI 1045\"")
        ->needs(drawing);
    app->add_option("--quality", options->quality,
                    "The accuracy grade the drawing asks for, printed in its gear data, e.g. \"ISO 1328-1 grade 7\"")
        ->needs(drawing);
    options->thickness_tolerance_option =
        app->add_option("--thickness-tolerance", options->thickness_tolerance,
                        "The tooth thickness's tolerance on the pitch circle (minus from the basic thickness), in the "
                        "drawing's unit; the over-pins limits follow from it (default: half the least backlash of "
                        "ISO/TR 10064-2 for the module and centre distance)")
            ->check(decimal_number())
            ->check(positive())
            ->needs(drawing);
}

GearDrawing gear_drawing_of(const DrawingOptions &options, LengthUnit unit, const std::string &step_path)
{
    GearDrawing drawing;
    const size_t slash = step_path.find_last_of('/');
    drawing.part_name = slash == std::string::npos ? step_path : step_path.substr(slash + 1);
    drawing.title = TitleBlock{options.part_number, options.revision, options.material, iso_date_utc(std::time(nullptr))};
    drawing.quality = options.quality;
    if (options.thickness_tolerance_option != nullptr && *options.thickness_tolerance_option)
        drawing.thickness_tolerance = inches_from(unit, options.thickness_tolerance);
    return drawing;
}

void add_build_options(CLI::App *app, BuildOptions *options)
{
    options->plugin_path = default_plugin_path();
    CLI::Option *system =
        app->add_option("--system", options->tooth_system,
                        "Tooth system: 1 full depth 14.5 deg, 2 full depth 20 deg, 3 stub 20 deg, 4 coarse pitch 20 deg, "
                        "5 coarse pitch 25 deg, 6 fine pitch 20 deg")
            ->check(whole_number())
            ->check(CLI::Range(1, 6));
    options->units_option =
        app->add_option("--units", options->units_symbol,
                        "Unit of every length on the command line, at the terminal's dialog and in the files: in or "
                        "mm (default in; mm with --module). The plug-in itself works in inches: it is handed each "
                        "length divided by 25.4, unrounded")
            ->check(unit_name());
    options->pitch_diameter_option =
        app->add_option("--pitch-diameter", options->pitch_diameter,
                        "Pitch diameter in the --units (dialog default 12 in = 304.8 mm)")
            ->check(decimal_number())
            ->check(modelled_length());
    options->module_option =
        app->add_option("--module", options->module,
                        "Module m in mm, the pitch diameter per tooth: pitch diameter = teeth x m (teeth from "
                        "--teeth, else the dialog's 48). Implies --units mm and, without --system, tooth system 4. "
                        "In module terms (m = 25.4 / P mm) the systems are: 1 addendum 1 m, dedendum 1.157 m, root "
                        "fillet 0.2355 m at 14.5 deg; 2 the same at 20 deg; 3 stub 0.8 m / 1 m / 0.3 m at 20 deg; "
                        "4 1 m / 1.25 m / 0.3 m at 20 deg, the proportions of ISO 53's basic rack profile B (the "
                        "root fillet is an arc of that radius, not the generated trochoid); 5 the same at 25 deg; "
                        "6 1 m / 1.2 m + 0.0508 mm / 0.3 m at 20 deg")
            ->check(decimal_number())
            ->check(positive());
    options->teeth_option =
        app->add_option("--teeth", options->teeth, "Number of teeth, may be fractional (dialog default 48)")
            ->check(decimal_number())
            ->check(modelled_teeth());
    options->length_option =
        app->add_option("--length", options->length,
                        "Tooth length (axial length) in the --units (dialog default 2 in = 50.8 mm)")
            ->check(decimal_number())
            ->check(modelled_length());
    CLI::Option *cancel_menu =
        app->add_flag("--cancel-menu", options->cancel_menu, "Answer the tooth-system menu with Cancel");
    CLI::Option *cancel_data =
        app->add_flag("--cancel-data", options->cancel_data, "Answer the gear-data dialog with Cancel");
    app->add_option("-o,--output", options->output,
                    "STEP file to write; the PNG and JSON go beside it (default gear.step). Only a new name or a "
                    "regular file is written; a device, FIFO or folder is refused")
        ->check(file_name());
    CLI::Option *stl = app->add_flag("--stl", options->stl,
                                     "Also write an STL beside the STEP, always in millimetres (an STL carries no unit "
                                     "and slicers read millimetres), binary");
    app->add_option("--stl-tolerance", options->stl_tolerance,
                    "With --stl: the mesh's chordal deviation in --units (default 1e-4 of the outside diameter, or "
                    "1/100 of the module when that is finer: the mesh's volume within 0.1% of the solid's); one "
                    "finer than a millionth of the outside diameter is refused")
        ->check(decimal_number())
        ->check(positive())
        ->needs(stl);
    app->add_flag("--dxf", options->dxf,
                  "Also write the gear's outline beside the STEP as a DXF (layer GEAR_PROFILE) in the files' unit "
                  "($INSUNITS 1 inches, 4 millimetres): its exact arcs, lines and degree-5 flank splines");
    app->add_flag("--brep", options->brep,
                  "Also write the solid beside the STEP as OpenCASCADE's BREP text, always in millimetres (a BREP "
                  "carries no unit; FreeCAD reads millimetres): the host's own curves, surfaces and tolerances, "
                  "untranslated");
    CLI::Option *brep_only =
        app->add_flag("--brep-only", options->brep_only,
                      "Write only the BREP (as --brep) and the JSON summary, whose \"brep\" names the BREP's size and "
                      "SHA-256: no STEP and no PNG, for a program that reads the solid as BREP (the FreeCAD add-on). "
                      "-o still names the files' stem (gear.step: gear.brep, gear.json)");
    app->add_flag("--brep-binary", options->brep_binary,
                      "With --brep or --brep-only: the BREP in binary form instead of text, as <stem>.bin: "
                      "OpenCASCADE's binary shape set as FreeCAD's documents keep it (PartShape.bin; FreeCAD's "
                      "Part.Shape().importBinary reads it), every number to its bit where the text prints some "
                      "with 15 digits, written about four times faster and read faster");
    app->add_option("--journal", options->journal_path,
                    "Write every host call as one JSON line to this file (put in place when the run ends, "
                    "whatever its outcome; never the plug-in or another file of the run)")
        ->check(file_name());
    app->add_option("--plugin", options->plugin_path,
                    "The plug-in library to run (default: libspurwork.so beside spurgear); a name without a folder "
                    "is the file in the current folder when there is one, else found on the library search path")
        ->check(file_name());
    app->add_flag("--booleans", options->booleans, "Build the body by boolean cuts only (for comparison)");
    CLI::Option *inspect =
        app->add_flag("--inspect", options->inspect_after,
                      "Inspect the saved gear against the ideal one (a report and a picture); needs --system or --module");
    CLI::Option *as_json = app->add_flag("--json", options->as_json, "With --inspect: the report as JSON");
    add_shop_figure_options(app, &options->pin_diameter, &options->span_teeth);
    app->add_flag("--strict", options->strict,
                  "Save no gear that fails the build's self-check (the saved gear's inspection would fail: a "
                  "fractional tooth count, flanks off the involute, ...): exit 1, nothing written. Without it such "
                  "a gear is saved with a warning, and <stem>.json's self_check says why");
    CLI::Option *drawing =
        app->add_flag("--drawing", options->drawing,
                      "Inspect the saved gear and write its drawing beside the STEP (<stem>.pdf, one page: A4 for mm, "
                      "Letter for inches); needs --system or --module");
    add_drawing_options(app, &options->drawing_options, drawing);

    // A cancelled dialog shows no values to replace, and a cancelled menu
    // shows no data dialog at all: values given with them would be dropped.
    for (CLI::Option *value :
         {options->pitch_diameter_option, options->module_option, options->teeth_option, options->length_option}) {
        cancel_data->excludes(value);
        cancel_menu->excludes(value);
    }
    cancel_menu->excludes(system);
    cancel_menu->excludes(cancel_data);
    // A pitch diameter by module or given outright: one of the two.
    options->module_option->excludes(options->pitch_diameter_option);
    // The inspection measures against the tooth system the menu was answered
    // with: --system, or the module's default system (resolve_build_options).
    as_json->needs(inspect);
    // The inspection and the drawing read the saved STEP.
    brep_only->excludes(inspect);
    brep_only->excludes(drawing);
    add_mounting_options(app, &options->mounting, "--");
}

// What the options mean together, once parsed: the unit, mm with a module
// (--module with --units in is a contradiction), and tooth system 4 for a
// module given without --system.
Error resolve_build_options(BuildOptions *options)
{
    unit_of_symbol(options->units_symbol, &options->units);
    if (*options->module_option) {
        if (*options->units_option && options->units != LengthUnit::MILLIMETRE)
            return error(ErrorKind::USAGE, "--module is in millimetres: it contradicts --units " + options->units_symbol);
        options->units = LengthUnit::MILLIMETRE;
        if (options->tooth_system == 0) options->tooth_system = MODULE_DEFAULT_TOOTH_SYSTEM;
    }
    if (options->brep_binary && !options->brep && !options->brep_only)
        return error(ErrorKind::USAGE, "--brep-binary says how the BREP is written: give it with --brep or --brep-only");
    for (const auto &[asked, flag] : {std::pair{options->inspect_after, "--inspect"}, std::pair{options->drawing, "--drawing"}})
        if (asked && options->tooth_system == 0)
            return error(ErrorKind::USAGE, std::string(flag) + " requires --system (or --module, whose default is system 4)");
    return {};
}

int run_build_command(const BuildOptions &given)
{
    BuildOptions options = given;
    if (const Error problem = resolve_build_options(&options)) return report_failure(problem);
    now_doing("building the gear", "none of the gear's files written");
    if (const Error problem = build_and_save(options)) return report_failure(problem);
    if (!options.inspect_after && !options.drawing) return exit_code(ErrorKind::NONE);
    now_doing("inspecting the saved gear", "the gear's files are written, the inspection's are not");
    const std::string drawing_path = options.drawing ? sibling_path(options.output, ".pdf") : std::string();
    return report_inspection(inspection_of_saved_gear(options, session()), options.as_json, options.inspect_after,
                             drawing_path, gear_drawing_of(options.drawing_options, options.units, options.output));
}

}  // namespace spurgear
