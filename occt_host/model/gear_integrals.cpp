// Volume and area integrals of the host's gear solids: the fixed rule, or span by span where a spline has several spans.
#include "model/gear_integrals.h"

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>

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

double solid_volume(const TopoDS_Shape &solid)
{
    GProp_GProps volume;
    if (has_spline_of_several_spans(solid))
        BRepGProp::VolumeProperties(solid, volume, SPAN_BY_SPAN_ACCURACY);
    else
        BRepGProp::VolumeProperties(solid, volume);
    return volume.Mass();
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
