// Curve geometry of the host: splines as given, arcs, lines, and root fillets between any two of them.
#include "model/curve_geometry.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <ElCLib.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

namespace spurgear {

namespace {

// Parameters closer than this are one parameter: OpenCASCADE's own
// parametric confusion, the accuracy its curve algorithms work to.
const double PARAMETER_CONFUSION = Precision::PConfusion();

// The highest order a spline may have: OpenCASCADE's B-splines go up to
// degree Geom_BSplineCurve::MaxDegree() (25).
const int MAX_SPLINE_ORDER = Geom_BSplineCurve::MaxDegree() + 1;

// A vertex's tolerance covers the gap to the curve's end with one percent to
// spare, and a little over nothing for ends that meet exactly, so that later
// distance checks, rounding their own way, never find the end outside it.
double covering_tolerance(double gap) { return 1.01 * gap + 1e-12; }

}  // namespace

gp_Pnt point_at(const CurveObject &curve, double parameter) { return curve.carrier->Value(parameter); }
gp_Pnt start_point(const CurveObject &curve) { return point_at(curve, curve.first); }
gp_Pnt end_point(const CurveObject &curve) { return point_at(curve, curve.last); }

bool is_empty_curve(const CurveObject &curve)
{
    if (!(curve.last - curve.first > PARAMETER_CONFUSION)) return true;
    const gp_Pnt start = start_point(curve);
    return start.Distance(end_point(curve)) <= COINCIDENCE &&
           start.Distance(point_at(curve, 0.5 * (curve.first + curve.last))) <= COINCIDENCE;
}

TopoDS_Edge edge_between(const Handle(Geom_Curve) &carrier, double first, double last, const TopoDS_Vertex &start,
                         const TopoDS_Vertex &end)
{
    BRep_Builder builder;
    TopoDS_Edge edge;
    builder.MakeEdge(edge, carrier, CONFUSION);
    const TopoDS_Vertex v1 = TopoDS::Vertex(start.Oriented(TopAbs_FORWARD));
    const TopoDS_Vertex v2 = TopoDS::Vertex(end.Oriented(TopAbs_REVERSED));
    builder.Add(edge, v1);
    builder.Add(edge, v2);
    builder.Range(edge, first, last);
    const double gap_1 = carrier->Value(first).Distance(BRep_Tool::Pnt(v1));
    const double gap_2 = carrier->Value(last).Distance(BRep_Tool::Pnt(v2));
    builder.UpdateVertex(v1, first, edge, std::max(BRep_Tool::Tolerance(v1), covering_tolerance(gap_1)));
    builder.UpdateVertex(v2, last, edge, std::max(BRep_Tool::Tolerance(v2), covering_tolerance(gap_2)));
    return edge;
}

namespace {

// What is wrong with a spline's knots, or empty: finite, never decreasing,
// clamped (the curve starts at its first pole and ends at its last), over a
// range that is not empty.
std::string knot_problem(int knot_count, int order, const double *knots)
{
    for (int i = 0; i < knot_count; ++i) {
        if (!std::isfinite(knots[i])) return "Spline knot " + std::to_string(i) + " is not finite";
        if (i > 0 && knots[i] < knots[i - 1]) return "Spline knots decrease at knot " + std::to_string(i);
    }
    for (int i = 1; i < order; ++i)
        if (knots[i] != knots[0] || knots[knot_count - 1 - i] != knots[knot_count - 1])
            return "Spline knots are not clamped (order equal knots at each end)";
    if (!(knots[0] < knots[knot_count - 1])) return "Spline knot range is empty";
    return "";
}

// The knot sequence as OpenCASCADE takes it: each distinct value once, with its multiplicity.
struct DistinctKnots {
    std::vector<double> values;
    std::vector<int> multiplicities;
};

DistinctKnots distinct_knots(int knot_count, const double *knots)
{
    DistinctKnots distinct;
    for (int i = 0; i < knot_count; ++i) {
        if (distinct.values.empty() || knots[i] != distinct.values.back()) {
            distinct.values.push_back(knots[i]);
            distinct.multiplicities.push_back(1);
        } else {
            ++distinct.multiplicities.back();
        }
    }
    return distinct;
}

// An interior knot repeated more often than the degree would break the curve apart.
bool interior_knot_too_often(const DistinctKnots &distinct, int degree)
{
    for (size_t i = 1; i + 1 < distinct.multiplicities.size(); ++i)
        if (distinct.multiplicities[i] > degree) return true;
    return false;
}

// The pole rows (Cartesian point and weight) into OpenCASCADE's arrays; what
// is wrong with a row, or empty.
std::string read_pole_rows(int num_poles, const double *poles, TColgp_Array1OfPnt *points, TColStd_Array1OfReal *weights)
{
    for (int i = 0; i < num_poles; ++i) {
        const double *row = poles + 4 * i;
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(row[k])) return "Spline pole " + std::to_string(i) + " is not finite";
        if (!(row[3] > 0.0)) return "Spline weight " + std::to_string(i) + " is not positive";
        points->SetValue(i + 1, gp_Pnt(row[0], row[1], row[2]));
        weights->SetValue(i + 1, row[3]);
    }
    return "";
}

// A single span whose poles all lie in one point is a point, not a curve.
bool is_one_point(const Handle(Geom_BSplineCurve) &spline, const TColgp_Array1OfPnt &points, int num_poles, int order)
{
    if (!(spline->StartPoint().Distance(spline->EndPoint()) <= CONFUSION && num_poles == order)) return false;
    for (int i = 2; i <= num_poles; ++i)
        if (!(points(i).Distance(points(1)) <= CONFUSION)) return false;
    return true;
}

}  // namespace

bool spline_counts_acceptable(int num_poles, int order)
{
    return order >= 2 && order <= MAX_SPLINE_ORDER && num_poles >= order && num_poles <= MAX_SPLINE_POLES;
}

std::string make_spline(int num_poles, int order, const double *knots, const double *poles, CurveObject *curve)
{
    if (knots == nullptr || poles == nullptr) return "Spline knots or poles are a null pointer";
    const int degree = order - 1;
    if (order < 2 || order > MAX_SPLINE_ORDER)
        return "Spline order " + std::to_string(order) + " is outside 2 to " + std::to_string(MAX_SPLINE_ORDER);
    if (num_poles < order) return "Spline has fewer poles than its order";
    if (num_poles > MAX_SPLINE_POLES)
        return "Spline has more poles than the host takes (" + std::to_string(MAX_SPLINE_POLES) + ")";
    const int knot_count = num_poles + order;
    const std::string knots_wrong = knot_problem(knot_count, order, knots);
    if (!knots_wrong.empty()) return knots_wrong;
    const DistinctKnots distinct = distinct_knots(knot_count, knots);
    if (interior_knot_too_often(distinct, degree)) return "Spline has an interior knot of multiplicity above the degree";

    TColgp_Array1OfPnt pole_points(1, num_poles);
    TColStd_Array1OfReal weights(1, num_poles);
    const std::string poles_wrong = read_pole_rows(num_poles, poles, &pole_points, &weights);
    if (!poles_wrong.empty()) return poles_wrong;
    TColStd_Array1OfReal knot_values(1, static_cast<int>(distinct.values.size()));
    TColStd_Array1OfInteger knot_multiplicities(1, static_cast<int>(distinct.values.size()));
    for (size_t i = 0; i < distinct.values.size(); ++i) {
        knot_values.SetValue(static_cast<int>(i) + 1, distinct.values[i]);
        knot_multiplicities.SetValue(static_cast<int>(i) + 1, distinct.multiplicities[i]);
    }
    try {
        Handle(Geom_BSplineCurve) spline =
            new Geom_BSplineCurve(pole_points, weights, knot_values, knot_multiplicities, degree);
        if (is_one_point(spline, pole_points, num_poles, order)) return "Spline poles all coincide";
        curve->kind = CurveKind::SPLINE;
        curve->carrier = spline;
        curve->first = spline->FirstParameter();
        curve->last = spline->LastParameter();
    } catch (const Standard_Failure &failure) {
        return std::string("Spline rejected by the modeller: ") + failure.GetMessageString();
    }
    return "";
}

std::string make_arc_through(const gp_Pnt &start, const gp_Pnt &mid, const gp_Pnt &end, CurveObject *curve)
{
    if (start.Distance(mid) <= CONFUSION || mid.Distance(end) <= CONFUSION || start.Distance(end) <= CONFUSION)
        return "Arc points coincide";
    try {
        GC_MakeArcOfCircle arc(start, mid, end);
        if (!arc.IsDone()) return "Arc points are collinear";
        Handle(Geom_TrimmedCurve) trimmed = arc.Value();
        curve->kind = CurveKind::ARC;
        curve->carrier = trimmed->BasisCurve();
        curve->first = trimmed->FirstParameter();
        curve->last = trimmed->LastParameter();
    } catch (const Standard_Failure &failure) {
        return std::string("Arc rejected by the modeller: ") + failure.GetMessageString();
    }
    return "";
}

std::string make_line(const gp_Pnt &start, const gp_Pnt &end, CurveObject *curve)
{
    const double length = start.Distance(end);
    if (!(length > CONFUSION)) return "Line start and end coincide";
    curve->kind = CurveKind::LINE;
    curve->carrier = new Geom_Line(start, gp_Dir(gp_Vec(start, end)));
    curve->first = 0.0;
    curve->last = length;
    return "";
}

namespace {

// A line is continued ten lengths and one unit past each end, and a spline
// as far straight on past an end, measured by its chord: far enough for the
// tangent point of any fillet meeting it past an end.
double line_reach(double span) { return 10.0 * span + 1.0; }

// The crossings of two offset curves, the fillet's centres, are found to well
// under the confusion tolerance, so that the tangency test of each centre
// (to the coincidence tolerance) sees the crossing's error only as rounding.
const double CROSSING_TOLERANCE = 1e-10;

// A centre lies at the fillet's radius from a curve when its distance misses
// the radius by no more than the coincidence tolerance, relative above unit radius.
double tangency_tolerance(double radius) { return COINCIDENCE * (1.0 + radius); }

// A fillet's arc sweeping less than OpenCASCADE's angular tolerance is a point:
// the two curves are tangent where they meet.
const double EMPTY_SWEEP = Precision::Angular();

// A curve of the fillet, as the plane curve the solver works on, in the
// curve's own parameter: a line continued past its ends, a circle whole, and
// a spline as it is (it is continued straight on past an end, apart from this).
struct PlaneCurve {
    Handle(Geom2d_Curve) extended;
    Handle(Geom_Curve) extended_3d;
    bool continued = false;  // a line or a circle, continued exactly by its own carrier
};

PlaneCurve plane_curve(const CurveObject &curve, const gp_Pln &plane)
{
    PlaneCurve result;
    if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve.carrier)) {
        result.extended_3d = circle;  // whole circle, same parameter
        result.continued = true;
    } else if (Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve.carrier)) {
        const double reach = line_reach(curve.last - curve.first);
        result.extended_3d = new Geom_TrimmedCurve(line, curve.first - reach, curve.last + reach);
        result.continued = true;
    } else {
        result.extended_3d = new Geom_TrimmedCurve(curve.carrier, curve.first, curve.last);
    }
    result.extended = GeomAPI::To2d(result.extended_3d, plane);
    return result;
}

// The curve at distance r on one side, exactly for circles and lines.
Handle(Geom2d_Curve) offset_of(const Handle(Geom2d_Curve) &curve, double signed_offset)
{
    Handle(Geom2d_Curve) basis = curve;
    if (Handle(Geom2d_TrimmedCurve) trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve)) basis = trimmed->BasisCurve();
    if (Handle(Geom2d_Circle) circle = Handle(Geom2d_Circle)::DownCast(basis)) {
        // Geom2d offsets to the right of the direction; a counter-clockwise
        // circle's right side is its outside.
        const double sense = circle->Circ2d().IsDirect() ? 1.0 : -1.0;
        const double radius = circle->Radius() + sense * signed_offset;
        if (!(radius > CONFUSION)) return Handle(Geom2d_Curve)();
        gp_Circ2d offset_circle = circle->Circ2d();
        offset_circle.SetRadius(radius);
        return new Geom2d_Circle(offset_circle);
    }
    if (Handle(Geom2d_Line) line = Handle(Geom2d_Line)::DownCast(basis)) {
        const gp_Dir2d direction = line->Direction();
        const gp_Vec2d right(direction.Y(), -direction.X());
        Handle(Geom2d_Line) parallel = Handle(Geom2d_Line)::DownCast(line->Translated(right * signed_offset));
        if (curve != basis) return new Geom2d_TrimmedCurve(parallel, curve->FirstParameter(), curve->LastParameter());
        return parallel;
    }
    return new Geom2d_OffsetCurve(curve, signed_offset);
}

// The parameter of the foot of centre on curve whose distance is nearest the
// radius, if that distance is the radius.
bool foot_on(const Handle(Geom2d_Curve) &curve, const gp_Pnt2d &centre, double radius, double *parameter)
{
    Geom2dAPI_ProjectPointOnCurve projection(centre, curve);
    double best = Precision::Infinite();
    for (int i = 1; i <= projection.NbPoints(); ++i) {
        const double miss = std::abs(projection.Distance(i) - radius);
        if (miss < best) {
            best = miss;
            *parameter = projection.Parameter(i);
        }
    }
    return best < tangency_tolerance(radius);
}

// Where a fillet touches one curve: the curve's own parameter and the point;
// for a point on the curve continued straight on past an end, that end's
// parameter and how far past it the point lies.
struct Foot {
    double parameter = 0.0;
    gp_Pnt point;
    double continuation = 0.0;  // 0 on the curve itself
};

// A centre of a circle of the radius tangent to both curves, with its feet,
// and how many of the curves must be continued past an end to reach them.
struct FilletCandidate {
    gp_Pnt2d centre;
    Foot feet[2];
    int extensions = 0;
};

// The two curves as the solver sees them: their plane curves, and the
// offsets of those at the radius on either side (null where a circle's
// offset would shrink to nothing).
struct FilletCurves {
    const CurveObject *own[2];
    PlaneCurve plane[2];
    Handle(Geom2d_Curve) offsets[2][2];
    double radius = 0.0;
    double z = 0.0;  // the level of the plane the curves lie in
};

// The level of the plane parallel to XY the curves lie in; a problem when they do not.
std::string plane_problem(const FilletRequest &request)
{
    const double z = start_point(*request.curves[0]).Z();
    for (const CurveObject *curve : request.curves)
        for (double t : {0.0, 0.5, 1.0})
            if (std::abs(point_at(*curve, curve->first + t * (curve->last - curve->first)).Z() - z) > CONFUSION)
                return "Fillet curves do not lie in one plane parallel to XY";
    return "";
}

FilletCurves fillet_curves(const FilletRequest &request, const gp_Pln &plane)
{
    FilletCurves curves;
    curves.radius = request.radius;
    curves.z = plane.Location().Z();
    for (int i = 0; i < 2; ++i) {
        curves.own[i] = request.curves[i];
        curves.plane[i] = plane_curve(*request.curves[i], plane);
    }
    for (int i = 0; i < 2; ++i)
        for (int side = 0; side < 2; ++side)
            curves.offsets[i][side] = offset_of(curves.plane[i].extended, side == 0 ? -curves.radius : curves.radius);
    return curves;
}

// The foot of centre on curve i in its own parameter, if the centre lies at the radius from it.
bool foot_of(const FilletCurves &curves, int i, const gp_Pnt2d &centre, Foot *foot)
{
    const PlaneCurve &plane = curves.plane[i];
    double parameter = 0.0;
    if (!foot_on(plane.extended, centre, curves.radius, &parameter)) return false;
    foot->point = plane.extended_3d->Value(parameter);
    foot->parameter = parameter;
    if (plane.extended_3d->IsPeriodic()) {
        // The same point one turn away: take the turn nearest the arc in use.
        const CurveObject &curve = *curves.own[i];
        const double middle = 0.5 * (curve.first + curve.last);
        foot->parameter += 2.0 * M_PI * std::round((middle - foot->parameter) / (2.0 * M_PI));
    }
    return true;
}

// A foot past an end but within the coincidence tolerance of it is the end itself.
Foot settled_foot(const CurveObject &curve, const Foot &foot)
{
    if (foot.parameter >= curve.first - PARAMETER_CONFUSION && foot.parameter <= curve.last + PARAMETER_CONFUSION)
        return foot;
    const double end = foot.parameter < curve.first ? curve.first : curve.last;
    const gp_Pnt end_point_3d = point_at(curve, end);
    if (end_point_3d.Distance(foot.point) > COINCIDENCE) return foot;
    return Foot{end, end_point_3d, 0.0};
}

// True for a foot the curve reaches only when continued past an end.
bool needs_extension(const CurveObject &curve, const Foot &foot)
{
    return foot.continuation > 0.0 ||
           !(foot.parameter >= curve.first - PARAMETER_CONFUSION && foot.parameter <= curve.last + PARAMETER_CONFUSION);
}

// The foot of centre on curve i, settled onto an end it all but reaches;
// counts an extension when the curve must be continued to reach it.
bool settled_foot_of(const FilletCurves &curves, int i, const gp_Pnt2d &centre, FilletCandidate *candidate)
{
    Foot foot;
    if (!foot_of(curves, i, centre, &foot)) return false;
    candidate->feet[i] = settled_foot(*curves.own[i], foot);
    candidate->extensions += int(needs_extension(*curves.own[i], candidate->feet[i]));
    return true;
}

// Every circle of the radius tangent to both: the crossings of the curves'
// offsets, on either side of each.
std::vector<FilletCandidate> crossing_candidates(const FilletCurves &curves)
{
    std::vector<FilletCandidate> candidates;
    for (int side_0 = 0; side_0 < 2; ++side_0)
        for (int side_1 = 0; side_1 < 2; ++side_1) {
            if (curves.offsets[0][side_0].IsNull() || curves.offsets[1][side_1].IsNull()) continue;
            Geom2dAPI_InterCurveCurve crossing(curves.offsets[0][side_0], curves.offsets[1][side_1], CROSSING_TOLERANCE);
            for (int k = 1; k <= crossing.NbPoints(); ++k) {
                FilletCandidate candidate;
                candidate.centre = crossing.Point(k);
                if (settled_foot_of(curves, 0, candidate.centre, &candidate) &&
                    settled_foot_of(curves, 1, candidate.centre, &candidate))
                    candidates.push_back(candidate);
            }
        }
    return candidates;
}

// The direction in which the curve leaves through an end, away from itself,
// in the plane: its first derivative's, or where it is at rest there, its
// second's (near such an end the curve runs along the second derivative,
// into itself from either end). False when neither gives one.
bool leaving_direction(const CurveObject &curve, double end, gp_Dir2d *leaving)
{
    gp_Pnt point;
    gp_Vec d1, d2;
    curve.carrier->D2(end, point, d1, d2);
    const gp_Vec2d first(d1.X(), d1.Y()), second(d2.X(), d2.Y());
    gp_Vec2d away;
    if (first.Magnitude() > gp::Resolution())
        away = end == curve.first ? -first : first;
    else if (second.Magnitude() > gp::Resolution())
        away = -second;
    else
        return false;
    *leaving = gp_Dir2d(away);
    return true;
}

// A spline continued straight on past one end: the ray from the end along the
// direction it leaves in, as far as a line would reach. A flank leaving the
// base circle starts at the involute's cusp, where its own polynomial turns
// back and runs up the flank again; straight on, it runs down the radial line
// the involute leaves the base circle along.
struct StraightContinuation {
    double end = 0.0;  // the curve's own parameter at the end
    gp_Pnt end_point;
    Handle(Geom2d_TrimmedCurve) ray;  // parameter: the distance past the end
};

bool straight_continuation(const CurveObject &curve, double end, StraightContinuation *continuation)
{
    gp_Dir2d leaving;
    if (!leaving_direction(curve, end, &leaving)) return false;
    continuation->end = end;
    continuation->end_point = point_at(curve, end);
    const gp_Pnt2d from(continuation->end_point.X(), continuation->end_point.Y());
    const double reach = line_reach(start_point(curve).Distance(end_point(curve)));
    // From a hair behind the end, so that a fillet touching the end itself is found.
    continuation->ray = new Geom2d_TrimmedCurve(new Geom2d_Line(from, leaving), -COINCIDENCE, reach);
    return true;
}

// The foot at a distance along a straight continuation: the end itself
// within the coincidence tolerance of it, else the point past it.
Foot continued_foot(const StraightContinuation &continuation, double along, double z)
{
    if (along <= COINCIDENCE) return Foot{continuation.end, continuation.end_point, 0.0};
    const gp_Pnt2d point = continuation.ray->Value(along);
    return Foot{continuation.end, gp_Pnt(point.X(), point.Y(), z), along};
}

// The circles tangent to the other curve and to spline i continued straight
// on past one of its ends.
std::vector<FilletCandidate> continuation_candidates(const FilletCurves &curves, int i)
{
    std::vector<FilletCandidate> candidates;
    const double r = curves.radius;
    const CurveObject &own = *curves.own[i];
    for (double end : {own.first, own.last}) {
        StraightContinuation continuation;
        if (!straight_continuation(own, end, &continuation)) continue;
        for (int side = 0; side < 2; ++side)
            for (int other_side = 0; other_side < 2; ++other_side) {
                if (curves.offsets[1 - i][other_side].IsNull()) continue;
                const Handle(Geom2d_Curve) ray_offset = offset_of(continuation.ray, side == 0 ? -r : r);
                Geom2dAPI_InterCurveCurve meeting(ray_offset, curves.offsets[1 - i][other_side], CROSSING_TOLERANCE);
                for (int k = 1; k <= meeting.NbPoints(); ++k) {
                    FilletCandidate candidate;
                    candidate.centre = meeting.Point(k);
                    double along = 0.0;
                    if (!foot_on(continuation.ray, candidate.centre, r, &along)) continue;
                    if (!settled_foot_of(curves, 1 - i, candidate.centre, &candidate)) continue;
                    candidate.feet[i] = continued_foot(continuation, along, curves.z);
                    candidate.extensions += int(needs_extension(own, candidate.feet[i]));
                    candidates.push_back(candidate);
                }
            }
    }
    return candidates;
}

// Of the candidates, the one needing the fewest extensions, and of those the
// one nearest the hint (the first found, of equals); false for none.
bool best_candidate(const std::vector<FilletCandidate> &candidates, const gp_Pnt2d &hint, FilletCandidate *best)
{
    bool have_best = false;
    for (const FilletCandidate &candidate : candidates)
        if (!have_best || candidate.extensions < best->extensions ||
            (candidate.extensions == best->extensions && candidate.centre.Distance(hint) < best->centre.Distance(hint))) {
            *best = candidate;
            have_best = true;
        }
    return have_best;
}

// The centre nearest the hint among those whose tangent points lie on the
// curves as they are; a curve is continued only when no such centre exists:
// lines and circles by their own carriers, splines straight on past an end
// (whose end is taken as the tangent point where that fits).
bool chosen_centre(const FilletCurves &curves, const gp_Pnt2d &hint, FilletCandidate *chosen)
{
    std::vector<FilletCandidate> candidates = crossing_candidates(curves);
    const bool found = best_candidate(candidates, hint, chosen);
    if (found && chosen->extensions == 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (curves.plane[i].continued) continue;
        const std::vector<FilletCandidate> continued = continuation_candidates(curves, i);
        candidates.insert(candidates.end(), continued.begin(), continued.end());
    }
    return best_candidate(candidates, hint, chosen);
}

// The minor arc of the fillet's circle from the first tangent point to the
// second, in [0, 2 pi) of its parameter; a problem when it would be empty.
std::string fillet_arc(const gp_Circ &circle, const FilletCandidate &chosen, CurveObject *arc)
{
    const double a0 = ElCLib::Parameter(circle, chosen.feet[0].point);
    const double a1 = ElCLib::Parameter(circle, chosen.feet[1].point);
    const double sweep = angle_turn(a0, a1);
    if (std::abs(sweep) <= EMPTY_SWEEP) return "The two curves are tangent: the fillet would be empty";
    arc->kind = CurveKind::FILLET;
    arc->carrier = new Geom_Circle(circle);
    arc->first = sweep > 0 ? a0 : a0 + sweep;
    arc->last = sweep > 0 ? a0 + sweep : a0;
    if (arc->first < 0) {
        arc->first += 2.0 * M_PI;
        arc->last += 2.0 * M_PI;
    }
    return "";
}

// The direction of rising parameter of curve i, continued as it is, at its foot.
gp_Vec direction_at_foot(const FilletCurves &curves, int i, const Foot &foot)
{
    if (foot.continuation > 0.0) {
        const gp_Vec past_end(point_at(*curves.own[i], foot.parameter), foot.point);
        return foot.parameter == curves.own[i]->first ? -past_end : past_end;
    }
    gp_Pnt point;
    gp_Vec tangent;
    curves.plane[i].extended_3d->D1(foot.parameter, point, tangent);
    return tangent;
}

// The spline continued straight on from the end at the foot to the foot: one
// B-spline of the straight piece and the curve, meeting with one tangent.
// The curve keeps its own parameter, and the piece runs at the curve's mean
// speed before it (or after it).
std::string continued_straight(const CurveObject &curve, const Foot &foot, CurveObject *continued)
{
    const bool at_start = foot.parameter == curve.first;
    const gp_Pnt end = point_at(curve, foot.parameter);
    const double length = GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(curve.carrier, curve.first, curve.last));
    if (!(length > CONFUSION)) return "The fillet would continue a curve of no length";
    const double span = foot.continuation * (curve.last - curve.first) / length;
    TColgp_Array1OfPnt ends(1, 2);
    ends.SetValue(1, at_start ? foot.point : end);
    ends.SetValue(2, at_start ? end : foot.point);
    TColStd_Array1OfReal knots(1, 2);
    knots.SetValue(1, at_start ? curve.first - span : curve.last);
    knots.SetValue(2, at_start ? curve.first : curve.last + span);
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(2);
    Handle(Geom_BSplineCurve) straight = new Geom_BSplineCurve(ends, knots, multiplicities, 1);
    Handle(Geom_TrimmedCurve) own = new Geom_TrimmedCurve(curve.carrier, curve.first, curve.last);
    GeomConvert_CompCurveToBSplineCurve joined(at_start ? Handle(Geom_BoundedCurve)(straight) : Handle(Geom_BoundedCurve)(own));
    // The knot where the two meet keeps its full multiplicity: removing it
    // would move the curve by up to the join's tolerance.
    const int keep_multiplicity = Geom_BSplineCurve::MaxDegree();
    if (!joined.Add(at_start ? Handle(Geom_BoundedCurve)(own) : Handle(Geom_BoundedCurve)(straight), CONFUSION,
                    Standard_True, Standard_False, keep_multiplicity))
        return "The fillet could not continue the curve to its tangent point";
    continued->kind = curve.kind;
    continued->carrier = joined.BSplineCurve();
    continued->first = continued->carrier->FirstParameter();
    continued->last = continued->carrier->LastParameter();
    return "";
}

// Curve i cut, or continued, to its tangent point, keeping the side the
// fillet arrives from; a problem when that leaves no curve or more than a circle.
std::string trimmed_to_fillet(const FilletCurves &curves, int i, const gp_Pnt &centre, const FilletCandidate &chosen,
                              CurveObject *trimmed)
{
    const CurveObject &curve = *curves.own[i];
    const Foot &foot = chosen.feet[i];
    const gp_Pnt &touch = foot.point, &other_touch = chosen.feet[1 - i].point;
    // The fillet leaves the tangent point towards the other one; the
    // curve keeps the side it arrives from.
    const gp_Vec radial(centre, touch);
    gp_Vec along_fillet = gp_Vec(gp::DZ()).Crossed(radial);
    if (along_fillet.Dot(gp_Vec(touch, other_touch)) < 0) along_fillet.Reverse();
    const bool keep_before = direction_at_foot(curves, i, foot).Dot(along_fillet) > 0;
    if (foot.continuation > 0.0) {
        // Continued past its start the curve must keep all that follows, past its end all before.
        if (keep_before == (foot.parameter == curve.first)) return "The fillet would use up more than a whole curve";
        return continued_straight(curve, foot, trimmed);
    }
    const double first = keep_before ? curve.first : foot.parameter;
    const double last = keep_before ? foot.parameter : curve.last;
    // A fillet that uses up a curve to the end leaves it empty (a radial
    // line exactly as long as the fillet radius); a loop skips it.
    if (last - first < -PARAMETER_CONFUSION) return "The fillet would use up more than a whole curve";
    if (Handle(Geom_Circle)::DownCast(curve.carrier) && last - first >= 2.0 * M_PI)
        return "The fillet would extend an arc past a full circle";
    *trimmed = curve;
    trimmed->first = first;
    trimmed->last = last;
    return "";
}

// The fillet once the radius and the plane are known good.
FilletOutcome fillet_in_plane(const FilletRequest &request)
{
    FilletOutcome outcome;
    const double z = start_point(*request.curves[0]).Z();
    const FilletCurves curves = fillet_curves(request, gp_Pln(gp_Pnt(0.0, 0.0, z), gp::DZ()));
    FilletCandidate chosen;
    if (!chosen_centre(curves, gp_Pnt2d(request.centre_hint.X(), request.centre_hint.Y()), &chosen)) {
        outcome.message = "No fillet of this radius touches both curves";
        return outcome;
    }
    const gp_Pnt centre(chosen.centre.X(), chosen.centre.Y(), z);
    outcome.message = fillet_arc(gp_Circ(gp_Ax2(centre, gp::DZ(), gp::DX()), request.radius), chosen, &outcome.fillet);
    for (int i = 0; i < 2 && outcome.message.empty(); ++i) {
        outcome.trimmed[i] = *request.curves[i];
        if (request.trim[i]) outcome.message = trimmed_to_fillet(curves, i, centre, chosen, &outcome.trimmed[i]);
    }
    return outcome;
}

}  // namespace

FilletOutcome make_fillet(const FilletRequest &request)
{
    FilletOutcome outcome;
    if (!(std::isfinite(request.radius) && request.radius > CONFUSION)) {
        outcome.message = "Fillet radius is not a positive finite length";
        return outcome;
    }
    outcome.message = plane_problem(request);
    if (!outcome.message.empty()) return outcome;
    try {
        return fillet_in_plane(request);
    } catch (const Standard_Failure &failure) {
        outcome.message = std::string("Fillet failed in the modeller: ") + failure.GetMessageString();
    }
    return outcome;
}

}  // namespace spurgear
