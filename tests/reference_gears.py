#!/usr/bin/env python3
# Writes tests/reference_gears.h: the dimensions, rotation angle, involute
# samples, fitted and placed poles and fillet centre hints of a few gears,
# worked out here from the tooth-system formulas, apart from the plug-in's
# code. Python floats are IEEE doubles, each operation rounded on its own
# (no fused multiply-add), and math.sin/cos/asin/sqrt are the C library's,
# so every value is the exact double the formulas give in their order.
#
#   python3 tests/reference_gears.py > tests/reference_gears.h
import math

# pressure angle (degrees), addendum, dedendum, clearance constants, fine-pitch
# allowance, fillet constant (None: the fillet radius is 1.5 clearances).
SYSTEMS = {
    1: (14.5, 1.0, 1.157, 0.157, 0.0, None),
    2: (20.0, 1.0, 1.157, 0.157, 0.0, None),
    3: (20.0, 0.8, 1.0, 0.2, 0.0, None),
    4: (20.0, 1.0, 1.25, 0.25, 0.0, 0.3),
    5: (25.0, 1.0, 1.25, 0.25, 0.0, 0.3),
    6: (20.0, 1.0, 1.2, 0.2, 0.002, 0.3),
}
DEGREES_TO_RADIANS = 0.01745329251994328
PI = 3.141592653589793


def dimensions(system, pitch_diameter, teeth):
    pressure_angle, ca, cb, cc, allowance, cf = SYSTEMS[system]
    R = pitch_diameter / 2.0
    Rb = math.cos(pressure_angle * DEGREES_TO_RADIANS) * R
    P = teeth / pitch_diameter
    a = ca / P
    b = cb / P + allowance if allowance else cb / P
    c = cc / P + allowance if allowance else cc / P
    rf = 1.5 * c if cf is None else cf / P
    Rr = R - b
    x = (R + a) / Rb
    roll_max = math.sqrt(x * x - 1.0)
    if Rr < Rb:
        below_base, roll_start = True, 0.0
    else:
        y = (R - b) / Rb
        below_base, roll_start = False, math.sqrt(y * y - 1.0)
    return dict(R=R, Rb=Rb, P=P, a=a, b=b, c=c, rf=rf, Rr=Rr, od=2.0 * (R + a), roll_max=roll_max,
                roll_start=roll_start, below_base=below_base)


def bernstein_factors():
    """Doolittle's loop in full over the 6 x 6 Bernstein collocation matrix at u = i / 5."""
    A = [[0.0] * 6 for _ in range(6)]
    A[0][0] = A[5][5] = 1.0
    A[1] = [0.32768, 0.4096, 0.2048, 0.0512, 0.0064, 0.00032]
    A[2] = [0.07776, 0.2592, 0.3456, 0.2304, 0.0768, 0.01024]
    A[3] = [A[2][5 - j] for j in range(6)]
    A[4] = [A[1][5 - j] for j in range(6)]
    L = [[1.0 if i == j else 0.0 for j in range(6)] for i in range(6)]
    U = [[0.0] * 6 for _ in range(6)]
    for k in range(6):
        for j in range(k, 6):
            s = A[k][j]
            for m in range(k):
                s = s - L[k][m] * U[m][j]
            U[k][j] = s
        for i in range(k + 1, 6):
            s = A[i][k]
            for m in range(k):
                s = s - L[i][m] * U[m][k]
            L[i][k] = s / U[k][k]
    return L, U


def solve(L, U, q):
    z = [0.0] * 6
    for i in range(6):
        s = q[i]
        for m in range(i):
            s = s - L[i][m] * z[m]
        z[i] = s / L[i][i]
    p = [0.0] * 6
    for i in range(5, -1, -1):
        s = z[i]
        for m in range(i + 1, 6):
            s = s - U[i][m] * p[m]
        p[i] = s / U[i][i]
    return p


def gear(system, pitch_diameter, teeth):
    d = dimensions(system, pitch_diameter, teeth)
    Rb, R, rf = d['Rb'], d['R'], d['rf']
    step = (d['roll_max'] - d['roll_start']) / 5.0
    t = d['roll_start']
    samples = []
    for _ in range(6):
        samples.append((Rb * math.sin(t) - (Rb * t) * math.cos(t), Rb * math.cos(t) + (Rb * t) * math.sin(t)))
        t = t + step
    L, U = bernstein_factors()
    px, py = solve(L, U, [q[0] for q in samples]), solve(L, U, [q[1] for q in samples])
    fitted = [[px[i], py[i]] for i in range(6)]
    if d['below_base']:
        fitted[0][0] = fitted[1][0] = 0.0
    roll_at_pitch = math.sqrt((R / Rb) * (R / Rb) - 1.0)
    x_at_pitch = Rb * math.sin(roll_at_pitch) - (Rb * roll_at_pitch) * math.cos(roll_at_pitch)
    theta = PI / (2.0 * teeth) - math.asin(x_at_pitch / R)
    c, s = math.cos(-theta), math.sin(-theta)
    lh = [(c * x - s * y, c * y + s * x) for x, y in fitted]
    # Below the base circle the radial lines are Rb - Rr long; they stay when
    # longer than the fillet radius. The hint for the lh fillet:
    x0, y0 = lh[0]
    if not d['below_base']:
        outline, hint = 'ROOT_ABOVE_BASE', (x0, y0 + rf / 2.0)
    elif Rb - d['Rr'] > rf:
        outline, hint = 'KEEP_RADIAL_LINES', (x0 - rf, y0 - rf)
    else:
        outline, hint = 'DROP_RADIAL_LINES', (x0 - rf, y0 + rf)
    # The root ends of the radial lines, on the rays through pole 0 of each
    # flank at the angle the recording host answers (atan2 of the cross and
    # dot products from the X axis, about Z, in [0, 2 pi)).
    roots = [(0.0, 0.0), (0.0, 0.0)]
    if d['below_base']:
        roots = [root_point(d['Rr'], x0, y0), root_point(d['Rr'], -x0, y0)]
    return d, samples, fitted, theta, lh, outline, hint, roots


def root_point(root_radius, x, y):
    # From the X axis to (x, y, 0) about Z, as the recording host works it out,
    # comes to atan2(y, x) for a point above the X axis.
    alpha = math.atan2(y, x)
    return root_radius * math.cos(alpha), root_radius * math.sin(alpha)


def points(pts):
    return '{' + ', '.join('{%s, %s}' % (float.hex(x), float.hex(y)) for x, y in pts) + '}'


GEARS = [(1, 12.0, 48.0), (2, 12.0, 48.0), (1, 12.0, 60.0), (2, 12.0, 20.0), (2, 12.0, 35.0), (5, 12.0, 60.0),
         (6, 7.0, 31.0), (1, 7.0, 31.0)]

print('''// Reference values of a few gears, to the bit: written by tests/reference_gears.py, which
// works them out from the tooth-system formulas apart from the plug-in's code.
#ifndef SPURWORK_TESTS_REFERENCE_GEARS_H
#define SPURWORK_TESTS_REFERENCE_GEARS_H

struct ReferenceGear {
    int tooth_system;
    double pitch_diameter, number_of_teeth;
    const char *outline;  // KEEP_RADIAL_LINES, DROP_RADIAL_LINES or ROOT_ABOVE_BASE
    double pitch_radius, base_radius, diametral_pitch, addendum, dedendum, clearance, fillet_radius, root_radius,
        outside_diameter, roll_max, roll_start;
    double theta;           // the flank's rotation angle
    double samples[6][2];   // the involute samples
    double fitted[6][2];    // the fitted poles, after the radial start
    double lh[6][2];        // the placed lh poles; rh is their mirror image
    double lh_fillet_hint[2];
    double lh_root[2], rh_root[2];  // the radial lines' root ends; 0 above the base circle
};

const ReferenceGear REFERENCE_GEARS[] = {''')
for system, pd, n in GEARS:
    d, samples, fitted, theta, lh, outline, hint, roots = gear(system, pd, n)
    dims = ', '.join(float.hex(d[k]) for k in ('R', 'Rb', 'P', 'a', 'b', 'c', 'rf', 'Rr', 'od', 'roll_max',
                                                  'roll_start'))
    print('    {%d, %r, %r, "%s",\n     %s,\n     %s,\n     %s,\n     %s,\n     %s,\n     {%s, %s},\n     %s},' %
          (system, pd, n, outline, dims, float.hex(theta), points(samples), points(fitted), points(lh),
           float.hex(hint[0]), float.hex(hint[1]), points(roots)[1:-1]))
print('''};

// The gear of the given system, pitch diameter and tooth count; nullptr if none is listed.
inline const ReferenceGear *reference_gear(int tooth_system, double pitch_diameter, double number_of_teeth)
{
    for (const ReferenceGear &gear : REFERENCE_GEARS)
        if (gear.tooth_system == tooth_system && gear.pitch_diameter == pitch_diameter &&
            gear.number_of_teeth == number_of_teeth)
            return &gear;
    return nullptr;
}

#endif''')
