// spurgear inspect: measures a saved gear STEP against the ideal gear of a tooth system, with a verdict.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/model_limits.h"
#include "common/units.h"
#include "files/file_set.h"
#include "gear_file/step_reading.h"
#include "inspect/recorded_flanks.h"

namespace spurgear {

namespace {

// Help text set as the footer of the inspect subcommand. It restates behaviour that lives
// elsewhere, so a change to ExitCode, to the order of the checks at the end of report_inspection
// or to the default file names has to be carried over here by hand.
const char *const INSPECT_EXIT_CODES = R"(Without --system and values, the tooth system and values are the build's summary's
(<stem>.json, when it belongs to the STEP); without such a summary the file may be any
one-solid external spur gear from any system, in any position: its axis, tooth count, tip and
root circles, module or diametral pitch and pressure angle are found (and the standard they
match, or "non-standard"), and its pitch (fp, Fp), profile (F_alpha, fH_alpha, ff_alpha) and
runout (Fr) deviations graded by ISO 1328-1:2013 (grades 1 to 11); --grade A makes any
deviation coarser than grade A a FAIL. Every inspection reports the same deviations and grades.
The report is in the STEP's own length unit (millimetres for a metric one, else inches), or
in --units; every length given (--pitch-diameter, --length, --pin-diameter) is in that unit too.
The report (text, or JSON with --json) goes to standard output; its last line is
PASS or FAIL: followed by every figure out of its tolerance. The picture of the first gap is
written beside the STEP (<stem>.inspection.png). The flanks are compared with the plug-in's own
curves when the build's summary (<stem>.json) is beside the STEP; without it the report says
that comparison was not made, and the verdict does not depend on it. --drawing writes the
gear drawing (one page, PDF: A4 for a millimetre report, Letter for an inch one) beside the
STEP, or at the path given (--drawing=PATH), with the mounting measured (the summary's or the
options') and the ISO 1328-1 grades; --part-number, --revision, --material, --quality and
--thickness-tolerance fill its title block and gear data. A gear with no tooth system is drawn
from its detected values (its design column the matched standard's); --thickness-tolerance
needs a tooth system.

Exit codes:
  0  the gear passed its inspection
  1  the gear failed its inspection, or the file is missing, not a STEP file or not a spur gear,
     or memory ran out ("out of memory while inspecting the gear")
  2  the command line could not be used (or its values make no gear, or a file to write is the
     STEP, its summary or the other file written: --drawing=gear.step)
  4  the inspection picture or the drawing could not be written (a gear that failed still exits 1)
  128 + the signal  ended by SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU or a
     SIGPIPE sent by another process; no temporary file is left)";

// The unit the report and the lengths given are in: --units, mm with
// --module (--module with --units in is a contradiction), else the STEP's own,
// read from the file only when a length was given in it. None when the file's
// unit could not be read: the inspection then says why the file is no gear,
// unless the reader was abandoned still running (abandoned: why, in unread).
Error report_unit(const InspectOptions &options, std::optional<LengthUnit> *units, bool *abandoned, Error *unread)
{
    // The options are pointers, null until add_inspect_command has run. Dereferencing one and
    // testing it asks CLI11 whether the option was given on the command line, while testing the
    // bare pointer would be true for a registered option even when the user left it out.
    if (*options.units_option) {
        LengthUnit unit = LengthUnit::INCH;
        // The result is not looked at because unit_name() has already refused other symbols while
        // the command line was parsed.
        unit_of_symbol(options.units_symbol, &unit);
        *units = unit;
    }
    // --module alone sets millimetres, so the STEP is not opened here for its unit. With --units
    // mm the two agree and pass, and with --units in the USAGE error names the contradiction.
    if (*options.module_option) {
        if (units->has_value() && **units != LengthUnit::MILLIMETRE)
            return error(ErrorKind::USAGE, "--module is in millimetres: it contradicts --units " + options.units_symbol);
        *units = LengthUnit::MILLIMETRE;
    }
    // A pin diameter has no option pointer kept, so a value above 0 stands for given. --module is
    // missing from the list because it has already fixed the unit above.
    const bool lengths_given = *options.pitch_diameter_option || *options.length_option || options.pin_diameter > 0 ||
                               *options.drawing_options.thickness_tolerance_option || options.mounting.any();
    // With no length to convert, units may stay empty: the caller's fallback to inches then has
    // nothing typed by the user to misread, and the file is not read a first time just for its
    // unit.
    if (units->has_value() || !lengths_given) return {};
    FileLengthUnit own;
    *unread = read_step_unit(options.file, &own, abandoned);
    // A failed read is not returned as this function's error. It stays in unread and units stays
    // empty, so the caller carries on to the inspection unless abandoned was set.
    if (!*unread) *units = own.report_unit();
    return {};
}

// The tooth system and values the build's summary beside the STEP records,
// when the summary belongs to the STEP and its dialogs chose a system; else 0
// (any spur gear, measured against its own values).
int tooth_system_of_summary(const std::string &step_path, GearValues *values)
{
    // The STEP's own path goes in along with the summary's, because a <stem>.json can sit beside a
    // STEP it does not belong to.
    const BuildSummary summary = read_build_summary(sibling_path(step_path, ".json"), step_path, 0.0);
    if (!summary.found || !summary.problem.empty() || !summary.has_dialogs) return 0;
    // The count of exactly three protects the indexing below. On each path that returns 0, values
    // is left untouched, so the caller keeps the figures it started with.
    if (summary.tooth_system < 1 || summary.tooth_system > TOOTH_SYSTEM_COUNT || summary.data_values.size() != 3)
        return 0;
    // The order is fixed: pitch diameter, teeth, length. They are stored without conversion,
    // unlike lengths from the command line, which go through modelled_inches.
    values->pitch_diameter = summary.data_values[0];
    values->teeth = summary.data_values[1];
    values->length = summary.data_values[2];
    return summary.tooth_system;
}

// What the command says when the inspection has no verdict or a failing one.
int report_inspection_failure(const Error &problem) { return report_failure(error(problem.kind, "inspect: " + problem.message)); }

}  // namespace

// Binds the options to the fields of *options, which CLI11 fills later during the parse, so the
// struct must stay at the same address until then. The stored option pointers belong to the CLI11
// app, which must still exist when run_inspect_command tests them.
CLI::App *add_inspect_command(CLI::App *app, InspectOptions *options)
{
    CLI::App *inspect = app->add_subcommand(
        "inspect", "Measure a gear STEP against the ideal gear of the tooth system and values given, or any spur gear against its own detected values, and grade it by ISO 1328-1");
    inspect->footer(INSPECT_EXIT_CODES);
    inspect->add_option("file", options->file, "The gear's STEP file")->required();
    // The range starts at 1, which leaves 0 free to mean that no tooth system was given.
    options->system_option =
        inspect->add_option("--system", options->tooth_system,
                            "Tooth system 1 to 6 (default: the build summary's, else any spur gear's own values)")
            ->check(CLI::Range(1, 6));
    inspect->add_option("--grade", options->iso1328_grade,
                        "The ISO 1328-1:2013 accuracy grade (1 to 11) every deviation must meet")
        ->check(CLI::Range(1, 11));
    options->units_option =
        inspect->add_option("--units", options->units_symbol,
                            "Unit of the report, the picture, the drawing and every length given: in or mm (default "
                            "the STEP's own length unit: mm for a metric one, else in; mm with --module)")
            ->check(unit_name());
    // decimal_number() is attached before modelled_length() because the second check expects text
    // that has already passed as a number. The other numeric options here keep the same order.
    options->pitch_diameter_option =
        inspect->add_option("--pitch-diameter", options->pitch_diameter,
                            "Pitch diameter in the report's unit (default the dialog's 12 in = 304.8 mm)")
            ->check(decimal_number())
            ->check(modelled_length());
    options->module_option =
        inspect->add_option("--module", options->module,
                            "Module m in mm instead of the pitch diameter: pitch diameter = teeth x m (teeth from "
                            "--teeth, else 48); implies --units mm")
            ->check(decimal_number())
            ->check(positive());
    // Both options set the same pitch diameter, so CLI11 refuses them together and
    // run_inspect_command never has to choose between them.
    options->module_option->excludes(options->pitch_diameter_option);
    options->teeth_option =
        inspect->add_option("--teeth", options->teeth, "Number of teeth (default 48)")
            ->check(decimal_number())
            ->check(modelled_teeth());
    options->length_option =
        inspect->add_option("--length", options->length,
                            "Tooth length in the report's unit (default the dialog's 2 in = 50.8 mm)")
            ->check(decimal_number())
            ->check(modelled_length());
    inspect->add_flag("--json", options->as_json, "Write the report as JSON instead of text");
    add_shop_figure_options(inspect, &options->pin_diameter, &options->span_teeth);
    // Accepting zero or one value lets --drawing stand alone: the option then counts as given
    // while the path stays empty, which run_inspect_command turns into the default <stem>.pdf.
    options->drawing_option =
        inspect->add_option("--drawing", options->drawing_path,
                            "Also write the gear drawing, a one-page PDF (default path: <stem>.pdf beside the STEP)")
            ->expected(0, 1);
    // The drawing option is passed along because the title block options need it, so it has to be
    // registered first.
    add_drawing_options(inspect, &options->drawing_options, options->drawing_option);
    add_mounting_options(inspect, &options->mounting, "--", /*full=*/false);
    return inspect;
}

// Turns the parsed options into one InspectionRequest in inches, then hands over to
// report_inspection. The order matters: the tooth system and the summary's values come first, then
// the unit, then the typed values that override the summary's, and last the check that no output
// would overwrite an input.
int run_inspect_command(const InspectOptions &options)
{
    // Both texts are string literals because now_doing needs them to live as long as the process.
    now_doing("inspecting the gear", "nothing written");
    // The STEP read and its text checked while the summary beside it is read.
    read_step_text_ahead(options.file);
    InspectionRequest request;
    request.step_path = options.file;
    request.tooth_system = options.tooth_system;
    request.iso1328_grade = options.iso1328_grade;
    const bool values_given = *options.pitch_diameter_option || *options.module_option || *options.teeth_option ||
                              *options.length_option;
    // Typed values are refused without --system, even when a summary could name one, so a
    // summary's system is never combined with values from the command line.
    if (!*options.system_option) {
        if (values_given)
            return report_failure(error(ErrorKind::USAGE, "inspect: values (--pitch-diameter, --module, --teeth, "
                                                          "--length) need the --system they belong to"));
        // Fills request.values too when the summary is usable. A result of 0 means the gear is
        // measured against its own detected values, which is why a thickness tolerance, tied to a
        // system's basic thickness, is refused next.
        request.tooth_system = tooth_system_of_summary(options.file, &request.values);
        if (request.tooth_system == 0 && *options.drawing_options.thickness_tolerance_option)
            return report_failure(error(ErrorKind::USAGE, "inspect: --thickness-tolerance holds a tooth system's basic "
                                                          "tooth thickness: give --system (this file has no summary "
                                                          "that names one)"));
    }
    bool abandoned = false;
    Error unread;
    if (const Error problem = report_unit(options, &request.units, &abandoned, &unread))
        return report_inspection_failure(problem);
    // A reader left running inside the modeller leaves nothing safe to tear down.
    if (abandoned) {
        // The exit code is taken before the process ends, so the reason still reaches standard
        // error. _Exit runs no destructors and need not flush C streams, hence the explicit fflush
        // of all of them.
        const int code = report_inspection_failure(unread);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // The lengths given, in the plug-in's inches from here on.
    const LengthUnit given = request.units.value_or(LengthUnit::INCH);
    // Teeth must be set before the module is handled, since the pitch diameter by module
    // multiplies by request.values.teeth.
    if (*options.teeth_option) request.values.teeth = options.teeth;
    // With --units mm, a typed 304.8 becomes 12 inches.
    if (*options.pitch_diameter_option)
        if (Error problem = modelled_inches("--pitch-diameter", options.pitch_diameter, given,
                                            &request.values.pitch_diameter))
            return report_inspection_failure(problem);
    // With --system, --teeth 48 and --module 2, the pitch diameter is 48 x 2 = 96 mm, stored as
    // about 3.78 inches.
    if (*options.module_option)
        if (Error problem =
                pitch_diameter_of_module(request.values.teeth, options.module, &request.values.pitch_diameter))
            return report_inspection_failure(problem);
    if (*options.length_option)
        if (Error problem = modelled_inches("--length", options.length, given, &request.values.length))
            return report_inspection_failure(problem);
    if (Error problem = mounting_to_measure(options.mounting, given, &request.mounting))
        return report_inspection_failure(problem);
    request.picture_path = sibling_path(options.file, ".inspection.png");
    // An option left out is 0 and stays 0 after conversion, which still asks for the usual pin.
    request.pin_diameter = inches_from(given, options.pin_diameter);
    request.span_teeth = options.span_teeth;
    std::string drawing_path;
    // The path stays empty when no drawing was asked for, and report_inspection takes an empty
    // path as no drawing. For gear.step, a bare --drawing gives gear.pdf.
    if (*options.drawing_option) drawing_path = options.drawing_path.empty() ? sibling_path(options.file, ".pdf") : options.drawing_path;
    // The false marks a file that is read; the picture and the drawing keep the default, written.
    // The summary is listed even if it was not used, so --drawing=gear.json is refused for
    // gear.step just as --drawing=gear.step is.
    std::vector<RunFile> files = {{request.step_path, "the STEP to inspect", false},
                                  {sibling_path(request.step_path, ".json"), "its summary", false},
                                  {request.picture_path, "the inspection picture"}};
    if (!drawing_path.empty()) files.push_back({drawing_path, "the drawing"});
    if (const Error clash = files_apart(files)) return report_inspection_failure(clash);
    return report_inspection(request, options.as_json, true, drawing_path,
                             gear_drawing_of(options.drawing_options, given, options.file));
}

// Works in a fixed order: measure, draw, print the report, say what became of the files on
// standard error, then choose the exit code. Write failures are held until the end so that one of
// them does not hide the report or the verdict.
int report_inspection(const InspectionRequest &request, bool as_json, bool print_report, const std::string &drawing_path,
                      const GearDrawing &drawing)
{
    InspectionReport report = inspect_gear(request);
    // The drawing of a gear measured whole, before the report that names it; it draws the
    // mounting the gear was measured against (the options', else the bound summary's).
    if (!report.problem && !drawing_path.empty() && !report.drawn.curves.empty()) {
        // Replaces the earlier text, since "nothing written" would no longer be true if memory ran
        // out from here on.
        now_doing("drawing the gear", "the inspection picture is written, the drawing is not");
        GearDrawing drawn = drawing;
        // A mounting already set by the caller wins. Otherwise the pointer refers into report, so
        // report must outlive drawn and its mounting must not be reset before the drawing is
        // written.
        if (!drawn.mounting && report.mounting_design) drawn.mounting = &*report.mounting_design;
        await_picture_fonts();
        report.drawing_problem = write_gear_drawing(drawing_path, report, drawn);
        // The path is recorded only on success, so the report and the messages below name a
        // drawing that was really written.
        if (!report.drawing_problem) report.drawing_path = drawing_path;
    }
    // Nothing measured: no report, only why. A reader still running inside
    // the modeller leaves nothing safe to tear down: end the process here.
    if (report.problem && report.reader_abandoned) {
        // This test comes before the ordinary failure return below, because returning would run
        // destructors while the reader is still at work.
        const int code = report_inspection_failure(report.problem);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    if (report.problem) return report_inspection_failure(report.problem);
    Error unprinted;
    // A failed print is kept rather than returned, so the messages about the picture and the
    // drawing still appear. Those go to standard error, leaving standard output with the report
    // alone, which matters to a program reading the JSON.
    if (print_report)
        unprinted = print_on_standard_output(as_json ? inspection_json(report).dump(2) + "\n" : inspection_text(report, request));
    if (report.picture_problem)
        std::fprintf(stderr, "spurgear: inspect: the inspection picture was not written: %s\n",
                     report.picture_problem.message.c_str());
    else if (!report.picture_path.empty())
        std::fprintf(stderr, "spurgear: inspection picture %s\n", report.picture_path.c_str());
    if (report.drawing_problem)
        std::fprintf(stderr, "spurgear: inspect: the gear drawing was not written: %s\n",
                     report.drawing_problem.message.c_str());
    else if (!report.drawing_path.empty())
        std::fprintf(stderr, "spurgear: gear drawing %s\n", report.drawing_path.c_str());
    if (unprinted) std::fprintf(stderr, "spurgear: inspect: %s\n", unprinted.message.c_str());
    // The verdict is judged before the write problems: a failing gear whose report met a full disk
    // gives 1, while a passing gear in the same case gives 4. After it, a report that was not
    // printed comes before the picture, and the picture before the drawing.
    if (const Error failed = inspection_outcome(report)) return report_inspection_failure(failed);
    if (unprinted) return exit_code(unprinted.kind);
    if (report.picture_problem) return exit_code(report.picture_problem.kind);
    if (report.drawing_problem) return exit_code(report.drawing_problem.kind);
    return EXIT_SAVED;
}

}  // namespace spurgear
