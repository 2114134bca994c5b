// Benchmarks of the solid checks on gears the host built: the full analyzer against the check made for prisms.
#include <benchmark/benchmark.h>

#include "model/solid_check.h"
#include "output/run_session.h"

namespace {

using namespace spurgear;

// Builds a fine-pitch gear of the given teeth (P = 4) and returns its body.
const BodyBuild &gear_body(int teeth)
{
    RunRequest request;
    request.plugin_path = SPURWORK_PLUGIN_PATH;
    request.answers.tooth_system = 6;
    request.answers.pitch_diameter = teeth / 4.0;
    request.answers.teeth = teeth;
    run_user_function(request);
    return current_body();
}

void BM_FullCheck(benchmark::State &state)
{
    const BodyBuild &body = gear_body(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(check_solid_fully(body.solid).valid);
}
BENCHMARK(BM_FullCheck)->Arg(48)->Arg(240)->Arg(480)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrismCheck(benchmark::State &state)
{
    const BodyBuild &body = gear_body(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(check_prism_solid(body.solid).valid);
}
BENCHMARK(BM_PrismCheck)->Arg(48)->Arg(240)->Arg(480)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
