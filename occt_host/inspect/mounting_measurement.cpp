// The mounting measured on the exact curves and surfaces of the solid, no meshing.
#include "inspect/mounting_measurement.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Vec2d.hxx>

#include <algorithm>
#include <cmath>

#include "common/tolerances.h"

namespace spurgear {

namespace {

// Points taken along each arc of the bore for its roundness.
constexpr int ROUNDNESS_SAMPLES_PER_ARC = 64;

Handle(Geom_Curve) basis_of(const Handle(Geom_Curve) &curve)
{
    Handle(Geom_Curve) basis = curve;
    while (Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
    return basis;
}

gp_Pnt2d in_plane(const gp_Pnt &p) { return gp_Pnt2d(p.X(), p.Y()); }

// A line of the keyseat, in the plane.
struct PlaneLine {
    gp_Pnt2d a, b;
    gp_Pnt2d middle() const { return gp_Pnt2d((a.X() + b.X()) / 2, (a.Y() + b.Y()) / 2); }
    gp_Vec2d direction() const { return gp_Vec2d(a, b).Normalized(); }
};

// The bore: its arcs' common centre and radius, and the spread of their points' distances from it.
void measure_bore(const std::vector<const SectionCurve *> &arcs, MountingMeasure *m, gp_Pnt2d *centre, double *radius)
{
    double x = 0.0, y = 0.0, r = 0.0;
    for (const SectionCurve *arc : arcs) {
        const Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(basis_of(arc->curve));
        x += circle->Location().X();
        y += circle->Location().Y();
        r += circle->Radius();
    }
    const double n = static_cast<double>(arcs.size());
    *centre = gp_Pnt2d(x / n, y / n);
    *radius = r / n;
    double nearest = INFINITY, farthest = 0.0;
    for (const SectionCurve *arc : arcs)
        for (int k = 0; k <= ROUNDNESS_SAMPLES_PER_ARC; ++k) {
            const double t = arc->first + (arc->last - arc->first) * k / ROUNDNESS_SAMPLES_PER_ARC;
            const double d = in_plane(arc->curve->Value(t)).Distance(*centre);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
        }
    m->bore_found = true;
    m->bore_diameter = 2.0 * *radius;
    m->bore_roundness = farthest - nearest;
    m->bore_runout = centre->Distance(gp_Pnt2d(0.0, 0.0));
}

// The keyseat: its bottom the line square to the way out from the bore's
// centre, its sides the two lines along that way.
bool measure_keyseat(const std::vector<PlaneLine> &lines, const gp_Pnt2d &centre, double radius,
                     double first_gap_angle, MountingMeasure *m)
{
    if (lines.size() != 3) return false;
    // The bottom: the line farthest from the centre.
    size_t bottom = 0;
    const auto distance_of = [&centre](const PlaneLine &line) {
        const gp_Vec2d d = line.direction();
        const gp_Vec2d to_a(centre, line.a);
        return std::abs(to_a.Crossed(d));
    };
    for (size_t i = 1; i < lines.size(); ++i)
        if (distance_of(lines[i]) > distance_of(lines[bottom])) bottom = i;
    const PlaneLine &floor = lines[bottom];
    const gp_Vec2d along = floor.direction();
    gp_Vec2d out(-along.Y(), along.X());  // square to the bottom
    if (gp_Vec2d(centre, floor.middle()).Dot(out) < 0.0) out.Reverse();
    std::vector<const PlaneLine *> sides;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != bottom) sides.push_back(&lines[i]);
    for (const PlaneLine *side : sides)
        if (!directions_parallel(side->direction().Dot(out))) return false;
    m->keyseat_found = true;
    m->keyseat_width = std::abs(gp_Vec2d(sides[0]->a, sides[1]->a).Dot(along));
    m->keyseat_depth_T = distance_of(floor) + radius;
    // The centre line's angle: the way out, from the keyseat's middle (between its sides).
    const double out_angle = std::atan2(out.Y(), out.X());
    m->keyseat_angle = std::remainder(out_angle - first_gap_angle, 2.0 * M_PI);
    return true;
}

// The hub and set-screw hole from the faces above the teeth's top face.
void measure_hub(const TopoDS_Shape &solid, const GearSection &section, MountingMeasure *m)
{
    double top = section.z1;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face &face = TopoDS::Face(e.Current());
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        if (const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface)) {
            if (directions_parallel(plane->Axis().Direction().Z())) top = std::max(top, plane->Location().Z());
            continue;
        }
        const Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface);
        if (cylinder.IsNull()) continue;
        // The box of a cylinder's face only: a gear's thousands of flank faces need none.
        Bnd_Box box;
        BRepBndLib::Add(face, box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (z0 < section.z1 - CONFUSION) continue;
        const double diameter = 2.0 * cylinder->Radius();
        if (directions_parallel(cylinder->Axis().Direction().Z())) {
            if (!m->bore_found || diameter > m->bore_diameter + CONFUSION) {
                m->hub_found = true;
                m->hub_diameter = std::max(m->hub_diameter, diameter);
            }
        } else {
            m->set_screw_found = true;
            m->set_screw_diameter = diameter;
        }
    }
    if (m->hub_found) m->hub_length = top - section.z1;
}

}  // namespace

MountingMeasure measure_mounting(const TopoDS_Shape &solid, const GearSection &section, double first_gap_angle)
{
    MountingMeasure m;
    std::vector<const SectionCurve *> arcs;
    std::vector<PlaneLine> lines;
    for (const SectionCurve &piece : section.inner_curves) {
        const Handle(Geom_Curve) basis = basis_of(piece.curve);
        if (!Handle(Geom_Circle)::DownCast(basis).IsNull()) {
            arcs.push_back(&piece);
        } else if (!Handle(Geom_Line)::DownCast(basis).IsNull()) {
            lines.push_back(PlaneLine{in_plane(piece.curve->Value(piece.first)), in_plane(piece.curve->Value(piece.last))});
        } else {
            m.problem = "a hole of the base face has a curve that is neither an arc nor a line";
        }
    }
    if (!arcs.empty()) {
        gp_Pnt2d centre;
        double radius = 0.0;
        measure_bore(arcs, &m, &centre, &radius);
        if (!lines.empty() && !measure_keyseat(lines, centre, radius, first_gap_angle, &m))
            m.problem = "the bore's hole is not a keyseat of two parallel sides and a bottom";
    } else if (!section.inner_curves.empty()) {
        m.problem = "the base face's hole has no arc of a bore";
    }
    measure_hub(solid, section, &m);
    return m;
}

std::vector<MountingCheck> judge_mounting(const MountingDesign &design, const MountingMeasure &measured,
                                          double length_tolerance)
{
    std::vector<MountingCheck> checks;
    const auto add = [&](const char *name, double asked, bool found, double value, double tolerance, bool angle) {
        checks.push_back(MountingCheck{name, asked, value, tolerance, angle,
                                       found && std::abs(value - asked) <= tolerance});
    };
    // What the design has not, the solid must not have either (0 against 0 passes).
    add("bore diameter", design.bore.value_or(0.0), design.bore.has_value() == measured.bore_found,
        measured.bore_diameter, length_tolerance, false);
    if (design.bore && measured.bore_found) {
        add("bore roundness", 0.0, true, measured.bore_roundness, length_tolerance, false);
        add("bore runout", 0.0, true, measured.bore_runout, length_tolerance, false);
    }
    const bool keyseat = design.keyseat.has_value();
    add("keyseat width", keyseat ? design.keyseat->width : 0.0, keyseat == measured.keyseat_found,
        measured.keyseat_width, length_tolerance, false);
    if (keyseat && measured.keyseat_found) {
        add("keyseat depth T", design.keyseat->depth_T, true, measured.keyseat_depth_T, length_tolerance, false);
        add("keyseat angle", 0.0, true, measured.keyseat_angle, MOUNTING_ANGLE_TOLERANCE, true);
    }
    const bool hub = design.hub.has_value();
    add("hub diameter", hub ? design.hub->diameter : 0.0, hub == measured.hub_found, measured.hub_diameter,
        length_tolerance, false);
    if (hub && measured.hub_found) add("hub length", design.hub->length, true, measured.hub_length, length_tolerance, false);
    if (design.set_screw)
        add("set-screw diameter", *design.set_screw, measured.set_screw_found, measured.set_screw_diameter,
            length_tolerance, false);
    return checks;
}

}  // namespace spurgear
