// Involute flank fit: the degree-5 Bezier curve through six samples of the
// involute of the base circle, by a fixed 6 x 6 Bernstein collocation.
#ifndef SPURWORK_FLANK_FIT_H
#define SPURWORK_FLANK_FIT_H

#include "geometry/gear_dimensions.h"

struct PlanePoint {
    double x, y;
};

// A = L * U, L unit lower-triangular, U upper-triangular, every unset entry 0.
struct CollocationLu {
    double L[6][6];
    double U[6][6];
};

// Six involute points, at the curve parameters 0, 0.2, ..., 1 of the fit.
struct FlankSamples {
    PlanePoint point[6];
};

// The six poles of the degree-5 Bezier flank, pole 0 at its inner end.
struct FittedPoles {
    PlanePoint pole[6];
};

// The collocation matrix: row i the Bernstein values of degree 5 at u = i / 5.
void build_collocation_matrix(double A[6][6]);

// Factors the collocation matrix, working out only the entries that the
// matrix's unit first and last rows leave open.
void factor_collocation(CollocationLu *factors);

// The involute of the base circle at roll parameter t: it leaves the base
// circle at (0, Rb) and unwinds towards +X.
PlanePoint involute_point(double base_radius, double roll);

// Six involute points from roll_start to roll_max, the roll parameter a
// running sum of five equal steps.
FlankSamples sample_involute_flank(double base_radius, double roll_start, double roll_max);

// The poles of the curve through the six samples. For ROOT_BELOW_BASE the
// first two poles are then put on the +Y axis, so that the flank leaves the
// base circle radially.
FittedPoles fit_flank_poles(const CollocationLu &factors, const FlankSamples &samples, ProfileCase profile_case);

#endif
