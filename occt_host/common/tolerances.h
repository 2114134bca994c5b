// Tolerances and plane-angle helpers that every role of the host uses the same way.
// Standard library only: a value here is one number with its reason.
#ifndef SPURGEAR_TOLERANCES_H
#define SPURGEAR_TOLERANCES_H

#include <cmath>

namespace spurgear {

// Points closer than this are one point: OpenCASCADE's confusion tolerance
// (Precision::Confusion()), the accuracy the modeller itself works to.
constexpr double CONFUSION = 1e-7;

// Ends of curves, and surfaces, closer than this are taken as meeting: the
// plug-in writes lengths with six decimals, so what it means to coincide can
// be up to 5e-7 apart (a tip arc up to 2.5e-7 off the blank's cylinder).
// Joins this far apart get vertices whose tolerance covers them.
constexpr double COINCIDENCE = 1e-6;

// Two unit directions whose dot product is this close to 1 in magnitude are
// parallel (or square to each other when it is this close to 0); directions
// made from exact axes differ from them by rounding only.
constexpr double DIRECTION_TOLERANCE = 1e-9;

// True when two unit directions, given by their dot product, are parallel or opposite.
inline bool directions_parallel(double dot_of_unit_directions)
{
    return std::abs(std::abs(dot_of_unit_directions) - 1.0) < DIRECTION_TOLERANCE;
}

// True when two unit directions, given by their dot product, are square to each other.
inline bool directions_square(double dot_of_unit_directions)
{
    return std::abs(dot_of_unit_directions) < DIRECTION_TOLERANCE;
}

// The signed turn from angle a to angle b, in (-pi, pi].
inline double angle_turn(double a, double b)
{
    double d = std::fmod(b - a, 2.0 * M_PI);
    if (d > M_PI) d -= 2.0 * M_PI;
    if (d <= -M_PI) d += 2.0 * M_PI;
    return d;
}

// An angle brought into [0, 2 pi). A hair below zero would round up to
// 2 pi itself when a turn is added; it is the angle 0.
inline double angle_in_turn(double a)
{
    double d = std::fmod(a, 2.0 * M_PI);
    if (d < 0.0) d += 2.0 * M_PI;
    return d < 2.0 * M_PI ? d : 0.0;
}

}  // namespace spurgear

#endif
