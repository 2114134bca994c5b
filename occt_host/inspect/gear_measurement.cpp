// Gear inspection: an exact section of a saved gear, measured tooth by tooth against the
// inspection's own ideal gear (tooth_systems.cpp), compared with the curves the plug-in
// handed the host (the build's summary), and judged against stated tolerances.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "inspect/gear_measurement.h"
#include "mounting/mounting_plan.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <gp.hxx>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/address_space.h"
#include "common/tolerances.h"
#include "files/file_set.h"
#include "gear_file/gear_axis.h"
#include "gear_file/gear_section.h"
#include "inspect/inspection_picture.h"
#include "gear_file/involute.h"
#include "inspect/recorded_flanks.h"
#include "inspect/shop_measurement.h"
#include "model/workers.h"

namespace spurgear {

namespace {

const int SAMPLES_PER_FLANK = 400;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- place the flanks: gaps by their root arcs, flanks by their gaps ----

struct Gap {
    const SectionCurve *root = nullptr;
    double centre = 0.0;  // polar angle of the root arc's middle: the gap's centre line
    int index = 0;
};

struct PlacedFlank {
    const SectionCurve *curve = nullptr;
    double pitch_angle = 0.0;  // measured
    int gap = 0;               // index into Placement::gaps
    IdealFlank ideal;          // where the ideal gear's flank of this side of the gap is
};

struct Placement {
    Error problem;
    std::vector<Gap> gaps;  // by index: 0 nearest +Y, then counter-clockwise
    std::vector<PlacedFlank> flanks;
};

Placement place_flanks(const SectionParts &parts, const IdealGear &ideal)
{
    Placement placement;
    for (const SectionCurve *root : parts.roots) placement.gaps.push_back(Gap{root, polar_angle(root->middle()), 0});
    // Gap 0 is the one nearest +Y, where the plug-in centres the gap it cuts first.
    double first = placement.gaps[0].centre;
    for (const Gap &gap : placement.gaps)
        if (std::abs(angle_turn(M_PI / 2, gap.centre)) < std::abs(angle_turn(M_PI / 2, first))) first = gap.centre;
    std::sort(placement.gaps.begin(), placement.gaps.end(), [first](const Gap &a, const Gap &b) {
        return angle_in_turn(a.centre - first) < angle_in_turn(b.centre - first);
    });
    for (size_t g = 0; g < placement.gaps.size(); ++g) placement.gaps[g].index = static_cast<int>(g);

    // The ideal gap is half a circular pitch wide on the pitch circle, about its centre line.
    const double half_gap = M_PI / (2.0 * ideal.teeth);
    std::vector<int> leading_count(placement.gaps.size(), 0), trailing_count(placement.gaps.size(), 0);
    for (const SectionCurve *flank : parts.flanks) {
        const double u = crossing_of(flank->curve, flank->first, flank->last, ideal.pitch_radius);
        if (std::isnan(u)) {
            placement.problem = error(ErrorKind::UNREADABLE, "a flank does not cross the pitch circle");
            return placement;
        }
        PlacedFlank placed;
        placed.curve = flank;
        placed.pitch_angle = polar_angle(flank->curve->Value(u));
        for (size_t g = 1; g < placement.gaps.size(); ++g)
            if (std::abs(angle_turn(placed.pitch_angle, placement.gaps[g].centre)) <
                std::abs(angle_turn(placed.pitch_angle, placement.gaps[static_cast<size_t>(placed.gap)].centre)))
                placed.gap = static_cast<int>(g);
        const Gap &gap = placement.gaps[static_cast<size_t>(placed.gap)];
        // The leading flank lies clockwise of its gap's centre line.
        const bool leading = angle_turn(gap.centre, placed.pitch_angle) < 0;
        placed.ideal = IdealFlank{leading ? gap.centre - half_gap : gap.centre + half_gap, leading, ideal.pitch_radius,
                                  ideal.base_radius};
        ++(leading ? leading_count : trailing_count)[static_cast<size_t>(placed.gap)];
        placement.flanks.push_back(placed);
    }
    for (size_t g = 0; g < placement.gaps.size(); ++g)
        if (leading_count[g] != 1 || trailing_count[g] != 1) {
            placement.problem = error(ErrorKind::UNREADABLE, "tooth gap " + std::to_string(g + 1) + " has " +
                                                                 std::to_string(leading_count[g]) + " leading and " +
                                                                 std::to_string(trailing_count[g]) + " trailing flanks");
            return placement;
        }
    return placement;
}

// ---- the plug-in's curves: which recorded spline is which flank, and the step to turn it by ----

struct RecordedCurves {
    CurveComparison comparison;
    const RecordedFlank *leading = nullptr, *trailing = nullptr;
    double leading_gap_centre = 0.0, trailing_gap_centre = 0.0;  // the gap each was drawn for
};

double nearest_gap_centre(const Placement &placement, double angle)
{
    double nearest = placement.gaps[0].centre;
    for (const Gap &gap : placement.gaps)
        if (std::abs(angle_turn(angle, gap.centre)) < std::abs(angle_turn(angle, nearest))) nearest = gap.centre;
    return nearest;
}

RecordedCurves choose_recorded_curves(const BuildSummary &summary, const Placement &placement, const IdealGear &ideal)
{
    RecordedCurves recorded;
    CurveComparison &comparison = recorded.comparison;
    comparison.summary_path = summary.path;
    comparison.recorded_splines = summary.spline_count;
    if (!summary.found) {
        comparison.why_not = summary.problem.empty() ? "there is no build summary " + summary.path : summary.problem;
        return recorded;
    }
    if (summary.spline_count == 0) {
        comparison.why_not = summary.path + " records no spline poles";
        return recorded;
    }
    // Of each side, the recorded flank nearest gap 0: the gap the pattern copies.
    const double gap0 = placement.gaps[0].centre;
    for (const RecordedFlank &flank : summary.flanks) {
        const RecordedFlank *&chosen = flank.leading ? recorded.leading : recorded.trailing;
        if (chosen == nullptr ||
            std::abs(angle_turn(gap0, flank.pitch_angle)) < std::abs(angle_turn(gap0, chosen->pitch_angle)))
            chosen = &flank;
    }
    if (recorded.leading == nullptr || recorded.trailing == nullptr) {
        comparison.why_not = summary.path + " records no " + (recorded.leading == nullptr ? "leading" : "trailing") +
                             " flank (no spline unwinding that way across the pitch circle)";
        recorded.leading = recorded.trailing = nullptr;
        return recorded;
    }
    recorded.leading_gap_centre = nearest_gap_centre(placement, recorded.leading->pitch_angle);
    recorded.trailing_gap_centre = nearest_gap_centre(placement, recorded.trailing->pitch_angle);
    comparison.step_from_summary = summary.pattern_step != 0.0;
    comparison.pattern_step = comparison.step_from_summary ? summary.pattern_step : 2.0 * M_PI / ideal.teeth;
    comparison.made = true;
    return recorded;
}

// The recorded curve of a flank's side turned onto its gap by whole pattern steps.
Handle(Geom_Curve) recorded_curve_for(const RecordedCurves &recorded, const PlacedFlank &flank, const Placement &placement)
{
    if (!recorded.comparison.made) return nullptr;
    const RecordedFlank &source = *(flank.ideal.leading ? recorded.leading : recorded.trailing);
    const double source_centre = flank.ideal.leading ? recorded.leading_gap_centre : recorded.trailing_gap_centre;
    const double step = recorded.comparison.pattern_step;
    const double from_source = angle_in_turn(placement.gaps[static_cast<size_t>(flank.gap)].centre - source_centre);
    const double steps = std::round(from_source / step);
    return Handle(Geom_Curve)::DownCast(source.curve->Rotated(gp::OZ(), steps * step));
}

// ---- measure the flanks ----

// Newton's steps towards the foot of the perpendicular stop once a step
// moves the foot along the curve by less than this (inches). The steps
// shrink quadratically, so the foot is then as near the true one as the
// steps after it could bring it: they only wander at the doubles' rounding,
// and the distance found is the true one to within the rounding of the
// points' coordinates (about 1e-14 in on a gear of inches, as a full
// projection finds it), where the reported distances are figures of 1e-9 in
// and more. Without the stop most samples took all twelve steps.
const double FOOT_SETTLED = 1e-12;

// The distance from p to a curve, by Newton's method from a parameter near
// the foot (the solid's flank keeps the plug-in's parametrization), with a
// full projection where that does not settle close. The curve is evaluated
// through its adaptor (curve, the same as on), which keeps the polynomial of
// the span last evaluated: the samples of a flank all fall in the one span
// of the plug-in's curve.
double distance_to_curve(const GeomAdaptor_Curve &curve, const Handle(Geom_Curve) &on, const gp_Pnt &p, double start)
{
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    double u = std::min(std::max(start, first), last);
    for (int i = 0; i < 12; ++i) {
        gp_Pnt q;
        gp_Vec d1, d2;
        curve.D2(u, q, d1, d2);
        const gp_Vec miss(p, q);
        const double slope = miss.Dot(d1), curvature = d1.Dot(d1) + miss.Dot(d2);
        if (curvature <= 0) break;
        const double step = slope / curvature;
        u = std::min(std::max(u - step, first), last);
        if (std::abs(step) < 1e-15 || std::abs(step) * d1.Magnitude() < FOOT_SETTLED) break;
    }
    const double distance = curve.Value(u).Distance(p);
    if (distance < CONFUSION) return distance;
    GeomAPI_ProjectPointOnCurve onto(p, on);
    return onto.NbPoints() > 0 ? std::min(distance, onto.LowerDistance()) : distance;
}

struct FlankFigures {
    std::vector<FlankMeasure> flanks;
    double measured_base_radius = 0.0;
    double largest_involute_deviation = 0.0, largest_curve_deviation = 0.0;
};

// One flank's figures, and the distances from the axis of its normals where
// they stand for the base radius (in sample order, so that the sum over all
// flanks is the same whatever order the flanks were measured in).
struct OneFlank {
    FlankMeasure measure;
    std::vector<double> base_radius_samples;
};

OneFlank measure_flank(const PlacedFlank &flank, const Handle(Geom_Curve) &plugin_curve, const IdealGear &ideal)
{
    OneFlank one;
    FlankMeasure &measure = one.measure;
    measure.gap = flank.gap;
    measure.leading = flank.ideal.leading;
    measure.pitch_angle = flank.pitch_angle;
    const double Rb = ideal.base_radius;
    const SectionCurve &c = *flank.curve;
    const GeomAdaptor_Curve flank_curve(c.curve);
    const GeomAdaptor_Curve plugin(plugin_curve.IsNull() ? c.curve : plugin_curve);
    for (int i = 0; i <= SAMPLES_PER_FLANK; ++i) {
        const double u = c.first + (c.last - c.first) * i / SAMPLES_PER_FLANK;
        gp_Pnt p;
        gp_Vec tangent;
        flank_curve.D1(u, p, tangent);
        p.SetZ(0.0);
        const double r = axis_distance(p);
        const double deviation = flank.ideal.deviation(angle_turn(flank.ideal.angle_at(r), polar_angle(p)));
        if (std::abs(deviation) > std::abs(measure.involute_deviation)) {
            measure.involute_deviation = deviation;
            measure.involute_deviation_radius = r;
            measure.involute_deviation_roll = involute_roll(r, Rb);
        }
        // The plug-in's curve starts on the base circle; below it a flank runs
        // on straight, down the radial line, where a root fillet continued it.
        if (!plugin_curve.IsNull() && r >= Rb - CONFUSION)
            measure.curve_deviation = std::max(measure.curve_deviation, distance_to_curve(plugin, plugin_curve, p, u));
        // The involute's normal is tangent to the base circle: its distance from the axis is Rb.
        if (r > 1.02 * Rb && tangent.Magnitude() > 0) {
            const gp_Vec along = tangent.Normalized();
            one.base_radius_samples.push_back(std::abs(p.X() * along.X() + p.Y() * along.Y()));
        }
    }
    return one;
}

// The flanks a build's self-check samples along their length: gap 0's two.
// Every gap is the same cut turned by the pattern, so its flanks' shape is
// every gap's; where the copies stand is the spacing's check, made on every flank.
bool sampled_by_self_check(const PlacedFlank &flank) { return flank.gap == 0; }

// A flank of a self-check that is not sampled: only where it crosses the pitch circle.
OneFlank pitch_point_only(const PlacedFlank &flank)
{
    OneFlank one;
    one.measure.gap = flank.gap;
    one.measure.leading = flank.ideal.leading;
    one.measure.pitch_angle = flank.pitch_angle;
    return one;
}

FlankFigures measure_flanks(const Placement &placement, const RecordedCurves &recorded, const IdealGear &ideal,
                            MeasureDepth depth)
{
    FlankFigures figures;
    // The flanks are measured side by side: each only evaluates curves. They
    // are a file's, on threads of our own: OpenCASCADE's pool neither catches
    // a fault there nor survives failing to start a thread (a memory limit).
    // A self-check samples two flanks: on the caller's thread, beside the
    // build's own threads (a thread per core, each with its stack, would cost
    // more than the work, and count against a memory limit).
    std::vector<OneFlank> measured(placement.flanks.size());
    const auto measure_one = [&](int i) {
        const PlacedFlank &flank = placement.flanks[static_cast<size_t>(i)];
        measured[static_cast<size_t>(i)] = depth == MeasureDepth::SELF_CHECK && !sampled_by_self_check(flank)
                                               ? pitch_point_only(flank)
                                               : measure_flank(flank, recorded_curve_for(recorded, flank, placement), ideal);
    };
    if (depth == MeasureDepth::SELF_CHECK)
        for (int i = 0; i < static_cast<int>(placement.flanks.size()); ++i) measure_one(i);
    else
        for_each_index(static_cast<int>(placement.flanks.size()), Workers::CAUGHT, measure_one);
    double base_sum = 0.0;
    int base_count = 0;
    for (OneFlank &one : measured) {
        for (const double radius : one.base_radius_samples) base_sum += radius;
        base_count += static_cast<int>(one.base_radius_samples.size());
        figures.largest_involute_deviation =
            std::max(figures.largest_involute_deviation, std::abs(one.measure.involute_deviation));
        figures.largest_curve_deviation = std::max(figures.largest_curve_deviation, one.measure.curve_deviation);
        figures.flanks.push_back(one.measure);
    }
    figures.measured_base_radius = base_count > 0 ? base_sum / base_count : 0.0;
    // In gap order, the leading flank first.
    std::sort(figures.flanks.begin(), figures.flanks.end(), [](const FlankMeasure &a, const FlankMeasure &b) {
        return a.gap != b.gap ? a.gap < b.gap : a.leading > b.leading;
    });
    return figures;
}

// ---- spacing: each side's flanks against its first, at 2 pi / N ----

struct SpacingFigures {
    std::vector<double> deviations;  // of each flank, in the flanks' order
    double spread = 0.0;
};

SpacingFigures measure_spacing(const std::vector<FlankMeasure> &flanks, const IdealGear &ideal)
{
    SpacingFigures figures;
    // The flanks are in gap order: the first of each side is its lowest gap.
    const FlankMeasure *first_of[2] = {nullptr, nullptr};
    for (const FlankMeasure &f : flanks)
        if (first_of[f.leading] == nullptr) first_of[f.leading] = &f;
    double lowest = 1e300, highest = -1e300;
    for (const FlankMeasure &f : flanks) {
        const FlankMeasure &first = *first_of[f.leading];
        const double ideal_angle = first.pitch_angle + (f.gap - first.gap) * 2.0 * M_PI / ideal.teeth;
        const double deviation = ideal.pitch_radius * angle_turn(ideal_angle, f.pitch_angle);
        figures.deviations.push_back(deviation);
        lowest = std::min(lowest, deviation);
        highest = std::max(highest, deviation);
    }
    figures.spread = flanks.empty() ? 0.0 : highest - lowest;
    return figures;
}

// ---- teeth: from a gap's trailing flank to the next gap's leading flank, counter-clockwise ----

struct ToothFigures {
    std::vector<ToothMeasure> teeth;
    double largest_error = 0.0, spread = 0.0;
};

ToothFigures measure_teeth(const std::vector<FlankMeasure> &flanks, const IdealGear &ideal)
{
    ToothFigures figures;
    std::vector<std::pair<double, bool>> around;  // pitch angle, leading
    for (const FlankMeasure &f : flanks) around.emplace_back(f.pitch_angle, f.leading);
    std::sort(around.begin(), around.end());
    double thin = 1e300, thick = -1e300;
    for (size_t i = 0; i < around.size(); ++i) {
        const auto &here = around[i];
        const auto &next = around[(i + 1) % around.size()];
        if (here.second || !next.second) continue;  // a gap, not a tooth
        const ToothMeasure tooth{ideal.pitch_radius * angle_in_turn(next.first - here.first)};
        figures.teeth.push_back(tooth);
        thin = std::min(thin, tooth.thickness);
        thick = std::max(thick, tooth.thickness);
        figures.largest_error = std::max(figures.largest_error, std::abs(tooth.thickness - ideal.tooth_thickness));
    }
    figures.spread = figures.teeth.empty() ? 0.0 : thick - thin;
    return figures;
}

// ---- volume: the solid's, and the section's area times the length ----

struct VolumeFigures {
    double volume = 0.0, section_area = 0.0, section_times_length = 0.0;
};


// A mounted gear's hub adds its own prism above the teeth, less its bore,
// keyseat and set-screw hole: the mounting's closed form, on the measured
// mounting (mounting/mounting_plan.h).
double hub_volume(const MountingMeasure &m)
{
    if (!m.hub_found) return 0.0;
    MountingDesign measured;
    measured.hub = HubDesign{m.hub_diameter, m.hub_length};
    if (m.bore_found) measured.bore = m.bore_diameter;
    if (m.keyseat_found) measured.keyseat = KeyseatDesign{m.keyseat_width, m.keyseat_depth_T, "", ""};
    if (m.set_screw_found) measured.set_screw = m.set_screw_diameter;
    return mounting_volume_change(measured, 0.0);
}

VolumeFigures measure_volume(double solid_volume, const GearSection &section, const MountingMeasure &mounting)
{
    return VolumeFigures{solid_volume, section.area,
                         section.area * (section.z1 - section.z0) + hub_volume(mounting)};
}

// ---- contact ratios and the undercut note ----

struct RatioFigures {
    double with_rack = 0.0, with_equal_gear = 0.0;
    bool undercut_note = false;
};

// The length of action over the base pitch (Shigley's Mechanical Engineering
// Design, section 13-7): with a rack the recess is the rack's addendum over
// sin(phi); with an equal gear at the standard centre distance it is the same as the approach.
RatioFigures contact_ratios(double outside_radius, double base_radius, const IdealGear &ideal)
{
    RatioFigures ratios;
    const double R = ideal.pitch_radius;
    const double phi = std::acos(std::min(1.0, base_radius / R));
    const double base_pitch = 2.0 * M_PI * base_radius / ideal.teeth;
    const double approach =
        std::sqrt(std::max(0.0, outside_radius * outside_radius - base_radius * base_radius)) - R * std::sin(phi);
    ratios.with_rack = (approach + ideal.addendum / std::sin(phi)) / base_pitch;
    ratios.with_equal_gear = 2.0 * approach / base_pitch;
    ratios.undercut_note = ideal.teeth < ideal.undercut_teeth;
    return ratios;
}

// ---- the shop's figures: over pins, span, chords ----

std::vector<GapFlanks> gap_flanks(const Placement &placement)
{
    std::vector<GapFlanks> gaps(placement.gaps.size());
    for (size_t g = 0; g < gaps.size(); ++g) gaps[g].centre = placement.gaps[g].centre;
    for (const PlacedFlank &flank : placement.flanks) {
        GapFlanks &gap = gaps[static_cast<size_t>(flank.gap)];
        (flank.ideal.leading ? gap.leading : gap.trailing) = flank.curve;
        (flank.ideal.leading ? gap.leading_pitch_angle : gap.trailing_pitch_angle) = flank.pitch_angle;
    }
    return gaps;
}

ShopFigure shop_figure(double ideal, const Repeated &measured, double tolerance)
{
    ShopFigure figure;
    figure.made = true;
    figure.ideal = ideal;
    figure.measured = measured.mean;
    figure.spread = measured.spread;
    figure.largest_error = measured.largest_error;
    figure.count = static_cast<int>(measured.values.size());
    figure.values = measured.values;
    figure.tolerance = tolerance;
    return figure;
}

ShopFigure not_measured(double ideal, const std::string &why_not, double tolerance)
{
    ShopFigure figure;
    figure.ideal = ideal;
    figure.why_not = why_not;
    figure.tolerance = tolerance;
    return figure;
}

ShopReport measure_shop_figures(const Placement &placement, const IdealGear &ideal, double tip_radius,
                                const InspectionRequest &request, LengthUnit report_unit)
{
    ShopReport shop;
    ShopGear gear;
    const bool whole_teeth = shop_gear_of(ideal, &gear);
    gear.unit = report_unit;
    if (!whole_teeth || placement.gaps.size() != static_cast<size_t>(ideal.gaps)) {
        shop.why_not = !whole_teeth ? "the number of teeth is not whole"
                                    : "the section's gaps are not the gear's number of teeth";
        return shop;
    }
    shop.given = true;
    shop.ideal = ideal_shop_figures(gear, request.pin_diameter, request.span_teeth);
    const std::vector<GapFlanks> gaps = gap_flanks(placement);

    const OverPinsIdeal &pins = shop.ideal.over_pins;
    const double pins_tolerance = over_pins_tolerance(ideal, pins.pressure_angle_at_pin);
    const OverPinsMeasure over_pins = measure_over_pins(gaps, pins);
    shop.over_pins = over_pins.made ? shop_figure(pins.measurement, over_pins.measurement, pins_tolerance)
                                    : not_measured(pins.measurement, over_pins.why_not, pins_tolerance);
    shop.over_pins.ideal_contact_radius = pins.contact_radius;
    shop.over_pins.contact_radius_min = over_pins.contact_radius_min;
    shop.over_pins.contact_radius_max = over_pins.contact_radius_max;

    const SpanIdeal &span_ideal = shop.ideal.span;
    const SpanMeasure span = measure_span(gaps, span_ideal);
    shop.span = span.made ? shop_figure(span_ideal.measurement, span.measurement, span_tolerance(ideal))
                          : not_measured(span_ideal.measurement, span.why_not, span_tolerance(ideal));
    shop.span.ideal_contact_radius = span_ideal.contact_radius;
    shop.span.contact_radius_min = span.contact_radius_min;
    shop.span.contact_radius_max = span.contact_radius_max;

    const ChordalMeasure chordal = measure_chordal(gaps, ideal.pitch_radius, tip_radius, shop.ideal.chordal_thickness,
                                                   shop.ideal.chordal_addendum);
    shop.chordal_thickness =
        shop_figure(shop.ideal.chordal_thickness, chordal.thickness, chordal_thickness_tolerance(ideal));
    shop.chordal_addendum = shop_figure(shop.ideal.chordal_addendum, chordal.addendum, chordal_addendum_tolerance(ideal));
    return shop;
}

// ---- the verdict ----

Check within(const char *figure, double measured, double ideal, double tolerance)
{
    Check check;
    check.figure = figure;
    check.form = Check::Form::WITHIN;
    check.value = measured;
    check.ideal = ideal;
    check.measured = std::abs(measured - ideal);
    check.tolerance = tolerance;
    check.pass = check.measured <= tolerance;
    return check;
}

// A figure that may be at most a limit: "<figure> <before> <measured> <after> (<limit name> <limit>)".
Check at_most(const char *figure, double measured, double limit, const char *before, const char *after,
              const char *limit_name = "tolerance")
{
    Check check;
    check.figure = figure;
    check.form = Check::Form::AT_MOST;
    check.measured = measured;
    check.tolerance = limit;
    check.limit_name = limit_name;
    check.before = before;
    check.after = after;
    check.pass = measured <= limit;
    return check;
}

// A shop figure's check: every pair, set or tooth within its tolerance of the
// formula. None when the formula itself refused the pin or the span chosen (a
// choice that does not fit this gear says nothing of the gear); a failure when
// the formula fits and the section does not allow the measurement.
void judge_shop_figure(const char *figure, const ShopFigure &f, bool ideal_made, std::vector<Check> *checks)
{
    if (!ideal_made) return;
    Check check;
    check.figure = figure;
    check.measured = f.largest_error;
    check.tolerance = f.tolerance;
    check.pass = f.made && f.largest_error <= f.tolerance;
    if (f.made) {
        check.form = Check::Form::SHOP;
        check.value = f.measured;
        check.ideal = f.ideal;
        check.count = f.count;
    } else if (!check.pass) {
        check.failure = std::string(figure) + " not measured: " + f.why_not;
    }
    checks->push_back(check);
}

// The solid as the file holds it: valid as written, or what was wrong with it.
Check solid_check(const InspectionReport &r)
{
    Check solid;
    solid.figure = "solid";
    solid.length = false;
    solid.pass = r.solid_not_valid_as_written.empty() && r.solid_not_valid.empty();
    if (!r.solid_not_valid.empty())
        solid.failure = "the solid in the file is not valid, even with the reader's repairs: " + r.solid_not_valid;
    else if (!solid.pass)
        solid.failure = "the solid in the file is not valid as written (" + r.solid_not_valid_as_written +
                        "): it needed the reader's repairs";
    return solid;
}

// The mounting's figures against its design: lengths as the diameters are
// judged, the keyseat's angle in degrees; a part of the design the solid
// lacks (or one it has and the design not) fails naming it. A mounting the
// holes could not be read as fails too.
void judge_mounting_figures(const InspectionReport &r, std::vector<Check> *checks)
{
    if (!r.mounting_design) return;
    if (!r.mounting.problem.empty()) {
        Check unread;
        unread.figure = "mounting";
        unread.length = false;
        unread.pass = false;
        unread.failure = "the mounting could not be measured: " + r.mounting.problem;
        checks->push_back(unread);
    }
    for (const MountingCheck &m : r.mounting_checks) {
        const double scale = m.angle ? 180.0 / M_PI : 1.0;
        const std::string figure = m.angle ? m.name + " (deg)" : m.name;
        Check check = within(figure.c_str(), m.measured * scale, m.design * scale, m.tolerance * scale);
        check.length = !m.angle;
        check.against = "the design's";
        check.pass = m.pass;
        if (!m.pass && m.measured == 0.0 && m.design != 0.0) {
            check.form = Check::Form::TEXT;
            check.failure = m.name + ": the design's is not on the solid";
        } else if (!m.pass && m.design == 0.0 && m.name.find("diameter") != std::string::npos && m.measured != 0.0) {
            check.form = Check::Form::TEXT;
            check.failure = m.name + ": the solid has one the design has not";
        }
        checks->push_back(check);
    }
}

// A tooth count that is not whole: the pattern cuts its whole part of gaps a
// pitch of 360 / N degrees apart, so the tooth between the last gap and the
// first is the fraction of a pitch thicker than the others, and no mate can
// mesh with it. Said in the gear's terms, before the figures that show it.
Check fractional_teeth_check(const IdealGear &ideal)
{
    Check count;
    count.figure = "tooth count";
    count.length = false;
    count.measured = ideal.teeth;
    count.pass = false;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%.9g teeth: %d gaps spaced for %.9g, so one tooth is %.9g pitch thicker than the others; this gear "
                  "cannot mesh",
                  ideal.teeth, ideal.gaps, ideal.teeth, ideal.teeth - std::floor(ideal.teeth));
    count.failure = text;
    return count;
}

std::vector<Check> judge(const InspectionReport &r)
{
    std::vector<Check> checks;
    checks.push_back(solid_check(r));
    Check gaps;
    gaps.figure = "tooth gaps";
    gaps.length = false;
    gaps.measured = r.gaps_found;
    gaps.tolerance = 0.0;
    gaps.pass = r.gaps_found == r.gaps_expected;
    if (!gaps.pass)
        gaps.failure = std::to_string(r.gaps_found) + " tooth gaps found, " + std::to_string(r.gaps_expected) + " expected";
    checks.push_back(gaps);
    if (r.ideal.teeth != std::floor(r.ideal.teeth)) checks.push_back(fractional_teeth_check(r.ideal));
    checks.push_back(within("outside diameter", r.outside_diameter, r.expected_outside_diameter, DIAMETER_TOLERANCE));
    checks.push_back(within("root diameter", r.root_diameter, r.expected_root_diameter, DIAMETER_TOLERANCE));
    checks.push_back(within("axial length", r.axial_length, r.ideal.length, LENGTH_TOLERANCE));
    checks.push_back(at_most("tooth thickness", r.largest_thickness_error, r.thickness_tolerance,
                             "off the ideal pi R / N by up to", ""));
    checks.push_back(at_most("pitch deviation", r.pitch_deviation_spread, r.pitch_tolerance, "spread",
                             "about an even spacing"));
    checks.push_back(at_most("involute deviation", r.largest_involute_deviation, r.ideal.involute_allowance, "up to",
                             "from the ideal involute", "allowance"));
    // A self-check has no volume of its own: the save integrates the solid's.
    if (r.depth == MeasureDepth::WHOLE) {
        const double volume_gap =
            std::abs(r.volume - r.blank_minus_gaps) / std::max(std::abs(r.blank_minus_gaps), CONFUSION);
        checks.push_back(at_most("volume", volume_gap, VOLUME_TOLERANCE,
                                 "differs from the section's area times the length by", "of it"));
        checks.back().length = false;  // relative
    }
    if (r.shop.given) {
        judge_shop_figure("over pins", r.shop.over_pins, r.shop.ideal.over_pins.made, &checks);
        judge_shop_figure("span", r.shop.span, r.shop.ideal.span.made, &checks);
        judge_shop_figure("chordal thickness", r.shop.chordal_thickness, true, &checks);
        judge_shop_figure("chordal addendum", r.shop.chordal_addendum, true, &checks);
    }
    judge_mounting_figures(r, &checks);
    // The verdict takes the plug-in's curves only when they were compared.
    if (r.curves.made)
        checks.push_back(at_most("flank curves", r.largest_curve_deviation, CURVE_TOLERANCE, "up to",
                                 "from the plug-in's own curves"));
    return checks;
}

InspectionReport not_a_gear(InspectionReport report, const std::string &path, const Error &problem)
{
    report.problem = error(problem.kind, path + " is not a spur gear: " + problem.message);
    return report;
}

void fill_ideal_figures(InspectionReport *report)
{
    const IdealGear &g = report->ideal;
    report->gaps_expected = g.gaps;
    report->pitch_radius = g.pitch_radius;
    report->base_radius = g.base_radius;
    report->expected_outside_diameter = 2.0 * g.outside_radius;
    report->expected_root_diameter = 2.0 * g.root_radius;
    report->expected_fillet_radius = g.fillet_radius;
    report->ideal_thickness = g.tooth_thickness;
    report->thickness_tolerance = thickness_tolerance(g);
    report->pitch_tolerance = pitch_tolerance(g);
    report->undercut_teeth = g.undercut_teeth;
}

// The mounting as the picture draws it, its keyseat turned from the picture's gap by
// `turn` more than from the gap it was measured from.
PictureMounting picture_mounting(const MountingMeasure &m, double turn)
{
    return PictureMounting{m.bore_found, m.bore_diameter, m.keyseat_found, m.keyseat_width, m.keyseat_depth_T,
                           m.keyseat_angle + turn};
}

InspectionPicture picture_of_gap_0(const InspectionReport &report, const Placement &placement,
                                   const GearSection &section)
{
    InspectionPicture picture;
    picture.outside_radius = report.outside_diameter / 2;
    picture.root_radius = report.root_diameter / 2;
    picture.pitch_radius = report.pitch_radius;
    picture.base_radius = report.base_radius;
    picture.gap_angle = placement.gaps[0].centre;
    picture.half_tooth_angle = M_PI / (2.0 * report.ideal.teeth);
    picture.largest_deviation = report.largest_involute_deviation;
    picture.samples = SAMPLES_PER_FLANK;
    picture.units = report.units;
    picture.section = &section.curves;
    for (const PlacedFlank &flank : placement.flanks)
        if (flank.gap == 0) picture.flanks.push_back(PictureFlank{flank.curve, flank.ideal});
    if (report.graded) picture.notes = grading_notes(report.grading, report.units);
    picture.mounting = picture_mounting(report.mounting, 0.0);
    return picture;
}

DrawnSection drawn_section(const InspectionReport &report, const Placement &placement, const GearSection &section)
{
    DrawnSection drawn;
    drawn.curves = section.curves;
    const GapFlanks gap = gap_flanks(placement)[0];
    drawn.gap_centre = gap.centre;
    const OverPinsIdeal &pins = report.shop.ideal.over_pins;
    if (report.shop.given && pins.made && report.shop.over_pins.made) {
        const PinInGap pin = pin_in_gap(gap, pins.pin_diameter, pins.pin_centre_radius, pins.unit);
        drawn.pin_shown = pin.made;
        drawn.pin_centre = pin.centre;
    }
    return drawn;
}

// The accuracy grade asked, as a check of the verdict (below, with the grading's other helpers).
Check grade_check(const GearGrading &g, int asked, const InspectionReport &r);

// Measures the solid (in inches; its volume integrated by the caller) as
// report->depth says, and judges it; report holds the ideal gear already.
// The gate (step_reading.h) gives the solid's volume once the solid is known
// valid: everything before it may be measured while the reader still checks
// the solid; the verdict and the picture wait for it.
// Writes the inspection picture at path and says so in the report.
void write_picture(const InspectionPicture &picture, const std::string &path, InspectionReport *report)
{
    await_picture_fonts();
    report->picture_problem = write_inspection_picture(path, picture);
    if (!report->picture_problem) report->picture_path = path;
}

// A picture kept to be written later: drawn already (its PNG, or why it
// could not be encoded), or to be drawn then, with its own copy of the
// section curves it points to (those of the measurement are gone by then).
struct KeptPicture {
    bool drawn = false;
    std::string png;
    Error png_problem;
    InspectionPicture picture;
    std::vector<SectionCurve> curves;
};

// The kept picture written at path.
void write_kept_picture(const KeptPicture &kept, const std::string &path, InspectionReport *report)
{
    if (!kept.drawn) return write_picture(kept.picture, path, report);
    report->picture_problem = kept.png_problem ? error(kept.png_problem.kind, kept.png_problem.message + " " + path)
                                               : write_file_atomically(path, kept.png);
    if (!report->picture_problem) report->picture_path = path;
}

// The picture written at the path asked, or kept for the caller to write. A
// kept one is drawn here, beside the solid's check, which is still running
// when the measurement is done; under a limit on the address space it is
// drawn when it is written, once the reader's threads are gone (with a copy
// of the section; drawn here after all when it points to a curve outside it).
void keep_or_write_picture(InspectionPicture picture, const InspectionRequest &request,
                           std::optional<KeptPicture> *picture_kept, InspectionReport *report)
{
    if (picture_kept == nullptr) return write_picture(picture, request.picture_path, report);
    const std::vector<SectionCurve> *section = picture.section;
    const auto in_section = [section](const SectionCurve *curve) {
        return section != nullptr && curve >= section->data() && curve < section->data() + section->size();
    };
    KeptPicture &kept = picture_kept->emplace();
    if (!address_space_limited() || section == nullptr ||
        !std::all_of(picture.flanks.begin(), picture.flanks.end(), [&](const PictureFlank &f) { return in_section(f.curve); })) {
        await_picture_fonts();
        kept.png_problem = inspection_picture_png(picture, &kept.png);
        kept.drawn = true;
        return;
    }
    kept.curves = *section;
    for (PictureFlank &flank : picture.flanks) flank.curve = kept.curves.data() + (flank.curve - section->data());
    picture.section = &kept.curves;
    kept.picture = std::move(picture);
}

// Runs the steps of a measurement at once, each on a thread that catches the
// modeller's faults, and raises again the first failure in the steps' order:
// the one the steps run one after the other would have ended on.
void side_by_side(const std::vector<std::function<void()>> &steps)
{
    std::vector<std::exception_ptr> failures(steps.size());
    for_each_index(static_cast<int>(steps.size()), Workers::CAUGHT, [&](int i) {
        const size_t step = static_cast<size_t>(i);
        try {
            OCC_CATCH_SIGNALS
            steps[step]();
        } catch (...) {
            failures[step] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// A step of a measurement started on a thread of its own ahead of the steps
// side_by_side runs it beside, its faults caught there; wait gives what it
// raised, for the caller to raise in the steps' order. Where no thread can
// be started it runs in wait. A step left unwaited for is waited for as it goes.
class EarlyStep {
public:
    explicit EarlyStep(std::function<void()> step) : step_(std::move(step))
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to be had (a memory limit): the step runs when it is waited for.
        }
    }
    ~EarlyStep()
    {
        if (thread_.joinable()) thread_.join();
    }
    EarlyStep(const EarlyStep &) = delete;
    EarlyStep &operator=(const EarlyStep &) = delete;

    std::exception_ptr wait()
    {
        if (thread_.joinable())
            thread_.join();
        else if (!ran_)
            run();
        return failure_;
    }

private:
    void run()
    {
        ran_ = true;
        try {
            OCC_CATCH_SIGNALS
            step_();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    std::function<void()> step_;
    std::thread thread_;
    bool ran_ = false;
    std::exception_ptr failure_;
};

// With picture_kept, the picture is kept there to be written by the caller instead.
void measure_solid(const TopoDS_Shape &solid, const CheckGate &gate, const InspectionRequest &request,
                   InspectionReport *measured, std::optional<KeptPicture> *picture_kept = nullptr,
                   const RecordedSplines *recorded_splines = nullptr)
{
    InspectionReport &report = *measured;
    const IdealGear &ideal = report.ideal;
    const bool whole = report.depth == MeasureDepth::WHOLE;
    report.measured = true;
    // The end face's area, an integral over every edge of the outline (the
    // longest of the measuring steps), is taken beside everything after the
    // cut: a whole inspection starts it as soon as it has the end face (it
    // reads only that face, which nothing after the cut changes).
    GearSection section = cut_section(solid, /*with_area=*/false);
    if (section.problem) return void(report = not_a_gear(report, request.step_path, section.problem));
    double area = 0.0;
    std::optional<EarlyStep> area_step;
    if (whole) area_step.emplace([&area, &section] { area = section_area(section); });
    report.axial_length = section.z1 - section.z0;
    const SectionParts parts = classify_curves(&section, ideal.pitch_radius);
    report.gaps_found = static_cast<int>(parts.roots.size());
    if (parts.problem) return void(report = not_a_gear(report, request.step_path, parts.problem));
    report.outside_diameter = 2 * parts.tip_radius;
    report.root_diameter = 2 * parts.root_radius;
    report.fillet_radius_min = parts.fillet_radius_min;
    report.fillet_radius_max = parts.fillet_radius_max;

    const Placement placement = place_flanks(parts, ideal);
    if (placement.problem) return void(report = not_a_gear(report, request.step_path, placement.problem));

    // The self-check has no summary to read (the build has not written it
    // yet): it has the curves the build recorded, when it is given them.
    const std::string summary_path =
        request.summary_path.empty() ? sibling_path(request.step_path, ".json") : request.summary_path;
    const BuildSummary summary =
        whole              ? read_build_summary(summary_path, request.step_path, ideal.pitch_radius)
        : recorded_splines ? summary_of_recorded_splines(recorded_splines->poles, recorded_splines->pattern_step,
                                                         ideal.pitch_radius)
                           : BuildSummary{};
    report.built_as_known = summary.found && summary.has_dialogs && summary.tooth_system != 0;
    report.built_tooth_system = summary.tooth_system;
    report.built_values = summary.data_values;
    const RecordedCurves recorded = choose_recorded_curves(summary, placement, ideal);
    report.curves = recorded.comparison;

    // The flanks and teeth, the mounting, the shop figures, the grading and the
    // end face's area each read the section and the solid and fill their own
    // figures: a whole inspection measures them side by side.
    const auto flanks_and_teeth = [&] {
        FlankFigures flanks = measure_flanks(placement, recorded, ideal, report.depth);
        report.measured_base_radius = flanks.measured_base_radius;
        report.largest_involute_deviation = flanks.largest_involute_deviation;
        report.largest_curve_deviation = flanks.largest_curve_deviation;
        report.flanks = std::move(flanks.flanks);
        const SpacingFigures spacing = measure_spacing(report.flanks, ideal);
        for (size_t i = 0; i < report.flanks.size(); ++i) report.flanks[i].spacing_deviation = spacing.deviations[i];
        report.pitch_deviation_spread = spacing.spread;

        const ToothFigures teeth = measure_teeth(report.flanks, ideal);
        report.teeth = teeth.teeth;
        report.largest_thickness_error = teeth.largest_error;
        report.thickness_spread = teeth.spread;

        const double rb = report.measured_base_radius > 0 ? report.measured_base_radius : ideal.base_radius;
        const RatioFigures ratios = contact_ratios(report.outside_diameter / 2, rb, ideal);
        report.contact_ratio_rack = ratios.with_rack;
        report.contact_ratio_pair = ratios.with_equal_gear;
        report.undercut_risk = ratios.undercut_note;
    };
    // The mounting (bore, keyseat, hub), judged below against its design.
    const auto mounting = [&] { report.mounting = measure_mounting(solid, section, placement.gaps[0].centre); };
    const auto shop = [&] { report.shop = measure_shop_figures(placement, ideal, parts.tip_radius, request, report.units); };
    // The deviations a gear-measuring machine reports, graded by ISO 1328-1.
    const auto grading = [&] {
        KnownIdeal known;
        known.given = true;
        known.teeth = ideal.gaps;
        known.pitch_radius = ideal.pitch_radius;
        known.base_radius = ideal.base_radius;
        known.addendum = ideal.addendum;
        report.grading = grade_outline(section.curves, report.units == LengthUnit::INCH, known);
        report.graded = !report.grading.problem;
    };
    if (whole) {
        side_by_side({flanks_and_teeth, mounting, shop, grading});
        if (const std::exception_ptr failure = area_step->wait()) std::rethrow_exception(failure);
        section.area = area;
        // Against the options' mounting design, else the summary's.
        report.mounting_design = request.mounting ? request.mounting : summary.mounting;
        report.mounting_design_from = request.mounting ? "the options" : summary.path;
        if (report.mounting_design)
            report.mounting_checks = judge_mounting(*report.mounting_design, report.mounting, DIAMETER_TOLERANCE);
    } else {
        flanks_and_teeth();
        report.shop.why_not = "not measured by a build's self-check";
    }

    // The picture shows what was measured, not the check's verdict: drawn
    // while the check may still be running.
    if (whole && !request.picture_path.empty())
        keep_or_write_picture(picture_of_gap_0(report, placement, section), request, picture_kept, &report);

    double solid_volume = 0.0;
    if (!gate(&solid_volume)) return;  // not valid as written: this measurement is left
    const VolumeFigures volume = measure_volume(solid_volume, section, report.mounting);
    report.volume = volume.volume;
    report.section_area = volume.section_area;
    report.blank_minus_gaps = volume.section_times_length;

    report.checks = judge(report);
    if (whole && request.iso1328_grade > 0) {
        if (report.graded) {
            report.checks.push_back(grade_check(report.grading, request.iso1328_grade, report));
        } else {
            Check c;
            c.figure = "ISO 1328-1 grade";
            c.pass = false;
            c.failure = "ISO 1328-1 grade not found: " + report.grading.problem.message;
            report.checks.push_back(c);
        }
    }
    report.pass = std::all_of(report.checks.begin(), report.checks.end(), [](const Check &c) { return c.pass; });
    if (whole) report.drawn = drawn_section(report, placement, section);
}

}  // namespace

double flank_thickness_tolerance(const IdealGear &gear)
{
    return std::max(THICKNESS_TOLERANCE, 2.0 * gear.involute_allowance / std::cos(gear.pressure_angle));
}

double pattern_drift(const IdealGear &gear)
{
    if (gear.gaps < 2) return 0.0;
    const double step_degrees = 360.0 / gear.teeth;
    char text[400];
    const char *end =
        std::to_chars(text, text + sizeof text, step_degrees, std::chars_format::fixed, PATTERN_ANGLE_DECIMALS).ptr;
    double written = step_degrees;
    std::from_chars(text, end, written);
    const double step_error = std::abs(written - step_degrees) * M_PI / 180.0;
    return (gear.gaps - 1) * step_error * gear.pitch_radius;
}

double pitch_tolerance(const IdealGear &gear) { return PITCH_TOLERANCE + pattern_drift(gear); }

double thickness_tolerance(const IdealGear &gear) { return flank_thickness_tolerance(gear) + pattern_drift(gear); }

double over_pins_tolerance(const IdealGear &gear, double pressure_angle_at_pin)
{
    // No pin angle: the pin was refused, and there is nothing to hold to a tolerance.
    if (!(pressure_angle_at_pin > 0.0)) return 0.0;
    return flank_thickness_tolerance(gear) * std::cos(gear.pressure_angle) / std::sin(pressure_angle_at_pin);
}

double span_tolerance(const IdealGear &gear)
{
    // The pattern's drift counts once, within the thickness's tolerance.
    return (thickness_tolerance(gear) + PITCH_TOLERANCE) * std::cos(gear.pressure_angle);
}

double chordal_thickness_tolerance(const IdealGear &gear) { return thickness_tolerance(gear); }

double chordal_addendum_tolerance(const IdealGear &gear)
{
    return 0.5 * DIAMETER_TOLERANCE + 0.5 * std::sin(M_PI / (2.0 * gear.teeth)) * thickness_tolerance(gear);
}

namespace {

// The accuracy grade asked, as a check of the verdict.
Check grade_check(const GearGrading &g, int asked, const InspectionReport &r)
{
    Check c;
    c.figure = "ISO 1328-1 grade";
    c.measured = g.grades.overall;
    c.tolerance = asked;
    c.length = false;
    c.pass = g.grades.overall <= asked;
    const LengthUnit unit = r.units;
    const std::pair<const char *, double> deviations[] = {{"fp", g.fp}, {"Fp", g.Fp}, {"F_alpha", g.F_alpha},
                                                          {"fH_alpha", g.fH_alpha}, {"ff_alpha", g.ff_alpha}, {"Fr", g.Fr}};
    double worst = 0;
    for (const auto &[name, value] : deviations)
        if (g.grades.worst == name) worst = value;
    char text[200];
    std::snprintf(text, sizeof text, "ISO 1328-1 grade %s, coarser than grade %d asked (worst %s %.6g %s)",
                  g.grades.overall > ISO1328_COARSEST_GRADE ? "beyond 11" : std::to_string(g.grades.overall).c_str(),
                  asked, g.grades.worst.c_str(), inches_to(unit, std::abs(worst)), unit_symbol(unit));
    c.failure = text;
    return c;
}

// The tooth gap whose centre line is nearest +Y (where our gears have their first gap).
size_t gap_nearest_plus_y(const GearGrading &g)
{
    size_t gap = 0;
    for (size_t j = 0; j < g.gap_centres.size(); ++j)
        if (std::abs(angle_turn(M_PI / 2, g.gap_centres[j])) < std::abs(angle_turn(M_PI / 2, g.gap_centres[gap]))) gap = j;
    return gap;
}

// The picture of any gear's gap nearest +Y: every piece of its two flanks that
// reaches into the evaluation range, against its design involute.
InspectionPicture picture_of_any_gear(const InspectionReport &report, const AxialOutline &outline)
{
    const GearGrading &g = report.grading;
    InspectionPicture picture;
    picture.outside_radius = g.tip_radius;
    picture.root_radius = g.root_radius;
    picture.pitch_radius = g.reference_radius;
    picture.base_radius = g.design_base_radius;
    picture.half_tooth_angle = M_PI / (2.0 * g.teeth);
    picture.largest_deviation = g.F_alpha;  // its profile total: the trace's band about the design involute
    picture.samples = SAMPLES_PER_FLANK;
    picture.units = report.units;
    picture.section = &outline.curves;
    picture.notes = grading_notes(g, report.units);
    const size_t gap = gap_nearest_plus_y(g);
    picture.gap_angle = g.gap_centres[gap];
    const double inv_ref = involute_function(g.reference_radius, g.design_base_radius);
    const GearGrading::DesignFlank &falling = g.design_flanks[2 * gap + 1];
    const GearGrading::DesignFlank &rising = g.design_flanks[(2 * gap + 2) % g.design_flanks.size()];
    const IdealFlank leading{falling.start_angle - inv_ref, true, g.reference_radius, g.design_base_radius};
    const IdealFlank trailing{rising.start_angle + inv_ref, false, g.reference_radius, g.design_base_radius};
    for (const SectionCurve &piece : outline.curves) {
        const double turn = angle_turn(picture.gap_angle, polar_angle(piece.middle()));
        if (std::abs(turn) > 2.0 * picture.half_tooth_angle) continue;
        const double r0 = axis_distance(piece.curve->Value(piece.first)), r1 = axis_distance(piece.curve->Value(piece.last));
        // The flank's pieces in the evaluation range: those inside the base circle
        // have no involute, and root fillets are no part of the profile.
        if (std::min(r0, r1) < g.design_base_radius * (1 - 1e-9) || std::max(r0, r1) <= g.evaluation_start_radius ||
            std::abs(r1 - r0) < CONFUSION)
            continue;
        picture.flanks.push_back(PictureFlank{&piece, turn < 0 ? leading : trailing});
    }
    return picture;
}

// Any gear's mounting, measured as on our gears once the solid is moved into the gear's own
// frame (its axis along Z); with no first gap of its own, the keyseat's angle is taken from
// the gap nearest it (keyseat_gap, its centre line's polar angle).
struct AnyGearMounting {
    MountingMeasure measured;
    double keyseat_gap = 0.0;
};

AnyGearMounting any_gear_mounting(const TopoDS_Shape &solid, const AxialOutline &outline, const GearGrading &g)
{
    AnyGearMounting mounting;
    gp_Trsf into_frame;
    into_frame.SetTransformation(outline.frame);
    const TopoDS_Shape placed = BRepBuilderAPI_Transform(solid, into_frame, true).Shape();
    const GearSection section = cut_section(placed);
    if (section.problem) {
        mounting.measured.problem = "the gear is no prism along its axis to read a bore from: " + section.problem.message;
        return mounting;
    }
    mounting.keyseat_gap = g.gap_centres[gap_nearest_plus_y(g)];
    mounting.measured = measure_mounting(placed, section, mounting.keyseat_gap);
    if (!mounting.measured.keyseat_found) return mounting;
    const double keyseat = mounting.keyseat_gap + mounting.measured.keyseat_angle;
    for (double gap : g.gap_centres)
        if (std::abs(angle_turn(gap, keyseat)) < std::abs(angle_turn(mounting.keyseat_gap, keyseat))) mounting.keyseat_gap = gap;
    mounting.measured.keyseat_angle = angle_turn(mounting.keyseat_gap, keyseat);
    return mounting;
}

// What a drawing draws of any gear: its outline in its own frame and the gap nearest +Y
// (no pin: the over-pins figure needs a tooth system).
DrawnSection drawn_outline(const GearGrading &g, const AxialOutline &outline)
{
    DrawnSection drawn;
    drawn.curves = outline.curves;
    drawn.gap_centre = g.gap_centres[gap_nearest_plus_y(g)];
    return drawn;
}

// A gate for a solid already known valid, of the given volume.
CheckGate volume_known(double volume)
{
    return [volume](double *known) {
        *known = volume;
        return true;
    };
}

// A file's solid measured while the reader checks it: what the measurement
// made of the report, what it threw (raised again on the caller, where it
// counts as a failure of the measurement on a valid solid) and when the
// check let it on (the end of the read). It counts only when the solid passed
// the check as written; one read again with repairs is measured afterwards.
// Its picture is written once the reader is done, on the caller's thread: under
// a memory limit the reader's threads, still there beside it, took the
// memory the picture's encoder needed.
struct MeasuredBesideCheck {
    InspectionReport report;
    std::optional<KeptPicture> picture;
    std::exception_ptr failure;
    double read_seconds = -1.0;
};

using SolidMeasurement = void (*)(const TopoDS_Shape &, const CheckGate &, const InspectionRequest &, InspectionReport *,
                                  std::optional<KeptPicture> *);

// The work the reader runs beside its check: measure the solid with the
// report as it stands, the file's unit filled in.
WhileChecked measurement_beside_check(const std::shared_ptr<MeasuredBesideCheck> &beside, const InspectionRequest &request,
                                      SolidMeasurement measure, std::chrono::steady_clock::time_point start)
{
    return [beside, request, measure, start](const TopoDS_Shape &solid, const FileLengthUnit &file_unit,
                                             const CheckGate &gate) {
        InspectionReport &report = beside->report;
        report.step_unit = file_unit;
        if (!request.units) report.units = file_unit.report_unit();
        const CheckGate timed_gate = [&](double *volume) {
            const bool passed = gate(volume);
            beside->read_seconds = seconds_since(start);
            return passed;
        };
        try {
            OCC_CATCH_SIGNALS
            measure(solid, timed_gate, request, &report, &beside->picture);
        } catch (...) {
            beside->failure = std::current_exception();
        }
    };
}

// The report of a solid measured beside its check, taken (and its picture
// written) when the solid passed as written; false (the report left as it
// is) when it did not.
bool take_measured_beside_check(MeasuredBesideCheck &beside, const SolidRead &read, const InspectionRequest &request,
                                InspectionReport *report)
{
    if (!read.not_valid_as_written.empty() || !read.not_valid.empty()) return false;
    if (beside.failure) std::rethrow_exception(beside.failure);
    const double read_seconds = beside.read_seconds >= 0 ? beside.read_seconds : report->read_seconds;
    *report = std::move(beside.report);
    report->read_seconds = read_seconds;
    if (beside.picture) write_kept_picture(*beside.picture, request.picture_path, report);
    return true;
}

// The measurement of any spur gear's solid (inspect_any_gear), once the solid is read.
void measure_any_gear(const TopoDS_Shape &solid, const CheckGate &gate, const InspectionRequest &request,
                      InspectionReport *measured, std::optional<KeptPicture> *picture_kept = nullptr)
{
    InspectionReport &report = *measured;
    report.checks = {solid_check(report)};
    report.measured = true;
    const AxialOutline outline = find_axial_outline(solid);
    if (outline.problem) return void(report = not_a_gear(report, request.step_path, outline.problem));
    report.axial_length = outline.length;
    const bool inch_gear = report.step_unit.report_unit() == LengthUnit::INCH;
    report.grading = grade_outline(outline.curves, inch_gear, KnownIdeal{});
    if (report.grading.problem) return void(report = not_a_gear(report, request.step_path, report.grading.problem));
    report.graded = true;
    report.outside_diameter = 2 * report.grading.tip_radius;
    report.root_diameter = 2 * report.grading.root_radius;
    report.gaps_found = report.grading.teeth;
    // The circles a drawing draws: the reference (pitch) circle and the base circle of
    // the detected values, the flanks' own fitted base circle, and the outline itself.
    report.pitch_radius = report.grading.reference_radius;
    report.base_radius = report.grading.design_base_radius;
    report.measured_base_radius = report.grading.fitted_base_radius;
    report.drawn = drawn_outline(report.grading, outline);
    // A bore or keyseat in the file, or one the options say it has.
    double keyseat_gap = 0.0;
    if (outline.inner_boundaries > 0 || request.mounting) {
        const AnyGearMounting mounting = any_gear_mounting(solid, outline, report.grading);
        report.mounting = mounting.measured;
        keyseat_gap = mounting.keyseat_gap;
        report.mounting_design = request.mounting;
        report.mounting_design_from = "the options";
        if (report.mounting_design)
            report.mounting_checks = judge_mounting(*report.mounting_design, report.mounting, DIAMETER_TOLERANCE);
        judge_mounting_figures(report, &report.checks);
    }
    // The picture shows what was measured, not the check's verdict: drawn while the check may still be running.
    if (!request.picture_path.empty()) {
        InspectionPicture picture = picture_of_any_gear(report, outline);
        picture.mounting = picture_mounting(report.mounting, angle_turn(picture.gap_angle, keyseat_gap));
        keep_or_write_picture(std::move(picture), request, picture_kept, &report);
    }
    if (!gate(&report.volume)) return;  // not valid as written: this measurement is left
    if (request.iso1328_grade > 0) report.checks.push_back(grade_check(report.grading, request.iso1328_grade, report));
    report.pass = std::all_of(report.checks.begin(), report.checks.end(), [](const Check &c) { return c.pass; });
}

// Reads the file's solid and measures it with measure, into report (its ideal
// filled in, if any): beside the reader's check, taken when the solid is
// valid as written, else measured again once the reader has repaired it; a
// solid not valid even so is a FAIL on its own (what was measured of it
// beside the check is left, its faults caught).
void read_and_measure(const InspectionRequest &request, SolidMeasurement measure,
                      std::chrono::steady_clock::time_point start, InspectionReport *report)
{
    try {
        auto beside = std::make_shared<MeasuredBesideCheck>();
        beside->report = *report;
        SolidRead read = read_solid(request.step_path, measurement_beside_check(beside, request, measure, start));
        report->read_seconds = seconds_since(start);
        report->reader_abandoned = read.abandoned;
        report->step_unit = read.file_unit;
        if (!request.units) report->units = read.file_unit.report_unit();
        if (read.problem) {
            report->problem = read.problem;
            return;
        }
        report->solid_not_valid_as_written = read.not_valid_as_written;
        report->solid_not_valid = read.not_valid;
        if (!report->solid_not_valid.empty()) {
            report->checks = {solid_check(*report)};
            report->pass = false;
            report->seconds = seconds_since(start);
            return;
        }
        if (!take_measured_beside_check(*beside, read, request, report))
            measure(read.solid, volume_known(read.volume), request, report, nullptr);
        release_solid_beside(std::move(read.solid));
    } catch (const Standard_OutOfMemory &) {
        report->problem = error(ErrorKind::UNREADABLE, "out of memory while inspecting " + request.step_path);
    } catch (const std::bad_alloc &) {
        report->problem = error(ErrorKind::UNREADABLE, "out of memory while inspecting " + request.step_path);
    } catch (const Standard_Failure &failure) {
        report->problem = error(ErrorKind::UNREADABLE, std::string("the modeller failed while inspecting ") +
                                                           request.step_path + ": " + failure.GetMessageString());
    }
    report->seconds = seconds_since(start);
}

// Any spur gear, with no tooth system: its axis and outline found whatever
// its faces, its values detected and its deviations graded.
InspectionReport inspect_any_gear(const InspectionRequest &request, std::chrono::steady_clock::time_point start)
{
    InspectionReport report;
    report.any_gear = true;
    report.units = request.units.value_or(LengthUnit::INCH);
    read_and_measure(request, measure_any_gear, start, &report);
    return report;
}

}  // namespace

InspectionReport self_check_solid(const TopoDS_Shape &solid, int tooth_system, const GearValues &values,
                                  LengthUnit units, const RecordedSplines &recorded)
{
    const auto start = std::chrono::steady_clock::now();
    InspectionReport report;
    report.depth = MeasureDepth::SELF_CHECK;
    report.units = units;
    if (Error problem = ideal_gear(tooth_system, values, &report.ideal)) {
        report.problem = error(problem.kind, "the tooth system and values make no gear: " + problem.message);
        return report;
    }
    fill_ideal_figures(&report);
    InspectionRequest request;
    request.step_path = "the built solid";
    try {
        measure_solid(solid, volume_known(0.0), request, &report, nullptr, recorded.poles.empty() ? nullptr : &recorded);
    } catch (const Standard_OutOfMemory &) {
        throw;  // the command says memory ran out, whatever it was doing
    } catch (const Standard_Failure &failure) {
        report.problem = error(ErrorKind::UNREADABLE,
                               std::string("the modeller failed while checking the built solid: ") +
                                   failure.GetMessageString());
    }
    report.seconds = seconds_since(start);
    return report;
}

InspectionReport inspect_gear(const InspectionRequest &request)
{
    const auto start = std::chrono::steady_clock::now();
    if (request.tooth_system == 0) return inspect_any_gear(request, start);
    InspectionReport report;
    report.samples_per_flank = SAMPLES_PER_FLANK;
    report.units = request.units.value_or(LengthUnit::INCH);
    if (Error problem = ideal_gear(request.tooth_system, request.values, &report.ideal)) {
        report.problem = error(problem.kind, "the tooth system and values given make no gear: " + problem.message);
        return report;
    }
    fill_ideal_figures(&report);
    const SolidMeasurement measure = [](const TopoDS_Shape &solid, const CheckGate &gate, const InspectionRequest &asked,
                                        InspectionReport *measured, std::optional<KeptPicture> *picture_kept) {
        measure_solid(solid, gate, asked, measured, picture_kept);
    };
    read_and_measure(request, measure, start, &report);
    return report;
}

}  // namespace spurgear
