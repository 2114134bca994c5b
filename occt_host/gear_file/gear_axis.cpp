// Finding a gear's axis and its outline in a solid from any system: exact faces and curves.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "gear_file/gear_axis.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Standard_ErrorHandler.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <cmath>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "common/tolerances.h"
#include "model/workers.h"

namespace spurgear {

namespace {

// Two rulings are one direction when their directions differ by less than
// this (radians): a face another system padded along the axis has its
// rulings exactly parallel but for the digits its poles were written with
// (1e-7 rad is 1e-5 in across a 100 in face); a helical gear's flanks turn
// by far more.
constexpr double RULING_ANGLE_TOLERANCE = 1e-7;
// A face is straight along a parameter when the points between its ends lie
// this close to the chord (relative to the chord's length).
constexpr double STRAIGHTNESS_TOLERANCE = 1e-9;
// Rulings sampled across a face that is no plane, cylinder or extrusion.
constexpr int RULING_SAMPLES = 7;

// What one face says about the axis.
struct FaceAlong {
    bool planar = false;
    gp_Dir normal;               // a plane's
    std::optional<gp_Dir> ruling;  // the one direction it is straight along (not planes)
    std::string kind;            // the surface's kind, for messages
};

const char *surface_kind(GeomAbs_SurfaceType type)
{
    switch (type) {
    case GeomAbs_Plane: return "plane";
    case GeomAbs_Cylinder: return "cylinder";
    case GeomAbs_Cone: return "cone";
    case GeomAbs_Sphere: return "sphere";
    case GeomAbs_Torus: return "torus";
    case GeomAbs_BezierSurface: return "Bezier surface";
    case GeomAbs_BSplineSurface: return "B-spline surface";
    case GeomAbs_SurfaceOfRevolution: return "surface of revolution";
    case GeomAbs_SurfaceOfExtrusion: return "extruded surface";
    case GeomAbs_OffsetSurface: return "offset surface";
    default: return "surface";
    }
}

bool same_direction(const gp_Dir &a, const gp_Dir &b) { return gp_Vec(a).Crossed(gp_Vec(b)).Magnitude() < RULING_ANGLE_TOLERANCE; }

// The direction the face's lines of constant u (along_v) or v run along,
// when every such line sampled is straight and all are parallel.
std::optional<gp_Dir> straight_lines_of(const BRepAdaptor_Surface &s, bool along_v)
{
    const double a0 = along_v ? s.FirstUParameter() : s.FirstVParameter();
    const double a1 = along_v ? s.LastUParameter() : s.LastVParameter();
    const double b0 = along_v ? s.FirstVParameter() : s.FirstUParameter();
    const double b1 = along_v ? s.LastVParameter() : s.LastUParameter();
    if (!std::isfinite(a0 + a1 + b0 + b1)) return std::nullopt;
    auto at = [&](double a, double b) { return along_v ? s.Value(a, b) : s.Value(b, a); };
    std::optional<gp_Dir> direction;
    for (int i = 0; i < RULING_SAMPLES; ++i) {
        const double a = a0 + (a1 - a0) * i / (RULING_SAMPLES - 1);
        const gp_Pnt p0 = at(a, b0), p1 = at(a, b1);
        const gp_Vec chord(p0, p1);
        const double length = chord.Magnitude();
        if (length < CONFUSION) return std::nullopt;
        for (double f : {0.25, 0.5, 0.75}) {
            const gp_Vec to(p0, at(a, b0 + f * (b1 - b0)));
            if (to.Crossed(chord).Magnitude() / length > STRAIGHTNESS_TOLERANCE * length) return std::nullopt;
        }
        const gp_Dir d(chord);
        if (!direction) direction = d;
        else if (!same_direction(*direction, d)) return std::nullopt;
    }
    return direction;
}

FaceAlong face_along(const TopoDS_Face &face)
{
    FaceAlong f;
    const BRepAdaptor_Surface s(face);
    f.kind = surface_kind(s.GetType());
    switch (s.GetType()) {
    case GeomAbs_Plane: f.planar = true; f.normal = s.Plane().Axis().Direction(); return f;
    case GeomAbs_Cylinder: f.ruling = s.Cylinder().Axis().Direction(); return f;
    case GeomAbs_SurfaceOfExtrusion: f.ruling = s.Direction(); return f;
    default: break;
    }
    f.ruling = straight_lines_of(s, true);
    if (!f.ruling) f.ruling = straight_lines_of(s, false);
    return f;
}

// The axis every face agrees with, or why there is none.
Error find_axis(const std::vector<FaceAlong> &faces, gp_Dir *axis)
{
    std::optional<gp_Dir> found;
    for (const FaceAlong &f : faces) {
        if (f.planar) continue;
        if (!f.ruling)
            return error(ErrorKind::UNREADABLE, "the faces are not parallel to one axis (a " + f.kind +
                                                    " is straight along no direction: a helical or crowned tooth?)");
        if (!found) found = *f.ruling;
        else if (!same_direction(*found, *f.ruling))
            return error(ErrorKind::UNREADABLE, "the faces are not parallel to one axis (a " + f.kind +
                                                    " runs along another direction)");
    }
    if (!found) {
        // Planes only (a box, a polygonal plate): the first plane's normal.
        for (const FaceAlong &f : faces)
            if (f.planar) { found = f.normal; break; }
    }
    if (!found) return error(ErrorKind::UNREADABLE, "the solid has no faces");
    for (const FaceAlong &f : faces)
        if (f.planar && !same_direction(f.normal, *found) && std::abs(f.normal.Dot(*found)) > RULING_ANGLE_TOLERANCE)
            return error(ErrorKind::UNREADABLE, "the faces are not parallel to one axis (a plane "
                                                "slants to it: a chamfer or a bevel?)");
    *axis = *found;
    return {};
}

double level_of(const TopoDS_Face &face, const gp_Dir &axis)
{
    TopExp_Explorer vertex(face, TopAbs_VERTEX);
    if (!vertex.More()) return 0.0;
    return gp_Vec(BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).XYZ()).Dot(gp_Vec(axis));
}

struct Boundary {
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;
};

std::vector<Boundary> boundary_curves(const TopoDS_Wire &wire, const TopoDS_Face &face)
{
    std::vector<Boundary> curves;
    BRepTools_WireExplorer e;
    if (face.IsNull()) e.Init(wire); else e.Init(wire, face);
    for (; e.More(); e.Next()) {
        const TopoDS_Edge &edge = e.Current();
        if (BRep_Tool::Degenerated(edge)) continue;
        Boundary b;
        b.curve = BRep_Tool::Curve(edge, b.first, b.last);
        if (b.curve.IsNull()) {
            TopoDS_Edge copy = edge;
            BRepLib::BuildCurve3d(copy);
            b.curve = BRep_Tool::Curve(copy, b.first, b.last);
        }
        if (!b.curve.IsNull()) curves.push_back(b);
    }
    return curves;
}

// The points among centres at the very same place (every coordinate the same
// double), each with the centres there, by index.
struct SameCentre {
    gp_Pnt centre;
    size_t arcs = 0;
    std::vector<size_t> members;
};

std::vector<SameCentre> centres_apart(const std::vector<gp_Pnt> &centres)
{
    std::vector<SameCentre> apart;
    std::map<std::array<std::uint64_t, 3>, size_t> index_of;
    for (size_t i = 0; i < centres.size(); ++i) {
        std::array<std::uint64_t, 3> bits;
        const double xyz[3] = {centres[i].X(), centres[i].Y(), centres[i].Z()};
        std::memcpy(bits.data(), xyz, sizeof xyz);
        const auto [at, added] = index_of.emplace(bits, apart.size());
        if (added) apart.push_back(SameCentre{centres[i], 0, {}});
        ++apart[at->second].arcs;
        apart[at->second].members.push_back(i);
    }
    return apart;
}

// The centre the most circles of the boundary share, when at least three do
// (tip and root arcs), else none.
std::optional<gp_Pnt> concentric_centre(const std::vector<Boundary> &curves, double size)
{
    std::vector<gp_Pnt> centres;
    for (const Boundary &b : curves) {
        const GeomAdaptor_Curve c(b.curve);
        if (c.GetType() == GeomAbs_Circle) centres.push_back(c.Circle().Location());
    }
    const double near = COINCIDENCE * std::max(1.0, size);
    // Each centre's neighbours counted once for all centres at the very same
    // point (a gear's tip and root arcs share theirs: a 1000-tooth gear's
    // 4000 arcs have some 2000 centres apart), each centre apart on a core
    // of its own; the counts are those of every pair compared.
    const std::vector<SameCentre> apart = centres_apart(centres);
    std::vector<size_t> counts(apart.size(), 0);
    for_each_index(static_cast<int>(apart.size()), Workers::CAUGHT, [&](int i) {
        size_t &count = counts[static_cast<size_t>(i)];
        for (const SameCentre &other : apart)
            if (other.centre.Distance(apart[static_cast<size_t>(i)].centre) < near) count += other.arcs;
    });
    std::vector<size_t> apart_of(centres.size());
    for (size_t k = 0; k < apart.size(); ++k)
        for (const size_t i : apart[k].members) apart_of[i] = k;
    size_t best = 0, best_count = 0;
    for (size_t i = 0; i < centres.size(); ++i)
        if (counts[apart_of[i]] > best_count) { best = i; best_count = counts[apart_of[i]]; }
    if (best_count < 3) return std::nullopt;
    gp_XYZ sum(0, 0, 0);
    for (const gp_Pnt &c : centres)
        if (c.Distance(centres[best]) < near) sum += c.XYZ();
    return gp_Pnt(sum / static_cast<double>(best_count));
}

// The boundaries of an end face split into pieces: the pieces' edges that only one
// piece has (those two share are the seams between them), joined into wires, the
// outer one (the largest) first. The solid's own edges: no section is computed.
std::vector<TopoDS_Wire> joined_boundaries(const std::vector<const TopoDS_Face *> &pieces)
{
    std::vector<TopoDS_Shape> edges;
    std::vector<int> uses;
    for (const TopoDS_Face *piece : pieces)
        for (TopExp_Explorer e(*piece, TopAbs_EDGE); e.More(); e.Next()) {
            size_t i = 0;
            while (i < edges.size() && !edges[i].IsSame(e.Current())) ++i;
            if (i == edges.size()) { edges.push_back(e.Current()); uses.push_back(0); }
            ++uses[i];
        }
    Handle(TopTools_HSequenceOfShape) boundary = new TopTools_HSequenceOfShape, joined;
    for (size_t i = 0; i < edges.size(); ++i)
        if (uses[i] == 1) boundary->Append(edges[i]);
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(boundary, 10 * COINCIDENCE, false, joined);
    std::vector<std::pair<double, TopoDS_Wire>> sized;
    for (int i = 1; i <= joined->Length(); ++i) {
        Bnd_Box box;
        BRepBndLib::Add(joined->Value(i), box);
        sized.push_back({box.IsVoid() ? 0.0 : box.SquareExtent(), TopoDS::Wire(joined->Value(i))});
    }
    std::sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<TopoDS_Wire> wires;
    for (const auto &[extent, wire] : sized) wires.push_back(wire);
    return wires;
}

// A plane of more edges than this has its area integrated as soon as the
// faces are known, beside the search for the axis: an end face of a gear of
// many teeth (the integral runs over every edge of the outline, 0.27 s on
// a 1000-tooth gear) may be the one the outline is taken from. A plane of
// few edges is integrated when it is found to be an end face.
const int EARLY_AREA_EDGES = 48;

double area_of(const TopoDS_Face &face)
{
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props.Mass();
}

// The areas of the faces, each integrated once: those of many edges started
// at once, each on a thread of its own (a fault there raised again where its
// area is asked), the others when asked.
class FaceAreas {
public:
    explicit FaceAreas(const std::vector<TopoDS_Face> &faces) : faces_(faces), early_(faces.size()), known_(faces.size())
    {
        for (size_t i = 0; i < faces.size(); ++i) {
            if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(faces[i])).IsNull()) continue;
            int edges = 0;
            for (TopExp_Explorer e(faces[i], TopAbs_EDGE); e.More() && edges <= EARLY_AREA_EDGES; e.Next()) ++edges;
            if (edges <= EARLY_AREA_EDGES) continue;
            try {
                early_[i] = std::async(std::launch::async, [face = faces[i]] {
                    OCC_CATCH_SIGNALS
                    return area_of(face);
                });
            } catch (const std::system_error &) {
                // No thread to be had (a memory limit): integrated when asked.
            }
        }
    }
    double operator()(size_t i)
    {
        if (!known_[i]) known_[i] = early_[i].valid() ? early_[i].get() : area_of(faces_[i]);
        return *known_[i];
    }

private:
    const std::vector<TopoDS_Face> &faces_;
    std::vector<std::future<double>> early_;
    std::vector<std::optional<double>> known_;
};

}  // namespace

AxialOutline find_axial_outline(const TopoDS_Shape &solid)
{
    AxialOutline outline;
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) faces.push_back(TopoDS::Face(e.Current()));
    FaceAreas area(faces);
    // Each face's direction on a core of its own (a 1000-tooth gear has some
    // six thousand faces, its flanks each sampled along rulings).
    std::vector<FaceAlong> along(faces.size());
    for_each_index(static_cast<int>(faces.size()), Workers::CAUGHT,
                   [&](int i) { along[static_cast<size_t>(i)] = face_along(faces[static_cast<size_t>(i)]); });
    gp_Dir axis;
    if ((outline.problem = find_axis(along, &axis))) return outline;

    // The end faces: planes square to the axis, the lowest the outline's.
    double low = 1e300, high = -1e300;
    for (size_t i = 0; i < faces.size(); ++i)
        if (along[i].planar && same_direction(along[i].normal, axis)) {
            const double level = level_of(faces[i], axis);
            low = std::min(low, level);
            high = std::max(high, level);
        }
    if (!(high > low)) {
        outline.problem = error(ErrorKind::UNREADABLE, "it has no two end faces square to its axis");
        return outline;
    }
    outline.length = high - low;
    const TopoDS_Face *end = nullptr;
    double end_area = -1.0;
    int end_pieces = 0;
    for (size_t i = 0; i < faces.size(); ++i)
        if (along[i].planar && same_direction(along[i].normal, axis) &&
            std::abs(level_of(faces[i], axis) - low) < COINCIDENCE) {
            const double piece_area = area(i);
            ++end_pieces;
            if (piece_area > end_area) { end_area = piece_area; end = &faces[i]; }
        }
    // One end face: its outer boundary is the outline. An end face split into
    // pieces: the outer boundary of them all.
    TopoDS_Wire outer;
    TopoDS_Face on_face;
    if (end_pieces == 1) {
        outer = BRepTools::OuterWire(*end);
        on_face = *end;
        for (TopExp_Explorer w(*end, TopAbs_WIRE); w.More(); w.Next()) outline.inner_boundaries += !w.Current().IsSame(outer);
    } else {
        std::vector<const TopoDS_Face *> pieces;
        end_area = 0;
        for (size_t i = 0; i < faces.size(); ++i)
            if (along[i].planar && same_direction(along[i].normal, axis) &&
                std::abs(level_of(faces[i], axis) - low) < COINCIDENCE) {
                pieces.push_back(&faces[i]);
                end_area += area(i);
            }
        const std::vector<TopoDS_Wire> wires = joined_boundaries(pieces);
        if (wires.empty()) {
            outline.problem = error(ErrorKind::UNREADABLE, "its end face's pieces have no common boundary");
            return outline;
        }
        outer = wires[0];
        outline.inner_boundaries = static_cast<int>(wires.size()) - 1;
    }
    const std::vector<Boundary> boundary = boundary_curves(outer, on_face);

    // The axis runs through the tip and root arcs' common centre, or else
    // through the centroid of the area the outer boundary encloses (a gear's
    // teeth repeat around it; a bore or keyseat inside does not move it).
    const double size = outline.length + std::sqrt(std::max(end_area, 0.0));
    gp_Pnt centre;
    if (const std::optional<gp_Pnt> arcs = concentric_centre(boundary, size)) {
        centre = *arcs;
        outline.centre_from_arcs = true;
    } else {
        BRepBuilderAPI_MakeFace enclosed(outer, true);
        GProp_GProps props;
        BRepGProp::SurfaceProperties(enclosed.IsDone() ? enclosed.Face() : *end, props);
        centre = props.CentreOfMass();
    }
    const gp_Pnt origin = centre.Translated(gp_Vec(axis) * (low - gp_Vec(centre.XYZ()).Dot(gp_Vec(axis))));
    outline.frame = gp_Ax3(origin, axis);
    gp_Trsf into_frame;
    into_frame.SetTransformation(outline.frame);

    bool plain_circle = !boundary.empty();
    double circle_radius = -1.0;
    for (const Boundary &b : boundary) {
        SectionCurve c;
        c.curve = Handle(Geom_Curve)::DownCast(b.curve->Transformed(into_frame));
        c.first = b.first;
        c.last = b.last;
        const GeomAdaptor_Curve adaptor(c.curve);
        const bool circle = adaptor.GetType() == GeomAbs_Circle;
        if (circle) c.radius = adaptor.Circle().Radius();
        const bool on_axis = circle && gp_Pnt(0, 0, 0).Distance(adaptor.Circle().Location()) < COINCIDENCE * size;
        if (!on_axis || (circle_radius > 0 && std::abs(c.radius - circle_radius) > COINCIDENCE * size))
            plain_circle = false;
        if (on_axis) circle_radius = c.radius;
        outline.curves.push_back(c);
    }
    if (plain_circle) {
        outline.problem =
            outline.inner_boundaries > 0
                ? error(ErrorKind::UNREADABLE, "not an external gear: its outside is a plain circle and its only "
                                               "other boundary is inside it (an internal gear, or a ring)")
                : error(ErrorKind::UNREADABLE, "its outline is a plain circle (a disc)");
    }
    return outline;
}

}  // namespace spurgear
