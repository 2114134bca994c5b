// Flank placement: rotation onto the quarter pitch, the mirror flank and the spline's pole rows.
#include "geometry/flank_placement.h"

#include <cmath>

namespace {
const double PI = 3.141592653589793;
}

void fill_knot_sequence(double knotseq[POLES + ORDER])
{
    // Six equal knots at each end make the spline the same single Bezier curve the fit solved for,
    // so its poles pass on unchanged.
    for (int i = 0; i < POLES + ORDER; ++i) knotseq[i] = i < ORDER ? 0.0 : 1.0;
}

double flank_rotation_angle(double pitch_radius, double base_radius, double number_of_teeth)
{
    const double R = pitch_radius;
    const double Rb = base_radius;
    const double N = number_of_teeth;
    // The involute's radius at roll t is Rb * sqrt(1 + t * t), solved here for R; R below Rb would
    // give NaN. At 20 degrees the roll is about 0.364 and the asin below about 0.0149, so 20 teeth
    // give theta near 0.0636, and theta is negative from 106 teeth.
    const double roll_at_pitch = std::sqrt((R / Rb) * (R / Rb) - 1.0);
    const double x_at_pitch = Rb * std::sin(roll_at_pitch) - (Rb * roll_at_pitch) * std::cos(roll_at_pitch);
    // asin(x / R) is the pitch point's angle from +Y; it depends on the
    // pressure angle alone, so theta turns negative for many teeth.
    return PI / (2.0 * N) - std::asin(x_at_pitch / R);
}

PlacedFlanks place_flanks(const FittedPoles &fitted, double pitch_radius, double base_radius,
                          double number_of_teeth)
{
    const double theta = flank_rotation_angle(pitch_radius, base_radius, number_of_teeth);
    // A positive angle in this rotation turns counter-clockwise, away from +X, hence the minus
    // sign.
    const double c = std::cos(-theta);
    const double s = std::sin(-theta);
    PlacedFlanks flanks;
    for (int i = 0; i < 6; ++i) {
        const double x = fitted.pole[i].x;
        const double y = fitted.pole[i].y;
        Point3 &lh = flanks.lh.pole[i];
        lh.x = c * x - s * y;
        lh.y = c * y + s * x;
        lh.z = 0.0;
        // Mirroring the pole already turned, rather than turning a second flank, keeps the two
        // exactly symmetric.
        flanks.rh.pole[i] = Point3{-lh.x, lh.y, 0.0};
    }
    return flanks;
}

void pack_pole_array(const FlankPoles &flank, double pole_array[POLES * 4])
{
    for (int i = 0; i < POLES; ++i) {
        pole_array[4 * i + 0] = flank.pole[i].x;
        pole_array[4 * i + 1] = flank.pole[i].y;
        pole_array[4 * i + 2] = 0.0;
        pole_array[4 * i + 3] = 1.0;
    }
}

PlacedFlanks fit_and_place_flanks(const CollocationLu &factors, const GearDimensions &dimensions,
                                  ProfileCase profile_case, double roll_start, double number_of_teeth)
{
    const FlankSamples samples = sample_involute_flank(dimensions.base_radius, roll_start, dimensions.roll_max);
    // The radial start has to be set before the turn, while the radial line is still the +Y axis;
    // turning about the origin keeps it radial.
    const FittedPoles fitted = fit_flank_poles(factors, samples, profile_case);
    return place_flanks(fitted, dimensions.pitch_radius, dimensions.base_radius, number_of_teeth);
}

void gear_flank_poles(const GearDimensions &dimensions, double number_of_teeth, FlankPoles *lh, FlankPoles *rh)
{
    CollocationLu factors;
    factor_collocation(&factors);
    double roll_start = 0.0;
    // This call also sets roll_start, so it must come before the sampling.
    const ProfileCase profile_case = choose_profile_case(dimensions, &roll_start);
    const PlacedFlanks flanks = fit_and_place_flanks(factors, dimensions, profile_case, roll_start, number_of_teeth);
    *lh = flanks.lh;
    *rh = flanks.rh;
}
