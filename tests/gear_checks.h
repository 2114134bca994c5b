// Checks shared by the host's gear tests: the volume a gear must have, measured independently.
#ifndef SPURWORK_TESTS_GEAR_CHECKS_H
#define SPURWORK_TESTS_GEAR_CHECKS_H

#include <BRepAdaptor_Curve.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <Geom_Circle.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>

#include "calls/host_session.h"
#include "common/tolerances.h"

namespace spurgear {

// The area of a planar face by the shoelace sum over its boundary, densely
// sampled: independent of OpenCASCADE's integration, which loses the sixth
// digit on a flank that leaves the base circle with a near-cusp.
inline double sampled_area(const TopoDS_Face &face)
{
    double twice_area = 0.0;
    for (BRepTools_WireExplorer edge(BRepTools::OuterWire(face), face); edge.More(); edge.Next()) {
        BRepAdaptor_Curve curve(edge.Current());
        const double first = curve.FirstParameter(), last = curve.LastParameter();
        const bool forward = edge.Orientation() != TopAbs_REVERSED;
        const int samples = 100000;
        gp_Pnt previous = curve.Value(forward ? first : last);
        for (int k = 1; k <= samples; ++k) {
            const double t = forward ? first + (last - first) * k / samples : last - (last - first) * k / samples;
            const gp_Pnt p = curve.Value(t);
            twice_area += previous.X() * p.Y() - p.X() * previous.Y();
            previous = p;
        }
    }
    return std::abs(twice_area) / 2.0;
}

// The blank minus every gap, corrected by the thin ring between a gap's tip
// arc and the blank's circle (the blank's diameter text has six decimals;
// the host takes the two as one surface).
inline double expected_volume(int gap_count, double blank_radius, double length)
{
    const Part &part = session().part;
    double tip_radius = blank_radius, tip_angle = 0.0, gap_area = 0.0;
    for (const PartObject &object : part.objects) {
        if (!object.is_curve && object.feature.kind == FeatureKind::EXTRUSION && gap_area == 0.0)
            gap_area = sampled_area(object.feature.profile);
        if (!object.is_curve || object.curve.kind != CurveKind::ARC || tip_angle != 0.0) continue;
        Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(object.curve.carrier);
        if (std::abs(circle->Radius() - blank_radius) < COINCIDENCE) {
            tip_radius = circle->Radius();
            tip_angle = object.curve.last - object.curve.first;
        }
    }
    const double ring = 0.5 * (blank_radius * blank_radius - tip_radius * tip_radius) * tip_angle;
    return M_PI * blank_radius * blank_radius * length - gap_count * (gap_area + ring) * length;
}

inline double blank_radius_of_part()
{
    for (const PartObject &object : session().part.objects)
        if (!object.is_curve && object.feature.kind == FeatureKind::CYLINDER) return object.feature.radius;
    return 0.0;
}

}  // namespace spurgear

#endif
