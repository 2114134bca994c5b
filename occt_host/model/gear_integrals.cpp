// Volume and area integrals of the host's gear solids: the fixed rule, or span by span where a spline has several spans.
#include "model/gear_integrals.h"

#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <vector>

namespace spurgear {

bool has_spline_of_several_spans(const TopoDS_Shape &shape)
{
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        double first = 0.0, last = 0.0;
        const Handle(Geom_BSplineCurve) spline =
            Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(TopoDS::Edge(edges(i)), first, last));
        if (!spline.IsNull() && spline->NbKnots() > 2) return true;
    }
    return false;
}

namespace {

// The point OpenCASCADE's volume integration takes every face's integral
// about: the mean of the vertices met exploring the solid. The faces' shares
// add up to the volume only about one common point.
gp_Pnt integration_point(const TopoDS_Shape &solid)
{
    gp_XYZ sum(0.0, 0.0, 0.0);
    int count = 0;
    for (TopExp_Explorer v(solid, TopAbs_VERTEX); v.More(); v.Next(), ++count)
        sum += BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).XYZ();
    return gp_Pnt(count > 0 ? sum / count : sum);
}

}  // namespace

// OpenCASCADE's own integration of each face, as BRepGProp::VolumeProperties
// integrates them, the faces side by side and their shares added in the order
// it adds them, so the sum is its sum.
double solid_volume(const TopoDS_Shape &solid, Workers workers)
{
    const gp_Pnt about = integration_point(solid);
    const bool span_by_span = has_spline_of_several_spans(solid);
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer f(solid, TopAbs_FACE); f.More(); f.Next()) faces.push_back(TopoDS::Face(f.Current()));
    std::vector<double> shares(faces.size());
    const auto integrate = [&](int i) {
        const TopoDS_Face &face = faces[static_cast<size_t>(i)];
        BRepGProp_Face surface(face);
        BRepGProp_Vinert share;
        share.SetLocation(about);
        BRepGProp_Domain domain(face);
        if (span_by_span)
            share.Perform(surface, domain, SPAN_BY_SPAN_ACCURACY);
        else if (face.NbChildren() == 0)
            share.Perform(surface);
        else
            share.Perform(surface, domain);
        shares[static_cast<size_t>(i)] = share.Mass();
    };
    for_each_index(static_cast<int>(faces.size()), workers, integrate);
    double volume = 0.0;
    for (const double share : shares) volume += share;
    return volume;
}

double face_area(const TopoDS_Shape &face)
{
    GProp_GProps area;
    if (has_spline_of_several_spans(face))
        BRepGProp::SurfaceProperties(face, area, SPAN_BY_SPAN_ACCURACY);
    else
        BRepGProp::SurfaceProperties(face, area);
    return std::abs(area.Mass());
}

}  // namespace spurgear
