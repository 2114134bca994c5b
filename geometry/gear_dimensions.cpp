// Tooth systems and gear dimensions: the AGMA/ANSI inch proportions and the radii of one gear.
#include "geometry/gear_dimensions.h"

#include <cmath>

namespace {

// The degree-to-radian factor the arithmetic is pinned to: four units in the
// last place below the double nearest pi/180, so results match to the bit.
const double DEGREES_TO_RADIANS = 0.01745329251994328;

// One row of proportions, each a constant divided by the diametral pitch.
struct ToothSystem {
    double pressure_angle_degrees;
    double addendum_constant;
    double dedendum_constant;
    double clearance_constant;
    double fine_pitch_allowance;  // added to dedendum and clearance (fine pitch only)
    double fillet_constant;       // 0: the fillet radius is 1.5 clearances
};

const ToothSystem TOOTH_SYSTEMS[6] = {
    {14.5, 1.0, 1.157, 0.157, 0.0, 0.0},  // 1 full depth
    {20.0, 1.0, 1.157, 0.157, 0.0, 0.0},  // 2 full depth
    {20.0, 0.8, 1.0, 0.2, 0.0, 0.0},      // 3 stub
    {20.0, 1.0, 1.25, 0.25, 0.0, 0.3},    // 4 coarse pitch
    {25.0, 1.0, 1.25, 0.25, 0.0, 0.3},    // 5 coarse pitch
    {20.0, 1.0, 1.2, 0.2, 0.002, 0.3},    // 6 fine pitch
};

bool positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

}  // namespace

GearInputStatus check_gear_input(const GearInput &input)
{
    if (!positive_finite(input.pitch_diameter)) return GEAR_INPUT_BAD_PITCH_DIAMETER;
    // The pattern count is the tooth count truncated to an int.
    if (!(input.number_of_teeth >= 1.0 && input.number_of_teeth < 2147483648.0))
        return GEAR_INPUT_BAD_TOOTH_COUNT;
    if (!positive_finite(input.tooth_length)) return GEAR_INPUT_BAD_TOOTH_LENGTH;
    return GEAR_INPUT_OK;
}

GearInputStatus check_gear_dimensions(const GearDimensions &d)
{
    if (!std::isfinite(d.outside_diameter) || !std::isfinite(d.roll_max) || !std::isfinite(d.base_radius) ||
        !std::isfinite(d.fillet_radius))
        return GEAR_INPUT_NOT_FINITE;
    if (!(d.root_radius > 0.0)) return GEAR_INPUT_BAD_ROOT_RADIUS;
    return GEAR_INPUT_OK;
}

bool compute_gear_dimensions(int tooth_system, const GearInput &input, GearDimensions *dimensions)
{
    if (tooth_system < FIRST_TOOTH_SYSTEM || tooth_system > LAST_TOOTH_SYSTEM) return false;
    const ToothSystem &row = TOOTH_SYSTEMS[tooth_system - 1];
    GearDimensions d = {};

    d.pitch_radius = input.pitch_diameter / 2.0;
    const double R = d.pitch_radius;
    d.base_radius = std::cos(row.pressure_angle_degrees * DEGREES_TO_RADIANS) * R;
    // Each proportion divides by this computed P, not pitch diameter by teeth.
    d.diametral_pitch = input.number_of_teeth / input.pitch_diameter;
    const double P = d.diametral_pitch;
    d.addendum = row.addendum_constant / P;
    // Adding an allowance of 0.0 leaves a positive quotient's bits unchanged.
    d.dedendum = (row.dedendum_constant / P) + row.fine_pitch_allowance;
    d.clearance = (row.clearance_constant / P) + row.fine_pitch_allowance;
    d.fillet_radius = row.fillet_constant != 0.0 ? row.fillet_constant / P : 1.5 * d.clearance;

    d.root_radius = R - d.dedendum;
    d.outside_diameter = 2.0 * (R + d.addendum);
    const double x = (R + d.addendum) / d.base_radius;
    d.roll_max = std::sqrt(x * x - 1.0);

    *dimensions = d;
    return true;
}

ProfileCase choose_profile_case(const GearDimensions &d, double *roll_start)
{
    if (d.root_radius < d.base_radius) {
        *roll_start = 0.0;
        return ROOT_BELOW_BASE;
    }
    // Rr > Rb, and Rr == Rb too: there the roll start below is exactly 0 and
    // the flank starts on the root circle, which is the base circle.
    const double y = (d.pitch_radius - d.dedendum) / d.base_radius;
    *roll_start = std::sqrt(y * y - 1.0);
    return ROOT_ABOVE_BASE;
}
