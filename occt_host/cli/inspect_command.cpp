// spurgear inspect: measures a saved gear STEP against the ideal gear of a tooth system.
#include <cstdio>

#include "cli/command.h"
#include "files/file_set.h"

namespace spurgear {

CLI::App *add_inspect_command(CLI::App *app, InspectOptions *options)
{
    CLI::App *inspect = app->add_subcommand(
        "inspect", "Measure a saved gear STEP against the ideal gear of the tooth system and values given");
    inspect->add_option("file", options->file, "The gear's STEP file")->required();
    inspect->add_option("--system", options->tooth_system, "Tooth system 1 to 6")->required()->check(CLI::Range(1, 6));
    options->pitch_diameter_option =
        inspect->add_option("--pitch-diameter", options->pitch_diameter, "Pitch diameter (default 12)");
    options->teeth_option = inspect->add_option("--teeth", options->teeth, "Number of teeth (default 48)");
    options->length_option = inspect->add_option("--length", options->length, "Tooth length (default 2)");
    inspect->add_flag("--json", options->as_json, "Write the report as JSON instead of text");
    return inspect;
}

int run_inspect_command(const InspectOptions &options)
{
    InspectionRequest request;
    request.step_path = options.file;
    request.tooth_system = options.tooth_system;
    if (*options.pitch_diameter_option) request.values.pitch_diameter = options.pitch_diameter;
    if (*options.teeth_option) request.values.teeth = options.teeth;
    if (*options.length_option) request.values.length = options.length;
    request.picture_path = sibling_path(options.file, ".inspection.png");
    return report_inspection(request, options.as_json);
}

int report_inspection(const InspectionRequest &request, bool as_json)
{
    const InspectionReport report = inspect_gear(request);
    if (!report.error.empty()) {
        std::fprintf(stderr, "spurgear: inspect: %s\n", report.error.c_str());
        return EXIT_NO_GEAR;
    }
    if (as_json)
        std::printf("%s\n", inspection_json(report).dump(2).c_str());
    else
        std::printf("%s", inspection_text(report, request).c_str());
    std::fprintf(stderr, "spurgear: inspection picture %s\n", request.picture_path.c_str());
    return EXIT_SAVED;
}

}  // namespace spurgear
