// Curve geometry of the host: making bounded curves, evaluating them, extending and trimming them, fillets.
#ifndef SPURGEAR_CURVE_GEOMETRY_H
#define SPURGEAR_CURVE_GEOMETRY_H

#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include <string>

#include "common/tolerances.h"
#include "model/part.h"

namespace spurgear {

// The most poles a spline may have: a flank takes six, and the bound keeps a
// wrong count from making the host read, copy and journal megabytes of rows
// (100000 rows of four doubles are 3.2 MB).
constexpr int MAX_SPLINE_POLES = 100000;

// True when a spline of these counts is one the host can take (an order from
// 2 to OpenCASCADE's highest, at least as many poles, at most
// MAX_SPLINE_POLES): only then are its knot and pole arrays read at all, so
// that counts larger than the caller's arrays never read past them.
bool spline_counts_acceptable(int num_poles, int order);

gp_Pnt start_point(const CurveObject &curve);
gp_Pnt end_point(const CurveObject &curve);
gp_Pnt point_at(const CurveObject &curve, double parameter);

// An edge of carrier over [first, last] bounded by the given vertices, whose
// tolerances grow to cover the distance to the curve's ends.
TopoDS_Edge edge_between(const Handle(Geom_Curve) &carrier, double first, double last, const TopoDS_Vertex &start,
                         const TopoDS_Vertex &end);

// True for a curve trimmed to nothing (shorter than the coincidence tolerance).
bool is_empty_curve(const CurveObject &curve);

// A B-spline from the host call's flat data: knots num_poles + order values,
// poles num_poles rows of x, y, z, weight. Empty message on success.
std::string make_spline(int num_poles, int order, const double *knots, const double *poles, CurveObject *curve);

// The arc through three points, from start to end; fails for collinear or coincident points.
std::string make_arc_through(const gp_Pnt &start, const gp_Pnt &mid, const gp_Pnt &end, CurveObject *curve);

std::string make_line(const gp_Pnt &start, const gp_Pnt &end, CurveObject *curve);

struct FilletRequest {
    const CurveObject *curves[2];
    bool trim[2];
    gp_Pnt centre_hint;
    double radius;
};

struct FilletOutcome {
    std::string message;  // empty on success
    CurveObject fillet;
    CurveObject trimmed[2];  // the curves as trimmed or extended, for those with trim set
};

// The arc of the given radius tangent to both curves whose centre is nearest
// the hint. Each curve to trim is cut, or extended, to its tangent point, on
// the side that leaves curve, fillet and curve joined end to end: a line or
// a circle along itself, a spline straight on along its end tangent (only
// when no circle tangent to the curves as they are exists). The curves must
// lie in one plane parallel to XY.
FilletOutcome make_fillet(const FilletRequest &request);

}  // namespace spurgear

#endif
