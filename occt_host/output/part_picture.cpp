// The picture of a fitted view, drawn with Cairo: a shaded oblique view and a close view of one gap.
#include "output/part_picture.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Compound.hxx>
#include <Bnd_Box.hxx>
#include <GeomAbs_CurveType.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/file_set.h"
#include "model/curve_geometry.h"

namespace spurgear {

namespace {

const int PANEL = 800;

struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 unit(Vec3 a)
{
    const double n = std::sqrt(dot(a, a));
    return n > 0 ? Vec3{a.x / n, a.y / n, a.z / n} : a;
}


void label(cairo_t *cr, double x, double y, double size, const char *text)
{
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// A flat polygon or triangle of the view, with its depth along the view direction.
struct ScreenPatch {
    double depth;
    std::vector<double> x, y;
    double shade;
};

// True for a plane face square to the axis: a cap of the prism the body is.
bool is_cap(const TopoDS_Face &face, const gp_Dir &axis)
{
    Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    return !plane.IsNull() && std::abs(std::abs(plane->Axis().Direction().Dot(axis)) - 1.0) < 1e-9;
}

// The body shaded, seen from above and in front, far patches first. The caps
// are drawn as polygons from their edges (meshing a cap bounded by every edge
// of the gear outline costs more than the rest of the picture); the other
// faces are meshed.
void draw_shaded_body(cairo_t *cr, const TopoDS_Shape &solid, const gp_Dir &axis, double fraction)
{
    Bnd_Box box;
    BRepBndLib::Add(solid, box);
    const double size = std::sqrt(box.SquareExtent());
    const Vec3 eye = unit({0.45, -0.8, 0.95});
    const Vec3 right = unit({-eye.y, eye.x, 0.0});
    const Vec3 up = cross(eye, right);
    const Vec3 light = unit({0.6, -0.4, 1.0});

    std::vector<ScreenPatch> patches;
    auto add_patch = [&](const std::vector<Vec3> &points, Vec3 normal) {
        if (dot(normal, eye) <= 0.0) return;  // faces away
        ScreenPatch patch;
        patch.depth = 0.0;
        for (const Vec3 &p : points) {
            patch.x.push_back(dot(p, right));
            patch.y.push_back(-dot(p, up));
            patch.depth += dot(p, eye) / points.size();
        }
        patch.shade = 0.25 + 0.7 * std::max(0.0, dot(normal, light));
        patches.push_back(patch);
    };

    // Side faces of a prism along the axis are drawn as strips of quads over
    // their lower edge; anything else is meshed.
    const Vec3 along = {axis.X(), axis.Y(), axis.Z()};
    std::vector<TopoDS_Face> caps;
    BRep_Builder builder;
    TopoDS_Compound others;
    builder.MakeCompound(others);
    bool any_other = false;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face &face = TopoDS::Face(e.Current());
        if (is_cap(face, axis)) {
            caps.push_back(face);
            continue;
        }
        // The face's edges across the axis, and its height along it.
        std::vector<TopoDS_Edge> across;
        double height = 0.0;
        for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next()) {
            BRepAdaptor_Curve curve(TopoDS::Edge(edge.Current()));
            const gp_Vec chord(curve.Value(curve.FirstParameter()), curve.Value(curve.LastParameter()));
            if (curve.GetType() == GeomAbs_Line && chord.Magnitude() > 0 &&
                std::abs(std::abs(chord.Normalized().Dot(gp_Vec(axis))) - 1.0) < 1e-9)
                height = std::max(height, chord.Magnitude());
            else
                across.push_back(TopoDS::Edge(edge.Current()));
        }
        if (across.size() != 2 || height == 0.0) {
            builder.Add(others, face);
            any_other = true;
            continue;
        }
        // The lower of the two edges, and the face's outward side from its surface.
        BRepAdaptor_Curve lower(across[0]), upper(across[1]);
        if (gp_Vec(lower.Value(lower.FirstParameter()).XYZ()).Dot(gp_Vec(axis)) >
            gp_Vec(upper.Value(upper.FirstParameter()).XYZ()).Dot(gp_Vec(axis)))
            std::swap(lower, upper);
        BRepAdaptor_Surface surface(face);
        double u0, u1, v0, v1;
        BRepTools::UVBounds(face, u0, u1, v0, v1);
        gp_Pnt middle;
        gp_Vec du, dv;
        surface.D1((u0 + u1) / 2, (v0 + v1) / 2, middle, du, dv);
        gp_Vec outward = du.Crossed(dv);
        if (face.Orientation() == TopAbs_REVERSED) outward.Reverse();
        const int steps = lower.GetType() == GeomAbs_Line ? 1 : 10;
        for (int i = 0; i < steps; ++i) {
            const double t0 = lower.FirstParameter() + (lower.LastParameter() - lower.FirstParameter()) * i / steps;
            const double t1 = lower.FirstParameter() + (lower.LastParameter() - lower.FirstParameter()) * (i + 1) / steps;
            const gp_Pnt a = lower.Value(t0), b = lower.Value(t1);
            const Vec3 p0 = {a.X(), a.Y(), a.Z()}, p1 = {b.X(), b.Y(), b.Z()};
            const Vec3 lift = {along.x * height, along.y * height, along.z * height};
            Vec3 normal = unit(cross(p1 - p0, along));
            const gp_Vec midpoint_normal = outward;  // faces of a gear turn less than half a turn
            if (normal.x * midpoint_normal.X() + normal.y * midpoint_normal.Y() + normal.z * midpoint_normal.Z() < 0)
                normal = {-normal.x, -normal.y, -normal.z};
            add_patch({p0, p1, {p1.x + lift.x, p1.y + lift.y, p1.z + lift.z}, {p0.x + lift.x, p0.y + lift.y, p0.z + lift.z}},
                      normal);
        }
    }
    if (any_other) {
        BRepMesh_IncrementalMesh mesh(others, size / 800.0, /*isRelative=*/Standard_False, 0.35);
        for (TopExp_Explorer e(others, TopAbs_FACE); e.More(); e.Next()) {
            const TopoDS_Face &face = TopoDS::Face(e.Current());
            TopLoc_Location location;
            Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, location);
            if (triangles.IsNull()) continue;
            const gp_Trsf placement = location.Transformation();
            const bool reversed = face.Orientation() == TopAbs_REVERSED;
            for (int t = 1; t <= triangles->NbTriangles(); ++t) {
                int n[3];
                triangles->Triangle(t).Get(n[0], n[1], n[2]);
                if (reversed) std::swap(n[1], n[2]);
                std::vector<Vec3> p(3);
                for (int k = 0; k < 3; ++k) {
                    const gp_Pnt node = triangles->Node(n[k]).Transformed(placement);
                    p[k] = {node.X(), node.Y(), node.Z()};
                }
                add_patch(p, unit(cross(p[1] - p[0], p[2] - p[0])));
            }
        }
    }
    for (const TopoDS_Face &cap : caps) {
        std::vector<Vec3> outline;
        for (BRepTools_WireExplorer edge(BRepTools::OuterWire(cap), cap); edge.More(); edge.Next()) {
            BRepAdaptor_Curve curve(edge.Current());
            const bool forward = edge.Orientation() != TopAbs_REVERSED;
            const int steps = curve.GetType() == GeomAbs_Line ? 1 : 12;
            for (int i = 0; i < steps; ++i) {
                const double t = forward ? i / double(steps) : 1.0 - i / double(steps);
                const gp_Pnt p = curve.Value(curve.FirstParameter() + t * (curve.LastParameter() - curve.FirstParameter()));
                outline.push_back({p.X(), p.Y(), p.Z()});
            }
        }
        Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(cap));
        gp_Dir normal = plane->Axis().Direction();
        if (cap.Orientation() == TopAbs_REVERSED) normal.Reverse();
        if (outline.size() >= 3) add_patch(outline, {normal.X(), normal.Y(), normal.Z()});
    }
    if (patches.empty()) return;

    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
    for (const ScreenPatch &patch : patches)
        for (size_t k = 0; k < patch.x.size(); ++k) {
            min_x = std::min(min_x, patch.x[k]);
            max_x = std::max(max_x, patch.x[k]);
            min_y = std::min(min_y, patch.y[k]);
            max_y = std::max(max_y, patch.y[k]);
        }
    std::sort(patches.begin(), patches.end(), [](const ScreenPatch &a, const ScreenPatch &b) { return a.depth < b.depth; });
    const double margin = 40.0;
    const double scale =
        fraction * std::min((PANEL - 2 * margin) / (max_x - min_x), (PANEL - 2 * margin - 40) / (max_y - min_y));
    const double offset_x = PANEL / 2.0 - scale * (min_x + max_x) / 2.0;
    const double offset_y = 20 + PANEL / 2.0 - scale * (min_y + max_y) / 2.0;
    cairo_set_line_width(cr, 0.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const ScreenPatch &patch : patches) {
        for (size_t k = 0; k < patch.x.size(); ++k)
            (k == 0 ? cairo_move_to : cairo_line_to)(cr, offset_x + scale * patch.x[k], offset_y + scale * patch.y[k]);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.55 * patch.shade + 0.05, 0.62 * patch.shade + 0.05, 0.75 * patch.shade + 0.08);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    }
}

struct Window {
    double min_x, max_x, min_y, max_y;
};

void set_curve_colour(cairo_t *cr, const BRepAdaptor_Curve &curve, double blank_radius)
{
    switch (curve.GetType()) {
    case GeomAbs_Line: cairo_set_source_rgb(cr, 0.55, 0.2, 0.7); break;  // radial line
    case GeomAbs_Circle: {
        const gp_Circ circle = curve.Circle();
        const bool on_axis = std::hypot(circle.Location().X(), circle.Location().Y()) < 1e-6 * (1 + blank_radius);
        if (!on_axis)
            cairo_set_source_rgb(cr, 0.95, 0.5, 0.05);  // fillet
        else if (std::abs(circle.Radius() - blank_radius) < 1e-6 * (1 + blank_radius))
            cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);  // tooth tip
        else
            cairo_set_source_rgb(cr, 0.1, 0.6, 0.2);  // root
        break;
    }
    default: cairo_set_source_rgb(cr, 0.1, 0.3, 0.85);  // involute flank
    }
}

// The edges of the body's base cap near the gap on +Y, seen along the axis.
void draw_gap_close_up(cairo_t *cr, const TopoDS_Shape &solid, const gp_Dir &axis, const Window &window,
                       double blank_radius)
{
    const double margin = 50.0;
    const double scale = std::min((PANEL - 2 * margin) / (window.max_x - window.min_x),
                                  (PANEL - 2 * margin - 80) / (window.max_y - window.min_y));
    const double centre_x = PANEL + PANEL / 2.0, centre_y = PANEL / 2.0 + 10;
    const double mid_x = (window.min_x + window.max_x) / 2.0, mid_y = (window.min_y + window.max_y) / 2.0;
    auto to_screen_x = [&](double x) { return centre_x + scale * (x - mid_x); };
    auto to_screen_y = [&](double y) { return centre_y - scale * (y - mid_y); };

    cairo_save(cr);
    cairo_rectangle(cr, PANEL + 10, 50, PANEL - 20, PANEL - 110);
    cairo_clip(cr);
    // The cap lowest along the axis.
    TopoDS_Face base;
    double base_level = 1e300;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face &face = TopoDS::Face(e.Current());
        if (!is_cap(face, axis)) continue;
        const double level = gp_Vec(Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face))->Location().XYZ()).Dot(axis);
        if (level < base_level) {
            base_level = level;
            base = face;
        }
    }
    if (base.IsNull()) return;
    cairo_set_line_width(cr, 3.0);
    for (TopExp_Explorer e(base, TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
        const double first = curve.FirstParameter(), last = curve.LastParameter();
        set_curve_colour(cr, curve, blank_radius);
        const int steps = curve.GetType() == GeomAbs_Line ? 1 : 96;
        for (int i = 0; i <= steps; ++i) {
            const gp_Pnt p = curve.Value(first + (last - first) * i / steps);
            if (i == 0)
                cairo_move_to(cr, to_screen_x(p.X()), to_screen_y(p.Y()));
            else
                cairo_line_to(cr, to_screen_x(p.X()), to_screen_y(p.Y()));
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    const struct {
        double r, g, b;
        const char *text;
    } legend[] = {{0.1, 0.3, 0.85, "involute flank (degree-5 spline)"},
                  {0.95, 0.5, 0.05, "root fillet"},
                  {0.1, 0.6, 0.2, "root arc"},
                  {0.55, 0.2, 0.7, "radial line"},
                  {0.4, 0.4, 0.4, "tooth tip"}};
    double x = PANEL + 30;
    for (int i = 0; i < 5; ++i) {
        cairo_set_source_rgb(cr, legend[i].r, legend[i].g, legend[i].b);
        cairo_rectangle(cr, x, PANEL - 45, 14, 14);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        label(cr, x + 18, PANEL - 34, 12, legend[i].text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, legend[i].text, &extents);
        x += 18 + extents.x_advance + 22;
    }
}

}  // namespace

std::string draw_part_picture(const Part &part, const BodyBuild &body, double fraction, std::vector<unsigned char> *png)
{
    png->clear();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * PANEL, PANEL);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_move_to(cr, PANEL, 0);
    cairo_line_to(cr, PANEL, PANEL);
    cairo_stroke(cr);

    std::string problem;
    if (body.solid.IsNull()) {
        cairo_set_source_rgb(cr, 0.6, 0.1, 0.1);
        label(cr, 40, PANEL / 2.0, 22, ("No gear body: " + body.message).c_str());
        problem = "the part has no body to draw";
    } else {
        try {
            const PartObject *blank = part.find(body.body_feature);
            const gp_Dir axis = blank != nullptr ? blank->feature.placement.Direction() : gp::DZ();
            draw_shaded_body(cr, body.solid, axis, fraction);
            // The close view frames the first cut's profile, widened to show its neighbours.
            const FeatureObject *profile_owner = nullptr;
            double blank_radius = 0.0;
            for (const PartObject &object : part.objects) {
                if (object.deleted || object.is_curve) continue;
                if (object.feature.kind == FeatureKind::CYLINDER && blank_radius == 0.0) blank_radius = object.feature.radius;
                if (object.feature.kind == FeatureKind::EXTRUSION && profile_owner == nullptr) profile_owner = &object.feature;
            }
            if (profile_owner != nullptr) {
                Bnd_Box box;
                BRepBndLib::Add(profile_owner->profile, box);
                double x0, y0, z0, x1, y1, z1;
                box.Get(x0, y0, z0, x1, y1, z1);
                const double half = std::max(x1 - x0, y1 - y0) * 0.8;
                const Window window{(x0 + x1) / 2 - half, (x0 + x1) / 2 + half, (y0 + y1) / 2 - half * 0.75,
                                    (y0 + y1) / 2 + half * 0.75};
                draw_gap_close_up(cr, body.solid, axis, window, blank_radius);
            }
        } catch (...) {
            problem = "the modeller failed while drawing";
        }
        char caption[160];
        std::snprintf(caption, sizeof caption, "%d tooth gaps", body.gap_count);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        label(cr, 24, 36, 20, caption);
        label(cr, PANEL + 24, 36, 20, "One tooth gap, seen along the axis");
    }
    cairo_surface_flush(surface);
    *png = encode_png(surface);
    if (png->empty() && problem.empty()) problem = "Cairo could not encode the picture as PNG";
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return problem;
}

}  // namespace spurgear
