// Involute flank fit: Doolittle factors of the Bernstein collocation matrix and the two triangular solves.
#include "geometry/flank_fit.h"

#include <cmath>

namespace {

// Rows 1 and 2 of the matrix; each literal is the exact Bernstein value
// (0.32768 = 1024/3125, ...) held as the nearest double. Rows 3 and 4 are
// these reversed, by the curve's symmetry u -> 1 - u.
const double BERNSTEIN_ROW_1[6] = {0.32768, 0.4096, 0.2048, 0.0512, 0.0064, 0.00032};
const double BERNSTEIN_ROW_2[6] = {0.07776, 0.2592, 0.3456, 0.2304, 0.0768, 0.01024};

// The Doolittle formulas, each difference taken term by term in increasing
// index order so that the bits do not depend on which entries are worked out.
double doolittle_upper(const double A[6][6], const CollocationLu &f, int k, int j)
{
    double sum = A[k][j];
    for (int m = 0; m < k; ++m) sum = sum - f.L[k][m] * f.U[m][j];
    return sum;
}

double doolittle_lower(const double A[6][6], const CollocationLu &f, int i, int k)
{
    double sum = A[i][k];
    for (int m = 0; m < k; ++m) sum = sum - f.L[i][m] * f.U[m][k];
    return sum / f.U[k][k];
}

// L and U with every entry the unit rows of A fix, the rest 0. Row 0 of A is
// the unit row e0 and row 5 is e5, so row 0 of U and column 0 of L copy A,
// row 1 of U copies A, row 5 of L is e5 and U[5][5] is 1: the full loop
// gives exactly these values.
CollocationLu with_unit_row_entries(const double A[6][6])
{
    CollocationLu f;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            f.L[i][j] = 0.0;
            f.U[i][j] = 0.0;
        }
    for (int i = 0; i < 6; ++i) f.L[i][i] = 1.0;
    for (int j = 0; j < 6; ++j) f.U[0][j] = A[0][j];
    for (int j = 1; j < 6; ++j) f.U[1][j] = A[1][j];
    for (int i = 1; i < 6; ++i) f.L[i][0] = A[i][0];
    f.U[5][5] = 1.0;
    return f;
}

// The entries left open, by the Doolittle formulas in the loop's order:
// each uses only entries worked out before it.
CollocationLu with_open_entries(const double A[6][6], CollocationLu f)
{
    for (int i = 2; i <= 4; ++i) f.L[i][1] = doolittle_lower(A, f, i, 1);
    for (int j = 2; j <= 5; ++j) f.U[2][j] = doolittle_upper(A, f, 2, j);
    for (int i = 3; i <= 4; ++i) f.L[i][2] = doolittle_lower(A, f, i, 2);
    for (int j = 3; j <= 5; ++j) f.U[3][j] = doolittle_upper(A, f, 3, j);
    f.L[4][3] = doolittle_lower(A, f, 4, 3);
    for (int j = 4; j <= 5; ++j) f.U[4][j] = doolittle_upper(A, f, 4, j);
    return f;
}

// Forward then backward substitution for one coordinate column.
void solve_column(const CollocationLu &f, const double q[6], double p[6])
{
    double z[6];
    for (int i = 0; i < 6; ++i) {
        double sum = q[i];
        for (int m = 0; m < i; ++m) sum = sum - f.L[i][m] * z[m];
        z[i] = sum / f.L[i][i];
    }
    for (int i = 5; i >= 0; --i) {
        double sum = z[i];
        for (int m = i + 1; m < 6; ++m) sum = sum - f.U[i][m] * p[m];
        p[i] = sum / f.U[i][i];
    }
}

// Both coordinates solved with the same factors.
FittedPoles solve_flank_poles(const CollocationLu &factors, const FlankSamples &samples)
{
    double qx[6], qy[6];
    for (int i = 0; i < 6; ++i) {
        qx[i] = samples.point[i].x;
        qy[i] = samples.point[i].y;
    }
    double px[6], py[6];
    solve_column(factors, qx, px);
    solve_column(factors, qy, py);
    FittedPoles poles;
    for (int i = 0; i < 6; ++i) {
        poles.pole[i].x = px[i];
        poles.pole[i].y = py[i];
    }
    return poles;
}

// Poles 0 and 1 on the +Y axis make the start tangent radial, so the flank
// meets the radial line from the root circle without a kink.
FittedPoles start_radially(FittedPoles poles)
{
    poles.pole[0].x = 0.0;
    poles.pole[1].x = 0.0;
    return poles;
}

}  // namespace

void build_collocation_matrix(double A[6][6])
{
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) A[i][j] = 0.0;
    A[0][0] = 1.0;
    A[5][5] = 1.0;
    for (int j = 0; j < 6; ++j) {
        A[1][j] = BERNSTEIN_ROW_1[j];
        A[2][j] = BERNSTEIN_ROW_2[j];
    }
    for (int j = 0; j < 6; ++j) {
        A[3][j] = A[2][5 - j];
        A[4][j] = A[1][5 - j];
    }
}

void factor_collocation(CollocationLu *factors)
{
    double A[6][6];
    build_collocation_matrix(A);
    *factors = with_open_entries(A, with_unit_row_entries(A));
}

PlanePoint involute_point(double base_radius, double roll)
{
    const double Rb = base_radius;
    const double t = roll;
    PlanePoint point;
    point.x = Rb * std::sin(t) - (Rb * t) * std::cos(t);
    point.y = Rb * std::cos(t) + (Rb * t) * std::sin(t);
    return point;
}

FlankSamples sample_involute_flank(double base_radius, double roll_start, double roll_max)
{
    const double step = (roll_max - roll_start) / 5.0;
    double t = roll_start;
    FlankSamples samples;
    for (int i = 0; i < 6; ++i) {
        samples.point[i] = involute_point(base_radius, t);
        t = t + step;  // a running sum, as the fit has always sampled
    }
    return samples;
}

FittedPoles fit_flank_poles(const CollocationLu &factors, const FlankSamples &samples, ProfileCase profile_case)
{
    const FittedPoles solved = solve_flank_poles(factors, samples);
    return profile_case == ROOT_BELOW_BASE ? start_radially(solved) : solved;
}
