// Tooth arithmetic: dimensions of the six tooth systems, the collocation factors, the flank fit and placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "geometry/gear_dimensions.h"
#include "tests/reference_gears.h"

namespace {

// The printed figures are rounded to six decimals.
const double SIX_DECIMALS = 5.1e-7;

GearDimensions dimensions_of(int tooth_system, double pitch_diameter, double teeth)
{
    GearDimensions d;
    EXPECT_TRUE(compute_gear_dimensions(tooth_system, GearInput{pitch_diameter, teeth, 2.0}, &d));
    return d;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct DefaultGearCase {
    int tooth_system;
    double outside_diameter, dedendum, root_radius, clearance, fillet_radius, base_radius, roll_max, roll_start;
    ProfileCase profile_case;
};

// Pitch diameter 12, 48 teeth: P 4 and R 6 for every system.
const DefaultGearCase DEFAULT_GEARS[] = {
    {1, 12.5, 0.28925, 5.71075, 0.03925, 0.058875, 5.808886, 0.397042, 0.0, ROOT_BELOW_BASE},
    {2, 12.5, 0.28925, 5.71075, 0.03925, 0.058875, 5.638156, 0.478344, 0.160987, ROOT_ABOVE_BASE},
    {3, 12.4, 0.25, 5.75, 0.05, 0.075, 5.638156, 0.457418, 0.200169, ROOT_ABOVE_BASE},
    {4, 12.5, 0.3125, 5.6875, 0.0625, 0.075, 5.638156, 0.478344, 0.132591, ROOT_ABOVE_BASE},
    {5, 12.5, 0.3125, 5.6875, 0.0625, 0.075, 5.437847, 0.566577, 0.306477, ROOT_ABOVE_BASE},
    {6, 12.5, 0.302, 5.698, 0.052, 0.075, 5.638156, 0.478344, 0.146086, ROOT_ABOVE_BASE},
};

TEST(GearDimensions, DefaultGearOfEverySystem)
{
    for (const DefaultGearCase &c : DEFAULT_GEARS) {
        SCOPED_TRACE(c.tooth_system);
        const GearDimensions d = dimensions_of(c.tooth_system, 12.0, 48.0);
        EXPECT_EQ(d.pitch_radius, 6.0);
        EXPECT_EQ(d.diametral_pitch, 4.0);
        EXPECT_NEAR(d.outside_diameter, c.outside_diameter, 1e-12);
        EXPECT_NEAR(d.dedendum, c.dedendum, 1e-12);
        EXPECT_NEAR(d.root_radius, c.root_radius, 1e-12);
        EXPECT_NEAR(d.clearance, c.clearance, 1e-12);
        EXPECT_NEAR(d.fillet_radius, c.fillet_radius, 1e-12);
        EXPECT_NEAR(d.base_radius, c.base_radius, SIX_DECIMALS);
        EXPECT_NEAR(d.roll_max, c.roll_max, SIX_DECIMALS);
        double roll_start = -1.0;
        EXPECT_EQ(choose_profile_case(d, &roll_start), c.profile_case);
        EXPECT_NEAR(roll_start, c.roll_start, SIX_DECIMALS);
    }
}

TEST(GearDimensions, EveryDimensionToTheBit)
{
    for (const ReferenceGear &ref : REFERENCE_GEARS) {
        SCOPED_TRACE(testing::Message() << "system " << ref.tooth_system << ", " << ref.number_of_teeth << " teeth on "
                                        << ref.pitch_diameter);
        const GearDimensions d = dimensions_of(ref.tooth_system, ref.pitch_diameter, ref.number_of_teeth);
        EXPECT_PRED2(same_bits, d.pitch_radius, ref.pitch_radius);
        EXPECT_PRED2(same_bits, d.base_radius, ref.base_radius);
        EXPECT_PRED2(same_bits, d.diametral_pitch, ref.diametral_pitch);
        EXPECT_PRED2(same_bits, d.addendum, ref.addendum);
        EXPECT_PRED2(same_bits, d.dedendum, ref.dedendum);
        EXPECT_PRED2(same_bits, d.clearance, ref.clearance);
        EXPECT_PRED2(same_bits, d.fillet_radius, ref.fillet_radius);
        EXPECT_PRED2(same_bits, d.root_radius, ref.root_radius);
        EXPECT_PRED2(same_bits, d.outside_diameter, ref.outside_diameter);
        EXPECT_PRED2(same_bits, d.roll_max, ref.roll_max);
        double roll_start = -1.0;
        choose_profile_case(d, &roll_start);
        EXPECT_PRED2(same_bits, roll_start, ref.roll_start);
    }
}

TEST(GearDimensions, TheReferenceGearsTellTheOrdersApart)
{
    // Fine pitch at pitch diameter 7 with 31 teeth: P is no round number, so
    // dividing by P and multiplying by pitch diameter / teeth differ in the
    // last bit; the degree factor differs from pi / 180 for every gear.
    const ReferenceGear &fine = *reference_gear(6, 7.0, 31.0);
    EXPECT_FALSE(same_bits(fine.dedendum, 1.2 * 7.0 / 31.0 + 0.002));
    EXPECT_FALSE(same_bits(fine.clearance, 0.2 * 7.0 / 31.0 + 0.002));
    EXPECT_FALSE(same_bits(fine.fillet_radius, 0.3 * 7.0 / 31.0));
    EXPECT_FALSE(same_bits(fine.base_radius, std::cos(20.0 * M_PI / 180.0) * 3.5));
    // Full depth: 1.5 times the clearance, not 1.5 * 0.157 / P.
    const ReferenceGear &full_depth = *reference_gear(1, 7.0, 31.0);
    EXPECT_FALSE(same_bits(full_depth.fillet_radius, 1.5 * 0.157 / (31.0 / 7.0)));
}

struct ProfileBoundaryCase {
    int tooth_system;
    double pitch_diameter, teeth, root_radius, base_radius;
    ProfileCase profile_case;
};

TEST(GearDimensions, ProfileCaseAtTheBaseCircle)
{
    const ProfileBoundaryCase cases[] = {
        {1, 12.0, 75.0, 5.814880, 5.808886, ROOT_ABOVE_BASE},
        {2, 12.0, 38.0, 5.634632, 5.638156, ROOT_BELOW_BASE},
        {2, 12.0, 39.0, 5.644, 5.638156, ROOT_ABOVE_BASE},
        {2, 120.0, 38.0, 56.346316, 56.381557, ROOT_BELOW_BASE},
        {2, 120.0, 39.0, 56.44, 56.381557, ROOT_ABOVE_BASE},
        {6, 12.0, 40.0, 5.638, 5.638156, ROOT_BELOW_BASE},
        {6, 24.0, 40.0, 11.278, 11.276311, ROOT_ABOVE_BASE},
    };
    for (const ProfileBoundaryCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.tooth_system << ", " << c.teeth << " teeth on "
                                        << c.pitch_diameter);
        const GearDimensions d = dimensions_of(c.tooth_system, c.pitch_diameter, c.teeth);
        EXPECT_NEAR(d.root_radius, c.root_radius, SIX_DECIMALS);
        EXPECT_NEAR(d.base_radius, c.base_radius, SIX_DECIMALS);
        double roll_start;
        EXPECT_EQ(choose_profile_case(d, &roll_start), c.profile_case);
    }
}

TEST(GearDimensions, RootExactlyOnTheBaseCircleStartsTheFlankThere)
{
    GearDimensions d = dimensions_of(2, 12.0, 48.0);
    d.root_radius = d.base_radius;
    d.dedendum = d.pitch_radius - d.base_radius;
    ASSERT_EQ(d.pitch_radius - d.dedendum, d.base_radius);
    double roll_start = -1.0;
    EXPECT_EQ(choose_profile_case(d, &roll_start), ROOT_ABOVE_BASE);
    EXPECT_EQ(roll_start, 0.0);
}

TEST(GearDimensions, UnknownToothSystemLeavesDimensionsAlone)
{
    GearDimensions d;
    d.pitch_radius = -7.0;
    for (int tooth_system : {0, 7, -3, 1000}) {
        EXPECT_FALSE(compute_gear_dimensions(tooth_system, GearInput{12.0, 48.0, 2.0}, &d));
        EXPECT_EQ(d.pitch_radius, -7.0);
    }
}

TEST(GearDimensions, ValuesThatCannotMakeAGear)
{
    const double inf = INFINITY, nan = NAN;
    struct Case {
        GearInput input;
        GearInputStatus status;
    } cases[] = {
        {{12.0, 48.0, 2.0}, GEAR_INPUT_OK},
        {{12.0, 20.5, 2.0}, GEAR_INPUT_OK},
        {{12.0, 1.0, 2.0}, GEAR_INPUT_OK},
        {{12.0, 2147483647.0, 2.0}, GEAR_INPUT_OK},
        {{0.0, 48.0, 2.0}, GEAR_INPUT_BAD_PITCH_DIAMETER},
        {{-12.0, 48.0, 2.0}, GEAR_INPUT_BAD_PITCH_DIAMETER},
        {{nan, 48.0, 2.0}, GEAR_INPUT_BAD_PITCH_DIAMETER},
        {{inf, 48.0, 2.0}, GEAR_INPUT_BAD_PITCH_DIAMETER},
        {{12.0, 0.999, 2.0}, GEAR_INPUT_BAD_TOOTH_COUNT},
        {{12.0, -48.0, 2.0}, GEAR_INPUT_BAD_TOOTH_COUNT},
        {{12.0, nan, 2.0}, GEAR_INPUT_BAD_TOOTH_COUNT},
        {{12.0, inf, 2.0}, GEAR_INPUT_BAD_TOOTH_COUNT},
        {{12.0, 2147483648.0, 2.0}, GEAR_INPUT_BAD_TOOTH_COUNT},
        {{12.0, 48.0, 0.0}, GEAR_INPUT_BAD_TOOTH_LENGTH},
        {{12.0, 48.0, -1.0}, GEAR_INPUT_BAD_TOOTH_LENGTH},
        {{12.0, 48.0, nan}, GEAR_INPUT_BAD_TOOTH_LENGTH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.input.pitch_diameter << " " << c.input.number_of_teeth << " "
                                        << c.input.tooth_length);
        EXPECT_EQ(check_gear_input(c.input), c.status);
    }
    // Two teeth of full depth: the dedendum 1.157 * 12 / 2 reaches past the axis.
    EXPECT_EQ(check_gear_dimensions(dimensions_of(1, 12.0, 2.0)), GEAR_INPUT_BAD_ROOT_RADIUS);
    EXPECT_EQ(check_gear_dimensions(dimensions_of(1, 12.0, 3.0)), GEAR_INPUT_OK);
    EXPECT_EQ(check_gear_dimensions(dimensions_of(1, 1e308, 1.0)), GEAR_INPUT_NOT_FINITE);
}

// The textbook Doolittle loop, every entry worked out.
void full_doolittle(const double A[6][6], CollocationLu *f)
{
    std::memset(f, 0, sizeof *f);
    for (int i = 0; i < 6; ++i) f->L[i][i] = 1.0;
    for (int k = 0; k < 6; ++k) {
        for (int j = k; j < 6; ++j) {
            double sum = A[k][j];
            for (int m = 0; m < k; ++m) sum = sum - f->L[k][m] * f->U[m][j];
            f->U[k][j] = sum;
        }
        for (int i = k + 1; i < 6; ++i) {
            double sum = A[i][k];
            for (int m = 0; m < k; ++m) sum = sum - f->L[i][m] * f->U[m][k];
            f->L[i][k] = sum / f->U[k][k];
        }
    }
}

TEST(Collocation, MatrixIsTheBernsteinBasisAtFifths)
{
    double A[6][6];
    build_collocation_matrix(A);
    const double binomial[6] = {1, 5, 10, 10, 5, 1};
    for (int i = 0; i < 6; ++i) {
        double row_sum = 0.0;
        for (int j = 0; j < 6; ++j) {
            const double u = i / 5.0;
            EXPECT_NEAR(A[i][j], binomial[j] * std::pow(u, j) * std::pow(1.0 - u, 5 - j), 1e-16) << i << "," << j;
            row_sum += A[i][j];
        }
        EXPECT_NEAR(row_sum, 1.0, 1e-15);  // partition of unity
    }
}

TEST(Collocation, ShortcutEqualsTheFullLoopBitForBit)
{
    double A[6][6];
    build_collocation_matrix(A);
    CollocationLu shortcut, full;
    factor_collocation(&shortcut);
    full_doolittle(A, &full);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            EXPECT_TRUE(same_bits(shortcut.L[i][j], full.L[i][j])) << "L " << i << "," << j;
            EXPECT_TRUE(same_bits(shortcut.U[i][j], full.U[i][j])) << "U " << i << "," << j;
        }
    // The factors' known values, and L U = A.
    EXPECT_NEAR(shortcut.L[2][1], 0.6328125, 1e-15);
    EXPECT_NEAR(shortcut.L[3][2], 0.8888889, 5e-8);
    EXPECT_NEAR(shortcut.L[4][3], 1.0, 1e-14);
    EXPECT_NEAR(shortcut.U[2][2], 0.216, 1e-15);
    EXPECT_NEAR(shortcut.U[3][4], 0.1933333, 5e-8);
    EXPECT_NEAR(shortcut.U[4][5], 0.2566667, 5e-8);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double product = 0.0;
            for (int m = 0; m < 6; ++m) product += shortcut.L[i][m] * shortcut.U[m][j];
            EXPECT_NEAR(product, A[i][j], 1e-15);
        }
}

struct Fit {
    FlankSamples samples;
    FittedPoles poles;
};

Fit fit_gear(int tooth_system, double pitch_diameter = 12.0, double teeth = 48.0)
{
    const GearDimensions d = dimensions_of(tooth_system, pitch_diameter, teeth);
    double roll_start;
    const ProfileCase profile_case = choose_profile_case(d, &roll_start);
    CollocationLu factors;
    factor_collocation(&factors);
    Fit fit;
    fit.samples = sample_involute_flank(d.base_radius, roll_start, d.roll_max);
    fit.poles = fit_flank_poles(factors, fit.samples, profile_case);
    return fit;
}

void expect_points(const PlanePoint *actual, const double expected[6][2])
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i].x, expected[i][0], SIX_DECIMALS) << "point " << i;
        EXPECT_NEAR(actual[i].y, expected[i][1], SIX_DECIMALS) << "point " << i;
    }
}

void expect_same_points(const PlanePoint *actual, const double expected[6][2])
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_PRED2(same_bits, actual[i].x, expected[i][0]) << "point " << i;
        EXPECT_PRED2(same_bits, actual[i].y, expected[i][1]) << "point " << i;
    }
}

TEST(FlankFit, RootAboveBaseInterpolatesTheSixSamples)
{
    const Fit fit = fit_gear(2);
    const double samples[6][2] = {{0.007821, 5.710745}, {0.021146, 5.778402}, {0.044491, 5.867046},
                                  {0.080548, 5.975591}, {0.131907, 6.102694}, {0.201033, 6.246766}};
    const double poles[6][2] = {{0.007821, 5.710745}, {0.017056, 5.767611}, {0.035353, 5.851769},
                                {0.068566, 5.961784}, {0.122237, 6.094799}, {0.201033, 6.246766}};
    expect_points(fit.samples.point, samples);
    expect_points(fit.poles.pole, poles);
    // End poles are the end samples exactly: on the root and outside circles.
    EXPECT_TRUE(same_bits(fit.poles.pole[0].x, fit.samples.point[0].x) &&
                same_bits(fit.poles.pole[5].y, fit.samples.point[5].y));
    EXPECT_NEAR(std::hypot(fit.poles.pole[0].x, fit.poles.pole[0].y), 5.71075, 1e-12);
    EXPECT_NEAR(std::hypot(fit.poles.pole[5].x, fit.poles.pole[5].y), 6.25, 1e-12);
    // The curve passes through every sample at u = i / 5.
    double A[6][6];
    build_collocation_matrix(A);
    for (int i = 0; i < 6; ++i) {
        double x = 0, y = 0;
        for (int j = 0; j < 6; ++j) {
            x += A[i][j] * fit.poles.pole[j].x;
            y += A[i][j] * fit.poles.pole[j].y;
        }
        EXPECT_NEAR(x, fit.samples.point[i].x, 1e-14);
        EXPECT_NEAR(y, fit.samples.point[i].y, 1e-14);
    }
}

TEST(FlankFit, RootBelowBaseStartsRadially)
{
    const Fit fit = fit_gear(1);
    const double poles[6][2] = {{0, 5.808886},         {0, 5.808887},         {-0.000001, 5.854668},
                                {0.012121, 5.946256}, {0.048474, 6.079965}, {0.119294, 6.248861}};
    expect_points(fit.poles.pole, poles);
    EXPECT_TRUE(same_bits(fit.samples.point[0].x, 0.0));
    EXPECT_TRUE(same_bits(fit.poles.pole[0].x, 0.0) && same_bits(fit.poles.pole[1].x, 0.0));
    EXPECT_EQ(fit.poles.pole[0].y, dimensions_of(1, 12.0, 48.0).base_radius);
    EXPECT_LT(fit.poles.pole[2].x, 0.0);
    EXPECT_GT(fit.poles.pole[1].y, fit.poles.pole[0].y);
}

TEST(FlankFit, SamplesAndPolesToTheBit)
{
    for (const ReferenceGear &ref : REFERENCE_GEARS) {
        SCOPED_TRACE(testing::Message() << "system " << ref.tooth_system << ", " << ref.number_of_teeth << " teeth on "
                                        << ref.pitch_diameter);
        const Fit fit = fit_gear(ref.tooth_system, ref.pitch_diameter, ref.number_of_teeth);
        expect_same_points(fit.samples.point, ref.samples);
        expect_same_points(fit.poles.pole, ref.fitted);
    }
    // The roll parameter is a running sum of steps: at the default gear of
    // system 2 that differs from roll_start + i * step from the fourth sample on.
    const ReferenceGear &ref = *reference_gear(2, 12.0, 48.0);
    const double step = (ref.roll_max - ref.roll_start) / 5.0;
    EXPECT_NEAR(step, 0.063471, SIX_DECIMALS);
    const PlanePoint multiplied = involute_point(ref.base_radius, ref.roll_start + 5 * step);
    EXPECT_FALSE(same_bits(multiplied.x, ref.samples[5][0]) && same_bits(multiplied.y, ref.samples[5][1]));
}

struct PlacementCase {
    int tooth_system;
    double teeth, theta;
};

TEST(FlankPlacement, RotationAngle)
{
    const PlacementCase cases[] = {
        {2, 48.0, 0.017821}, {1, 48.0, 0.027180}, {5, 48.0, 0.002750}, {5, 60.0, -0.003795}};
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.tooth_system << ", " << c.teeth << " teeth");
        const GearDimensions d = dimensions_of(c.tooth_system, 12.0, c.teeth);
        EXPECT_NEAR(flank_rotation_angle(d.pitch_radius, d.base_radius, c.teeth), c.theta, SIX_DECIMALS);
    }
    for (const ReferenceGear &ref : REFERENCE_GEARS) {
        SCOPED_TRACE(testing::Message() << "system " << ref.tooth_system << ", " << ref.number_of_teeth << " teeth");
        EXPECT_PRED2(same_bits, flank_rotation_angle(ref.pitch_radius, ref.base_radius, ref.number_of_teeth),
                     ref.theta);
    }
    // The sign turns with the tooth count alone for each pressure angle.
    const struct {
        int tooth_system;
        double last_positive;
    } turns[] = {{5, 52.0}, {2, 105.0}, {1, 283.0}};
    for (const auto &turn : turns)
        for (double pitch_diameter : {1.0, 12.0, 300.0}) {
            const GearDimensions low = dimensions_of(turn.tooth_system, pitch_diameter, turn.last_positive);
            const GearDimensions high = dimensions_of(turn.tooth_system, pitch_diameter, turn.last_positive + 1);
            EXPECT_GT(flank_rotation_angle(low.pitch_radius, low.base_radius, turn.last_positive), 0.0);
            EXPECT_LT(flank_rotation_angle(high.pitch_radius, high.base_radius, turn.last_positive + 1), 0.0);
        }
}

TEST(FlankPlacement, TurnedAndMirroredPoles)
{
    const GearDimensions d = dimensions_of(2, 12.0, 48.0);
    const Fit fit = fit_gear(2);
    const PlacedFlanks flanks = place_flanks(fit.poles, d.pitch_radius, d.base_radius, 48.0);
    const double expected[6][2] = {{0.109583, 5.709699}, {0.119830, 5.766391}, {0.139623, 5.850210},
                                   {0.174792, 5.959616}, {0.230824, 6.091653}, {0.312316, 6.242192}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Point3 lh = flanks.lh.pole[i], rh = flanks.rh.pole[i];
        EXPECT_NEAR(lh.x, expected[i][0], SIX_DECIMALS);
        EXPECT_NEAR(lh.y, expected[i][1], SIX_DECIMALS);
        EXPECT_TRUE(same_bits(rh.x, -lh.x) && same_bits(rh.y, lh.y));
        EXPECT_EQ(lh.z, 0.0);
        EXPECT_EQ(rh.z, 0.0);
        EXPECT_NEAR(std::hypot(lh.x, lh.y), std::hypot(fit.poles.pole[i].x, fit.poles.pole[i].y), 1e-12);
    }
    EXPECT_NEAR(std::hypot(flanks.lh.pole[5].x, flanks.lh.pole[5].y), 6.25, 1e-12);
}

TEST(FlankPlacement, PlacedPolesToTheBit)
{
    for (const ReferenceGear &ref : REFERENCE_GEARS) {
        SCOPED_TRACE(testing::Message() << "system " << ref.tooth_system << ", " << ref.number_of_teeth << " teeth on "
                                        << ref.pitch_diameter);
        const GearDimensions d = dimensions_of(ref.tooth_system, ref.pitch_diameter, ref.number_of_teeth);
        FlankPoles lh, rh;
        gear_flank_poles(d, ref.number_of_teeth, &lh, &rh);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_PRED2(same_bits, lh.pole[i].x, ref.lh[i][0]);
            EXPECT_PRED2(same_bits, lh.pole[i].y, ref.lh[i][1]);
            EXPECT_PRED2(same_bits, rh.pole[i].x, -ref.lh[i][0]);
            EXPECT_PRED2(same_bits, rh.pole[i].y, ref.lh[i][1]);
        }
    }
}

TEST(FlankPlacement, KnotsAndPoleRowsOfTheSplineCall)
{
    double knotseq[POLES + ORDER];
    fill_knot_sequence(knotseq);
    const double knots[12] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(knotseq[i], knots[i]) << i;

    // The rh flank of the default gear of system 2: x, y, z 0, weight 1 per pole.
    const double rows[6][4] = {
        {-0x1.c0da0a3879001p-4, 0x1.6d6bb352e7a5fp+2, 0, 1}, {-0x1.ead266e54568dp-4, 0x1.710c8ea076f1bp+2, 0, 1},
        {-0x1.1df2d1086b58ep-3, 0x1.7669d576c9328p+2, 0, 1}, {-0x1.65f9522d1e3c5p-3, 0x1.7d6a57351cddep+2, 0, 1},
        {-0x1.d8ba6e924cd10p-3, 0x1.85dda3cb7dad6p+2, 0, 1}, {-0x1.3fcfcb8d92a81p-2, 0x1.8f8012185c9f0p+2, 0, 1},
    };
    const GearDimensions d = dimensions_of(2, 12.0, 48.0);
    FlankPoles lh, rh;
    gear_flank_poles(d, 48.0, &lh, &rh);
    double pole_array[POLES * 4];
    pack_pole_array(rh, pole_array);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_PRED2(same_bits, pole_array[4 * i + k], rows[i][k]) << i << "," << k;
}

TEST(FlankPlacement, PitchPointLandsOnTheQuarterPitch)
{
    // The involute itself (not the fitted curve), turned by theta, crosses the
    // pitch circle at pi / (2 N) from +Y, also when theta is negative.
    for (const PlacementCase &c : {PlacementCase{2, 48.0, 0}, PlacementCase{5, 60.0, 0}, PlacementCase{1, 20.5, 0}}) {
        const GearDimensions d = dimensions_of(c.tooth_system, 12.0, c.teeth);
        const double theta = flank_rotation_angle(d.pitch_radius, d.base_radius, c.teeth);
        const double roll = std::sqrt((d.pitch_radius / d.base_radius) * (d.pitch_radius / d.base_radius) - 1.0);
        const PlanePoint p = involute_point(d.base_radius, roll);
        const double angle_from_y = std::atan2(p.x, p.y) + theta;
        EXPECT_NEAR(angle_from_y, M_PI / (2.0 * c.teeth), 1e-14);
    }
    // The radial start: lh poles 0 and 1 lie on one ray at theta from +Y.
    const GearDimensions d = dimensions_of(1, 12.0, 48.0);
    const Fit fit = fit_gear(1);
    const PlacedFlanks flanks = place_flanks(fit.poles, d.pitch_radius, d.base_radius, 48.0);
    const Point3 lh0 = flanks.lh.pole[0], lh1 = flanks.lh.pole[1];
    EXPECT_NEAR(lh0.x, 0.157867, SIX_DECIMALS);
    EXPECT_NEAR(lh0.y, 5.806740, SIX_DECIMALS);
    EXPECT_NEAR(std::atan2(lh0.x, lh0.y), 0.027180, SIX_DECIMALS);
    EXPECT_NEAR(std::atan2(lh1.x, lh1.y), std::atan2(lh0.x, lh0.y), 1e-15);
}

}  // namespace
