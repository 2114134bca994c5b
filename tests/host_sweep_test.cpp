// A sweep of random buildable gears through the real host: each is a valid
// solid with its gaps and volume, or a plain refusal of values it cannot build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "geometry/gear_dimensions.h"
#include "output/run_session.h"
#include "tests/gear_checks.h"

using namespace spurgear;

namespace {

int case_count()
{
    const char *text = std::getenv("SPURWORK_SWEEP_CASES");
    return text != nullptr ? std::atoi(text) : SPURWORK_SWEEP_DEFAULT_CASES;
}

unsigned sweep_seed()
{
    const char *text = std::getenv("SPURWORK_SWEEP_SEED");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261230u;
}

// The width of the gap where its flanks meet the root: at the root circle,
// between the rays through the two flanks' first poles.
double root_gap_width(const GearDimensions &d, double teeth)
{
    FlankPoles lh, rh;
    gear_flank_poles(d, teeth, &lh, &rh);
    return 2.0 * d.root_radius * std::sin(std::atan2(lh.pole[0].x, lh.pole[0].y));
}

TEST(HostSweep, RandomGearsAreValidSolidsOrPlainRefusals)
{
    std::mt19937 random(sweep_seed());
    auto log_uniform = [&](double lo, double hi) {
        return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
    };
    int built = 0, refused = 0, fillets_refused = 0;
    for (int k = 0; k < case_count(); ++k) {
        const int tooth_system = std::uniform_int_distribution<int>(1, 6)(random);
        double teeth = std::round(log_uniform(3, 400));
        if (std::uniform_real_distribution<double>(0, 1)(random) < 0.3) teeth += 0.5;  // fractional counts too
        const double pitch_diameter = log_uniform(0.1, 500), length = log_uniform(0.01, 100);
        SCOPED_TRACE(testing::Message() << "case " << k << ": system " << tooth_system << ", " << teeth
                                        << " teeth, pitch diameter " << pitch_diameter << ", length " << length);
        RunRequest request;
        request.plugin_path = SPURWORK_PLUGIN_PATH;
        request.answers.tooth_system = tooth_system;
        request.answers.pitch_diameter = pitch_diameter;
        request.answers.teeth = teeth;
        request.answers.length = length;
        testing::internal::CaptureStdout();
        const std::string problem = run_user_function(request).message;
        const std::string reports = testing::internal::GetCapturedStdout();
        ASSERT_EQ(problem, "");

        GearDimensions d;
        compute_gear_dimensions(tooth_system, GearInput{pitch_diameter, teeth, length}, &d);
        if (check_gear_dimensions(d) != GEAR_INPUT_OK) {
            // Too few teeth for the dedendum: one clear line, nothing built.
            EXPECT_EQ(reports.rfind("spurwork: no gear built: root radius", 0), 0u) << reports;
            EXPECT_TRUE(session().part.objects.empty());
            ++refused;
            continue;
        }
        // A root narrower than two fillets of the system's radius (very few
        // teeth, or fine pitch's 0.002 on a tiny gear, where the flanks cross
        // above the root) cannot be built: the host refuses the fillets or
        // the self-intersecting outline, the plug-in reports what fails after.
        const std::string first_failure = session().failed_calls.empty() ? "" : session().failed_calls.front().call;
        if ((first_failure == "UF_CURVE_create_fillet" || first_failure == "UF_MODL_create_extruded1") &&
            root_gap_width(d, teeth) < 2.0 * d.fillet_radius) {
            EXPECT_NE(reports, "");  // the plug-in reports the checked calls that failed after it
            ++fillets_refused;
            continue;
        }
        EXPECT_EQ(reports, "");
        EXPECT_TRUE(session().failed_calls.empty())
            << session().failed_calls.front().call << ": " << session().failed_calls.front().text;
        SaveResult check;
        const BodyBuild &body = checked_body(&check);
        ASSERT_FALSE(body.solid.IsNull()) << body.message;
        EXPECT_TRUE(check.valid);
        EXPECT_EQ(body.gap_count, static_cast<int>(teeth));
        // Blank minus gaps, the gap measured independently of OpenCASCADE. On
        // hundreds of small gaps, or a few on a tiny gear, the two integrations
        // part in the seventh digit; a gap too many or too few is off in the third.
        // The blank's height is the length as its six-decimal text has it.
        char height_text[64];
        std::snprintf(height_text, sizeof height_text, "%f", length);
        const double expected = expected_volume(body.gap_count, blank_radius_of_part(), std::atof(height_text));
        EXPECT_NEAR(check.volume, expected, 5e-7 * expected);
        ++built;
    }
    std::printf("[ sweep    ] %d cases: %d built, %d refused by the plug-in, %d with overlapping root fillets (seed %u)\n",
                case_count(), built, refused, fillets_refused, sweep_seed());
}

}  // namespace
