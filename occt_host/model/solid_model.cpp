// Solid modelling of the host: profile loops, and the gear body as one prism of its section or by booleans.
#include "model/solid_model.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/curve_geometry.h"

namespace spurgear {

namespace {

// A join's vertex sits midway between the two ends it joins; a tolerance of
// just over half their distance covers both.
const double JOIN_TOLERANCE_SHARE = 0.51;

// Polar angles of one point found two ways agree to rounding (1e-15 rad);
// this much apart is the same angle, and at a 1000-inch radius is still only
// 1e-6 along the circle, the coincidence tolerance.
const double SAME_ANGLE = 1e-9;

// Points sampled inside each edge of a gap to check that it stays within its
// tip arc's sector and the blank: a flank or fillet bulges once at most.
const int SECTOR_SAMPLES_PER_EDGE = 16;

std::vector<const CurveObject *> non_empty(const std::vector<const CurveObject *> &curves)
{
    std::vector<const CurveObject *> kept;
    for (const CurveObject *curve : curves)
        if (!is_empty_curve(*curve)) kept.push_back(curve);
    return kept;
}

// A curve of a loop and the way the loop runs along it.
struct Link {
    const CurveObject *curve;
    bool reversed;
};

gp_Pnt head(const Link &link) { return link.reversed ? end_point(*link.curve) : start_point(*link.curve); }
gp_Pnt tail(const Link &link) { return link.reversed ? start_point(*link.curve) : end_point(*link.curve); }

// Chains the curves greedily by end points: each next curve starts where the
// last ended, within the coincidence tolerance. Empty, with why, when the loop is open.
std::vector<Link> chained(const std::vector<const CurveObject *> &curves, std::string *why)
{
    const size_t n = curves.size();
    std::vector<bool> used(n, false);
    std::vector<Link> chain = {{curves[0], false}};
    used[0] = true;
    const gp_Pnt loop_start = start_point(*curves[0]);
    gp_Pnt loop_end = end_point(*curves[0]);
    for (size_t step = 1; step < n; ++step) {
        size_t next = n;
        bool reversed = false;
        double best = Precision::Infinite();
        for (size_t i = 0; i < n; ++i) {
            if (used[i]) continue;
            const double to_start = loop_end.Distance(start_point(*curves[i]));
            const double to_end = loop_end.Distance(end_point(*curves[i]));
            if (std::min(to_start, to_end) < best) {
                best = std::min(to_start, to_end);
                next = i;
                reversed = to_end < to_start;
            }
        }
        if (next == n || best > COINCIDENCE) {
            char text[160];
            std::snprintf(text, sizeof text, "The loop is open at (%.6g, %.6g, %.6g): no curve starts there", loop_end.X(),
                          loop_end.Y(), loop_end.Z());
            *why = text;
            return {};
        }
        used[next] = true;
        chain.push_back({curves[next], reversed});
        loop_end = tail(chain.back());
    }
    if (loop_end.Distance(loop_start) > COINCIDENCE) {
        *why = "The loop does not close: its last curve ends away from its first";
        return {};
    }
    return chain;
}

// The closed wire of the chain: one vertex per join, midway between the two
// ends it joins, and each curve's edge between its two joins.
TopoDS_Wire loop_wire(const std::vector<Link> &chain)
{
    BRep_Builder builder;
    std::vector<TopoDS_Vertex> joins(chain.size());
    for (size_t k = 0; k < chain.size(); ++k) {
        const gp_Pnt a = tail(chain[k]), b = head(chain[(k + 1) % chain.size()]);
        builder.MakeVertex(joins[k], gp_Pnt((a.XYZ() + b.XYZ()) / 2.0),
                           std::max(CONFUSION, JOIN_TOLERANCE_SHARE * a.Distance(b)));
    }
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (size_t k = 0; k < chain.size(); ++k) {
        const CurveObject &curve = *chain[k].curve;
        const TopoDS_Vertex &before = joins[(k + chain.size() - 1) % chain.size()], &after = joins[k];
        TopoDS_Edge edge = chain[k].reversed ? edge_between(curve.carrier, curve.first, curve.last, after, before)
                                             : edge_between(curve.carrier, curve.first, curve.last, before, after);
        builder.Add(wire, chain[k].reversed ? edge.Reversed() : edge);
    }
    wire.Closed(Standard_True);
    return wire;
}

// The planar face the wire bounds, its normal chosen so that its area is positive.
LoopProblem face_of_wire(const TopoDS_Wire &wire, TopoDS_Face *face, std::string *why)
{
    BRepBuilderAPI_MakeFace face_maker(wire, /*OnlyPlane=*/Standard_True);
    if (!face_maker.IsDone()) {
        *why = "The loop's curves do not lie in one plane";
        return LoopProblem::NOT_PLANAR;
    }
    TopoDS_Face made = face_maker.Face();
    GProp_GProps area;
    BRepGProp::SurfaceProperties(made, area);
    if (area.Mass() < 0) {
        BRepBuilderAPI_MakeFace reversed(TopoDS::Wire(wire.Reversed()), Standard_True);
        made = reversed.Face();
    }
    BRepCheck_Analyzer check(made);
    if (!check.IsValid()) {
        *why = "The loop intersects itself";
        return LoopProblem::SELF_INTERSECTING;
    }
    *face = made;
    return LoopProblem::NONE;
}

}  // namespace

LoopProblem make_profile_face(const std::vector<const CurveObject *> &all_curves, TopoDS_Face *face, std::string *why)
{
    const std::vector<const CurveObject *> curves = non_empty(all_curves);
    if (curves.empty()) {
        *why = "The loop has no curves";
        return LoopProblem::OPEN;
    }
    const std::vector<Link> chain = chained(curves, why);
    if (chain.empty()) return LoopProblem::OPEN;
    return face_of_wire(loop_wire(chain), face, why);
}

namespace {

struct Cut {
    Tag feature;
    const FeatureObject *extrusion;
    double rotation;  // about the pattern axis, radians
    gp_Ax1 axis;
};

struct Blank {
    gp_Ax2 placement;
    double radius, height;
};

// The copies of an extrusion that the instance sets patterning it make,
// the original's place (copy 0) left out.
std::vector<Cut> copies_of(const Part &part, const PartObject &extrusion)
{
    std::vector<Cut> copies;
    for (const PartObject &set : part.objects) {
        if (set.deleted || set.is_curve || set.feature.kind != FeatureKind::INSTANCE_SET) continue;
        if (std::find(set.feature.sources.begin(), set.feature.sources.end(), extrusion.tag) ==
            set.feature.sources.end())
            continue;
        for (Tag instance_tag : set.feature.instances) {
            const PartObject *instance = part.find(instance_tag);
            if (instance == nullptr || instance->feature.index == 0) continue;
            copies.push_back(
                Cut{extrusion.tag, &extrusion.feature, instance->feature.index * set.feature.angle, set.feature.axis});
        }
    }
    return copies;
}

// All placements of every cut of the blank: the extrusion itself, and each
// instance of the sets that pattern it.
std::vector<Cut> cuts_of(const Part &part, Tag blank_tag, std::string *message)
{
    std::vector<Cut> cuts;
    for (const PartObject &object : part.objects) {
        if (object.deleted || object.is_curve) continue;
        const FeatureObject &feature = object.feature;
        if (feature.kind != FeatureKind::EXTRUSION || feature.target != blank_tag) continue;
        if (feature.sign != 2) {
            *message = "the part has an extrusion that is not a subtraction";
            return {};
        }
        cuts.push_back(Cut{object.tag, &feature, 0.0, gp_Ax1()});
        const std::vector<Cut> copies = copies_of(part, object);
        cuts.insert(cuts.end(), copies.begin(), copies.end());
    }
    return cuts;
}

gp_Trsf placement_of(const Cut &cut)
{
    gp_Trsf rotation;
    if (cut.rotation != 0.0) rotation.SetRotation(cut.axis, cut.rotation);
    return rotation;
}

// The prism a cut removes, in its place.
TopoDS_Shape cut_tool(const Cut &cut)
{
    const FeatureObject &e = *cut.extrusion;
    gp_Trsf move;
    move.SetTranslation(gp_Vec(e.direction) * e.start);
    TopoDS_Shape face = e.profile.Moved(TopLoc_Location(placement_of(cut) * move));
    return BRepPrimAPI_MakePrism(face, gp_Vec(e.direction) * (e.end - e.start), /*Copy=*/Standard_False).Shape();
}

TopoDS_Shape boolean_body(const Blank &blank, const std::vector<Cut> &cuts, std::string *message)
{
    TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(blank.placement, blank.radius, blank.height).Shape();
    if (cuts.empty()) return cylinder;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(cylinder);
    for (const Cut &cut : cuts) tools.Append(cut_tool(cut));
    BRepAlgoAPI_Cut cut;
    cut.SetArguments(arguments);
    cut.SetTools(tools);
    cut.SetRunParallel(Standard_True);
    cut.SetNonDestructive(Standard_True);
    // A gap's tip arc lies on the blank's cylinder to the coincidence tolerance.
    cut.SetFuzzyValue(COINCIDENCE);
    cut.Build();
    if (!cut.IsDone() || cut.HasErrors()) {
        *message = "the boolean cut of the tooth gaps failed";
        return TopoDS_Shape();
    }
    // Faces the boolean split along coincident boundaries are one surface.
    ShapeUpgrade_UnifySameDomain unify(cut.Shape(), /*UnifyEdges=*/Standard_True, /*UnifyFaces=*/Standard_True,
                                       /*ConcatBSplines=*/Standard_False);
    unify.Build();
    TopoDS_Shape result = unify.Shape();
    TopExp_Explorer solids(result, TopAbs_SOLID);
    if (!solids.More()) {
        *message = "the boolean cut left no solid";
        return TopoDS_Shape();
    }
    TopoDS_Shape first = solids.Current();
    solids.Next();
    return solids.More() ? result : first;
}

// Polar angle in the blank's frame, in [0, 2 pi).
double polar_angle(const Blank &blank, const gp_Pnt &point)
{
    const gp_Vec v(blank.placement.Location(), point);
    return angle_in_turn(
        std::atan2(v.Dot(gp_Vec(blank.placement.YDirection())), v.Dot(gp_Vec(blank.placement.XDirection()))));
}

double radius_of(const Blank &blank, const gp_Pnt &point)
{
    const gp_Vec v(blank.placement.Location(), point);
    const double axial = v.Dot(gp_Vec(blank.placement.Direction()));
    return std::sqrt(std::max(0.0, v.SquareMagnitude() - axial * axial));
}

// One gap as the section sees it: the path from the tip arc's counter-
// clockwise-first end (A) round the gap to its other end (B).
struct GapPath {
    std::vector<TopoDS_Edge> edges;
    double angle_a = 0.0, width = 0.0;
};

// The level of the extrusion's profile plane along the blank's axis.
double profile_level(const Blank &blank, const FeatureObject &extrusion)
{
    Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(extrusion.profile));
    return gp_Vec(blank.placement.Location(), plane->Location()).Dot(gp_Vec(blank.placement.Direction()));
}

// Why the extrusion is not a through-cut of a one-loop profile square to the
// blank's axis, or empty.
std::string through_cut_problem(const Blank &blank, const FeatureObject &extrusion)
{
    const gp_Dir axis = blank.placement.Direction();
    if (!directions_parallel(extrusion.direction.Dot(axis))) return "an extrusion is not along the blank's axis";
    Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(extrusion.profile));
    if (plane.IsNull() || !directions_parallel(plane->Axis().Direction().Dot(axis)))
        return "a profile is not square to the blank's axis";
    const double level = profile_level(blank, extrusion);
    const double along = extrusion.direction.Dot(axis) > 0 ? 1.0 : -1.0;
    const double z0 = level + along * extrusion.start, z1 = level + along * extrusion.end;
    // Both ends of the blank within the confusion tolerance, relative for long blanks.
    const double tolerance = CONFUSION * std::max(1.0, blank.height);
    if (std::min(z0, z1) > tolerance || std::max(z0, z1) < blank.height - tolerance)
        return "a cut does not go through the blank";
    int wires = 0;
    for (TopExp_Explorer e(extrusion.profile, TopAbs_WIRE); e.More(); e.Next()) ++wires;
    if (wires != 1) return "a profile has holes";
    return "";
}

// The profile's edges in loop order.
std::vector<TopoDS_Edge> profile_loop(const TopoDS_Face &profile)
{
    std::vector<TopoDS_Edge> loop;
    for (BRepTools_WireExplorer e(TopoDS::Wire(TopExp_Explorer(profile, TopAbs_WIRE).Current()), profile); e.More();
         e.Next())
        loop.push_back(e.Current());
    return loop;
}

// True for an arc of the blank's circle (the gap's tip, on the cylinder).
bool is_on_blank_cylinder(const Blank &blank, const TopoDS_Edge &edge)
{
    double first, last;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) curve = trimmed->BasisCurve();
    Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve);
    return !circle.IsNull() && radius_of(blank, circle->Location()) < COINCIDENCE &&
           std::abs(circle->Radius() - blank.radius) < COINCIDENCE &&
           directions_parallel(circle->Axis().Direction().Dot(blank.placement.Direction()));
}

// The index of the loop's one tip arc; -1, with why, for none or several.
int tip_arc_index(const Blank &blank, const std::vector<TopoDS_Edge> &loop, std::string *why)
{
    int tip = -1;
    for (size_t k = 0; k < loop.size(); ++k) {
        if (!is_on_blank_cylinder(blank, loop[k])) continue;
        if (tip >= 0) {
            *why = "a profile has more than one arc on the blank's cylinder";
            return -1;
        }
        tip = static_cast<int>(k);
    }
    if (tip < 0) *why = "a profile has no arc on the blank's cylinder";
    return tip;
}

// The tip arc's span on the blank circle, counter-clockwise about the axis:
// the angle of its end A and its width (the edges left empty).
GapPath tip_span(const Blank &blank, const TopoDS_Edge &tip_edge)
{
    double first, last;
    Handle(Geom_Curve) tip_curve = BRep_Tool::Curve(tip_edge, first, last);
    const double angle_1 = polar_angle(blank, tip_curve->Value(first));
    const double angle_2 = polar_angle(blank, tip_curve->Value(last));
    const double angle_mid = polar_angle(blank, tip_curve->Value(0.5 * (first + last)));
    const bool one_to_two = angle_in_turn(angle_mid - angle_1) < angle_in_turn(angle_2 - angle_1);
    GapPath span;
    span.angle_a = one_to_two ? angle_1 : angle_2;
    span.width = angle_in_turn((one_to_two ? angle_2 : angle_1) - span.angle_a);
    return span;
}

// The rest of the loop, from the tip arc's end A round to its end B.
std::vector<TopoDS_Edge> path_from_a(const Blank &blank, const std::vector<TopoDS_Edge> &loop, int tip, double angle_a)
{
    std::vector<TopoDS_Edge> path;
    for (size_t k = 1; k < loop.size(); ++k) path.push_back(loop[(tip + k) % loop.size()]);
    const gp_Pnt path_start = BRep_Tool::Pnt(TopExp::FirstVertex(path.front(), /*CumOri=*/Standard_True));
    if (std::abs(angle_turn(angle_a, polar_angle(blank, path_start))) > SAME_ANGLE) {
        std::reverse(path.begin(), path.end());
        for (TopoDS_Edge &edge : path) edge = TopoDS::Edge(edge.Reversed());
    }
    return path;
}

// True when the gap stays inside the disk and inside its tip arc's sector.
bool stays_in_sector(const Blank &blank, const GapPath &gap)
{
    for (const TopoDS_Edge &edge : gap.edges) {
        double e0, e1;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, e0, e1);
        for (int i = 1; i < SECTOR_SAMPLES_PER_EDGE; ++i) {
            const gp_Pnt p = curve->Value(e0 + (e1 - e0) * i / double(SECTOR_SAMPLES_PER_EDGE));
            const double from_a = angle_in_turn(polar_angle(blank, p) - gap.angle_a);
            if (radius_of(blank, p) > blank.radius + COINCIDENCE || radius_of(blank, p) < COINCIDENCE ||
                (from_a > gap.width + SAME_ANGLE && from_a < 2.0 * M_PI - SAME_ANGLE))
                return false;
        }
    }
    return true;
}

// Through-cuts at any level leave the same section: the path moved to the
// blank's base. One location for all: vertices are shared only under the
// same location object.
std::vector<TopoDS_Edge> moved_to_base(std::vector<TopoDS_Edge> path, const gp_Dir &axis, double level)
{
    if (level == 0.0) return path;
    gp_Trsf to_base;
    to_base.SetTranslation(gp_Vec(axis) * -level);
    const TopLoc_Location base_location(to_base);
    for (TopoDS_Edge &edge : path) edge = TopoDS::Edge(edge.Moved(base_location));
    return path;
}

bool analyse_gap(const Blank &blank, const FeatureObject &extrusion, GapPath *gap, std::string *why)
{
    *why = through_cut_problem(blank, extrusion);
    if (!why->empty()) return false;
    const std::vector<TopoDS_Edge> loop = profile_loop(extrusion.profile);
    const int tip = tip_arc_index(blank, loop, why);
    if (tip < 0) return false;
    *gap = tip_span(blank, loop[tip]);
    gap->edges = path_from_a(blank, loop, tip, gap->angle_a);
    if (!stays_in_sector(blank, *gap)) {
        *why = "a gap reaches outside its tip arc's sector or the blank";
        return false;
    }
    gap->edges = moved_to_base(gap->edges, blank.placement.Direction(), profile_level(blank, extrusion));
    return true;
}

struct PlacedGap {
    size_t gap;
    double rotation;
    double start;  // angle of A after rotation
};

// Every cut as a gap of the section: each extrusion analysed once, each copy
// placed by its turn about the blank's axis, in order of angle.
bool placed_gaps(const Blank &blank, const std::vector<Cut> &cuts, std::vector<GapPath> *gaps,
                 std::vector<PlacedGap> *placed, std::string *why)
{
    const gp_Dir axis = blank.placement.Direction();
    std::vector<Tag> features;
    for (const Cut &cut : cuts) {
        size_t index = std::find(features.begin(), features.end(), cut.feature) - features.begin();
        if (index == features.size()) {
            GapPath gap;
            if (!analyse_gap(blank, *cut.extrusion, &gap, why)) return false;
            features.push_back(cut.feature);
            gaps->push_back(gap);
        }
        if (cut.rotation != 0.0 && (!directions_parallel(cut.axis.Direction().Dot(axis)) ||
                                    gp_Lin(cut.axis).Distance(blank.placement.Location()) > CONFUSION)) {
            *why = "a pattern does not turn about the blank's axis";
            return false;
        }
        const double turn = cut.axis.Direction().Dot(axis) < 0 ? -cut.rotation : cut.rotation;
        placed->push_back(PlacedGap{index, turn, angle_in_turn((*gaps)[index].angle_a + turn)});
    }
    std::sort(placed->begin(), placed->end(), [](const PlacedGap &a, const PlacedGap &b) { return a.start < b.start; });
    return true;
}

// True when some gap reaches the next one round the circle.
bool gaps_overlap(const std::vector<GapPath> &gaps, const std::vector<PlacedGap> &placed)
{
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedGap &here = placed[i];
        const PlacedGap &next = placed[(i + 1) % placed.size()];
        const double room = placed.size() == 1 ? 2.0 * M_PI : angle_in_turn(next.start - here.start);
        if (room <= gaps[here.gap].width + SAME_ANGLE) return true;
    }
    return false;
}

// Each placed gap's own edges, turned into place. Each copy gets its own edges
// and vertices: copies that shared vertices would pile every copy's tip arc
// onto one vertex.
std::vector<std::vector<TopoDS_Edge>> turned_gaps(const Blank &blank, const std::vector<GapPath> &gaps,
                                                  const std::vector<PlacedGap> &placed)
{
    BRep_Builder builder;
    std::vector<TopoDS_Wire> paths(gaps.size());
    for (size_t g = 0; g < gaps.size(); ++g) {
        builder.MakeWire(paths[g]);
        for (const TopoDS_Edge &edge : gaps[g].edges) builder.Add(paths[g], edge);
    }
    std::vector<std::vector<TopoDS_Edge>> turned(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        gp_Trsf rotation;
        rotation.SetRotation(gp_Ax1(blank.placement.Location(), blank.placement.Direction()), placed[i].rotation);
        // The copy's curves are turned themselves rather than placed by a
        // location: every later reader composes locations, and at hundreds of
        // teeth that composing costs more than the modelling.
        const TopoDS_Shape copy = BRepBuilderAPI_Transform(paths[placed[i].gap], rotation, /*Copy=*/Standard_True).Shape();
        for (TopoDS_Iterator edge(copy); edge.More(); edge.Next()) turned[i].push_back(TopoDS::Edge(edge.Value()));
    }
    return turned;
}

// The section's outline: every gap in angle order, each followed by the tooth
// tip, the blank's circle from this gap's end B to the next gap's end A.
TopoDS_Wire section_outline(const Blank &blank, const std::vector<GapPath> &gaps, const std::vector<PlacedGap> &placed,
                            const std::vector<std::vector<TopoDS_Edge>> &turned)
{
    Handle(Geom_Circle) circle = new Geom_Circle(blank.placement, blank.radius);
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (size_t i = 0; i < placed.size(); ++i) {
        for (const TopoDS_Edge &edge : turned[i]) builder.Add(wire, edge);
        const size_t j = (i + 1) % placed.size();
        const TopoDS_Vertex from = TopExp::LastVertex(turned[i].back(), /*CumOri=*/Standard_True);
        const TopoDS_Vertex to = TopExp::FirstVertex(turned[j].front(), /*CumOri=*/Standard_True);
        // Angles in the circle's own parameter, increasing from this gap's B to the next gap's A.
        const double angle_from = placed[i].start + gaps[placed[i].gap].width;
        double angle_to = placed[j].start;
        while (angle_to <= angle_from) angle_to += 2.0 * M_PI;
        builder.Add(wire, edge_between(circle, angle_from, angle_to, from, to));
    }
    wire.Closed(Standard_True);
    return wire;
}

// The section's face on the blank's base, extruded along the axis by the blank's height.
TopoDS_Shape section_extruded(const Blank &blank, const TopoDS_Wire &outline, std::string *why)
{
    BRep_Builder builder;
    TopoDS_Face face;
    builder.MakeFace(face, new Geom_Plane(gp_Ax3(blank.placement)), CONFUSION);
    builder.Add(face, outline);
    BRepPrimAPI_MakePrism prism(face, gp_Vec(blank.placement.Direction()) * blank.height, /*Copy=*/Standard_False,
                                /*Canonize=*/Standard_True);
    if (!prism.IsDone()) {
        *why = "the section could not be extruded";
        return TopoDS_Shape();
    }
    return prism.Shape();
}

TopoDS_Shape section_prism(const Blank &blank, const std::vector<Cut> &cuts, std::string *why)
{
    std::vector<GapPath> gaps;
    std::vector<PlacedGap> placed;
    if (!placed_gaps(blank, cuts, &gaps, &placed, why)) return TopoDS_Shape();
    if (gaps_overlap(gaps, placed)) {
        *why = "tooth gaps overlap or touch";
        return TopoDS_Shape();
    }
    return section_extruded(blank, section_outline(blank, gaps, placed, turned_gaps(blank, gaps, placed)), why);
}

const PartObject *first_cylinder(const Part &part)
{
    for (const PartObject &object : part.objects)
        if (!object.deleted && !object.is_curve && object.feature.kind == FeatureKind::CYLINDER) return &object;
    return nullptr;
}

// The sum of the cuts' profile areas: every copy of a cut has its profile's area.
double cut_profile_area(const std::vector<Cut> &cuts)
{
    double total = 0.0;
    const FeatureObject *measured = nullptr;
    double area_of_measured = 0.0;
    for (const Cut &cut : cuts) {
        if (cut.extrusion != measured) {
            GProp_GProps area;
            BRepGProp::SurfaceProperties(cut.extrusion->profile, area);
            measured = cut.extrusion;
            area_of_measured = area.Mass();
        }
        total += area_of_measured;
    }
    return total;
}

}  // namespace

BodyBuild build_body(const Part &part, BodyMethod method)
{
    BodyBuild build;
    const PartObject *blank_object = first_cylinder(part);
    if (blank_object == nullptr) {
        build.message = "the part has no body";
        return build;
    }
    const FeatureObject &cylinder = blank_object->feature;
    const Blank blank{cylinder.placement, cylinder.radius, cylinder.height};
    build.body_feature = blank_object->tag;
    build.blank_volume = M_PI * blank.radius * blank.radius * blank.height;
    try {
        const std::vector<Cut> cuts = cuts_of(part, blank_object->tag, &build.message);
        if (!build.message.empty()) return build;
        build.gap_count = static_cast<int>(cuts.size());
        build.cut_profile_area = cut_profile_area(cuts);
        if (method == BodyMethod::AUTOMATIC && !cuts.empty()) {
            build.solid = section_prism(blank, cuts, &build.fallback_why);
            build.method = SECTION_PRISM;
        }
        if (build.solid.IsNull()) {
            build.solid = boolean_body(blank, cuts, &build.message);
            build.method = BOOLEAN_CUT;
        }
    } catch (const Standard_Failure &failure) {
        build.solid.Nullify();
        build.message = std::string("the modeller failed: ") + failure.GetMessageString();
    }
    return build;
}

TopoDS_Shape with_end_faces_last(const TopoDS_Shape &solid, const gp_Dir &axis)
{
    if (solid.IsNull() || solid.ShapeType() != TopAbs_SOLID) return solid;
    int shells = 0;
    for (TopExp_Explorer e(solid, TopAbs_SHELL); e.More(); e.Next()) ++shells;
    if (shells != 1) return solid;
    std::vector<TopoDS_Shape> sides, ends;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face &face = TopoDS::Face(e.Current());
        Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
        const bool end = !plane.IsNull() && directions_parallel(plane->Axis().Direction().Dot(axis));
        (end ? ends : sides).push_back(face);
    }
    // Faces come out with their orientation in the solid; a forward shell keeps it.
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const TopoDS_Shape &face : sides) builder.Add(shell, face);
    for (const TopoDS_Shape &face : ends) builder.Add(shell, face);
    shell.Closed(Standard_True);
    TopoDS_Solid reordered;
    builder.MakeSolid(reordered);
    builder.Add(reordered, shell);
    return reordered;
}

}  // namespace spurgear
