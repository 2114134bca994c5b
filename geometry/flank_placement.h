// Flank placement: turns the fitted flank so the gap is centred on +Y,
// mirrors it for the opposite flank, and packs poles for the spline call.
#ifndef SPURWORK_FLANK_PLACEMENT_H
#define SPURWORK_FLANK_PLACEMENT_H

#include "geometry/flank_fit.h"
#include "geometry/point3.h"

const int POLES = 6;
const int ORDER = 6;

// Six poles of one flank: pole 0 at its inner end, pole 5 on the outside circle; z is 0.
struct FlankPoles {
    Point3 pole[POLES];
};

// The two flanks of the tooth gap: lh on the +X side, rh its mirror image.
struct PlacedFlanks {
    FlankPoles lh;
    FlankPoles rh;
};

// Order 6 with no interior knot: six 0 then six 1.
void fill_knot_sequence(double knotseq[POLES + ORDER]);

// The angle the flank is turned by (towards +X when positive) so that the
// involute crosses the pitch circle at pi / (2 N) from +Y.
double flank_rotation_angle(double pitch_radius, double base_radius, double number_of_teeth);

// lh is the fitted flank turned by the rotation angle; rh is lh mirrored in the Y axis.
PlacedFlanks place_flanks(const FittedPoles &fitted, double pitch_radius, double base_radius,
                          double number_of_teeth);

// The run's flanks: the involute sampled from roll_start, fitted with the
// run's factors and placed about the gap.
PlacedFlanks fit_and_place_flanks(const CollocationLu &factors, const GearDimensions &dimensions,
                                  ProfileCase profile_case, double roll_start, double number_of_teeth);

// The placed flanks of a gear in one call, as a run makes them: factors,
// profile case, fit, placement. For inspecting and testing gears.
void gear_flank_poles(const GearDimensions &dimensions, double number_of_teeth, FlankPoles *lh, FlankPoles *rh);

// One row of x, y, z, weight 1.0 per pole.
void pack_pole_array(const FlankPoles &flank, double pole_array[POLES * 4]);

#endif
