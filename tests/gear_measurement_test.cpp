// Gear inspection: saved gears measure as the ideal gear; fixtures with a
// circular-arc flank or a turned gap report their faults in numbers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "geometry/gear_dimensions.h"
#include "host/host_modelling.h"
#include "inspect/gear_measurement.h"
#include "output/run_session.h"

using namespace spurgear;

namespace {

std::string scratch(const std::string &name)
{
    return testing::TempDir() + "inspection_" + std::to_string(getpid()) + "_" + name;
}

// Builds a gear with the plug-in in the host and saves it as STEP.
std::string saved_gear(int tooth_system, double pitch_diameter, double teeth, const std::string &name)
{
    RunRequest request;
    request.plugin_path = SPURWORK_PLUGIN_PATH;
    request.answers.tooth_system = tooth_system;
    request.answers.pitch_diameter = pitch_diameter;
    request.answers.teeth = teeth;
    EXPECT_EQ(run_user_function(request).message, "");
    SaveRequest save;
    save.step_path = scratch(name + ".step");
    SaveResult saved;
    EXPECT_EQ(save_part(save, &saved).message, "");
    return save.step_path;
}

struct InspectCase {
    const char *name;
    int tooth_system;
    double pitch_diameter, teeth;
};

TEST(Inspection, SavedGearsMeasureAsTheIdealGear)
{
    const InspectCase cases[] = {
        {"system 1", 1, 12, 48}, {"system 2", 2, 12, 48}, {"system 3", 3, 12, 48},
        {"system 4", 4, 12, 48}, {"system 5", 5, 12, 48}, {"system 6", 6, 12, 48},
        {"drop radial lines", 1, 12, 60}, {"keep radial lines", 2, 12, 20},
    };
    for (const InspectCase &c : cases) {
        SCOPED_TRACE(c.name);
        InspectionRequest request;
        request.step_path = saved_gear(c.tooth_system, c.pitch_diameter, c.teeth, c.name);
        request.tooth_system = c.tooth_system;
        request.values = GearValues{c.pitch_diameter, c.teeth, 2.0};
        const InspectionReport report = inspect_gear(request);
        ASSERT_EQ(report.error, "");
        EXPECT_EQ(report.gaps_found, static_cast<int>(c.teeth));
        EXPECT_EQ(report.flanks.size(), 2 * static_cast<size_t>(c.teeth));
        EXPECT_NEAR(report.outside_diameter, report.expected_outside_diameter, 1e-6);
        EXPECT_NEAR(report.root_diameter, report.expected_root_diameter, 1e-6);
        EXPECT_NEAR(report.axial_length, 2.0, 1e-12);
        EXPECT_EQ(report.teeth.size(), static_cast<size_t>(c.teeth));
        EXPECT_LT(report.largest_thickness_error, 1e-5);
        EXPECT_LT(report.pitch_deviation_spread, 1e-9);
        // The host models the plug-in's curves themselves.
        EXPECT_LT(report.largest_curve_deviation, 1e-7);
        EXPECT_LT(report.largest_involute_deviation, 1e-5);
        EXPECT_NEAR(report.fillet_radius_min, report.expected_fillet_radius, 1e-9);
        EXPECT_NEAR(report.volume, report.blank_minus_gaps, 1e-9 * report.volume);
        EXPECT_NEAR(report.measured_base_radius, report.base_radius, 1e-5);
        std::printf("[ figures  ] %-18s involute deviation %.3g, curve deviation %.3g, thickness error %.3g, "
                    "contact ratio %.4f / %.4f\n",
                    c.name, report.largest_involute_deviation, report.largest_curve_deviation,
                    report.largest_thickness_error, report.contact_ratio_rack, report.contact_ratio_pair);
    }
}

// A 12-tooth gear of system 2 made through the host calls directly: each gap
// its own cut, flanks either the plug-in's curves or arcs through three of
// their points, one gap optionally turned a little more.
std::string fixture_gear(bool arc_flanks, double extra_turn_of_gap_3, const std::string &name)
{
    const double N = 12.0, pitch_diameter = 12.0;
    GearDimensions d;
    compute_gear_dimensions(2, GearInput{pitch_diameter, N, 2.0}, &d);
    FlankPoles lh, rh;
    gear_flank_poles(d, N, &lh, &rh);

    reset_session();
    EXPECT_EQ(UF_initialize(), 0);
    char diameter[64];
    std::snprintf(diameter, sizeof diameter, "%f", d.outside_diameter);
    const Point3 origin = {0, 0, 0}, axis = {0, 0, 1};
    Tag blank = NULL_TAG;
    EXPECT_EQ(UF_MODL_create_cyl1(0, &origin, "TOOTH_LENGTH1=2.0", diameter, &axis, &blank), 0);
    for (int gap = 0; gap < 12; ++gap) {
        const double a = gap * 2 * M_PI / N + (gap == 3 ? extra_turn_of_gap_3 : 0.0);
        auto turned = [a](double x, double y) {
            return Point3{std::cos(a) * x - std::sin(a) * y, std::sin(a) * x + std::cos(a) * y, 0.0};
        };
        auto flank = [&](const FlankPoles &poles) {
            Tag tag = NULL_TAG;
            if (arc_flanks) {
                // The arc through the curve's ends and its middle (the Bezier at u = 1/2).
                const double b[6] = {1 / 32.0, 5 / 32.0, 10 / 32.0, 10 / 32.0, 5 / 32.0, 1 / 32.0};
                double mx = 0, my = 0;
                for (int i = 0; i < 6; ++i) {
                    mx += b[i] * poles.pole[i].x;
                    my += b[i] * poles.pole[i].y;
                }
                const Point3 s = turned(poles.pole[0].x, poles.pole[0].y), m = turned(mx, my),
                             e = turned(poles.pole[5].x, poles.pole[5].y);
                EXPECT_EQ(UF_CURVE_create_arc_thru_3pts(1, &s, &m, &e, &tag), 0);
            } else {
                double rows[24], knots[12];
                fill_knot_sequence(knots);
                for (int i = 0; i < 6; ++i) {
                    const Point3 p = turned(poles.pole[i].x, poles.pole[i].y);
                    rows[4 * i] = p.x;
                    rows[4 * i + 1] = p.y;
                    rows[4 * i + 2] = 0;
                    rows[4 * i + 3] = 1;
                }
                int k_fixup, p_fixup;
                EXPECT_EQ(UF_MODL_create_spline(6, 6, knots, rows, &tag, &k_fixup, &p_fixup), 0);
            }
            return tag;
        };
        const double Rr = d.root_radius;
        auto root_of = [&](const Point3 &p) {
            const double r = std::hypot(p.x, p.y);
            return Point3{p.x * Rr / r, p.y * Rr / r, 0.0};
        };
        const Point3 lh0 = turned(lh.pole[0].x, lh.pole[0].y), rh0 = turned(rh.pole[0].x, rh.pole[0].y);
        const Point3 lh5 = turned(lh.pole[5].x, lh.pole[5].y), rh5 = turned(rh.pole[5].x, rh.pole[5].y);
        const Point3 top = turned(0, d.pitch_radius + d.addendum), bottom = turned(0, Rr);
        const Point3 lh_root = root_of(lh0), rh_root = root_of(rh0);
        Tag curves[6];
        EXPECT_EQ(UF_CURVE_create_arc_thru_3pts(1, &lh5, &top, &rh5, &curves[0]), 0);
        curves[1] = flank(lh);
        const Line lh_line = {lh0, lh_root}, rh_line = {rh_root, rh0};
        EXPECT_EQ(UF_CURVE_create_line(&lh_line, &curves[2]), 0);
        EXPECT_EQ(UF_CURVE_create_arc_thru_3pts(1, &lh_root, &bottom, &rh_root, &curves[3]), 0);
        EXPECT_EQ(UF_CURVE_create_line(&rh_line, &curves[4]), 0);
        curves[5] = flank(rh);
        ObjectList loop = nullptr, features = nullptr;
        EXPECT_EQ(UF_MODL_create_list(&loop), 0);
        for (Tag curve : curves) EXPECT_EQ(UF_MODL_put_list_item(loop, curve), 0);
        const char *limits[2] = {"0.0", "TOOTH_LENGTH1"};
        EXPECT_EQ(UF_MODL_create_extruded1(loop, "0.0", limits, &origin, &axis, 2, blank, &features), 0);
        UF_MODL_delete_list(&loop);
        UF_MODL_delete_list(&features);
    }
    EXPECT_EQ(UF_terminate(), 0);
    SaveRequest save;
    save.step_path = scratch(name + ".step");
    SaveResult saved;
    EXPECT_EQ(save_part(save, &saved).message, "");
    return save.step_path;
}

InspectionReport inspect_fixture(const std::string &path)
{
    InspectionRequest request;
    request.step_path = path;
    request.tooth_system = 2;
    request.values = GearValues{12.0, 12.0, 2.0};
    request.picture_path = scratch("fixture.png");
    return inspect_gear(request);
}

TEST(Inspection, FixtureWithTheRightFlanksPasses)
{
    const InspectionReport report = inspect_fixture(fixture_gear(/*arc_flanks=*/false, 0.0, "right"));
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.gaps_found, 12);
    EXPECT_LT(report.largest_curve_deviation, 1e-7);
    EXPECT_LT(report.largest_involute_deviation, 1e-4);
    EXPECT_LT(report.pitch_deviation_spread, 1e-9);
    // 12 teeth of a 20-degree full-depth system: below the 17.1 where a rack undercuts.
    EXPECT_TRUE(report.undercut_risk);
    EXPECT_NEAR(report.undercut_teeth, 2.0 / (std::sin(20 * M_PI / 180) * std::sin(20 * M_PI / 180)), 1e-6);
}

TEST(Inspection, TurnedGapShowsAsPitchAndThicknessError)
{
    const double half_degree = 0.5 * M_PI / 180.0;
    const InspectionReport report = inspect_fixture(fixture_gear(/*arc_flanks=*/false, half_degree, "turned"));
    ASSERT_EQ(report.error, "");
    const double arc = 6.0 * half_degree;  // along the pitch circle
    EXPECT_NEAR(report.pitch_deviation_spread, arc, 1e-9);
    // The turn on top of the fit's own few-micro-inch error at 12 teeth.
    EXPECT_NEAR(report.largest_thickness_error, arc, 1e-5);
    int moved = 0;
    for (const FlankMeasure &flank : report.flanks)
        if (std::abs(flank.spacing_deviation - arc) < 1e-9) ++moved;
    EXPECT_EQ(moved, 2);  // both flanks of the one turned gap
    // The turned gap's flanks are no longer the plug-in's curves for that gap.
    EXPECT_NEAR(report.largest_curve_deviation, 0.0, 0.1);
    EXPECT_GT(report.largest_curve_deviation, 0.01);
}

TEST(Inspection, CircularArcFlankShowsItsFormDeviation)
{
    const InspectionReport report = inspect_fixture(fixture_gear(/*arc_flanks=*/true, 0.0, "arcs"));
    ASSERT_EQ(report.error, "");
    // The same deviation measured independently: arc points against a dense
    // exact involute through the same pitch point, closest distances.
    GearDimensions d;
    compute_gear_dimensions(2, GearInput{12.0, 12.0, 2.0}, &d);
    FlankPoles lh, rh;
    gear_flank_poles(d, 12.0, &lh, &rh);
    const FlankMeasure *leading = nullptr;
    for (const FlankMeasure &f : report.flanks)
        if (f.gap == 0 && f.leading) leading = &f;
    ASSERT_NE(leading, nullptr);

    // The arc of gap 1's leading flank: through lh pole 0, the Bezier's middle and pole 5.
    const double b[6] = {1 / 32.0, 5 / 32.0, 10 / 32.0, 10 / 32.0, 5 / 32.0, 1 / 32.0};
    double mx = 0, my = 0;
    for (int i = 0; i < 6; ++i) {
        mx += b[i] * lh.pole[i].x;
        my += b[i] * lh.pole[i].y;
    }
    const double ax = lh.pole[0].x, ay = lh.pole[0].y, ex = lh.pole[5].x, ey = lh.pole[5].y;
    const double det = 2 * (ax * (my - ey) + mx * (ey - ay) + ex * (ay - my));
    const double ux = ((ax * ax + ay * ay) * (my - ey) + (mx * mx + my * my) * (ey - ay) + (ex * ex + ey * ey) * (ay - my)) / det;
    const double uy = ((ax * ax + ay * ay) * (ex - mx) + (mx * mx + my * my) * (ax - ex) + (ex * ex + ey * ey) * (mx - ax)) / det;
    const double rho = std::hypot(ax - ux, ay - uy);
    const double t0 = std::atan2(ay - uy, ax - ux), tm = std::atan2(my - uy, mx - ux);
    double t1 = std::atan2(ey - uy, ex - ux);
    // Sweep from the start through the middle to the end.
    double sweep = std::remainder(t1 - t0, 2 * M_PI);
    if (std::remainder(tm - t0, 2 * M_PI) * sweep < 0 || std::abs(std::remainder(tm - t0, 2 * M_PI)) > std::abs(sweep))
        sweep = sweep > 0 ? sweep - 2 * M_PI : sweep + 2 * M_PI;
    auto arc_point = [&](double f) { return std::make_pair(ux + rho * std::cos(t0 + f * sweep), uy + rho * std::sin(t0 + f * sweep)); };
    // Its pitch point, and the exact involute through it.
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        const auto p = arc_point(mid);
        (std::hypot(p.first, p.second) < d.pitch_radius ? lo : hi) = mid;
    }
    const auto pitch_point = arc_point(lo);
    const double pitch_angle = std::atan2(pitch_point.second, pitch_point.first);
    auto inv = [&](double r) {
        const double t = std::sqrt(std::max(0.0, (r / d.base_radius) * (r / d.base_radius) - 1));
        return t - std::atan(t);
    };
    std::vector<std::pair<double, double>> involute;
    const double r_lo = std::hypot(ax, ay) * 0.999, r_hi = std::hypot(ex, ey) * 1.001;
    for (int i = 0; i <= 20000; ++i) {
        const double r = r_lo + (r_hi - r_lo) * i / 20000.0;
        const double angle = pitch_angle - (inv(r) - inv(d.pitch_radius));
        involute.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    double largest = 0;
    for (int k = 0; k <= 400; ++k) {
        const auto p = arc_point(k / 400.0);
        double nearest = 1e300;
        for (size_t i = 0; i + 1 < involute.size(); ++i) {
            const double sx = involute[i + 1].first - involute[i].first, sy = involute[i + 1].second - involute[i].second;
            const double t = std::clamp(((p.first - involute[i].first) * sx + (p.second - involute[i].second) * sy) /
                                            (sx * sx + sy * sy),
                                        0.0, 1.0);
            nearest = std::min(nearest, std::hypot(p.first - involute[i].first - t * sx, p.second - involute[i].second - t * sy));
        }
        largest = std::max(largest, nearest);
    }
    EXPECT_GT(largest, 1e-4);
    EXPECT_NEAR(std::abs(leading->involute_deviation), largest, 0.01 * largest);
    EXPECT_GT(report.largest_curve_deviation, 1e-5);
}

TEST(Inspection, FilesThatAreNoGearAreRefusedPlainly)
{
    const std::string text_file = scratch("notes.step");
    { std::ofstream(text_file) << "a shopping list\n"; }
    InspectionRequest request;
    request.step_path = text_file;
    EXPECT_NE(inspect_gear(request).error.find("is not a STEP file"), std::string::npos);
    request.step_path = scratch("missing.step");
    EXPECT_NE(inspect_gear(request).error.find("cannot open"), std::string::npos);

    // A plain cylinder: a solid, but no gear.
    reset_session();
    ASSERT_EQ(UF_initialize(), 0);
    const Point3 origin = {0, 0, 0}, axis = {0, 0, 1};
    Tag blank = NULL_TAG;
    ASSERT_EQ(UF_MODL_create_cyl1(0, &origin, "2", "10", &axis, &blank), 0);
    SaveRequest save;
    save.step_path = scratch("cylinder.step");
    SaveResult saved;
    ASSERT_EQ(save_part(save, &saved).message, "");
    request.step_path = save.step_path;
    const InspectionReport report = inspect_gear(request);
    EXPECT_NE(report.error.find("is not a spur gear"), std::string::npos) << report.error;
}

}  // namespace
