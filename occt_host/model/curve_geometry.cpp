// Curve geometry of the host: splines as given, arcs, lines, and root fillets between any two of them.
#include "model/curve_geometry.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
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
double coincidence() { return 1e-6; }

gp_Pnt point_at(const CurveObject &curve, double parameter) { return curve.carrier->Value(parameter); }
gp_Pnt start_point(const CurveObject &curve) { return point_at(curve, curve.first); }
gp_Pnt end_point(const CurveObject &curve) { return point_at(curve, curve.last); }

TopoDS_Edge make_edge(const CurveObject &curve)
{
    BRepBuilderAPI_MakeEdge edge(curve.carrier, curve.first, curve.last);
    return edge.IsDone() ? edge.Edge() : TopoDS_Edge();
}

bool is_empty_curve(const CurveObject &curve)
{
    if (!(curve.last - curve.first > Precision::PConfusion())) return true;
    const gp_Pnt start = start_point(curve);
    return start.Distance(end_point(curve)) <= coincidence() &&
           start.Distance(point_at(curve, 0.5 * (curve.first + curve.last))) <= coincidence();
}

TopoDS_Edge edge_between(const Handle(Geom_Curve) &carrier, double first, double last, const TopoDS_Vertex &start,
                         const TopoDS_Vertex &end)
{
    BRep_Builder builder;
    TopoDS_Edge edge;
    builder.MakeEdge(edge, carrier, Precision::Confusion());
    const TopoDS_Vertex v1 = TopoDS::Vertex(start.Oriented(TopAbs_FORWARD));
    const TopoDS_Vertex v2 = TopoDS::Vertex(end.Oriented(TopAbs_REVERSED));
    builder.Add(edge, v1);
    builder.Add(edge, v2);
    builder.Range(edge, first, last);
    const double gap_1 = carrier->Value(first).Distance(BRep_Tool::Pnt(v1));
    const double gap_2 = carrier->Value(last).Distance(BRep_Tool::Pnt(v2));
    builder.UpdateVertex(v1, first, edge, std::max(BRep_Tool::Tolerance(v1), 1.01 * gap_1 + 1e-12));
    builder.UpdateVertex(v2, last, edge, std::max(BRep_Tool::Tolerance(v2), 1.01 * gap_2 + 1e-12));
    return edge;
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
        // Every circle of radius r tangent to both: the crossings of the
        // curves' offsets, on either side of each.
        Handle(Geom2d_Curve) offsets[2][2];
        for (int i = 0; i < 2; ++i)
            for (int side = 0; side < 2; ++side) offsets[i][side] = offset_of(curves[i].extended, side == 0 ? -r : r);

        // Of the centres, the one nearest the hint among those whose tangent
        // points lie on the curves as they are; a curve is extended only when
        // no such centre exists (a polynomial continued past a flank's end can
        // offer false ones).
        struct Candidate {
            gp_Pnt2d centre;
            double feet[2];
            gp_Pnt touch[2];
            int extensions;
        };
        bool have_best = false;
        Candidate best{};
        auto consider = [&](const Candidate &candidate) {
            if (!have_best || candidate.extensions < best.extensions ||
                (candidate.extensions == best.extensions && candidate.centre.Distance(hint) < best.centre.Distance(hint))) {
                best = candidate;
                have_best = true;
            }
        };
        // The foot of the centre on curve i in its own parameter, and how it lies.
        auto foot_of = [&](int i, const gp_Pnt2d &centre, double *foot, gp_Pnt *touch) {
            double extended_parameter = 0.0;
            if (!foot_on(curves[i].extended, centre, r, &extended_parameter)) return false;
            *touch = curves[i].extended_3d->Value(extended_parameter);
            *foot = curves[i].shift + curves[i].scale * extended_parameter;
            const CurveObject &curve = *request.curves[i];
            if (curves[i].extended_3d->IsPeriodic()) {
                // The same point one turn away: take the turn nearest the arc in use.
                const double middle = 0.5 * (curve.first + curve.last);
                *foot += 2.0 * M_PI * std::round((middle - *foot) / (2.0 * M_PI));
            }
            return true;
        };
        // A foot past an end but within the coincidence tolerance of it is the
        // end itself (where a flank starts with a near-cusp, the continued
        // polynomial turns back within a hair of the start).
        auto beyond = [&](int i, double *foot, gp_Pnt *touch) {
            const CurveObject &curve = *request.curves[i];
            if (*foot >= curve.first - Precision::PConfusion() && *foot <= curve.last + Precision::PConfusion()) return false;
            const double end = *foot < curve.first ? curve.first : curve.last;
            const gp_Pnt end_point_3d = point_at(curve, end);
            if (end_point_3d.Distance(*touch) > coincidence()) return true;
            *foot = end;
            *touch = end_point_3d;
            return false;
        };
        for (int side_0 = 0; side_0 < 2; ++side_0)
            for (int side_1 = 0; side_1 < 2; ++side_1) {
                if (offsets[0][side_0].IsNull() || offsets[1][side_1].IsNull()) continue;
                Geom2dAPI_InterCurveCurve crossing(offsets[0][side_0], offsets[1][side_1], 1e-10);
                for (int k = 1; k <= crossing.NbPoints(); ++k) {
                    Candidate candidate{crossing.Point(k), {0, 0}, {}, 0};
                    if (!foot_of(0, candidate.centre, &candidate.feet[0], &candidate.touch[0]) ||
                        !foot_of(1, candidate.centre, &candidate.feet[1], &candidate.touch[1]))
                        continue;
                    candidate.extensions = int(beyond(0, &candidate.feet[0], &candidate.touch[0])) +
                                           int(beyond(1, &candidate.feet[1], &candidate.touch[1]));
                    consider(candidate);
                }
            }
        if (!have_best || best.extensions > 0) {
            // A fillet that meets a curve just past its end: where the curve
            // cannot be continued (a flank leaving the base circle with a
            // near-cusp), the fillet touches the end itself, if the end's
            // tangent ray meets the fillet within the coincidence tolerance.
            for (int i = 0; i < 2; ++i) {
                const CurveObject &own = *request.curves[i];
                for (double end : {own.first, own.last}) {
                    gp_Pnt end_point_3d;
                    gp_Vec end_tangent;
                    own.carrier->D1(end, end_point_3d, end_tangent);
                    if (end_tangent.Magnitude() <= 0.0) continue;
                    if (end == own.first) end_tangent.Reverse();
                    Handle(Geom2d_Line) ray = new Geom2d_Line(gp_Pnt2d(end_point_3d.X(), end_point_3d.Y()),
                                                              gp_Dir2d(end_tangent.X(), end_tangent.Y()));
                    for (int side = 0; side < 2; ++side)
                        for (int other_side = 0; other_side < 2; ++other_side) {
                            Handle(Geom2d_Curve) ray_offset =
                                offset_of(new Geom2d_TrimmedCurve(ray, -r, r), side == 0 ? -r : r);
                            if (offsets[1 - i][other_side].IsNull()) continue;
                            Geom2dAPI_InterCurveCurve meeting(ray_offset, offsets[1 - i][other_side], 1e-10);
                            for (int k = 1; k <= meeting.NbPoints(); ++k) {
                                Candidate candidate{meeting.Point(k), {0, 0}, {}, 0};
                                double along = 0.0;
                                if (!foot_on(ray, candidate.centre, r, &along) || std::abs(along) > coincidence())
                                    continue;
                                if (!foot_of(1 - i, candidate.centre, &candidate.feet[1 - i], &candidate.touch[1 - i]))
                                    continue;
                                candidate.feet[i] = end;
                                candidate.touch[i] = end_point_3d;
                                candidate.extensions =
                                    int(beyond(1 - i, &candidate.feet[1 - i], &candidate.touch[1 - i]));
                                consider(candidate);
                            }
                        }
                }
            }
        }
        if (!have_best) {
            outcome.message = "No fillet of this radius touches both curves";
            return outcome;
        }
        const gp_Pnt2d centre = best.centre;
        double feet[2] = {best.feet[0], best.feet[1]};
        gp_Pnt touch[2] = {best.touch[0], best.touch[1]};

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
            // A fillet that uses up a curve to the end leaves it empty (a radial
            // line exactly as long as the fillet radius); a loop skips it.
            if (last - first < -Precision::PConfusion()) {
                outcome.message = "The fillet would use up more than a whole curve";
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
