// Curve geometry of the host: splines as given, arcs, lines, and root fillets between any two of them.
#include "occt_host/curve_geometry.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <ElCLib.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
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

double confusion() { return Precision::Confusion(); }

gp_Pnt point_at(const CurveObject &curve, double parameter) { return curve.carrier->Value(parameter); }
gp_Pnt start_point(const CurveObject &curve) { return point_at(curve, curve.first); }
gp_Pnt end_point(const CurveObject &curve) { return point_at(curve, curve.last); }

TopoDS_Edge make_edge(const CurveObject &curve)
{
    BRepBuilderAPI_MakeEdge edge(curve.carrier, curve.first, curve.last);
    return edge.IsDone() ? edge.Edge() : TopoDS_Edge();
}

std::string make_spline(int num_poles, int order, const double *knots, const double *poles, CurveObject *curve)
{
    if (knots == nullptr || poles == nullptr) return "Spline knots or poles are a null pointer";
    const int degree = order - 1;
    if (order < 2 || order > 26) return "Spline order " + std::to_string(order) + " is outside 2 to 26";
    if (num_poles < order) return "Spline has fewer poles than its order";
    if (num_poles > 100000) return "Spline has more poles than the host takes (100000)";
    const int knot_count = num_poles + order;
    for (int i = 0; i < knot_count; ++i) {
        if (!std::isfinite(knots[i])) return "Spline knot " + std::to_string(i) + " is not finite";
        if (i > 0 && knots[i] < knots[i - 1]) return "Spline knots decrease at knot " + std::to_string(i);
    }
    // Clamped: the curve starts at its first pole and ends at its last.
    for (int i = 1; i < order; ++i)
        if (knots[i] != knots[0] || knots[knot_count - 1 - i] != knots[knot_count - 1])
            return "Spline knots are not clamped (order equal knots at each end)";
    if (!(knots[0] < knots[knot_count - 1])) return "Spline knot range is empty";

    std::vector<double> distinct;
    std::vector<int> multiplicity;
    for (int i = 0; i < knot_count; ++i) {
        if (distinct.empty() || knots[i] != distinct.back()) {
            distinct.push_back(knots[i]);
            multiplicity.push_back(1);
        } else {
            ++multiplicity.back();
        }
    }
    for (size_t i = 1; i + 1 < multiplicity.size(); ++i)
        if (multiplicity[i] > degree) return "Spline has an interior knot of multiplicity above the degree";

    TColgp_Array1OfPnt pole_points(1, num_poles);
    TColStd_Array1OfReal weights(1, num_poles);
    for (int i = 0; i < num_poles; ++i) {
        const double *row = poles + 4 * i;
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(row[k])) return "Spline pole " + std::to_string(i) + " is not finite";
        if (!(row[3] > 0.0)) return "Spline weight " + std::to_string(i) + " is not positive";
        // Rows hold the Cartesian point and its weight.
        pole_points.SetValue(i + 1, gp_Pnt(row[0], row[1], row[2]));
        weights.SetValue(i + 1, row[3]);
    }
    TColStd_Array1OfReal knot_values(1, static_cast<int>(distinct.size()));
    TColStd_Array1OfInteger knot_multiplicities(1, static_cast<int>(distinct.size()));
    for (size_t i = 0; i < distinct.size(); ++i) {
        knot_values.SetValue(static_cast<int>(i) + 1, distinct[i]);
        knot_multiplicities.SetValue(static_cast<int>(i) + 1, multiplicity[i]);
    }
    try {
        Handle(Geom_BSplineCurve) spline =
            new Geom_BSplineCurve(pole_points, weights, knot_values, knot_multiplicities, degree);
        if (spline->StartPoint().Distance(spline->EndPoint()) <= confusion() && num_poles == order) {
            bool all_same = true;
            for (int i = 2; i <= num_poles; ++i)
                all_same = all_same && pole_points(i).Distance(pole_points(1)) <= confusion();
            if (all_same) return "Spline poles all coincide";
        }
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
    if (start.Distance(mid) <= confusion() || mid.Distance(end) <= confusion() || start.Distance(end) <= confusion())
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
    if (!(length > confusion())) return "Line start and end coincide";
    curve->kind = CurveKind::LINE;
    curve->carrier = new Geom_Line(start, gp_Dir(gp_Vec(start, end)));
    curve->first = 0.0;
    curve->last = length;
    return "";
}

namespace {

// A curve of the fillet, as the plane curve the solver works on: the carrier
// extended past the curve's ends where it can be, and the map from the
// extended curve's parameter back to the curve's own.
struct PlaneCurve {
    Handle(Geom2d_Curve) extended;
    Handle(Geom_Curve) extended_3d;
    double scale = 1.0, shift = 0.0;  // own parameter = shift + scale * extended parameter
    bool polynomial = false;          // an extended Bezier: the own carrier must be rebuilt to extend
};

bool is_single_span(const Handle(Geom_BSplineCurve) &spline) { return spline->NbKnots() == 2; }

PlaneCurve plane_curve(const CurveObject &curve, const gp_Pln &plane)
{
    PlaneCurve result;
    const double span = curve.last - curve.first;
    if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve.carrier)) {
        result.extended_3d = circle;  // whole circle, same parameter
    } else if (Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve.carrier)) {
        const double reach = 10.0 * span + 1.0;
        result.extended_3d = new Geom_TrimmedCurve(line, curve.first - reach, curve.last + reach);
    } else {
        // A polynomial span can be continued exactly: its Bezier over a wider range.
        Handle(Geom_BezierCurve) bezier = Handle(Geom_BezierCurve)::DownCast(curve.carrier);
        double knot0 = 0.0, knot1 = 1.0;
        if (bezier.IsNull()) {
            Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve.carrier);
            if (!spline.IsNull() && is_single_span(spline)) {
                TColgp_Array1OfPnt poles(1, spline->NbPoles());
                spline->Poles(poles);
                TColStd_Array1OfReal weights(1, spline->NbPoles());
                spline->Weights(weights);
                bezier = new Geom_BezierCurve(poles, weights);
                knot0 = spline->Knot(1);
                knot1 = spline->Knot(2);
            }
        }
        if (bezier.IsNull()) {
            result.extended_3d = new Geom_TrimmedCurve(curve.carrier, curve.first, curve.last);
        } else {
            const double s0 = (curve.first - knot0) / (knot1 - knot0);
            const double s1 = (curve.last - knot0) / (knot1 - knot0);
            const double lo = s0 - 0.5 * (s1 - s0), hi = s1 + 0.5 * (s1 - s0);
            Handle(Geom_BezierCurve) wider = Handle(Geom_BezierCurve)::DownCast(bezier->Copy());
            wider->Segment(lo, hi);
            result.extended_3d = wider;
            // wider(t) = bezier(lo + t (hi - lo)); own parameter u = knot0 + s (knot1 - knot0).
            result.scale = (hi - lo) * (knot1 - knot0);
            result.shift = knot0 + lo * (knot1 - knot0);
            result.polynomial = true;
        }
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
        if (!(radius > confusion())) return Handle(Geom2d_Curve)();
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

// Which side of the curve the hint lies on, as the sign of a Geom2d offset.
double side_of(const Handle(Geom2d_Curve) &curve, const gp_Pnt2d &hint)
{
    Geom2dAPI_ProjectPointOnCurve projection(hint, curve);
    if (projection.NbPoints() == 0) return 0.0;
    gp_Pnt2d foot;
    gp_Vec2d tangent;
    curve->D1(projection.LowerDistanceParameter(), foot, tangent);
    const double cross = tangent.X() * (hint.Y() - foot.Y()) - tangent.Y() * (hint.X() - foot.X());
    return cross > 0.0 ? -1.0 : 1.0;  // left of the direction is a negative offset
}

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
    return best < 1e-6 * (1.0 + radius);
}

// The curve cut (or continued) to [first, last] of its own parameter.
CurveObject cut_to(const CurveObject &curve, const PlaneCurve &plane_curve, double first, double last)
{
    CurveObject result = curve;
    const bool beyond = first < curve.first - Precision::PConfusion() || last > curve.last + Precision::PConfusion();
    if (beyond && plane_curve.polynomial) {
        // Rebuild the carrier as the Bezier of the same polynomial over the new range.
        Handle(Geom_BezierCurve) bezier = Handle(Geom_BezierCurve)::DownCast(plane_curve.extended_3d->Copy());
        bezier->Segment((first - plane_curve.shift) / plane_curve.scale, (last - plane_curve.shift) / plane_curve.scale);
        result.carrier = bezier;
        result.first = 0.0;
        result.last = 1.0;
        return result;
    }
    result.first = first;
    result.last = last;
    return result;
}

}  // namespace

FilletOutcome make_fillet(const FilletRequest &request)
{
    FilletOutcome outcome;
    const double r = request.radius;
    if (!(std::isfinite(r) && r > confusion())) {
        outcome.message = "Fillet radius is not a positive finite length";
        return outcome;
    }
    const double z = start_point(*request.curves[0]).Z();
    for (const CurveObject *curve : request.curves)
        for (double t : {0.0, 0.5, 1.0})
            if (std::abs(point_at(*curve, curve->first + t * (curve->last - curve->first)).Z() - z) > confusion()) {
                outcome.message = "Fillet curves do not lie in one plane parallel to XY";
                return outcome;
            }
    try {
        const gp_Pln plane(gp_Pnt(0.0, 0.0, z), gp::DZ());
        const gp_Pnt2d hint(request.centre_hint.X(), request.centre_hint.Y());
        PlaneCurve curves[2] = {plane_curve(*request.curves[0], plane), plane_curve(*request.curves[1], plane)};
        Handle(Geom2d_Curve) offsets[2];
        for (int i = 0; i < 2; ++i) {
            const double side = side_of(curves[i].extended, hint);
            offsets[i] = side == 0.0 ? Handle(Geom2d_Curve)() : offset_of(curves[i].extended, side * r);
            if (offsets[i].IsNull()) {
                outcome.message = "No fillet of this radius fits the curve on the hint's side";
                return outcome;
            }
        }
        Geom2dAPI_InterCurveCurve crossing(offsets[0], offsets[1], 1e-10);
        if (crossing.NbPoints() == 0) {
            outcome.message = "No fillet of this radius touches both curves";
            return outcome;
        }
        gp_Pnt2d centre = crossing.Point(1);
        for (int i = 2; i <= crossing.NbPoints(); ++i)
            if (crossing.Point(i).Distance(hint) < centre.Distance(hint)) centre = crossing.Point(i);

        double feet[2];
        gp_Pnt touch[2];
        for (int i = 0; i < 2; ++i) {
            double extended_parameter = 0.0;
            if (!foot_on(curves[i].extended, centre, r, &extended_parameter)) {
                outcome.message = "The fillet's tangent point could not be found on a curve";
                return outcome;
            }
            touch[i] = curves[i].extended_3d->Value(extended_parameter);
            feet[i] = curves[i].shift + curves[i].scale * extended_parameter;
            if (curves[i].extended_3d->IsPeriodic()) {
                // The same point one turn away: take the turn nearest the arc in use.
                const CurveObject &curve = *request.curves[i];
                const double middle = 0.5 * (curve.first + curve.last);
                feet[i] += 2.0 * M_PI * std::round((middle - feet[i]) / (2.0 * M_PI));
            }
        }

        // The minor arc from the first tangent point to the second.
        const gp_Pnt centre_3d(centre.X(), centre.Y(), z);
        const gp_Circ circle(gp_Ax2(centre_3d, gp::DZ(), gp::DX()), r);
        double a0 = ElCLib::Parameter(circle, touch[0]);
        double a1 = ElCLib::Parameter(circle, touch[1]);
        double sweep = a1 - a0;
        while (sweep > M_PI) sweep -= 2.0 * M_PI;
        while (sweep <= -M_PI) sweep += 2.0 * M_PI;
        if (std::abs(sweep) <= Precision::Angular()) {
            outcome.message = "The two curves are tangent: the fillet would be empty";
            return outcome;
        }
        outcome.fillet.kind = CurveKind::FILLET;
        outcome.fillet.carrier = new Geom_Circle(circle);
        outcome.fillet.first = sweep > 0 ? a0 : a0 + sweep;
        outcome.fillet.last = sweep > 0 ? a0 + sweep : a0;
        if (outcome.fillet.first < 0) {
            outcome.fillet.first += 2.0 * M_PI;
            outcome.fillet.last += 2.0 * M_PI;
        }

        for (int i = 0; i < 2; ++i) {
            const CurveObject &curve = *request.curves[i];
            outcome.trimmed[i] = curve;
            if (!request.trim[i]) continue;
            // The fillet leaves the tangent point towards the other one; the
            // curve keeps the side it arrives from.
            const gp_Vec radial(centre_3d, touch[i]);
            gp_Vec along_fillet = gp_Vec(gp::DZ()).Crossed(radial);
            if (along_fillet.Dot(gp_Vec(touch[i], touch[1 - i])) < 0) along_fillet.Reverse();
            gp_Pnt foot_point;
            gp_Vec tangent;
            curves[i].extended_3d->D1((feet[i] - curves[i].shift) / curves[i].scale, foot_point, tangent);
            const bool keep_before = tangent.Dot(along_fillet) > 0;
            const double first = keep_before ? curve.first : feet[i];
            const double last = keep_before ? feet[i] : curve.last;
            if (!(last - first > Precision::PConfusion())) {
                outcome.message = "The fillet would use up a whole curve";
                return outcome;
            }
            if (Handle(Geom_Circle)::DownCast(curve.carrier) && last - first >= 2.0 * M_PI) {
                outcome.message = "The fillet would extend an arc past a full circle";
                return outcome;
            }
            outcome.trimmed[i] = cut_to(curve, curves[i], first, last);
        }
    } catch (const Standard_Failure &failure) {
        outcome.message = std::string("Fillet failed in the modeller: ") + failure.GetMessageString();
    }
    return outcome;
}

}  // namespace spurgear
