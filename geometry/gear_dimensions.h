// Tooth systems and gear dimensions: the sizes of a spur gear from its tooth
// system and the designer's three values, and which tooth-gap profile fits it.
// May use: the standard library only (the tooth arithmetic never sees the host).
#ifndef SPURWORK_GEAR_DIMENSIONS_H
#define SPURWORK_GEAR_DIMENSIONS_H

// The designer's values; the number of teeth is a real value throughout.
struct GearInput {
    double pitch_diameter;
    double number_of_teeth;
    double tooth_length;
};

struct GearDimensions {
    double pitch_radius;      // R
    double base_radius;       // Rb
    double diametral_pitch;   // P, teeth per unit of pitch diameter
    double addendum;          // a
    double dedendum;          // b
    double clearance;         // c
    double fillet_radius;     // rf
    double root_radius;       // Rr
    double outside_diameter;
    double roll_max;          // involute roll parameter at the outside circle
};

enum ProfileCase {
    ROOT_BELOW_BASE,  // the flank starts on the base circle, radial lines below it
    ROOT_ABOVE_BASE,  // the flank starts on the root circle
};

const int FIRST_TOOTH_SYSTEM = 1;
const int LAST_TOOTH_SYSTEM = 6;

// Why a gear cannot be built from the values given.
enum GearInputStatus {
    GEAR_INPUT_OK,
    GEAR_INPUT_BAD_PITCH_DIAMETER,  // not a positive finite number
    GEAR_INPUT_BAD_TOOTH_COUNT,     // not finite, below 1, or beyond an int
    GEAR_INPUT_BAD_TOOTH_LENGTH,    // not a positive finite number
    GEAR_INPUT_BAD_ROOT_RADIUS,     // the dedendum reaches the axis
    GEAR_INPUT_NOT_FINITE,          // a dimension overflows
};

// Checks the three values before any dimension is computed.
GearInputStatus check_gear_input(const GearInput &input);

// Checks computed dimensions: a positive root radius and finite sizes.
GearInputStatus check_gear_dimensions(const GearDimensions &dimensions);

// Fills dimensions for tooth system 1 to 6; returns false, leaving dimensions
// untouched, for any other number.
bool compute_gear_dimensions(int tooth_system, const GearInput &input, GearDimensions *dimensions);

// The profile case and the roll parameter where the flank starts. A root
// circle exactly on the base circle takes ROOT_ABOVE_BASE with roll_start 0.
ProfileCase choose_profile_case(const GearDimensions &dimensions, double *roll_start);

#endif
