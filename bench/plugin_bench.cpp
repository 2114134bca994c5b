// Benchmarks of the plug-in: one whole run in the recording host, and the flank fit alone.
#include <benchmark/benchmark.h>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "geometry/gear_dimensions.h"
#include "tests/recording_host.h"

namespace {

void BM_WholeRunInRecordingHost(benchmark::State &state)
{
    HostScript script;
    script.menu_result = 6;
    script.dialog_writes_values = true;
    script.dialog_values[0] = 12.0;
    script.dialog_values[1] = static_cast<double>(state.range(0));
    script.dialog_values[2] = 2.0;
    for (auto _ : state) {
        PluginRun run = run_plugin(script);
        benchmark::DoNotOptimize(run.calls.data());
    }
}
BENCHMARK(BM_WholeRunInRecordingHost)->Arg(48)->Arg(240)->Unit(benchmark::kMicrosecond);

void BM_FactorFitAndPlaceFlanks(benchmark::State &state)
{
    GearDimensions d;
    compute_gear_dimensions(2, GearInput{12.0, 48.0, 2.0}, &d);
    double roll_start;
    const ProfileCase profile_case = choose_profile_case(d, &roll_start);
    for (auto _ : state) {
        CollocationLu factors;
        factor_collocation(&factors);
        const PlacedFlanks flanks = fit_and_place_flanks(factors, d, profile_case, roll_start, 48.0);
        benchmark::DoNotOptimize(flanks.rh.pole[5].y);
    }
}
BENCHMARK(BM_FactorFitAndPlaceFlanks);

}  // namespace

BENCHMARK_MAIN();
