// Gear inspection: an exact mid-length section of a saved gear, measured tooth
// by tooth against the involute, the pitch and the plug-in's own flank curves.
#include "inspect/gear_measurement.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "files/file_set.h"

namespace spurgear {

namespace {

const int SAMPLES_PER_FLANK = 400;

enum class SectionKind { TIP, ROOT, FILLET, LINE, FLANK };

// One curve of the mid-length section, seen along the axis.
struct SectionCurve {
    SectionKind kind;
    Handle(Geom_Curve) curve;
    double first, last;
    double radius = 0.0;  // circles
};

double polar(const gp_Pnt &p)
{
    double a = std::atan2(p.Y(), p.X());
    return a < 0 ? a + 2 * M_PI : a;
}
double radial(const gp_Pnt &p) { return std::hypot(p.X(), p.Y()); }
// The signed angle from a to b, in (-pi, pi].
double turn(double a, double b)
{
    double d = std::fmod(b - a, 2 * M_PI);
    if (d > M_PI) d -= 2 * M_PI;
    if (d <= -M_PI) d += 2 * M_PI;
    return d;
}
double involute_function(double r, double base_radius)
{
    const double t = r > base_radius ? std::sqrt((r / base_radius) * (r / base_radius) - 1.0) : 0.0;
    return t - std::atan(t);
}

std::string read_solid(const std::string &path, TopoDS_Shape *solid)
{
    {
        std::ifstream probe(path);
        if (!probe) return "cannot open " + path;
        std::string head(13, '\0');
        probe.read(&head[0], 13);
        if (head.rfind("ISO-10303-21", 0) != 0) return path + " is not a STEP file";
    }
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return path + " is not a readable STEP file";
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    TopExp_Explorer solids(shape, TopAbs_SOLID);
    if (shape.IsNull() || !solids.More()) return path + " holds no solid";
    *solid = solids.Current();
    return "";
}

// The section at mid-length of a prism along Z: every side face's lower edge.
std::string section_of(const TopoDS_Shape &solid, double pitch_radius, std::vector<SectionCurve> *section, double *z0,
                       double *z1)
{
    Bnd_Box box;
    BRepBndLib::Add(solid, box);
    double x0, y0, x1, y1;
    box.Get(x0, y0, *z0, x1, y1, *z1);
    std::vector<double> end_levels;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face &face = TopoDS::Face(e.Current());
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        if (Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface)) {
            if (std::abs(std::abs(plane->Axis().Direction().Z()) - 1.0) < 1e-9) {
                end_levels.push_back(plane->Location().Z());
                continue;
            }
            if (std::abs(plane->Axis().Direction().Z()) > 1e-9) return "a face is neither square to the axis nor along it";
        } else if (Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface)) {
            if (std::abs(std::abs(cylinder->Axis().Direction().Z()) - 1.0) > 1e-9) return "a cylindrical face is not along the axis";
        } else if (Handle(Geom_SurfaceOfLinearExtrusion) sweep = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface)) {
            if (std::abs(std::abs(sweep->Direction().Z()) - 1.0) > 1e-9) return "a swept face is not along the axis";
        } else {
            return std::string("a side face is not a prism face (") + surface->DynamicType()->Name() + ")";
        }
    }
    if (end_levels.size() != 2) return "the solid does not have exactly two end faces";
    *z0 = std::min(end_levels[0], end_levels[1]);
    *z1 = std::max(end_levels[0], end_levels[1]);
    // Side faces are straight along Z, so the section anywhere is their edges on the lower end face.
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(solid, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge &edge = TopoDS::Edge(edges(i));
        double first, last;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull()) continue;
        const gp_Pnt a = curve->Value(first), b = curve->Value(last), m = curve->Value(0.5 * (first + last));
        if (std::abs(a.Z() - *z0) > 1e-7 || std::abs(b.Z() - *z0) > 1e-7 || std::abs(m.Z() - *z0) > 1e-7) continue;
        Handle(Geom_Curve) basis = curve;
        if (Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) basis = trimmed->BasisCurve();
        SectionCurve piece{SectionKind::FLANK, curve, first, last};
        if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(basis)) {
            piece.radius = circle->Radius();
            // An arc off the axis that crosses the pitch circle is a flank (a
            // circular-arc flank); one below it is a root fillet.
            const bool crosses_pitch = (radial(a) - pitch_radius) * (radial(b) - pitch_radius) < 0;
            piece.kind = radial(circle->Location()) < 1e-6 ? SectionKind::ROOT
                         : crosses_pitch                    ? SectionKind::FLANK
                                                            : SectionKind::FILLET;
        } else if (Handle(Geom_Line)::DownCast(basis)) {
            piece.kind = SectionKind::LINE;
        }
        section->push_back(piece);
    }
    // The concentric arcs of the largest radius are the tooth tips.
    double largest = 0.0;
    for (const SectionCurve &piece : *section)
        if (piece.kind == SectionKind::ROOT) largest = std::max(largest, piece.radius);
    for (SectionCurve &piece : *section)
        if (piece.kind == SectionKind::ROOT && std::abs(piece.radius - largest) < 1e-6) piece.kind = SectionKind::TIP;
    return "";
}

// The parameter where a flank crosses radius r (its radius grows along it), or NaN.
double crossing_of(const SectionCurve &flank, double r)
{
    double lo = flank.first, hi = flank.last;
    double r_lo = radial(flank.curve->Value(lo)) - r, r_hi = radial(flank.curve->Value(hi)) - r;
    if (r_lo * r_hi > 0) return NAN;
    if (r_lo > 0) std::swap(lo, hi);
    for (int i = 0; i < 200 && std::abs(hi - lo) > 1e-16; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (radial(flank.curve->Value(mid)) < r)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// The distance from p to a curve, by Newton's method from a parameter near
// the foot (the solid's flank keeps the plug-in's parametrization), with a
// full projection where that does not settle close.
double distance_to_curve(const Handle(Geom_Curve) &curve, const gp_Pnt &p, double start)
{
    double u = std::min(std::max(start, curve->FirstParameter()), curve->LastParameter());
    for (int i = 0; i < 12; ++i) {
        gp_Pnt q;
        gp_Vec d1, d2;
        curve->D2(u, q, d1, d2);
        const gp_Vec miss(p, q);
        const double slope = miss.Dot(d1), curvature = d1.Dot(d1) + miss.Dot(d2);
        if (curvature <= 0) break;
        const double step = slope / curvature;
        u = std::min(std::max(u - step, curve->FirstParameter()), curve->LastParameter());
        if (std::abs(step) < 1e-15) break;
    }
    const double distance = curve->Value(u).Distance(p);
    if (distance < 1e-7) return distance;
    GeomAPI_ProjectPointOnCurve onto(p, curve);
    return onto.NbPoints() > 0 ? std::min(distance, onto.LowerDistance()) : distance;
}

struct PlacedFlank {
    const SectionCurve *curve;
    double pitch_parameter, pitch_angle;
    int gap;
    bool leading;
};

// Draws gap 0: the measured flanks against the exact involutes, the
// deviation magnified along the involute's normal, and the four circles.
void draw_inspection_picture(const std::string &path, const InspectionReport &report,
                             const std::vector<PlacedFlank> &flanks, const std::vector<SectionCurve> &section,
                             double gap_angle, double base_radius)
{
    const int width = 1000, height = 900;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Work in the gap's frame: its centre line points up.
    const double ro = report.outside_diameter / 2, rr = report.root_diameter / 2;
    const double span = std::max(ro - rr, 1e-9);
    const double scale = (height - 220) / (1.35 * span);
    const double cx = width / 2.0, cy = 130 + scale * (ro + 0.1 * span);
    auto to_screen = [&](const gp_Pnt &p, double *x, double *y) {
        const double a = gap_angle - M_PI / 2;
        const double u = std::cos(-a) * p.X() - std::sin(-a) * p.Y();
        const double v = std::sin(-a) * p.X() + std::cos(-a) * p.Y();
        *x = cx + scale * u;
        *y = cy - scale * v;
    };
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The four circles, labelled.
    const struct {
        double radius;
        const char *name;
        double r, g, b;
    } circles[] = {{ro, "outside", 0.4, 0.4, 0.4},
                   {report.pitch_radius, "pitch", 0.1, 0.5, 0.1},
                   {base_radius, "base", 0.7, 0.3, 0.0},
                   {rr, "root", 0.5, 0.1, 0.5}};
    for (const auto &circle : circles) {
        cairo_set_source_rgb(cr, circle.r, circle.g, circle.b);
        cairo_set_line_width(cr, 1.0);
        const double half = (width / 2.0) / (scale * circle.radius);
        for (int i = 0; i <= 200; ++i) {
            const double a = gap_angle - half + 2 * half * i / 200.0;
            double x, y;
            to_screen(gp_Pnt(circle.radius * std::cos(a), circle.radius * std::sin(a), 0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
        double x, y;
        to_screen(gp_Pnt(circle.radius * std::cos(gap_angle - 0.5 * half), circle.radius * std::sin(gap_angle - 0.5 * half), 0),
                  &x, &y);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, x + 4, y - 4);
        char text[64];
        std::snprintf(text, sizeof text, "%s circle %.6f", circle.name, 2 * circle.radius);
        cairo_show_text(cr, text);
    }
    // The section's curves near the gap, thin.
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    for (const SectionCurve &piece : section) {
        const gp_Pnt mid = piece.curve->Value(0.5 * (piece.first + piece.last));
        if (std::abs(turn(gap_angle, polar(mid))) > 1.5 * report.ideal_thickness / std::max(report.pitch_radius, 1e-9)) continue;
        for (int i = 0; i <= 60; ++i) {
            double x, y;
            to_screen(piece.curve->Value(piece.first + (piece.last - piece.first) * i / 60.0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
    }
    // Magnify so the largest deviation shows as a tenth of the tooth depth.
    const double largest = std::max(report.largest_involute_deviation, 1e-15);
    const double magnify = std::pow(10.0, std::floor(std::log10(0.1 * span / largest)));
    for (const PlacedFlank &flank : flanks) {
        if (flank.gap != 0) continue;
        const double r_p = report.pitch_radius;
        const double sense = flank.leading ? -1.0 : 1.0;
        // The exact involute through the flank's pitch point.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.0);
        for (int i = 0; i <= 100; ++i) {
            const double r = std::max(base_radius, rr) + (ro - std::max(base_radius, rr)) * i / 100.0;
            const double a = flank.pitch_angle + sense * (involute_function(r, base_radius) - involute_function(r_p, base_radius));
            double x, y;
            to_screen(gp_Pnt(r * std::cos(a), r * std::sin(a), 0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
        // The flank, pushed off the involute by its deviation times the magnification.
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.9);
        cairo_set_line_width(cr, 2.0);
        const SectionCurve &c = *flank.curve;
        for (int i = 0; i <= SAMPLES_PER_FLANK; ++i) {
            const gp_Pnt p = c.curve->Value(c.first + (c.last - c.first) * i / SAMPLES_PER_FLANK);
            const double r = radial(p);
            const double a_ref = flank.pitch_angle + sense * (involute_function(r, base_radius) - involute_function(r_p, base_radius));
            const double deviation_angle = turn(a_ref, polar(p));
            const double a = a_ref + magnify * deviation_angle;
            double x, y;
            to_screen(gp_Pnt(r * std::cos(a), r * std::sin(a), 0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 18);
    cairo_move_to(cr, 24, 36);
    cairo_show_text(cr, "Tooth gap 1: flanks (blue) against the exact involute (black)");
    char text[200];
    std::snprintf(text, sizeof text, "deviation normal to the involute magnified %.0f times; largest %.3g", magnify,
                  report.largest_involute_deviation);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 24, 62);
    cairo_show_text(cr, text);
    cairo_surface_flush(surface);
    const std::vector<unsigned char> png = encode_png(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    write_file_atomically(path, std::string(png.begin(), png.end()));
}

}  // namespace

InspectionReport inspect_gear(const InspectionRequest &request)
{
    const auto start = std::chrono::steady_clock::now();
    InspectionReport report;
    GearDimensions d;
    const GearInput input = {request.values.pitch_diameter, request.values.teeth, request.values.length};
    if (!compute_gear_dimensions(request.tooth_system, input, &d) ||
        check_gear_input(input) != GEAR_INPUT_OK || check_gear_dimensions(d) != GEAR_INPUT_OK) {
        report.error = "the tooth system and values given make no gear";
        return report;
    }
    const double N = input.number_of_teeth;
    report.gaps_expected = static_cast<int>(N);
    report.pitch_radius = d.pitch_radius;
    report.base_radius = d.base_radius;
    report.expected_outside_diameter = d.outside_diameter;
    report.expected_root_diameter = 2 * d.root_radius;
    report.expected_fillet_radius = d.fillet_radius;
    report.ideal_thickness = M_PI * d.pitch_radius / N;
    report.samples_per_flank = SAMPLES_PER_FLANK;
    try {
        TopoDS_Shape solid;
        report.error = read_solid(request.step_path, &solid);
        report.read_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!report.error.empty()) return report;
        std::vector<SectionCurve> section;
        double z0 = 0, z1 = 0;
        const std::string problem = section_of(solid, d.pitch_radius, &section, &z0, &z1);
        if (!problem.empty()) {
            report.error = request.step_path + " is not a spur gear: " + problem;
            return report;
        }
        report.axial_length = z1 - z0;

        std::vector<const SectionCurve *> roots, flanks_found;
        double tip_radius = 0.0, root_radius = 1e300;
        report.fillet_radius_min = 1e300;
        for (const SectionCurve &piece : section) {
            switch (piece.kind) {
            case SectionKind::TIP: tip_radius = std::max(tip_radius, piece.radius); break;
            case SectionKind::ROOT:
                roots.push_back(&piece);
                root_radius = std::min(root_radius, piece.radius);
                break;
            case SectionKind::FILLET:
                report.fillet_radius_min = std::min(report.fillet_radius_min, piece.radius);
                report.fillet_radius_max = std::max(report.fillet_radius_max, piece.radius);
                break;
            case SectionKind::FLANK: flanks_found.push_back(&piece); break;
            case SectionKind::LINE: break;
            }
        }
        if (report.fillet_radius_min == 1e300) report.fillet_radius_min = 0.0;
        report.gaps_found = static_cast<int>(roots.size());
        if (roots.empty() || flanks_found.size() != 2 * roots.size()) {
            report.error = request.step_path + " is not a spur gear: its section has " + std::to_string(roots.size()) +
                           " root arcs and " + std::to_string(flanks_found.size()) + " flanks";
            return report;
        }
        report.outside_diameter = 2 * tip_radius;
        report.root_diameter = 2 * root_radius;

        // The gaps by the angle of their root arcs' middles.
        std::vector<double> gap_angles;
        for (const SectionCurve *root : roots) gap_angles.push_back(polar(root->curve->Value(0.5 * (root->first + root->last))));
        const double R = d.pitch_radius, Rb = d.base_radius;
        // The pattern steps by the angle text the plug-in wrote: 360 / N with six decimals.
        char angle_text[400];
        std::snprintf(angle_text, sizeof angle_text, "%f", 360.0 / N);
        const double step = std::strtod(angle_text, nullptr) * M_PI / 180.0;
        std::vector<int> gap_index(gap_angles.size());
        for (size_t g = 0; g < gap_angles.size(); ++g) {
            double from_first = std::fmod(gap_angles[g] - M_PI / 2, 2 * M_PI);
            if (from_first < 0) from_first += 2 * M_PI;
            gap_index[g] = static_cast<int>(std::lround(from_first / step)) % std::max(1, report.gaps_expected);
        }

        std::vector<PlacedFlank> placed;
        for (const SectionCurve *flank : flanks_found) {
            const double u = crossing_of(*flank, R);
            if (std::isnan(u)) {
                report.error = request.step_path + " is not a spur gear: a flank does not cross the pitch circle";
                return report;
            }
            const double angle = polar(flank->curve->Value(u));
            size_t nearest = 0;
            for (size_t g = 1; g < gap_angles.size(); ++g)
                if (std::abs(turn(angle, gap_angles[g])) < std::abs(turn(angle, gap_angles[nearest]))) nearest = g;
            // The leading flank lies clockwise of its gap's middle.
            placed.push_back(PlacedFlank{flank, u, angle, gap_index[nearest], turn(gap_angles[nearest], angle) < 0});
        }

        // The plug-in's curves for every gap: its poles, turned by the pattern's steps.
        FlankPoles lh, rh;
        gear_flank_poles(d, N, &lh, &rh);

        double measured_base_sum = 0.0;
        int measured_base_count = 0;
        for (const PlacedFlank &flank : placed) {
            FlankMeasure measure;
            measure.gap = flank.gap;
            measure.leading = flank.leading;
            measure.pitch_angle = flank.pitch_angle;
            const FlankPoles &poles = flank.leading ? lh : rh;
            const double turn_by = flank.gap * step;
            TColgp_Array1OfPnt pole_points(1, 6);
            for (int i = 0; i < 6; ++i) {
                const double x = poles.pole[i].x, y = poles.pole[i].y;
                pole_points.SetValue(i + 1, gp_Pnt(std::cos(turn_by) * x - std::sin(turn_by) * y,
                                                   std::sin(turn_by) * x + std::cos(turn_by) * y, 0.0));
            }
            Handle(Geom_BezierCurve) plugin_curve = new Geom_BezierCurve(pole_points);
            const double sense = flank.leading ? -1.0 : 1.0;
            const double inv_pitch = involute_function(R, Rb);
            const SectionCurve &c = *flank.curve;
            for (int i = 0; i <= SAMPLES_PER_FLANK; ++i) {
                gp_Pnt p;
                gp_Vec tangent;
                c.curve->D1(c.first + (c.last - c.first) * i / SAMPLES_PER_FLANK, p, tangent);
                p.SetZ(0.0);
                const double r = radial(p);
                const double reference = flank.pitch_angle + sense * (involute_function(r, Rb) - inv_pitch);
                // Rotated copies of an involute lie Rb times their angle apart along the common normal.
                const double deviation = (flank.leading ? 1.0 : -1.0) * Rb * turn(reference, polar(p));
                if (std::abs(deviation) > std::abs(measure.involute_deviation)) {
                    measure.involute_deviation = deviation;
                    measure.involute_deviation_radius = r;
                    measure.involute_deviation_roll = r > Rb ? std::sqrt((r / Rb) * (r / Rb) - 1.0) : 0.0;
                }
                measure.curve_deviation = std::max(
                    measure.curve_deviation,
                    distance_to_curve(plugin_curve, p, c.first + (c.last - c.first) * i / SAMPLES_PER_FLANK));
                // The flank's normal is tangent to the base circle: its distance from the axis is Rb.
                if (r > 1.02 * Rb && tangent.Magnitude() > 0) {
                    const gp_Vec along = tangent.Normalized();
                    measured_base_sum += std::abs(p.X() * along.X() + p.Y() * along.Y());
                    ++measured_base_count;
                }
            }
            report.largest_involute_deviation = std::max(report.largest_involute_deviation, std::abs(measure.involute_deviation));
            report.largest_curve_deviation = std::max(report.largest_curve_deviation, measure.curve_deviation);
            report.flanks.push_back(measure);
        }
        report.measured_base_radius = measured_base_count > 0 ? measured_base_sum / measured_base_count : 0.0;

        // Spacing: each family of flanks against its first, at 2 pi / N.
        std::sort(report.flanks.begin(), report.flanks.end(), [](const FlankMeasure &a, const FlankMeasure &b) {
            return a.gap != b.gap ? a.gap < b.gap : a.leading > b.leading;
        });
        double lowest = 1e300, highest = -1e300;
        for (FlankMeasure &f : report.flanks) {
            const FlankMeasure *first = nullptr;
            for (const FlankMeasure &g : report.flanks)
                if (g.leading == f.leading && (first == nullptr || g.gap < first->gap)) first = &g;
            f.spacing_deviation = R * turn(first->pitch_angle + (f.gap - first->gap) * 2 * M_PI / N, f.pitch_angle);
            lowest = std::min(lowest, f.spacing_deviation);
            highest = std::max(highest, f.spacing_deviation);
        }
        report.pitch_deviation_spread = highest - lowest;

        // Teeth: from a gap's trailing flank to the next gap's leading flank, counter-clockwise.
        std::vector<std::pair<double, bool>> around;  // pitch angle, leading
        for (const FlankMeasure &f : report.flanks) around.emplace_back(f.pitch_angle, f.leading);
        std::sort(around.begin(), around.end());
        double thin = 1e300, thick = -1e300;
        for (size_t i = 0; i < around.size(); ++i) {
            const auto &here = around[i];
            const auto &next = around[(i + 1) % around.size()];
            if (here.second || !next.second) continue;  // a gap, not a tooth
            double sweep = std::fmod(next.first - here.first, 2 * M_PI);
            if (sweep < 0) sweep += 2 * M_PI;
            ToothMeasure tooth{R * sweep};
            report.teeth.push_back(tooth);
            thin = std::min(thin, tooth.thickness);
            thick = std::max(thick, tooth.thickness);
            report.largest_thickness_error =
                std::max(report.largest_thickness_error, std::abs(tooth.thickness - report.ideal_thickness));
        }
        report.thickness_spread = report.teeth.empty() ? 0.0 : thick - thin;

        GProp_GProps volume;
        BRepGProp::VolumeProperties(solid, volume);
        report.volume = volume.Mass();
        // The lower end face is the section.
        for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
            const TopoDS_Face &face = TopoDS::Face(e.Current());
            Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
            if (plane.IsNull() || std::abs(plane->Location().Z() - z0) > 1e-9 ||
                std::abs(std::abs(plane->Axis().Direction().Z()) - 1.0) > 1e-9)
                continue;
            GProp_GProps area;
            BRepGProp::SurfaceProperties(face, area);
            report.section_area = std::abs(area.Mass());
        }
        report.blank_minus_gaps = report.section_area * report.axial_length;

        // Undercut: a rack of the system's addendum undercuts below 2 a P / sin^2(phi).
        const double pressure = std::acos(std::min(1.0, Rb / R));
        report.undercut_teeth = 2.0 * d.addendum * d.diametral_pitch / (std::sin(pressure) * std::sin(pressure));
        report.undercut_risk = N < report.undercut_teeth;
        // Contact ratios from the measured outside and base circles.
        const double ro = report.outside_diameter / 2;
        const double rb = report.measured_base_radius > 0 ? report.measured_base_radius : Rb;
        const double phi = std::acos(std::min(1.0, rb / R));
        const double base_pitch = 2 * M_PI * rb / N;
        const double approach = std::sqrt(std::max(0.0, ro * ro - rb * rb)) - R * std::sin(phi);
        report.contact_ratio_rack = (approach + d.addendum / std::sin(phi)) / base_pitch;
        report.contact_ratio_pair = 2.0 * approach / base_pitch;

        if (!request.picture_path.empty()) {
            double first_gap_angle = gap_angles[0];
            for (size_t g = 0; g < gap_angles.size(); ++g)
                if (gap_index[g] == 0) first_gap_angle = gap_angles[g];
            draw_inspection_picture(request.picture_path, report, placed, section, first_gap_angle, Rb);
        }
    } catch (const Standard_Failure &failure) {
        report.error = std::string("the modeller failed while inspecting: ") + failure.GetMessageString();
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string inspection_text(const InspectionReport &r, const InspectionRequest &request)
{
    char line[400];
    std::string text;
    auto add = [&](const char *format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        text += line;
    };
    add("Gear inspection of %s (exact section at mid-length, %d samples per flank)\n", request.step_path.c_str(),
        r.samples_per_flank);
    add("  tooth gaps            %d found, %d expected\n", r.gaps_found, r.gaps_expected);
    add("  outside diameter      %.9f  (ideal %.9f, error %.3g)\n", r.outside_diameter, r.expected_outside_diameter,
        r.outside_diameter - r.expected_outside_diameter);
    add("  root diameter         %.9f  (ideal %.9f, error %.3g)\n", r.root_diameter, r.expected_root_diameter,
        r.root_diameter - r.expected_root_diameter);
    add("  axial length          %.9f\n", r.axial_length);
    add("  tooth thickness       ideal pi R / N = %.9f; largest error %.3g, spread %.3g over %zu teeth\n",
        r.ideal_thickness, r.largest_thickness_error, r.thickness_spread, r.teeth.size());
    add("  pitch deviation       spread %.3g along the pitch circle (ideal spacing 2 pi / N)\n", r.pitch_deviation_spread);
    add("  flank form            largest deviation from the exact involute %.3g (normal to it)\n",
        r.largest_involute_deviation);
    add("  flank modelling       largest distance from the plug-in's degree-5 curves %.3g\n", r.largest_curve_deviation);
    add("  root fillets          radius %.9f to %.9f (ideal %.9f)\n", r.fillet_radius_min, r.fillet_radius_max,
        r.expected_fillet_radius);
    add("  base circle           measured %.9f from the flank normals (ideal %.9f)\n", r.measured_base_radius,
        r.base_radius);
    add("  volume                %.9f  (section area times length %.9f)\n", r.volume, r.blank_minus_gaps);
    add("  contact ratio         %.4f against the basic rack, %.4f against an equal gear at the standard centre distance\n",
        r.contact_ratio_rack, r.contact_ratio_pair);
    if (r.undercut_risk)
        add("  note: %d teeth is below %.1f, where a rack of this system would undercut the tooth; the built profile is\n"
            "        the system's radial-line form, not the undercut shape a rack cutter would produce\n",
            r.gaps_expected, r.undercut_teeth);
    text += "  flank (gap, side): involute deviation at radius / roll, curve deviation, spacing deviation\n";
    for (const FlankMeasure &f : r.flanks)
        add("    %3d %-8s %+.3e at r %.6f / roll %.6f   %.3e   %+.3e\n", f.gap + 1, f.leading ? "leading" : "trailing",
            f.involute_deviation, f.involute_deviation_radius, f.involute_deviation_roll, f.curve_deviation,
            f.spacing_deviation);
    return text;
}

nlohmann::json inspection_json(const InspectionReport &r)
{
    nlohmann::json flanks = nlohmann::json::array(), teeth = nlohmann::json::array();
    for (const FlankMeasure &f : r.flanks)
        flanks.push_back({{"gap", f.gap + 1},
                          {"side", f.leading ? "leading" : "trailing"},
                          {"pitch_angle", f.pitch_angle},
                          {"spacing_deviation", f.spacing_deviation},
                          {"involute_deviation", f.involute_deviation},
                          {"involute_deviation_radius", f.involute_deviation_radius},
                          {"involute_deviation_roll", f.involute_deviation_roll},
                          {"curve_deviation", f.curve_deviation}});
    for (const ToothMeasure &t : r.teeth) teeth.push_back(t.thickness);
    return {{"error", r.error},
            {"gaps_found", r.gaps_found},
            {"gaps_expected", r.gaps_expected},
            {"outside_diameter", r.outside_diameter},
            {"root_diameter", r.root_diameter},
            {"axial_length", r.axial_length},
            {"ideal_tooth_thickness", r.ideal_thickness},
            {"tooth_thickness", teeth},
            {"largest_thickness_error", r.largest_thickness_error},
            {"pitch_deviation_spread", r.pitch_deviation_spread},
            {"largest_involute_deviation", r.largest_involute_deviation},
            {"largest_curve_deviation", r.largest_curve_deviation},
            {"fillet_radius", {r.fillet_radius_min, r.fillet_radius_max}},
            {"measured_base_radius", r.measured_base_radius},
            {"volume", r.volume},
            {"section_area_times_length", r.blank_minus_gaps},
            {"undercut_below_teeth", r.undercut_teeth},
            {"undercut_note", r.undercut_risk},
            {"contact_ratio_rack", r.contact_ratio_rack},
            {"contact_ratio_pair", r.contact_ratio_pair},
            {"samples_per_flank", r.samples_per_flank},
            {"flanks", flanks},
            {"seconds", r.seconds},
            {"read_seconds", r.read_seconds}};
}

}  // namespace spurgear
