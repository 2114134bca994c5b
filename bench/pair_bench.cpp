// Benchmarks of the pair's files: the assembly STEP, the mesh zone's PNG and the turning GIF,
// for a gear and a mate five times its size built by the host and checked once.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "output/run_session.h"
#include "pair/gear_pair.h"

namespace {

using namespace spurgear;

// System 2 at P = 4: the member of the given teeth, built and outlined.
PairMember built_member(int teeth)
{
    PairMember member;
    member.values = GearValues{teeth / 4.0, static_cast<double>(teeth), 1.0};
    RunRequest request;
    request.plugin_path = SPURWORK_PLUGIN_PATH;
    request.answers.tooth_system = 2;
    request.answers.pitch_diameter = member.values.pitch_diameter;
    request.answers.teeth = member.values.teeth;
    request.answers.length = member.values.length;
    run_user_function(request);
    SaveResult check;
    member.solid = checked_body(&check).solid;
    gear_outline(member.solid, 2, member.values, &member.outline);
    return member;
}

struct CheckedPair {
    GearPair pair;
    MeshReport report;
};

// The pair of a gear of teeth teeth and a mate of five times as many, checked at the standard centres.
const CheckedPair &checked_pair(int teeth)
{
    static std::map<int, std::unique_ptr<CheckedPair>> pairs;
    std::unique_ptr<CheckedPair> &made = pairs[teeth];
    if (made) return *made;
    made = std::make_unique<CheckedPair>();
    made->pair.tooth_system = 2;
    made->pair.gear = built_member(teeth);
    made->pair.mate = built_member(5 * teeth);
    made->pair.centre_distance = 6.0 * teeth / 8.0;
    MeshRequest request;
    request.gear = &made->pair.gear.outline;
    request.mate = &made->pair.mate.outline;
    request.centre_distance = made->pair.centre_distance;
    made->report = check_mesh(request);
    return *made;
}

void BM_AssemblyStep(benchmark::State &state)
{
    const CheckedPair &checked = checked_pair(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string step;
        benchmark::DoNotOptimize(assembly_step_text(checked.pair, checked.report, &step).kind);
    }
}
BENCHMARK(BM_AssemblyStep)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshZonePicture(benchmark::State &state)
{
    const CheckedPair &checked = checked_pair(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<unsigned char> png;
        benchmark::DoNotOptimize(draw_mesh_zone(checked.pair, checked.report, &png));
    }
}
BENCHMARK(BM_MeshZonePicture)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurningGif(benchmark::State &state)
{
    const CheckedPair &checked = checked_pair(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string gif;
        benchmark::DoNotOptimize(draw_turning_pair(checked.pair, checked.report, &gif));
    }
}
BENCHMARK(BM_TurningGif)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
