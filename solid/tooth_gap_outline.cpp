// Tooth-gap profile: flank splines, outside and root arcs, radial lines and root fillets.
#include "solid/tooth_gap_outline.h"

#include <cmath>

#include "geometry/flank_placement.h"
#include "host/call_check.h"
#include "host/host_modelling.h"

namespace {

const int FILLET_TYPE = 0;
const int HIDDEN = 1;
const int MOST_OUTLINE_CURVES = 8;

// The curves of one outline. lh_base_spline and rh_base_spline are the
// radial lines: straight lines from the root circle up to the base circle,
// named (as in their failure reports' fixed texts) for where they end.
struct OutlineCurves {
    Tag od_arc_tag;
    Tag lh_spline, rh_spline;
    Tag lh_base_spline, rh_base_spline;  // NULL_TAG above the base circle
    Tag lh_fillet, rh_fillet;
    Tag root_arc_tag;
    bool radial_lines_in_outline;  // KEEP_RADIAL_LINES
};

struct FlankSplines {
    Tag lh_spline, rh_spline;
};

// Where one radial line runs: from the root circle, on the ray through the
// flank's pole 0, up to the spline's start as the host reports it.
struct RadialLineEnds {
    Point3 root_point;
    Point3 flank_start;  // as the host answered, z included
};

struct RadialLines {
    Tag lh_base_spline, rh_base_spline;
    RadialLineEnds lh, rh;
};

struct FilletHints {
    Point3 lh, rh;
};

struct RootFillets {
    Tag lh_fillet, rh_fillet;
};

// The fillet call's option arrays. One arc-option array serves both fillets:
// the lh fillet clears element 0, the rh fillet then also element 1.
struct FilletOptions {
    int trim[3];
    int arc[3];
};

// lh first: the one pole array holds the lh poles for the first call and
// the rh poles for the second.
FlankSplines create_flank_splines(const double *knotseq, const PlacedFlanks &flanks)
{
    double pole_array[POLES * 4];
    int k_fixup = 0, p_fixup = 0;  // host repairs, not read
    FlankSplines splines = {NULL_TAG, NULL_TAG};
    pack_pole_array(flanks.lh, pole_array);
    CHECKED_CALL("UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &lh_spline, &k_fixup,&p_fixup)", UF_MODL_create_spline(POLES, ORDER, knotseq, pole_array, &splines.lh_spline, &k_fixup, &p_fixup));
    pack_pole_array(flanks.rh, pole_array);
    CHECKED_CALL("UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &rh_spline, &k_fixup,&p_fixup)", UF_MODL_create_spline(POLES, ORDER, knotseq, pole_array, &splines.rh_spline, &k_fixup, &p_fixup));
    return splines;
}

Tag create_arc(int arc_flag, Point3 start, Point3 mid, Point3 end)
{
    Tag arc = NULL_TAG;
    UF_CURVE_create_arc_thru_3pts(arc_flag, &start, &mid, &end, &arc);
    return arc;
}

// The point of a root circle of radius Rr on the ray at angle alpha from +X.
Point3 root_point(double root_radius, double alpha)
{
    return Point3{root_radius * std::cos(alpha), root_radius * std::sin(alpha), 0.0};
}

// Each side from its own angle, not by mirroring the other: the host's angle
// and curve answers decide both ends.
RadialLineEnds radial_line_ends(Tag spline, Point3 pole0, double root_radius, const GearFrame &frame)
{
    Point3 unread_tangent, unread_normal, unread_binormal;
    double unread_torsion = 0.0, unread_curvature_radius = 0.0;
    RadialLineEnds ends;
    ends.flank_start = Point3{0.0, 0.0, 0.0};
    UF_MODL_ask_curve_props(spline, 0.0, &ends.flank_start, &unread_tangent, &unread_normal, &unread_binormal,
                            &unread_torsion, &unread_curvature_radius);
    double alpha = 0.0;
    UF_VEC3_angle_between(&frame.x_axis, &pole0, &frame.gear_axis, &alpha);
    ends.root_point = root_point(root_radius, alpha);
    return ends;
}

// The line in the gear's plane.
Line line_between(const RadialLineEnds &ends)
{
    return Line{ends.root_point, Point3{ends.flank_start.x, ends.flank_start.y, 0.0}};
}

RadialLines create_radial_lines(const FlankSplines &splines, const PlacedFlanks &flanks, double root_radius,
                                const GearFrame &frame)
{
    RadialLines lines = {NULL_TAG, NULL_TAG, {}, {}};
    lines.lh = radial_line_ends(splines.lh_spline, flanks.lh.pole[0], root_radius, frame);
    Line ln1 = line_between(lines.lh);
    CHECKED_CALL("UF_CURVE_create_line(&ln1,&lh_base_spline)", UF_CURVE_create_line(&ln1, &lines.lh_base_spline));
    lines.rh = radial_line_ends(splines.rh_spline, flanks.rh.pole[0], root_radius, frame);
    ln1 = line_between(lines.rh);
    CHECKED_CALL("UF_CURVE_create_line(&ln1,&rh_base_spline)", UF_CURVE_create_line(&ln1, &lines.rh_base_spline));
    return lines;
}

// The radial length as the host measures it on the rh side.
double radial_length(const RadialLineEnds &rh)
{
    double d = 0.0;
    UF_VEC3_distance(&rh.root_point, &rh.flank_start, &d);
    return d;
}

Tag create_fillet(Tag first, Tag second, Point3 centre_hint, double fillet_radius, FilletOptions *options)
{
    const Tag curves[3] = {first, second, NULL_TAG};
    options->trim[0] = 1;
    options->trim[1] = 1;
    Tag fillet = NULL_TAG;
    UF_CURVE_create_fillet(FILLET_TYPE, curves, &centre_hint, fillet_radius, options->trim, options->arc, &fillet);
    return fillet;
}

// The lh fillet joins the root arc to lh_joined, the rh fillet rh_joined to the root arc.
RootFillets create_root_fillets(Tag root_arc_tag, Tag lh_joined, Tag rh_joined, const FilletHints &hints,
                                double fillet_radius)
{
    FilletOptions options = {{0, 0, 0}, {0, 0, 0}};
    RootFillets fillets;
    options.arc[0] = 0;
    fillets.lh_fillet = create_fillet(root_arc_tag, lh_joined, hints.lh, fillet_radius, &options);
    options.arc[1] = 0;
    fillets.rh_fillet = create_fillet(rh_joined, root_arc_tag, hints.rh, fillet_radius, &options);
    return fillets;
}

// The centre hints pick, of the circles tangent to both curves, the one in
// the gap: beside pole 0 towards the gap, below it when the fillet meets a
// radial line, above it when the fillet meets the flank.
FilletHints radial_line_fillet_hints(Point3 lh0, Point3 rh0, double rf)
{
    return FilletHints{Point3{lh0.x - rf, lh0.y - rf, 0.0}, Point3{rh0.x + rf, rh0.y - rf, 0.0}};
}

FilletHints flank_fillet_hints_below_base(Point3 lh0, Point3 rh0, double rf)
{
    return FilletHints{Point3{lh0.x - rf, lh0.y + rf, 0.0}, Point3{rh0.x + rf, rh0.y + rf, 0.0}};
}

FilletHints flank_fillet_hints_above_base(Point3 lh0, Point3 rh0, double rf)
{
    return FilletHints{Point3{lh0.x, lh0.y + rf / 2.0, 0.0}, Point3{rh0.x, rh0.y + rf / 2.0, 0.0}};
}

// Root below the base circle: radial lines from the root circle to the flanks'
// starts; they stay in the outline when longer than the fillet radius, and
// are deleted when the fillets join the root arc straight to the flanks. A
// line exactly as long as the fillet radius keeps its lines, so that a gap
// is always cut.
OutlineCurves below_base_curves(const OutlineConstants &constants, const GearDimensions &dimensions,
                                const PlacedFlanks &flanks, const FlankSplines &splines, Tag od_arc_tag)
{
    const double Rr = dimensions.root_radius;
    const double rf = dimensions.fillet_radius;
    const Point3 lh0 = flanks.lh.pole[0], rh0 = flanks.rh.pole[0];
    const RadialLines lines = create_radial_lines(splines, flanks, Rr, *constants.frame);
    const double d = radial_length(lines.rh);
    const Tag root_arc_tag =
        create_arc(constants.arc_flag, lines.lh.root_point, Point3{0.0, Rr, 0.0}, lines.rh.root_point);

    const RadialLineVariant variant = d < rf ? DROP_RADIAL_LINES : KEEP_RADIAL_LINES;
    RootFillets fillets;
    if (variant == KEEP_RADIAL_LINES) {
        fillets = create_root_fillets(root_arc_tag, lines.lh_base_spline, lines.rh_base_spline,
                                      radial_line_fillet_hints(lh0, rh0, rf), rf);
    } else {
        fillets = create_root_fillets(root_arc_tag, splines.lh_spline, splines.rh_spline,
                                      flank_fillet_hints_below_base(lh0, rh0, rf), rf);
        UF_OBJ_delete_object(lines.lh_base_spline);
        UF_OBJ_delete_object(lines.rh_base_spline);
    }
    return OutlineCurves{od_arc_tag,         splines.lh_spline,  splines.rh_spline,
                         lines.lh_base_spline, lines.rh_base_spline, fillets.lh_fillet,
                         fillets.rh_fillet,  root_arc_tag,       variant == KEEP_RADIAL_LINES};
}

// Root above the base circle: the flanks start on the root circle, and the
// root arc runs between their first poles.
OutlineCurves above_base_curves(const OutlineConstants &constants, const GearDimensions &dimensions,
                                const PlacedFlanks &flanks, const FlankSplines &splines, Tag od_arc_tag)
{
    const Point3 lh0 = flanks.lh.pole[0], rh0 = flanks.rh.pole[0];
    const double rf = dimensions.fillet_radius;
    const Tag root_arc_tag = create_arc(constants.arc_flag, lh0, Point3{0.0, dimensions.root_radius, 0.0}, rh0);
    const RootFillets fillets = create_root_fillets(root_arc_tag, splines.lh_spline, splines.rh_spline,
                                                    flank_fillet_hints_above_base(lh0, rh0, rf), rf);
    return OutlineCurves{od_arc_tag, splines.lh_spline, splines.rh_spline, NULL_TAG,  NULL_TAG,
                         fillets.lh_fillet, fillets.rh_fillet, root_arc_tag, false};
}

// loop_list in outline order: the outside arc, down the lh side, across the
// root, up the rh side. Each append is checked with its own report text.
ObjectList create_outline_list(const OutlineCurves &c)
{
    ObjectList loop_list = NULL;
    CHECKED_CALL("UF_MODL_create_list(&loop_list)", UF_MODL_create_list(&loop_list));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, od_arc_tag)", UF_MODL_put_list_item(loop_list, c.od_arc_tag));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, lh_spline)", UF_MODL_put_list_item(loop_list, c.lh_spline));
    if (c.radial_lines_in_outline) CHECKED_CALL("UF_MODL_put_list_item(loop_list, lh_base_spline)", UF_MODL_put_list_item(loop_list, c.lh_base_spline));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, lh_fillet)", UF_MODL_put_list_item(loop_list, c.lh_fillet));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, root_arc_tag)", UF_MODL_put_list_item(loop_list, c.root_arc_tag));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, rh_fillet)", UF_MODL_put_list_item(loop_list, c.rh_fillet));
    if (c.radial_lines_in_outline) CHECKED_CALL("UF_MODL_put_list_item(loop_list, rh_base_spline)", UF_MODL_put_list_item(loop_list, c.rh_base_spline));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, rh_spline)", UF_MODL_put_list_item(loop_list, c.rh_spline));
    return loop_list;
}

// The outline's curves in the order of loop_list; returns how many.
int outline_in_order(const OutlineCurves &c, Tag outline[MOST_OUTLINE_CURVES])
{
    int count = 0;
    outline[count++] = c.od_arc_tag;
    outline[count++] = c.lh_spline;
    if (c.radial_lines_in_outline) outline[count++] = c.lh_base_spline;
    outline[count++] = c.lh_fillet;
    outline[count++] = c.root_arc_tag;
    outline[count++] = c.rh_fillet;
    if (c.radial_lines_in_outline) outline[count++] = c.rh_base_spline;
    outline[count++] = c.rh_spline;
    return count;
}

void hide_outline(const OutlineCurves &curves)
{
    Tag outline[MOST_OUTLINE_CURVES];
    const int count = outline_in_order(curves, outline);
    for (int i = 0; i < count; ++i) UF_OBJ_set_blank_status(outline[i], HIDDEN);
}

}  // namespace

ToothGap build_tooth_gap(const OutlineConstants &constants, const GearDimensions &dimensions,
                         ProfileCase profile_case, double roll_start, double number_of_teeth, const Blank &blank)
{
    const PlacedFlanks flanks =
        fit_and_place_flanks(*constants.factors, dimensions, profile_case, roll_start, number_of_teeth);
    const FlankSplines splines = create_flank_splines(constants.knotseq, flanks);
    const Point3 outside_point = {0.0, dimensions.pitch_radius + dimensions.addendum, 0.0};
    const Tag od_arc_tag = create_arc(constants.arc_flag, flanks.lh.pole[5], outside_point, flanks.rh.pole[5]);
    const OutlineCurves curves = profile_case == ROOT_BELOW_BASE
                                     ? below_base_curves(constants, dimensions, flanks, splines, od_arc_tag)
                                     : above_base_curves(constants, dimensions, flanks, splines, od_arc_tag);
    const ToothGap gap = cut_tooth_gap(create_outline_list(curves), blank, *constants.frame);
    hide_outline(curves);
    return gap;
}
