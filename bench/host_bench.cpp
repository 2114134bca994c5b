// Benchmarks of the OpenCASCADE host: whole spurgear runs, and the body, check, STEP and picture apart.
#include <BRepCheck_Analyzer.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <STEPEdit.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepWriter.hxx>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "drawing/gear_drawing.h"
#include "inspect/gear_measurement.h"
#include "gear_file/step_reading.h"
#include "output/part_picture.h"
#include "output/profile_dxf.h"
#include "bench_runs.h"
#include "output/run_session.h"
#include "output/solid_step.h"

using namespace spurgear;

namespace {

// The time per tooth (the benchmark's argument): it should stay flat as the count grows.
void per_tooth(benchmark::State &state)
{
    state.counters["per_tooth"] = benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Load, build (with the view fit's picture), check, and write STEP, PNG and JSON. Wall time:
// the save runs its check, volume, picture and STEP side by side.
void BM_WholeRun(benchmark::State &state)
{
    const RunRequest request = gear_request(static_cast<int>(state.range(0)));
    SaveRequest save;
    save.step_path = scratch_step();
    for (auto _ : state) {
        run_user_function(request);
        SaveResult saved;
        if (const Error problem = save_part(save, &saved)) state.SkipWithError(problem.message.c_str());
    }
    per_tooth(state);
}
BENCHMARK(BM_WholeRun)->Arg(48)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plug-in's run in the host alone (its host calls, no body, no saving),
// per tooth: every host call should cost the same whatever the part's size,
// so the time per tooth should stay flat as the count grows. Up to the host's
// 1000 teeth: past it the host refuses the pattern and the run times its failure reports.
void BM_PluginRun(benchmark::State &state)
{
    const int teeth = static_cast<int>(state.range(0));
    const RunRequest request = gear_request(teeth);
    for (auto _ : state)
        if (const Error problem = run_user_function(request)) state.SkipWithError(problem.message.c_str());
    per_tooth(state);
}
BENCHMARK(BM_PluginRun)->Arg(48)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_BodyBuild(benchmark::State &state)
{
    run_user_function(gear_request(static_cast<int>(state.range(0))));
    const BodyMethod method = state.range(1) == 0 ? BodyMethod::AUTOMATIC : BodyMethod::GENERAL_BOOLEANS;
    for (auto _ : state) {
        BodyBuild body = build_body(session().part, method);
        benchmark::DoNotOptimize(body.solid);
    }
    state.SetLabel(state.range(1) == 0 ? "section prism" : "boolean cut");
}
BENCHMARK(BM_BodyBuild)->Args({48, 0})->Args({240, 0})->Args({48, 1})->Unit(benchmark::kMillisecond);

void BM_ValidityCheck(benchmark::State &state)
{
    run_user_function(gear_request(static_cast<int>(state.range(0))));
    const TopoDS_Shape solid = current_body().solid;
    for (auto _ : state) benchmark::DoNotOptimize(BRepCheck_Analyzer(solid, Standard_True, Standard_True).IsValid());
}
BENCHMARK(BM_ValidityCheck)->Arg(48)->Arg(240)->Unit(benchmark::kMillisecond);

void BM_Picture(benchmark::State &state)
{
    run_user_function(gear_request(static_cast<int>(state.range(0))));
    std::vector<unsigned char> png;
    for (auto _ : state) draw_part_picture(session().part, current_body(), 1.0, LengthUnit::INCH, &png);
}
BENCHMARK(BM_Picture)->Arg(48)->Arg(240)->Unit(benchmark::kMillisecond);

void BM_SaveFiles(benchmark::State &state)
{
    run_user_function(gear_request(static_cast<int>(state.range(0))));
    SaveRequest save;
    save.step_path = scratch_step();
    for (auto _ : state) {
        SaveResult saved;
        save_part(save, &saved);
        state.counters["step_s"] = saved.step_seconds;
        state.counters["check_s"] = saved.check_seconds;
        state.counters["picture_s"] = saved.picture_seconds;
    }
    per_tooth(state);
}
BENCHMARK(BM_SaveFiles)->Arg(48)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenCASCADE's own STEP writer on the same solid and settings, for comparison
// with ours: its transfer reorders every face's edges (the N^2 of the end faces).
std::string stock_writer_step(const TopoDS_Shape &solid)
{
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    Interface_Static::SetCVal("write.step.unit", "INCH");
    Interface_Static::SetCVal("write.step.product.name", "spur_gear");
    Interface_Static::SetIVal("write.surfacecurve.mode", 0);
    STEPControl_Writer writer;
    if (writer.Transfer(solid, STEPControl_AsIs, Standard_False) != IFSelect_RetDone) return "";
    StepData_StepWriter step_writer(writer.Model());
    step_writer.SendModel(Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol()));
    std::ostringstream out;
    step_writer.Print(out);
    return out.str();
}

// The STEP text of the built solid, its side faces first, as a save writes it
// (second argument 0, the model released in the loop) or as OpenCASCADE's
// own writer would (1), per tooth: ours should stay flat as the count grows.
void BM_StepText(benchmark::State &state)
{
    run_user_function(gear_request(static_cast<int>(state.range(0))));
    const TopoDS_Shape solid = with_end_faces_last(current_body().solid, gp::DZ());
    const bool stock = state.range(1) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        if (stock) {
            text = stock_writer_step(solid);
        } else {
            SpentStepModel spent;
            if (const Error problem = solid_step_text(solid, LengthUnit::INCH, "spur_gear", &text, &spent))
                state.SkipWithError(problem.message.c_str());
        }
        bytes = text.size();
    }
    state.counters["step_bytes"] = static_cast<double>(bytes);
    state.SetLabel(stock ? "OpenCASCADE's writer" : "ours");
    per_tooth(state);
}
BENCHMARK(BM_StepText)->ArgsProduct({{48, 240, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The outline DXF: the base face's curves, then their text (what --dxf adds to a save).
void BM_OutlineDxf(benchmark::State &state)
{
    run_user_function(gear_request(static_cast<int>(state.range(0))));
    SaveResult checked;
    const BodyBuild &body = checked_body(&checked);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<ProfileCurve> outline;
        if (const Error problem = gear_profile(body.solid, gp_Ax2(), &outline)) state.SkipWithError(problem.message.c_str());
        bytes = outline_dxf_text(outline).size();
    }
    state.counters["dxf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OutlineDxf)->Arg(48)->Arg(240)->Unit(benchmark::kMillisecond);

// Builds and saves the gear of that many teeth (P 4) for an inspection; its STEP's path.
std::string saved_gear(benchmark::State &state, int teeth)
{
    run_user_function(gear_request(teeth));
    SaveRequest save;
    save.step_path = scratch_step();
    SaveResult saved;
    if (const Error problem = save_part(save, &saved)) state.SkipWithError(problem.message.c_str());
    return save.step_path;
}

// The benchmark's loop: the inspection, stopped at one that fails; the last report.
InspectionReport inspect_repeatedly(benchmark::State &state, const InspectionRequest &request)
{
    InspectionReport report;
    for (auto _ : state) {
        report = inspect_gear(request);
        if (const Error outcome = inspection_outcome(report)) {
            state.SkipWithError(outcome.message.c_str());
            break;
        }
        state.counters["read_s"] = report.read_seconds;
    }
    return report;
}

// Inspection of a saved gear: read the STEP, section it, measure every flank
// against the ideal involute and the plug-in's curves from the summary, judge it.
// The second argument 1 also writes the gear drawing (PDF) from the report.
void BM_Inspection(benchmark::State &state)
{
    const int teeth = static_cast<int>(state.range(0));
    const bool drawing = state.range(1) != 0;
    InspectionRequest request;
    request.step_path = saved_gear(state, teeth);
    request.tooth_system = 2;
    request.values = GearValues{teeth / 4.0, static_cast<double>(teeth), 2.0};
    const std::string drawing_path = request.step_path.substr(0, request.step_path.size() - 5) + ".pdf";
    GearDrawing sheet;
    sheet.part_name = "gear.step";
    for (auto _ : state) {
        const InspectionReport report = inspect_gear(request);
        if (const Error outcome = inspection_outcome(report)) {
            state.SkipWithError(outcome.message.c_str());
            break;
        }
        if (drawing)
            if (const Error problem = write_gear_drawing(drawing_path, report, sheet)) {
                state.SkipWithError(problem.message.c_str());
                break;
            }
        state.counters["read_s"] = report.read_seconds;
        state.counters["compared"] = report.curves.made ? 1 : 0;
    }
}

// An inspection as `spurgear inspect FILE --pitch-diameter D ...` runs it: the
// file's unit read first (to take the lengths given in it), then the inspection.
void BM_InspectionOfLengthsGiven(benchmark::State &state)
{
    const int teeth = static_cast<int>(state.range(0));
    run_user_function(gear_request(teeth));
    SaveRequest save;
    save.step_path = scratch_step();
    SaveResult saved;
    if (const Error problem = save_part(save, &saved)) state.SkipWithError(problem.message.c_str());
    InspectionRequest request;
    request.step_path = save.step_path;
    request.tooth_system = 2;
    request.values = GearValues{teeth / 4.0, static_cast<double>(teeth), 2.0};
    for (auto _ : state) {
        FileLengthUnit unit;
        bool abandoned = false;
        if (const Error problem = read_step_unit(save.step_path, &unit, &abandoned)) state.SkipWithError(problem.message.c_str());
        const InspectionReport report = inspect_gear(request);
        if (const Error outcome = inspection_outcome(report)) {
            state.SkipWithError(outcome.message.c_str());
            break;
        }
    }
}
BENCHMARK(BM_InspectionOfLengthsGiven)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// At 240 and 1000 teeth an inspection should take no longer than building the
// gear does (BM_WholeRun).
BENCHMARK(BM_Inspection)
    ->Args({48, 0})
    ->Args({240, 0})
    ->Args({1000, 0})
    ->Args({48, 1})
    ->Args({240, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Inspection of a gear as any system's: read the STEP, find its axis and outline,
// detect its values, fit every flank's involute and grade its deviations (no
// tooth system, no summary). At 240 and 1000 teeth it should take no longer
// than building the gear does (BM_WholeRun/240, /1000).
void BM_AnyGearInspection(benchmark::State &state)
{
    const int teeth = static_cast<int>(state.range(0));
    InspectionRequest request;
    request.step_path = saved_gear(state, teeth);
    request.tooth_system = 0;
    inspect_repeatedly(state, request);
    per_tooth(state);
}
BENCHMARK(BM_AnyGearInspection)->Arg(48)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// The fastest of a few whole builds without a self-check (run, save STEP, PNG and JSON), seconds.
double whole_build_seconds(int teeth)
{
    SaveRequest save;
    save.step_path = scratch_step();
    double fastest = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run_user_function(gear_request(teeth));
        SaveResult saved;
        save_part(save, &saved);
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}

// A build's self-check of its solid in memory, alone; "of_build" is its time
// over a whole build's (what it adds to a build, run after the check and
// the STEP's writing).
void BM_SelfCheck(benchmark::State &state)
{
    const int teeth = static_cast<int>(state.range(0));
    const double build = whole_build_seconds(teeth);
    run_user_function(gear_request(teeth));
    const TopoDS_Shape solid = current_body().solid;
    const GearValues values{teeth / 4.0, static_cast<double>(teeth), 2.0};
    // The plug-in's curves as the build records them, compared as the build does.
    const PluginCurves curves = plugin_curves(session().part);
    const RecordedSplines recorded{curves.spline_poles, curves.pattern_step};
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const InspectionReport report = self_check_solid(solid, 2, values, LengthUnit::INCH, recorded);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!report.pass || !report.curves.made) {
            state.SkipWithError("the self-check fails a good gear, or compared no curves");
            break;
        }
    }
    state.counters["build_s"] = build;
    state.counters["of_build"] =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())) / build;
}
BENCHMARK(BM_SelfCheck)->Arg(48)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
